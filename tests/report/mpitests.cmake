tarku_mpi_test(report summary 2)
