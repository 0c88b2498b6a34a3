tarku_mpi_test(report summary 2)
tarku_mpi_test(report cycle 2 3)
