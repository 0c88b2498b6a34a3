// Fixtures of the injection tests: placements by rule in place of the
// re-injection routines (with their clock rule), the injection file read
// back, and a state "just after the re-binning of a full-step event".
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "commons/binary.h"
#include "commons/binfile.h"
#include "commons/bodys.h"
#include "commons/crpart.h"
#include "commons/current.h"
#include "commons/dum.h"
#include "commons/ener1.h"
#include "commons/ener3.h"
#include "commons/inactive.h"
#include "commons/init.h"
#include "commons/mpi.h"
#include "commons/nlim.h"
#include "commons/planet2.h"
#include "commons/rbnd.h"
#include "commons/xforce.h"
#include "base/bins.h"
#include "integrate/ghost.h"
#include "integrate/inject.h"
#include "step_harness.h"

namespace injtest {

using namespace steptest;

// The clock the re-injection routines give a placed particle: the largest
// power of two of at most istepmax/2 that divides the time left r.
inline void placement_clock(int32_t p, int32_t r, int32_t itime) {
  int64_t s = 1;
  while (2 * s <= init.istepmax / 2) s *= 2;
  while (s > 1 && r % s != 0) s /= 2;
  timei.isteps(p) = static_cast<int32_t>(s);
  timei.it0(p) = itime;
  timei.it1(p) = static_cast<int32_t>(itime + s / 2);
  timeextra.it2(p) = static_cast<int32_t>(itime + s);
}

// Where and what the stand-in placements put.
struct Placement {
  double gasmass = 1e-6, solidmass = 3e-6;
  double h = 0.01;
  int outside_every = 0;  // every n-th particle placed beyond the section's outer edge
  int64_t placed = 0;
};
inline Placement placement;

inline void clear_slot(int32_t p) {
  for (int c = 1; c <= 4; ++c) f1.f1vxyzu(c, p) = 0.0;
  f1.f1ha(1, p) = f1.f1ha(2, p) = 0.0f;
  ener3.potenadd(p) = 0.0f;
  ener1.poten(p) = 0.0f;
  ghost.hasghost(p) = 0;
  numpa.alphaMM(p) = 1.0f;
}

// Gas or solids on a spiral inside the disc section (radius 0.8..1.2, within
// 0.2 of azimuth 0), or beyond its outer edge.
inline void standin_phoenix2(int32_t p, int32_t r, int32_t itime, int32_t type) {
  const int64_t k = ++placement.placed;
  double R = 0.8 + 0.4 * std::fmod(0.618034 * k, 1.0);
  const double phi = -0.2 + 0.4 * std::fmod(0.414214 * k, 1.0);
  if (placement.outside_every > 0 && k % placement.outside_every == 0) R = 1.5;
  const double xv[5] = {R * std::cos(phi), R * std::sin(phi), 0.0,
                        type == 0 ? placement.gasmass : placement.solidmass, placement.h};
  for (int c = 1; c <= 5; ++c) part.xyzmh(c, p) = xv[c - 1];
  part.vxyzu(1, p) = 0.0;
  part.vxyzu(2, p) = 0.01;
  part.vxyzu(3, p) = 0.0;
  part.vxyzu(4, p) = 1.0;
  clear_slot(p);
  phase.iphase(p) = static_cast<int8_t>(type);
  binary.nreassign += 1;
  placement_clock(p, r, itime);
}

// Gas just inside 0.98 of the dead radius, in directions of a spiral on the
// sphere.
inline void standin_phoenix(int32_t p, int32_t r, int32_t itime) {
  const int64_t k = ++placement.placed;
  const double z = 1.0 - 2.0 * std::fmod(0.618034 * k + 0.5 / 97, 1.0);
  const double phi = 2.0 * M_PI * std::fmod(0.754877 * k, 1.0);
  const double s = std::sqrt(std::max(0.0, 1.0 - z * z));
  const double R = 0.98 * binary.deadrad;
  const double xv[5] = {R * s * std::cos(phi), R * s * std::sin(phi), R * z, placement.gasmass, placement.h};
  for (int c = 1; c <= 5; ++c) part.xyzmh(c, p) = xv[c - 1];
  for (int c = 1; c <= 3; ++c) part.vxyzu(c, p) = -0.01 * xv[c - 1];
  part.vxyzu(4, p) = 1.0;
  clear_slot(p);
  phase.iphase(p) = 0;
  binary.nreassign += 1;
  placement_clock(p, r, itime);
}

// The placements of the stand-ins for the lifetime of the object (with the
// stand-in evaluation of the step harness).
struct Placements {
  explicit Placements(bool count_tree = true) : s(count_tree) {
    integrator_services().phoenix2 = &standin_phoenix2;
    integrator_services().phoenix = &standin_phoenix;
    placement = Placement{};
  }
  StandIns s;
};

// One record of the injection file.
struct Record {
  int32_t slot;
  double t, x[3], v[3];
  float poten;
};

// The records of a sequential file of 64-byte records framed by their
// length; a frame of another length or a short file fails the test.
inline std::vector<Record> read_records(const std::string& name) {
  std::ifstream f(name, std::ios::binary);
  std::vector<char> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::vector<Record> v;
  std::size_t at = 0;
  while (at < b.size()) {
    int32_t len = 0, tail = 0;
    EXPECT_LE(at + 72, b.size()) << name << " ends inside a record";
    if (at + 72 > b.size()) break;
    std::memcpy(&len, &b[at], 4);
    std::memcpy(&tail, &b[at + 68], 4);
    EXPECT_EQ(len, 64) << name << " record " << v.size() + 1;
    EXPECT_EQ(tail, 64) << name << " record " << v.size() + 1;
    Record r{};
    const char* q = &b[at + 4];
    std::memcpy(&r.slot, q, 4);
    std::memcpy(&r.t, q + 4, 8);
    std::memcpy(r.x, q + 12, 24);
    std::memcpy(r.v, q + 36, 24);
    std::memcpy(&r.poten, q + 60, 4);
    v.push_back(r);
    at += 72;
  }
  return v;
}

// The files of the run "inj": injection records in "Rinj", killed particles
// in "Kinj".
inline void name_files() {
  binfile.iurfile = 17;
  binfile.iukfile = 16;
  binfile.rfile = "Rinj";
  binfile.kfile = "Kinj";
}

// The dead-particle boundary of radius 1 (ibound 90), its shell beyond 0.9
// wanting nshell particles, and neighbour limits 30..70 with a margin of 12.
inline void dead_sphere(int32_t nshell) {
  typef.ibound = 90;
  rbnd.rmax = 1.0;
  binary = binary_t{};
  binary.deadrad = 1.0;
  crpart.Rshell = 0.9;
  crpart.Nshell = nshell;
  nlim.nlmin = 30;
  nlim.nlmax = 70;
  nlim.nlmargin = 12;
}

// The loaded particles as just after the re-binning at a full-step event at
// clock itime: every live one started a step s at itime and sits in its bin;
// s is the common step.
inline void rebin_at(int64_t itime, int32_t s) {
  init.istepmin = s;
  init.istepmax = s;
  init.istepmingas = s;
  fresh_bin_times();
  advance_bin_schedule(itime);
  for (int32_t i = 1; i <= part.npart; ++i) {
    if (phase.iphase(i) < 0) continue;
    timei.isteps(i) = s;
    timei.it0(i) = static_cast<int32_t>(itime);
    timei.it1(i) = static_cast<int32_t>(itime + s / 2);
    timeextra.it2(i) = static_cast<int32_t>(itime + s);
    bin_particle(i, BinPlace::fullstep, itime);
  }
  bin_checker().last_event = itime;
}

// Particles 1..n live gas on a ring inside the section, except the slots in
// dead, which are removed and listed as free (in the given order); binned as
// after a full-step event at itime with the common step s.
inline void after_full_step(int32_t n, int64_t itime, int32_t s, const std::vector<int32_t>& dead) {
  std::vector<Body> b;
  for (int32_t i = 1; i <= n; ++i) {
    const double phi = -0.1 + 0.2 * (i - 0.5) / n;
    b.push_back({std::cos(phi), std::sin(phi), 0.0, 1e-6, 0.01, 0.0, 0.0, 0.0, 1.0});
  }
  load(b);
  inactive.nlistinactive = 0;
  for (int32_t d : dead) {
    phase.iphase(d) = -1;
    inactive.listinactive(++inactive.nlistinactive) = d;
  }
  active.nactive = n - static_cast<int32_t>(dead.size());
  unique.iuniquemax = n;
  for (int32_t i = 1; i <= n; ++i) sort.idumporder(i) = i;
  rebin_at(itime, s);
}

}  // namespace injtest
