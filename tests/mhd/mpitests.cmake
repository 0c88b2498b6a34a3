# Multi-process tests of the magnetic-field routines.
tarku_mpi_test(mhd solvers 2 3)
# A return count that does not match what was sent stops the job.
add_test(NAME mhd.solvers.forged
         COMMAND sh -c "out=$(MHD_FORGE=1 \"$0\" $1 -x MHD_FORGE -np 2 \"$2\" 2>&1); rc=$?; echo \"$out\"; [ $rc -ne 0 ] && echo \"$out\" | grep -qF 'ERROR - ireturned.NE.nelements*nnsentback varinw'"
                 ${MPIEXEC_EXECUTABLE} "${TARKU_MPIFLAGS_TEXT}" $<TARGET_FILE:mpitest_mhd_solvers>)
set_tests_properties(mhd.solvers.forged PROPERTIES ENVIRONMENT "OMP_NUM_THREADS=1" TIMEOUT 120)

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
