// Whole evolutions with the cooling options through the program under
// mpirun: a cube of cold molecular-cloud gas heated against the cooling
// curve (cooling type 3) relaxes on each particle toward the temperature at
// which heating and cooling balance at its density; with the interstellar
// model (cooling type 4) the run prints the model's parameters in its header
// and carries the per-particle abundances from dump to dump.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/dumpbytes.h"
#include "driver/evol_fixture.h"
#include "commons/abundances.h"
#include "commons/astrcon.h"
#include "commons/physcon.h"
#include "commons/units.h"
#include "support/testutil.h"

namespace {

std::string mpirun(int np) {
  std::string f = TARKU_MPIFLAGS;
  for (char& c : f)
    if (c == ';') c = ' ';
  return std::string("OMP_NUM_THREADS=1 ") + TARKU_MPIEXEC + " " + f + " -np " + std::to_string(np) + " ";
}

testutil::ChildResult evolution(int np, const std::string& dir) {
  return testutil::run_command("cd '" + dir + "' && " + mpirun(np) + TARKU_EXE_PATH + " evolution runopts </dev/null");
}

// The cloud: n^3 particles on a lattice in a cube of side `side` code units
// (the code unit of length is 5.2 au), at rest or turning, of hydrogen
// number density nh (cm^-3, hydrogen mass 1.67e-24 g).  Particles on even lattice sites
// start at temperature thot, the others at tcold (kelvin).  Adiabatic gas
// with the chosen cooling type, intervals of dt, end time tstop.  At 1e4
// cm^-3 the balance temperature is about 15 K and the energy relaxes on some
// 50 (from 20 K) to 160 (near balance) code units: intervals of 16 keep the
// explicit integration of the rate well resolved.  (At the density of the
// unit cube of gas, some 1e15 cm^-3, the cooling time is a fraction of a
// second.)
struct Cloud {
  int32_t cooling = 3;
  int n = 6;
  double side = 1.0e4;
  double nh = 1.0e4;
  double thot = 20.0, tcold = 10.0;
  double dt = 16.0, tstop = 320.0;
  double omega = 0.0;  // a rigid rotation of the whole cloud about the x axis
};

// Specific internal energy (code units) of temperature t, and back, with the
// program's mean molecular weight.
double u_of(double t) { return 1.5 * physcon.rgasconst / astrcon.molweight * t / units.uenerg; }
double t_of(double u) { return (2.0 / 3.0) * u * units.uenerg * astrcon.molweight / physcon.rgasconst; }

// The abundances a start dump of cooling type 4 carries for identity id:
// distinct for every particle and array.
double abundance(int array, int64_t id) {
  return 1.0e-3 * static_cast<double>(array) + 1.0e-6 * static_cast<double>(id);
}

// Writes the one-section start dump cub0001 and the run-parameter file of the
// cloud into dir (in a child process, which leaves this one's blocks alone).
void write_cloud(const Cloud& c, const std::string& dir) {
  const auto r = testutil::run_child([&] {
    std::filesystem::current_path(dir);
    testutil::start_process();
    dumptest::reset_state();
    testutil::start_process();
    debug.debugname = "off";
    debug.debugmode = "off";
    evolfix::options(c.tstop);
    cgas.encal = "a";
    cgas.gamma = 5.0 / 3.0;
    typef.ishockheat = 1;
    typef.ipdvwork = c.cooling;
    stepopt.dtmax = c.dt;
    init.dtinit = c.dt;
    const double rho = c.nh * 1.67e-24 / units.udens;
    const double d = c.side / c.n;
    const int64_t total = static_cast<int64_t>(c.n) * c.n * c.n;
    int32_t k = 0;
    for (int ix = 0; ix < c.n; ++ix)
      for (int iy = 0; iy < c.n; ++iy)
        for (int iz = 0; iz < c.n; ++iz) {
          ++k;
          part.xyzmh(1, k) = (ix + 0.5) * d - 0.5 * c.side;
          part.xyzmh(2, k) = (iy + 0.5) * d - 0.5 * c.side;
          part.xyzmh(3, k) = (iz + 0.5) * d - 0.5 * c.side;
          part.xyzmh(4, k) = rho * c.side * c.side * c.side / static_cast<double>(total);
          part.xyzmh(5, k) = 1.2 * d;
          part.vxyzu(1, k) = 0.0;
          part.vxyzu(2, k) = -c.omega * part.xyzmh(3, k);
          part.vxyzu(3, k) = c.omega * part.xyzmh(2, k);
          part.vxyzu(4, k) = u_of((ix + iy + iz) % 2 == 0 ? c.thot : c.tcold);
          phase.iphase(k) = 0;
          unique.iunique(k) = k;
          timei.isteps(k) = 0;
          densi.rho(k) = static_cast<float>(rho);
          gradhterms.gradhs(1, k) = 1.0f;
          numpa.alphaMM(k) = 1.0f;
          sort.idumpslot(k) = sort.idumporder(k) = k;
          abundances.h2ratio(k) = abundance(1, k);
          abundances.abHIq(k) = abundance(2, k);
          abundances.abhpq(k) = abundance(3, k);
          abundances.abeq(k) = abundance(4, k);
          abundances.abco(k) = abundance(5, k);
        }
    part.npart = k;
    unique.iuniquemax = k;
    bodys.n1 = k;
    gtime.gt = 0.0;
    files.dumpfile1 = "cub0000";
    dumptest::write_next_dump();  // cub0001
    fio::close(logun.iudump1);
    files.dumpfile1 = "cub0001";
    recor.ifilepos = 1;
    wrinsph();
    fio::flush_all();
  });
  ASSERT_EQ(r.status, 0) << r.out;
}

using Values = testutil::DumpValues;
Values by_identity(const std::string& file) { return testutil::dump_by_identity(file); }

double real8(const std::map<std::string, std::string>& a, const std::string& name) {
  double x = 0;
  const auto it = a.find(name);
  if (it != a.end() && it->second.size() == 8) std::memcpy(&x, it->second.data(), 8);
  return it != a.end() && it->second.size() == 8 ? x : std::nan("");
}
double real4(const std::map<std::string, std::string>& a, const std::string& name) {
  float x = 0;
  const auto it = a.find(name);
  if (it != a.end() && it->second.size() == 4) std::memcpy(&x, it->second.data(), 4);
  return it != a.end() && it->second.size() == 4 ? x : std::nan("");
}

// The temperature (K) at which the constant heating balances the cooling
// curve at hydrogen number density n, n L(T) = 1, by bisection (L rises
// with T here).
double balance_temperature(double n) {
  auto excess = [n](double t) {
    return n * (1.0e7 * std::exp(-118400.0 / (t + 1000.0)) + 0.014 * std::sqrt(t) * std::exp(-92.0 / t)) - 1.0;
  };
  double lo = 1.0, hi = 1.0e4;
  for (int k = 0; k < 200; ++k) {
    const double mid = 0.5 * (lo + hi);
    (excess(mid) > 0.0 ? hi : lo) = mid;
  }
  return 0.5 * (lo + hi);
}

// The temperature after time dt (code units) of gas at hydrogen number
// density n starting from t0 under the constant heating against the cooling
// curve alone, du/dt = heating (1 - n L(T)), by fourth-order Runge-Kutta in
// small steps.
double heated_against_curve(double n, double t0, double dt) {
  const double heatpm = 2.0e-26 / 1.67e-24;  // erg/s per gram
  auto rate = [n, heatpm](double u) {
    const double t = t_of(u);
    const double lam = 1.0e7 * std::exp(-114800.0 / (t + 1000.0)) + 0.014 * std::sqrt(t) * std::exp(-92.0 / t);
    return heatpm * (1.0 - n * lam) * units.utime / units.uenerg;
  };
  const int steps = 20000;
  const double h = dt / steps;
  double u = u_of(t0);
  for (int k = 0; k < steps; ++k) {
    const double a = rate(u), b = rate(u + 0.5 * h * a), c = rate(u + 0.5 * h * b), d = rate(u + h * c);
    u += h / 6.0 * (a + 2.0 * b + 2.0 * c + d);
  }
  return t_of(u);
}

std::string dump_name(int k) {
  std::string s = std::to_string(k);
  return "cub" + std::string(4 - s.size(), '0') + s;
}

void expect_orderly_end(const testutil::ChildResult& r, const std::string& dir) {
  EXPECT_EQ(r.status, 0) << r.out.substr(0, 4000);
  EXPECT_EQ(testutil::read_file(dir + "/notify"), " stopped\n");
  const std::string print = testutil::read_file(dir + "/cube01");
  EXPECT_NE(print.find(" The computations are done in the following units"), std::string::npos) << print;
  EXPECT_NE(print.find(" SPH run cube01               ended on : "), std::string::npos) << print;
}

}  // namespace

