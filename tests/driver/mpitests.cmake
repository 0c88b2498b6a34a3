tarku_mpi_test(driver mpiutil 2 3)
tarku_mpi_test(driver test_options 2 3)
tarku_mpi_test(driver evol_control 2 3)
tarku_mpi_test(driver evol_fixture 2 3)
# The default thread count: the test program without OMP_NUM_THREADS (env -u
# removes it from CTest's environment too), and with a value of the user's.
tarku_mpi_test(driver threads 2 3)
foreach(np 2 3)
  set_tests_properties(driver.threads.np${np} PROPERTIES ENVIRONMENT "OMP_NUM_THREADS=3")
  add_test(NAME driver.threads_default.np${np}
           COMMAND env -u OMP_NUM_THREADS ${MPIEXEC_EXECUTABLE} ${TARKU_MPIFLAGS} -np ${np}
                   $<TARGET_FILE:mpitest_driver_threads>)
  set_tests_properties(driver.threads_default.np${np} PROPERTIES TIMEOUT 120)
endforeach()
