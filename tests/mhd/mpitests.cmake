# Multi-process tests of the magnetic-field routines.
# tarku_mpi_test(mhd solvers 2)

# Option 9 must end the job: the test passes when mpirun ends non-zero and
# the output holds the stop text.
add_executable(mpitest_mhd_option9 ${CMAKE_CURRENT_SOURCE_DIR}/mhd/option9_mpi.cpp
               ${CMAKE_CURRENT_SOURCE_DIR}/support/mpitestmain.cpp
               ${CMAKE_CURRENT_SOURCE_DIR}/support/testutil.cpp)
target_include_directories(mpitest_mhd_option9 PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(mpitest_mhd_option9 PRIVATE tarkucore GTest::gtest)
foreach(np 1 2)
  add_test(NAME mhd.option9.np${np}
           COMMAND sh -c "out=$(\"$0\" $1 -np ${np} \"$2\" 2>&1); rc=$?; echo \"$out\"; [ $rc -ne 0 ] && echo \"$out\" | grep -q 'unknown/unimplemented iBext in COMMONS/tokamak' && [ $(echo \"$out\" | grep -c 'unknown/unimplemented iBext') -le ${np} ]"
                   ${MPIEXEC_EXECUTABLE} "${TARKU_MPIFLAGS_TEXT}" $<TARGET_FILE:mpitest_mhd_option9>)
  set_tests_properties(mhd.option9.np${np} PROPERTIES ENVIRONMENT "OMP_NUM_THREADS=4" TIMEOUT 120)
endforeach()
