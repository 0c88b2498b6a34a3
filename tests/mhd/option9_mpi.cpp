// A derivative evaluation with the external magnetic-field force (option 9)
// on every process of the job: the first particle that receives the force
// ends the whole job with a non-zero status and the text of the missing
// field geometry.  Registered to pass only when the job fails that way.
#include <gtest/gtest.h>

#include <vector>

#include "commons/mpi.h"
#include "commons/typef.h"
#include "commons/xforce.h"
#include "base/mpiutil.h"
#include "sph/fallbacks.cpp"
#include "sph/sphfixture.cpp"

TEST(ExternalFieldForce, StopsTheJobAtTheFirstParticle) {
  sphtest::reset_run();
  mpi.numproc = mpiu::size();
  mpi.iproc = mpiu::rank();
  typef.iexf = 9;
  xforce.hzero = 0.016;
  std::vector<sphtest::Particle> all = sphtest::lattice(8, 1.0), mine;
  for (const auto& p : all) {
    const int slab = static_cast<int>((p.x + 4.0) / 8.0 * mpi.numproc);
    if (slab == mpi.iproc) mine.push_back(p);
  }
  sphtest::load(mine);
  sphtest::evaluate();
  ADD_FAILURE() << "the evaluation went on";
}
