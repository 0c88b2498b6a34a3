// Removal at the end of a full step: the limits of each boundary code as a
// table (a particle exactly on a limit stays), the kinds each test applies
// to, planet capture, the bookkeeping of a removal, the killed-particle
// records (layout, list order, appending across events and restarts) and the
// two list limits.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "commons/acclist.h"
#include "commons/active.h"
#include "commons/binary.h"
#include "commons/curlist.h"
#include "commons/idim.h"
#include "commons/inactive.h"
#include "commons/part.h"
#include "commons/phase.h"
#include "integrate/removal.h"
#include "integrate/removal_records.h"
#include "io/fio.h"
#include "planets/semimajoraxis.h"
#include "support/testutil.h"

namespace {

using removaltest::KilledRecord;
using removaltest::put;

void open_killed_file() {
  fio::OpenMode mode;
  mode.status = fio::Status::Unknown;
  mode.form = fio::Form::Unformatted;
  mode.position = fio::Position::Append;
  fio::open_or_die(binfile.iukfile, binfile.kfile.str(), mode);
}

std::vector<KilledRecord> records() {
  fio::flush_all();
  bool ok = false;
  auto r = removaltest::read_killed("Ktest", ok);
  EXPECT_TRUE(ok) << "framing of the killed-particle file";
  return r;
}

// Lists slots 1..n as ending their step at this event.
void list_all(int32_t n) {
  for (int32_t k = 1; k <= n; ++k) curlist.listcur(k) = k;
  curlist.nlst = curlist.nlstfull = n;
}

class Removal : public ::testing::Test {
 protected:
  void SetUp() override {
    testutil::start_process();
    removaltest::reset();
  }
  // Leaves no record of this test in the process's buffer.
  void TearDown() override {
    write_killed_records();
    fio::close(16);
  }
  testutil::TempDir dir;
};

// Circular orbit of a planetesimal of mass m at radius a about the central
// mass xmass, in the plane or tilted out of it.
void circular(int32_t i, double a, double tilt = 0.0, double m = 1e-9) {
  const double v = std::sqrt((xforce.xmass + m) / a);
  put(i, 11, a, 0, 0, 0, v * std::cos(tilt), v * std::sin(tilt), m);
}

double semiaxis_of(int32_t i) {
  double e = 0, a = 0;
  semimajoraxis(i, e, a);
  return a;
}

struct Limit {
  const char* what;
  std::function<void()> setup;  // options and slot 1
  bool removed;
};

TEST_F(Removal, LimitsOfEachBoundaryCode) {
  const double up = INFINITY;
  auto dead = [](int ibound, int kind, double x) {
    return [=] {
      typef.ibound = ibound;
      binary.deadrad = 2.0;
      put(1, kind, x, 0, 0);
    };
  };
  const double rd = 1.05 * 2.0;  // the dead radius as the test computes it
  auto section = [](int iexf, double x, double y) {
    return [=] {
      typef.ibound = 100;
      typef.iexf = iexf;
      planet2.radvar = 0.2;
      planet2.phirange = 0.5;
      put(1, 0, x, y, 0);
    };
  };
  auto disc = [](int ibound, int kind, double x, double y, double z) {
    return [=] {
      typef.ibound = ibound;
      rbnd.rcyl = 3.0;
      diskbd.rmind = 0.5;
      put(1, kind, x, y, z);
    };
  };
  // a planetesimal on a circular orbit whose semi-major axis is the upper
  // limit, or just above it
  auto orbit_at_max = [](int ibound, bool above) {
    return [=] {
      typef.ibound = ibound;
      rbnd.rcyl = 10.0;
      xforce.xmass = 1.0;
      circular(1, 2.0);
      const double a = semiaxis_of(1);
      planetesimal.min_rplan = 0.5;
      planetesimal.max_rplan = above ? std::nextafter(a, 0.0) : a;
    };
  };
  auto orbit_at_min = [up](bool below) {
    return [=] {
      typef.ibound = 102;
      rbnd.rcyl = 10.0;
      xforce.xmass = 1.0;
      circular(1, 0.75);
      const double a = semiaxis_of(1);
      planetesimal.min_rplan = below ? std::nextafter(a, up) : a;
      planetesimal.max_rplan = 5.0;
    };
  };
  const std::vector<Limit> cases = {
      // dead radius: ibound 8 and 90..99, every kind (a sink then leaves the
      // sink table, which the integrator closes after the pass)
      {"dead radius 8, on the limit", dead(8, 0, rd), false},
      {"dead radius 8, beyond", dead(8, 0, std::nextafter(rd, up)), true},
      {"dead radius 90, beyond", dead(90, 0, 2.2), true},
      {"dead radius 99, solid beyond", dead(99, 12, 2.2), true},
      {"dead radius 89 has none", dead(89, 0, 50.0), false},
      {"dead radius, sink beyond", dead(95, 1, 50.0), true},
      // disc section: ibound 100 with the planet potential 7
      {"section, outer radius", section(7, 1.0 + 0.2, 0.0), false},
      {"section, beyond outer", section(7, std::nextafter(1.0 + 0.2, up), 0.0), true},
      {"section, inner radius", section(7, 1.0 - 0.2, 0.0), false},
      {"section, inside inner", section(7, std::nextafter(1.0 - 0.2, 0.0), 0.0), true},
      {"section, azimuth inside", section(7, std::cos(0.49), std::sin(0.49)), false},
      {"section, azimuth outside", section(7, std::cos(0.51), -std::sin(0.51)), true},
      {"section without the planet potential", section(6, 3.0, 0.0), false},
      // whole discs 102 (spherical radius) and 103 (cylindrical radius)
      {"102 gas on rcyl", disc(102, 0, 3.0, 0, 0), false},
      {"102 gas beyond rcyl", disc(102, 0, std::nextafter(3.0, up), 0, 0), true},
      {"102 radius includes z", disc(102, 0, 2.9, 0, 1.0), true},
      {"103 radius without z", disc(103, 0, 2.9, 0, 1.0), false},
      {"103 gas beyond rcyl", disc(103, 0, 0, -3.01, 0), true},
      {"102 gas inside rmind stays", disc(102, 0, 0.1, 0, 0), false},
      {"103 gas on rmind", disc(103, 0, 0.5, 0, 0), false},
      {"103 gas inside rmind", disc(103, 0, std::nextafter(0.5, 0.0), 0, 0), true},
      {"102 sink beyond rcyl", disc(102, 2, 9.0, 0, 0), false},
      {"103 sink inside rmind", disc(103, 5, 0.0, 0.0, 0.0), false},
      {"102 planetesimal a = max", orbit_at_max(102, false), false},
      {"102 planetesimal a > max", orbit_at_max(102, true), true},
      {"103 planetesimal a > max", orbit_at_max(103, true), true},
      {"102 planetesimal a = min", orbit_at_min(false), false},
      {"102 planetesimal a < min", orbit_at_min(true), true},
      {"103 planetesimal beyond rcyl",
       [] {
         typef.ibound = 103;
         rbnd.rcyl = 1.0;
         xforce.xmass = 1.0;
         circular(1, 1.5);
         planetesimal.min_rplan = 0.5;
         planetesimal.max_rplan = 5.0;
       },
       true},
      {"103 planetesimal inside min_rplan (eccentric orbit at pericentre)",
       [] {
         typef.ibound = 103;
         rbnd.rcyl = 10.0;
         xforce.xmass = 1.0;
         put(1, 11, 0.4, 0, 0, 0, 1.8, 0, 1e-9);  // a = 1/(2/0.4 - 3.24) = 0.568
         planetesimal.min_rplan = 0.5;
         planetesimal.max_rplan = 5.0;
       },
       true},
      {"102 the same stays (no radial limit on solids)",
       [] {
         typef.ibound = 102;
         rbnd.rcyl = 10.0;
         xforce.xmass = 1.0;
         put(1, 11, 0.4, 0, 0, 0, 1.8, 0, 1e-9);
         planetesimal.min_rplan = 0.5;
         planetesimal.max_rplan = 5.0;
       },
       false},
      {"unbound planetesimal (negative a)",
       [] {
         typef.ibound = 102;
         rbnd.rcyl = 10.0;
         xforce.xmass = 1.0;
         put(1, 11, 1.0, 0, 0, 0, 2.0, 0, 1e-9);
         planetesimal.min_rplan = 0.5;
         planetesimal.max_rplan = 5.0;
       },
       true},
  };
  for (const Limit& c : cases) {
    removaltest::reset();
    c.setup();
    list_all(1);
    EXPECT_EQ(removal_test(1, 0.0), c.removed) << c.what;
    EXPECT_EQ(phase.iphase(1) == -1, c.removed) << c.what;
  }
}

// The planet test: planetesimals only, at (px, py, 0) for the rotating
// potential and at (1, 0, 0) for the potential 7.
TEST_F(Removal, PlanetCapturesPlanetesimalsAndGainsTheirMass) {
  const double rp = 0.02 * 1.5;  // planetradius * rplanet(1)
  auto planet = [&](int irotpot, int iexf) {
    removaltest::reset();
    typef.irotpot = irotpot;
    typef.iexf = iexf;
    typef.iplanetesimals = 1;
    planet2.planetradius = 0.02;
    planet2.rplanet(1) = 1.5;
    pxpy.px = 0.0;
    pxpy.py = 2.0;
    xforce.planetmass = 1e-3;
  };
  struct Case {
    const char* what;
    int irotpot, iexf, kind;
    double x, y, z;
    bool removed;
  } cases[] = {
      {"on the capture radius", 1, 0, 11, rp, 2.0, 0.0, false},
      {"inside", 1, 0, 11, 0.0, 2.0, std::nextafter(rp, 0.0), true},
      {"gas inside stays", 1, 0, 0, 0.0, 2.0, 0.0, false},
      {"sink inside stays", 1, 0, 3, 0.0, 2.0, 0.0, false},
      {"no planetesimals", 1, 0, 11, 0.0, 2.0, 0.0, false},
      {"potential 7: planet at (1, 0, 0)", 1, 7, 11, 1.0, 0.01, 0.0, true},
      {"potential 7: not at (px, py)", 1, 7, 11, 0.0, 2.0, 0.0, false},
      {"no planet potential", 0, 0, 11, 0.0, 2.0, 0.0, false},
  };
  for (const Case& c : cases) {
    planet(c.irotpot, c.iexf);
    if (std::string(c.what) == "no planetesimals") typef.iplanetesimals = 0;
    put(1, c.kind, c.x, c.y, c.z, 0, 0, 0, 2e-6);
    list_all(1);
    EXPECT_EQ(removal_test(1, 0.0), c.removed) << c.what;
    const double mass = c.removed ? 1e-3 + 2e-6 : 1e-3;
    EXPECT_DOUBLE_EQ(xforce.planetmass, mass) << c.what;
    if (c.removed) {
      EXPECT_DOUBLE_EQ(planet2.coremass, mass) << c.what;
    }
  }
}

TEST_F(Removal, PlanetesimalRemovedAtTheDiscEdgeDoesNotReachThePlanet) {
  typef.ibound = 102;
  typef.irotpot = 1;
  typef.iplanetesimals = 1;
  rbnd.rcyl = 10.0;
  xforce.xmass = 1.0;
  xforce.planetmass = 1e-3;
  planet2.planetradius = 0.1;
  planet2.rplanet(1) = 1.0;
  pxpy.px = 2.0;
  pxpy.py = 0.0;
  circular(1, 2.0, 0.0, 1e-6);  // inside the planet, semi-major axis 2
  planetesimal.min_rplan = 0.5;
  planetesimal.max_rplan = 1.5;
  list_all(1);
  open_killed_file();
  ASSERT_TRUE(removal_test(1, 3.0));
  EXPECT_EQ(xforce.planetmass, 1e-3);
  write_killed_records();
  auto r = records();
  ASSERT_EQ(r.size(), 1u);
  for (double e : r[0].extra) EXPECT_EQ(e, 0.0);  // a boundary removal
}

TEST_F(Removal, BookkeepingAndRecordOfARemoval) {
  typef.ibound = 8;
  binary.deadrad = 1.0;
  binary.nkill = 4;
  binary.anglostz = 0.5;
  put(1, 0, 0.2, 0.1, 0.0);
  put(2, 0, 3.0, 1.0, -0.5, 0.1, 0.2, 0.3, 2.0);
  put(3, 12, 0.0, 0.0, 0.0);
  acclist.nlstacc = 2;  // taken by the accretion pass earlier this event
  inactive.nlistinactive = 5;
  list_all(3);
  open_killed_file();
  const int32_t live = active.nactive;
  EXPECT_FALSE(removal_test(1, 1.25));
  EXPECT_TRUE(removal_test(2, 1.25));
  EXPECT_FALSE(removal_test(2, 1.25));  // a removed slot is never removed twice
  EXPECT_FALSE(removal_test(3, 1.25));
  EXPECT_EQ(phase.iphase(2), -1);
  EXPECT_EQ(acclist.nlstacc, 3);
  EXPECT_EQ(acclist.listacc(3), 2);
  EXPECT_EQ(inactive.nlistinactive, 6);
  EXPECT_EQ(inactive.listinactive(6), 2);
  EXPECT_EQ(active.nactive, live - 1);
  EXPECT_EQ(binary.nkill, 5);
  // angular momentum carried away: m (r x v)
  const double m = 2.0, x = 3.0, y = 1.0, z = -0.5, vx = 0.1, vy = 0.2, vz = 0.3;
  EXPECT_DOUBLE_EQ(binary.anglostx, m * (y * vz - z * vy));
  EXPECT_DOUBLE_EQ(binary.anglosty, m * (z * vx - x * vz));
  EXPECT_DOUBLE_EQ(binary.anglostz, 0.5 + m * (x * vy - y * vx));

  EXPECT_TRUE(records().empty());  // written only after the pass
  write_killed_records();
  auto r = records();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].slot, 102);
  EXPECT_EQ(r[0].t, 1.25);
  EXPECT_EQ(r[0].x[0], x);
  EXPECT_EQ(r[0].x[1], y);
  EXPECT_EQ(r[0].x[2], z);
  EXPECT_EQ(r[0].v[0], vx);
  EXPECT_EQ(r[0].v[1], vy);
  EXPECT_EQ(r[0].v[2], vz);
  EXPECT_EQ(r[0].poten, -1.0f);
  EXPECT_EQ(r[0].potenadd, 0.5f);
  EXPECT_EQ(r[0].kind, 0);
  for (double e : r[0].extra) EXPECT_EQ(e, 0.0);
  write_killed_records();  // nothing new
  EXPECT_EQ(records().size(), 1u);
}

