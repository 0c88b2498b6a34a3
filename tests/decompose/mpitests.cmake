tarku_mpi_test(decompose balance 1 2 3 4)
tarku_mpi_test(decompose intervals 1 2 3 4)
tarku_mpi_test(decompose gasrun 1 2 4)
