tarku_mpi_test(integrate step_gas 2 3)