TEST_F(Removal, PlanetCaptureRecordNamesThePlanetAndTheNearestGas) {
  typef.irotpot = 1;
  typef.iplanetesimals = 1;
  planet2.planetradius = 0.05;
  planet2.rplanet(1) = 1.0;
  pxpy.px = 0.6;
  pxpy.py = 0.8;
  xforce.xmass = 1.0;
  put(1, 0, 0.61, 0.8, 0.01, 0, 0, 0, 1e-4);  // the nearest gas particle
  put(2, 13, 0.6, 0.81, 0.0, -0.8, 0.6, 0.0, 1e-6);
  planetesimal_i.inearplan(2) = 1;
  list_all(2);
  open_killed_file();
  for (const char* encal : {"i", "r"}) {
    cgas.encal = encal;
    phase.iphase(2) = 13;
    ASSERT_TRUE(removal_test(2, 0.5));
    write_killed_records();
  }
  auto r = records();
  ASSERT_EQ(r.size(), 2u);
  for (const KilledRecord& k : r) {
    EXPECT_EQ(k.kind, 13);
    EXPECT_EQ(k.extra[0], 0.6);
    EXPECT_EQ(k.extra[1], 0.8);
    EXPECT_EQ(k.extra[3], 0.61);
    EXPECT_EQ(k.extra[4], 0.8);
    EXPECT_EQ(k.extra[5], 0.01);
  }
  EXPECT_EQ(r[0].extra[2], 0.0);  // no impact heating without the radiative law
  // the radiative law: 0.5 m |v - v_planet|^2 / m_j with the planet moving on
  // its circular orbit, (-0.8, 0.6, 0) at unit radius about unit mass: the
  // planetesimal moves with it
  EXPECT_NEAR(r[1].extra[2], 0.0, 1e-20);
  part.vxyzu(1, 2) = -0.8 + 0.3;
  cgas.encal = "r";
  phase.iphase(2) = 13;
  ASSERT_TRUE(removal_test(2, 0.5));
  write_killed_records();
  r = records();
  ASSERT_EQ(r.size(), 3u);
  EXPECT_NEAR(r[2].extra[2], 0.5 * 1e-6 * 0.09 / 1e-4, 1e-15);
}

