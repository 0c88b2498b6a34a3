tarku_mpi_test(sph derivi 2 3 4)
