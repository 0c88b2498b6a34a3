// A gas set with pressure and viscosity written as one block, cut among the
// processes by the split of a one-block dump ("d" and "s"), then evolved
// through intervals with the real derivative evaluation and a balance after
// each: every particle, by identity, ends where the same run on one process
// puts it, within the density iteration's tolerance.
#include <gtest/gtest.h>
#include <mpi.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "commons/ener3.h"
#include "commons/gradhterms.h"
#include "commons/inactive.h"
#include "commons/mpichar.h"
#include "commons/mpireal.h"
#include "decompose/decompose.h"
#include "decompose/internal.h"
#include "decompose/gatherall.h"
#include "base/mpiutil.h"
#include "integrate/step_gas.h"
// The fixtures of the derivative and integrator tests (this test program is
// one source file).
#include "sph/sphfixture.cpp"

namespace {

using namespace steptest;

int me() { return mpiu::rank(); }
int np() { return mpiu::size(); }

// x, v, u, h of every live particle by identity over all processes.
std::map<int64_t, std::vector<double>> gather_state() {
  std::vector<double> mine;
  for (int32_t i = 1; i <= part.npart; ++i) {
    if (phase.iphase(i) == -1) continue;
    mine.push_back(static_cast<double>(unique.iunique(sort.idumpslot(i))));
    for (int c = 1; c <= 3; ++c) mine.push_back(part.xyzmh(c, i));
    for (int c = 1; c <= 4; ++c) mine.push_back(part.vxyzu(c, i));
    mine.push_back(part.xyzmh(5, i));
  }
  const std::vector<double> all = decompfix::gather_everywhere(mine, MPI_DOUBLE);
  const int total = static_cast<int>(all.size());
  std::map<int64_t, std::vector<double>> out;
  for (int k = 0; k + 9 <= total; k += 9)
    out[static_cast<int64_t>(all[static_cast<std::size_t>(k)])] =
        std::vector<double>(all.begin() + k + 1, all.begin() + k + 9);
  return out;
}

void set_decomposition(const char* type) {
  mpichar.mpitype = type;
  mpireal.xcentre = 0.01;
  mpireal.ycentre = -0.02;
  mpireal.zcentre = 0.03;
  reset_decomposition_fit();
}

void intervals(int n, double dtmax) {
  for (int k = 0; k < n; ++k) {
    step(dtmax);
    gtime.gt += dtmax;
    balance();
    balance_check_local(true);
  }
}

TEST(GasRunMpi, OneBlockSplitAndEvolvedAgreesWithOneProcess) {
  const std::vector<Body> all = converging_lattice(8, 5);
  GasOptions o;
  constexpr int nint = 2;
  constexpr double dtmax = 0.25;
  // The one-process run, made by every process alone.
  load_gas(all, o, 1, 0, [](const Body&) { return true; });
  for (int32_t i = 1; i <= part.npart; ++i) sort.idumporder(i) = i;
  set_decomposition("d");
  intervals(nint, dtmax);
  std::map<int64_t, std::vector<double>> ref;
  for (int32_t i = 1; i <= part.npart; ++i) {
    std::vector<double> v;
    for (int c = 1; c <= 3; ++c) v.push_back(part.xyzmh(c, i));
    for (int c = 1; c <= 4; ++c) v.push_back(part.vxyzu(c, i));
    v.push_back(part.xyzmh(5, i));
    ref[unique.iunique(sort.idumpslot(i))] = v;
  }
  ASSERT_EQ(ref.size(), all.size());

  std::vector<const char*> types = {"d"};
  if (np() == 2 || np() == 4 || np() == 8) types.push_back("s");
  for (const char* type : types) {
    SCOPED_TRACE(type);
    // Every process holds the whole block and keeps its own share.
    load_gas(all, o, np(), me(), [](const Body&) { return true; });
    set_decomposition(type);
    for (int32_t i = 1; i <= part.npart; ++i) sort.idumpslot(i) = sort.idumporder(i) = i;
    int32_t offset = 0;
    split(part.npart, ptmass.nptmass, offset, part.npart, inactive.nlistinactive, timei.isteps, phase.iphase,
          part.xyzmh, part.vxyzu, densi.rho, ener3.potenadd, gradhterms.gradhs, numpa.alphaMM, unique.iunique,
          ptmass.listpm, ptmass.spinx, ptmass.spiny, ptmass.spinz, ptmass.angaddx, ptmass.angaddy,
          ptmass.angaddz, ptmass.spinadx, ptmass.spinady, ptmass.spinadz, inactive.listinactive);
    active.nactive = part.npart;
    EXPECT_EQ(mpiu::sum_all(part.npart), static_cast<int32_t>(all.size()));
    if (np() > 1) {
      EXPECT_LT(part.npart, static_cast<int32_t>(all.size())) << "the block is shared out";
    }
    intervals(nint, dtmax);
    const std::map<int64_t, std::vector<double>> got = gather_state();
    ASSERT_EQ(got.size(), ref.size());
    double dx = 0, dv = 0, du = 0, dh = 0;
    for (const auto& [id, r] : ref) {
      auto it = got.find(id);
      ASSERT_NE(it, got.end()) << "identity " << id;
      const std::vector<double>& g = it->second;
      for (int c = 0; c < 3; ++c) {
        dx = std::max(dx, std::fabs(g[c] - r[c]));
        dv = std::max(dv, std::fabs(g[3 + c] - r[3 + c]));
      }
      du = std::max(du, std::fabs(g[6] - r[6]) / r[6]);
      dh = std::max(dh, std::fabs(g[7] - r[7]) / r[7]);
    }
    if (me() == 0)
      std::printf("  %s on %d processes: largest differences x %.1e v %.1e u %.1e h %.1e\n", type, np(), dx, dv,
                  du, dh);
    // Unit spacing and speeds of order 0.5: the iteration tolerance of h
    // (1e-3) bounds what sums taken in another order may change.
    EXPECT_LT(dx, 1e-4);
    EXPECT_LT(dv, 1e-4);
    EXPECT_LT(du, 1e-4);
    EXPECT_LT(dh, 1e-4);
  }
  integrator_services() = IntegratorServices{};
}

}  // namespace