TEST_F(Removal, RecordsFollowTheEventListWhateverTheThreadOrder) {
  typef.ibound = 8;
  binary.deadrad = 1.0;
  const int32_t n = 2000;
  for (int32_t i = 1; i <= n; ++i) put(i, 0, i % 3 == 0 ? 5.0 : 0.1, 0.0001 * i, 0.0);
  // the list in an order of its own: odd slots downwards, then even upwards
  int32_t k = 0;
  for (int32_t i = n - 1; i >= 1; i -= 2) curlist.listcur(++k) = i;
  for (int32_t i = 2; i <= n; i += 2) curlist.listcur(++k) = i;
  curlist.nlst = curlist.nlstfull = n;
  open_killed_file();
  int32_t killed = 0;
#pragma omp parallel for schedule(dynamic, 7) num_threads(4) reduction(+ : killed)
  for (int32_t j = 1; j <= n; ++j) killed += removal_test(curlist.listcur(j), 2.0) ? 1 : 0;
  EXPECT_EQ(killed, n / 3);
  EXPECT_EQ(acclist.nlstacc, n / 3);
  EXPECT_EQ(binary.nkill, n / 3);
  write_killed_records();
  auto r = records();
  ASSERT_EQ(static_cast<int32_t>(r.size()), n / 3);
  std::vector<int32_t> expect;
  for (int32_t j = 1; j <= n; ++j)
    if (curlist.listcur(j) % 3 == 0) expect.push_back(100 + curlist.listcur(j));
  for (size_t j = 0; j < r.size(); ++j) ASSERT_EQ(r[j].slot, expect[j]) << j;
}

