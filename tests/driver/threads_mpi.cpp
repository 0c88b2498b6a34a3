// The thread count that start-up chooses for the parallel loops, under
// mpirun: without OMP_NUM_THREADS the cores of the node are shared out among
// the processes on it; a value the user set holds.  CTest runs this program
// once without OMP_NUM_THREADS and once with OMP_NUM_THREADS=3.
#include <gtest/gtest.h>
#include <mpi.h>
#include <omp.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "driver/startup.h"

namespace {

// The processes of this job on this node, counted by host name.
int processes_sharing_my_host() {
  char name[MPI_MAX_PROCESSOR_NAME] = {};
  int len = 0;
  MPI_Get_processor_name(name, &len);
  int np = 0;
  MPI_Comm_size(MPI_COMM_WORLD, &np);
  std::string all(static_cast<std::size_t>(np) * MPI_MAX_PROCESSOR_NAME, '\0');
  MPI_Allgather(name, MPI_MAX_PROCESSOR_NAME, MPI_CHAR, all.data(), MPI_MAX_PROCESSOR_NAME, MPI_CHAR,
                MPI_COMM_WORLD);
  int same = 0;
  for (int p = 0; p < np; ++p)
    if (std::string(all.c_str() + static_cast<std::size_t>(p) * MPI_MAX_PROCESSOR_NAME) == name) ++same;
  return same;
}

}  // namespace

TEST(Threads, ProcessesOnTheNodeAreThoseOfTheSameHost) {
  EXPECT_EQ(processes_on_node(), processes_sharing_my_host());
}

TEST(Threads, StartUpChoosesTheCountOfTheNodeOrKeepsTheUsers) {
  const char* user = std::getenv("OMP_NUM_THREADS");
  set_thread_count();
  const int chosen = omp_get_max_threads();
  if (user && *user) {
    EXPECT_EQ(chosen, std::atoi(user)) << "OMP_NUM_THREADS=" << user;
  } else {
    const int cores = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
    cpu_set_t mask;
    CPU_ZERO(&mask);
    ASSERT_EQ(sched_getaffinity(0, sizeof mask, &mask), 0);
    const int own = CPU_COUNT(&mask);
    const int procs = processes_sharing_my_host();
    EXPECT_EQ(chosen, std::max(1, std::min(cores / procs, own)))
        << cores << " cores, " << procs << " processes, " << own << " own";
    // The processes of the node together start no more threads than it has
    // cores, when it has at least one per process.
    int sum = 0, np = 0;
    MPI_Allreduce(&chosen, &sum, 1, MPI_INT, MPI_SUM, MPI_COMM_WORLD);
    MPI_Comm_size(MPI_COMM_WORLD, &np);
    if (np == procs && cores >= procs) {
      EXPECT_LE(sum, cores);
    }
    // A parallel region runs with the chosen count.
    int team = 0;
#pragma omp parallel
#pragma omp single
    team = omp_get_num_threads();
    EXPECT_EQ(team, chosen);
  }
}
