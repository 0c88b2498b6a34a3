tarku_mpi_test(integrate removal_kfile 2 3)
tarku_mpi_test(integrate hcalc 1 2 3)
tarku_mpi_test(integrate ghost_perproc 2 3)
tarku_mpi_test(integrate ghost_run 2 3)
