tarku_mpi_test(decompose balance 1 2 3 4)
