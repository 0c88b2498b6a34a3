tarku_mpi_test(integrate removal_kfile 2 3)
