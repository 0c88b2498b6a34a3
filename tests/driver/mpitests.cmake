tarku_mpi_test(driver mpiutil 2 3)
