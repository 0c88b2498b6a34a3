// Block mpi: the process count, this process's rank and the status word of
// the MPI calls made at start-up.
#pragma once
#include <cstdint>

struct mpi_t {
  int32_t ierr = 0;     // status word of the start-up MPI calls
  int32_t numproc = 0;  // number of MPI processes (at most nummaxproc)
  int32_t iproc = 0;    // rank of this process; the root is 0
};
inline mpi_t mpi;
