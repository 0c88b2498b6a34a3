// Helpers of the multi-process decomposition tests: the decomposition letters
// that a number of processes allows, and the values of every process
// concatenated in rank order and handed to every process.
#pragma once
#include <mpi.h>

#include <algorithm>
#include <cstddef>
#include <vector>

#include "base/mpiutil.h"

namespace decompfix {

// The decomposition letters that this number of processes can carry: "b"
// and "c" only on a power of two processes, "c" on four or more.
inline std::vector<const char*> letters() {
  std::vector<const char*> v = {"d", "p", "r", "s"};
  const int p = mpiu::size();
  if ((p & (p - 1)) == 0) v.push_back("b");
  if ((p & (p - 1)) == 0 && p >= 4) v.push_back("c");
  return v;
}

// mine of every process in rank order (type is the MPI type of T).
template <class T>
std::vector<T> gather_everywhere(const std::vector<T>& mine, MPI_Datatype type) {
  const std::size_t np = static_cast<std::size_t>(mpiu::size());
  int n = static_cast<int>(mine.size());
  std::vector<int> counts(np), displs(np);
  MPI_Allgather(&n, 1, MPI_INT, counts.data(), 1, MPI_INT, MPI_COMM_WORLD);
  int total = 0;
  for (std::size_t p = 0; p < np; ++p) {
    displs[p] = total;
    total += counts[p];
  }
  std::vector<T> all(static_cast<std::size_t>(std::max(total, 1)));
  MPI_Allgatherv(mine.data(), n, type, all.data(), counts.data(), displs.data(), type, MPI_COMM_WORLD);
  all.resize(static_cast<std::size_t>(total));
  return all;
}

}  // namespace decompfix
