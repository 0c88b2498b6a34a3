tarku_mpi_test(setup setup 1 2 4)
target_sources(mpitest_setup_setup PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/setup/setupfix.cpp)
