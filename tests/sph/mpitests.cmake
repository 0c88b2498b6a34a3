tarku_mpi_test(sph derivi 2 3 4)
tarku_mpi_test(sph dust 2 3 4)
tarku_mpi_test(sph exchange 2 3 4)
tarku_mpi_test(sph gravonce 1 3)
