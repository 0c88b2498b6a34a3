tarku_mpi_test(sinks accrete 1 2 3 4)
# the room-check test of test_sinks runs this program as its own job
add_dependencies(test_sinks mpitest_sinks_accrete)
# the start of the cloud runs of test_sinks (built only)
tarku_mpi_test(sinks cloud_fixture)
add_dependencies(test_sinks mpitest_sinks_cloud_fixture)
tarku_mpi_test(sinks hillmass 1 3)
