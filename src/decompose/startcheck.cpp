// The decomposition letter checked against the process count at the start
// of a run, so that a run that cannot balance stops before its first interval.
#include <string>

#include "commons/mpi.h"
#include "commons/mpichar.h"
#include "decompose/decompose.h"
#include "decompose/internal.h"
#include "base/error.h"
#include "io/fio.h"

namespace decomp {

int32_t power_of_two_levels() {
  const double x = std::log(static_cast<double>(mpi.numproc)) / std::log(2.0);
  const int32_t nlev = static_cast<int32_t>(x + 0.0001);
  if (x - nlev > 0.0001) fail("ERROR - numproc is not a power of two ", {mpi.numproc, x});
  return nlev;
}

}  // namespace decomp

void check_decomposition() {
  const char type = mpichar.mpitype[0];
  switch (type) {
    case 'b':
      decomp::power_of_two_levels();
      break;
    case 'c':
      decomp::power_of_two_levels();
      // With 1 or 2 processes the slab counts give no cell at all.
      if (mpi.numproc < 4) fail("ERROR - mpitype c needs at least 4 processes ", {mpi.numproc});
      break;
    case 'd':
    case 'p':
    case 'r':
      break;
    case 's':
      if (mpi.iproc == 0 && mpi.numproc > 1)
        fio::write_free(6, {" WARNING: mpitype s gathers every particle on process 0 at each balance"});
      break;
    default:
      fail("ERROR - mpitype " + std::string(1, type) + " not defined");
  }
}