TEST(EvolutionCooling, CoolingCurveRelaxesEachParticleTowardItsBalanceTemperature) {
  testutil::TempDir dir;
  Cloud c;
  write_cloud(c, dir.path());
  const auto r = evolution(1, dir.path());
  expect_orderly_end(r, dir.path());
  const std::string print = testutil::read_file(dir.path() + "/cube01");
  EXPECT_NE(print.find(" energy conservation    :  3   shock heating    :  1"), std::string::npos) << print;
  EXPECT_EQ(print.find("Heating/cooling and H2 formation is ON"), std::string::npos);

  // A dump after every interval: cub0002 after the first, cub0022 after the
  // twenty-first, the first to end beyond the end time.
  const int last = 2 + static_cast<int>(c.tstop / c.dt);
  ASSERT_FALSE(testutil::read_file(dir.path() + "/" + dump_name(last)).empty()) << r.out.substr(0, 4000);
  EXPECT_TRUE(testutil::read_file(dir.path() + "/" + dump_name(last + 1)).empty());
  std::vector<Values> dumps;
  for (int k = 1; k <= last; ++k) dumps.push_back(by_identity(dir.path() + "/" + dump_name(k)));
  const Values& fin = dumps.back();
  ASSERT_EQ(fin.size(), 216u);

  // Each particle's temperature moves monotonically toward the balance
  // temperature of its density, never beyond it, and follows the heating
  // against the cooling curve alone: the gas barely moves, the sound
  // crossing of one lattice spacing taking thousands of code units.
  testutil::start_process();  // the program's units and constants
  const double elapsed = (last - 1) * c.dt;
  double worst_hot = 0, worst_cold = 0, worst_path = 0;
  for (const auto& [id, arrays] : fin) {
    const double n = real4(arrays, "rho") * units.udens / 1.67e-24;
    const double teq = balance_temperature(n);
    const double t0 = t_of(real8(dumps.front().at(id), "u"));
    ASSERT_GT(std::fabs(t0 - teq), 2.0) << "particle " << id;
    const double side = t0 > teq ? 1.0 : -1.0;
    double prev = t0;
    for (std::size_t k = 1; k < dumps.size(); ++k) {
      const double t = t_of(real8(dumps[k].at(id), "u"));
      EXPECT_LE(side * (t - prev), 1e-9 * teq) << "particle " << id << " dump " << k + 1;
      EXPECT_GT(side * (t - teq), 0.0) << "particle " << id << " dump " << k + 1 << " beyond " << teq;
      prev = t;
    }
    const double left = (prev - teq) / (t0 - teq);
    (side > 0 ? worst_hot : worst_cold) = std::max(side > 0 ? worst_hot : worst_cold, left);
    const double path = (prev - heated_against_curve(n, t0, elapsed)) / (t0 - teq);
    worst_path = std::max(worst_path, std::fabs(path));
    const double dx = real8(arrays, "x") - real8(dumps.front().at(id), "x");
    EXPECT_LT(std::fabs(dx), 1e-3 * c.side / c.n) << "particle " << id;
  }
  std::printf("  after %g code units, largest gap left from above %.3f, from below %.3f; "
              "largest difference from the rate alone %.2e of the first gap\n",
              elapsed, worst_hot, worst_cold, worst_path);
  EXPECT_LT(worst_hot, 0.25);
  EXPECT_LT(worst_cold, 0.6);
  EXPECT_LT(worst_path, 5e-3);
}

