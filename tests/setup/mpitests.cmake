tarku_mpi_test(setup setup 1 2 4)
target_sources(mpitest_setup_setup PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/setup/setupfix.cpp)
tarku_mpi_test(setup variations 1 4)
target_sources(mpitest_setup_variations PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/setup/setupfix.cpp)

# The data directory of the set-up: the Gaussian enclosed-mass table of the
# central condensation, generated at build time from its closed form under
# <build>/data/, which SPH_HOME names for the set-up tests.
set(TARKU_DATA_HOME ${CMAKE_BINARY_DIR}/data/)
add_executable(gaussian_data ${CMAKE_CURRENT_SOURCE_DIR}/setup/gen/gaussian_data.cpp)
add_custom_command(OUTPUT ${TARKU_DATA_HOME}Important/Gaussian_Data
                   COMMAND gaussian_data ${TARKU_DATA_HOME}Important/Gaussian_Data
                   DEPENDS gaussian_data
                   COMMENT "Gaussian enclosed-mass table of the central condensation")
add_custom_target(gaussian_table ALL DEPENDS ${TARKU_DATA_HOME}Important/Gaussian_Data)
add_dependencies(test_setup gaussian_table)
add_dependencies(mpitest_setup_variations gaussian_table)
target_compile_definitions(test_setup PRIVATE TARKU_DATA_HOME="${TARKU_DATA_HOME}")
target_compile_definitions(mpitest_setup_variations PRIVATE TARKU_DATA_HOME="${TARKU_DATA_HOME}")

# The merge of two bodies on one process leaves its result for the restart
# on two processes.
set(TARKU_MERGE_RESULT ${CMAKE_CURRENT_BINARY_DIR}/merge_result.dump)
add_test(NAME setup.merge_result COMMAND test_setup --gtest_filter=MergeCommand.WritesADumpThatRestarts)
set_tests_properties(setup.merge_result PROPERTIES FIXTURES_SETUP merge_result
                     ENVIRONMENT "OMP_NUM_THREADS=1;TARKU_MERGE_RESULT=${TARKU_MERGE_RESULT}")
tarku_mpi_test(setup merge 1 2)
target_sources(mpitest_setup_merge PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/setup/setupfix.cpp)
foreach(np 1 2)
  set_tests_properties(setup.merge.np${np} PROPERTIES FIXTURES_REQUIRED merge_result
                       ENVIRONMENT "OMP_NUM_THREADS=1;TARKU_MERGE_RESULT=${TARKU_MERGE_RESULT}")
endforeach()
