tarku_mpi_test(sinks accrete 1 2 3 4)
# the room-check test of test_sinks runs this program as its own job
add_dependencies(test_sinks mpitest_sinks_accrete)
