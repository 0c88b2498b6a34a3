tarku_mpi_test(dump roundtrip 1 2 4)