TEST_F(Removal, FileIsAppendedAcrossEventsAndRestarts) {
  typef.ibound = 90;
  binary.deadrad = 1.0;
  auto event = [](int32_t first, double t) {
    for (int32_t i = first; i < first + 3; ++i) put(i, 0, 2.0, 0.0, 0.0);
    for (int32_t k = 1; k <= 3; ++k) curlist.listcur(k) = first + k - 1;
    curlist.nlst = curlist.nlstfull = 3;
    for (int32_t k = 1; k <= 3; ++k) removal_test(curlist.listcur(k), t);
    write_killed_records();
  };
  testutil::write_file("Ktest", "");
  open_killed_file();
  event(1, 1.0);
  event(4, 2.0);
  // a restart opens the file again at its end
  fio::close(16);
  open_killed_file();
  event(7, 3.0);
  // and a unit that the run preparation did not open is opened at the end
  fio::close(16);
  event(10, 4.0);
  auto r = records();
  ASSERT_EQ(r.size(), 12u);
  for (int32_t j = 0; j < 12; ++j) {
    EXPECT_EQ(r[j].slot, 101 + j);
    EXPECT_EQ(r[j].t, 1.0 + j / 3);
  }
}

TEST_F(Removal, ListLimitsStopTheRun) {
  auto full = [](int which) {
    return testutil::run_child([which] {
      typef.ibound = 8;
      binary.deadrad = 1.0;
      put(1, 0, 2.0, 0.0, 0.0);
      list_all(1);
      if (which == 0) acclist.nlstacc = nlstaccmax;
      if (which == 1) inactive.nlistinactive = idim;
      removal_test(1, 0.0);
    });
  };
  EXPECT_TRUE(testutil::failed_with(full(0), "ERROR step nlstacc"));
  EXPECT_TRUE(testutil::failed_with(full(1), "ERROR step nlistinactive"));
  // one below each limit is fine
  acclist.nlstacc = nlstaccmax - 1;
  inactive.nlistinactive = idim - 1;
  typef.ibound = 8;
  binary.deadrad = 1.0;
  put(1, 0, 2.0, 0.0, 0.0);
  list_all(1);
  EXPECT_TRUE(removal_test(1, 0.0));
  EXPECT_EQ(acclist.listacc(nlstaccmax), 1);
  EXPECT_EQ(inactive.listinactive(idim), 1);
  open_killed_file();
  write_killed_records();
}

}  // namespace
