// Fixtures of the ghost and boundary tests (header only, shared with the
// multi-process tests): block resets, particle loading,
// the print unit captured in a file, and the ghosts of one particle.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "commons/crpart.h"
#include "commons/debug.h"
#include "commons/densi.h"
#include "commons/diskbd.h"
#include "commons/eosq.h"
#include "commons/ghost.h"
#include "commons/kerne.h"
#include "commons/logun.h"
#include "commons/mpi.h"
#include "commons/part.h"
#include "commons/phase.h"
#include "commons/planet2.h"
#include "commons/rbnd.h"
#include "commons/savernd.h"
#include "commons/typef.h"
#include "commons/xforce.h"
#include "io/fio.h"
#include "support/testutil.h"

namespace ghosttest {

struct P {
  double x = 0, y = 0, z = 0, m = 1, h = 1, vx = 0, vy = 0, vz = 0, u = 1;
  int kind = 0;
  float rho = 1.5f, pr = 0.25f, cs = 0.5f;
};

// One ghost as a builder left it.
struct G {
  int32_t ireal;
  double x, y, z, vx, vy, vz;
  int kind;
};

// Clears the options and geometry the builders and corrections read, sets
// the kernel support radius 2 and one process of rank 0.
void reset();

// Loads the particles into slots 1..n (npart = n).
void load(const std::vector<P>& p);

// Ghost slots npart+1..npart+nghost.
std::vector<G> ghosts();

// Checks that every ghost carries its real particle's mass, smoothing
// length, energy, density, pressure and sound speed.
void expect_copied_fields();

// The print unit of the process sent to a file of a fresh temporary
// directory for the lifetime of the object.
class Print {
 public:
  Print();
  ~Print();
  std::vector<std::string> lines();

 private:
  testutil::TempDir dir_;
  int old_;
};

// The random generator's state, to compare and to restore.
struct RanState {
  int32_t iyr, idum;
  int32_t iv[32];
  bool operator==(const RanState& o) const;
};
RanState ran_state();
void set_ran_state(const RanState& s);

// ---- definitions


inline void reset() {
  testutil::start_process();
  kerne.wsupport = 2.0;
  rbnd = rbnd_t{};
  typef = typef_t{};
  diskbd = diskbd_t{};
  xforce = xforce_t{};
  crpart = crpart_t{};
  planet2.radvar = planet2.phirange = 0.0;
  debug.debugmode = "off";
  ghost.nghost = 0;
  part.npart = 0;
}

inline void load(const std::vector<P>& p) {
  const int32_t n = static_cast<int32_t>(p.size());
  part.npart = n;
  for (int32_t i = 1; i <= n; ++i) {
    const P& q = p[i - 1];
    const double xyz[5] = {q.x, q.y, q.z, q.m, q.h};
    const double v[4] = {q.vx, q.vy, q.vz, q.u};
    for (int c = 1; c <= 5; ++c) part.xyzmh(c, i) = xyz[c - 1];
    for (int c = 1; c <= 4; ++c) part.vxyzu(c, i) = v[c - 1];
    phase.iphase(i) = static_cast<int8_t>(q.kind);
    densi.rho(i) = q.rho;
    eosq.pr(i) = q.pr;
    eosq.vsound(i) = q.cs;
    ghost.hasghost(i) = 1;  // a stale value that every pass must overwrite
  }
}

inline std::vector<G> ghosts() {
  std::vector<G> g;
  for (int32_t s = part.npart + 1; s <= part.npart + ghost.nghost; ++s)
    g.push_back({ghost.ireal(s), part.xyzmh(1, s), part.xyzmh(2, s), part.xyzmh(3, s),
                 part.vxyzu(1, s), part.vxyzu(2, s), part.vxyzu(3, s), phase.iphase(s)});
  return g;
}

inline void expect_copied_fields() {
  for (int32_t s = part.npart + 1; s <= part.npart + ghost.nghost; ++s) {
    const int32_t i = ghost.ireal(s);
    ASSERT_GE(i, 1);
    ASSERT_LE(i, part.npart);
    EXPECT_EQ(part.xyzmh(4, s), part.xyzmh(4, i));
    EXPECT_EQ(part.xyzmh(5, s), part.xyzmh(5, i));
    EXPECT_EQ(part.vxyzu(4, s), part.vxyzu(4, i));
    EXPECT_EQ(densi.rho(s), densi.rho(i));
    EXPECT_EQ(eosq.pr(s), eosq.pr(i));
    EXPECT_EQ(eosq.vsound(s), eosq.vsound(i));
    EXPECT_EQ(ghost.hasghost(i), 1);
  }
}

inline Print::Print() : old_(logun.iuprint) {
  fio::open_or_die(9, "print", fio::OpenMode{fio::Status::Replace});
  logun.iuprint = 9;
}

inline Print::~Print() {
  fio::close(9);
  logun.iuprint = old_;
}

inline std::vector<std::string> Print::lines() {
  fio::flush(9);
  return testutil::read_lines("print");
}

inline bool RanState::operator==(const RanState& o) const {
  return iyr == o.iyr && idum == o.idum && std::memcmp(iv, o.iv, sizeof iv) == 0;
}

inline RanState ran_state() {
  RanState s;
  s.iyr = savernd.iyr;
  s.idum = savernd.idum;
  for (int j = 0; j < 32; ++j) s.iv[j] = savernd.iv(j + 1);
  return s;
}

inline void set_ran_state(const RanState& s) {
  savernd.iyr = s.iyr;
  savernd.idum = s.idum;
  for (int j = 0; j < 32; ++j) savernd.iv(j + 1) = s.iv[j];
}

}  // namespace ghosttest
