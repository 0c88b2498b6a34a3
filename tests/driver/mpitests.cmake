tarku_mpi_test(driver mpiutil 2 3)
tarku_mpi_test(driver test_options 2 3)
tarku_mpi_test(driver evol_control 2 3)
tarku_mpi_test(driver evol_fixture 2 3)