namespace {

void interstellar_run(int np) {
  testutil::TempDir dir;
  Cloud c;
  c.cooling = 4;
  c.tstop = 1.5 * c.dt;
  // On two processes each holds one side of the plane z = 0; the cloud turns
  // by 0.3 radians an interval about the x axis, so that after every
  // interval the balance moves particles across that plane both ways and
  // fills the holes of the departed with the arrived.
  c.omega = 0.3 / c.dt;
  write_cloud(c, dir.path());
  const auto r = evolution(np, dir.path());
  expect_orderly_end(r, dir.path());
  const std::string print = testutil::read_file(dir.path() + "/cube01");
  // The three column lengths are 35, 10 and 100 parsecs; the rate
  // parameters are not set by any command.
  const std::string section = "Heating/cooling and H2 formation is ON\n"
                              " photoionisation distance (pc)       :    3.500E+01\n"
                              " dist. for heating/cooling (pc)      :    1.000E+01\n"
                              " dist. for HI col. density (pc)      :    1.000E+02\n"
                              " Rconst, rate of formation parameter :    0.000E+00\n"
                              " extinction (cm-2)                   :    0.000E+00\n"
                              " unshielded dissociation rate        :    0.000E+00\n"
                              " cosmic ray rate                     :    0.000E+00\n"
                              " dissociation parameter for CO       :    0.000E+00\n"
                              "\n\n Point mass creation NOT ALLOWED\n";
  EXPECT_NE(print.find(section), std::string::npos) << print;
  EXPECT_NE(print.find(" energy conservation    :  4   shock heating    :  1"), std::string::npos) << print;

  // Nothing in this configuration changes the abundances: every particle's
  // five values come back from the last dump, through the reading, the
  // re-sorting of the slots and two dumps.
  const Values fin = by_identity(dir.path() + "/cub0003");
  ASSERT_EQ(fin.size(), 216u) << r.out.substr(0, 4000);
  const char* names[5] = {"h2ratio", "abHIq", "abhpq", "abeq", "abco"};
  int wrong = 0;
  for (const auto& [id, arrays] : fin)
    for (int a = 0; a < 5; ++a)
      if (real8(arrays, names[a]) != abundance(a + 1, id)) ++wrong;
  EXPECT_EQ(wrong, 0) << "on " << np << " processes";
}

}  // namespace

TEST(EvolutionCooling, InterstellarModelPrintsItsParametersAndCarriesTheAbundances) { interstellar_run(1); }
TEST(EvolutionCooling, InterstellarModelCarriesTheAbundancesOnTwoProcesses) { interstellar_run(2); }
