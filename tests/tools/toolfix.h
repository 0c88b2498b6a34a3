// Fixtures of the post-processing tests: a slab of gas (with optional point
// masses, free slots and dust) written as a dump with its run-parameter
// file by the program's own writers, the program run on it with answers on
// standard input, and the result read back by identity.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "driver/evol_fixture.h"
#include "dump/dumpfixture.h"
#include "support/testutil.h"

namespace toolfix {

struct Shape {
  int nx = 8, ny = 8, nz = 2;  // gas lattice in [-2, 2]^2 x [-0.1, 0.1]
  int nptm = 0;                // point masses in the first slots
  std::vector<int32_t> dead{};  // free slots
  int ndust = 0;               // dust particles (iphase 11) at the end
  double gt = 0.5;
  bool far_dust = false;       // one more dust particle far from any gas
};

// Writes "tst0001" and "runopts" in the working directory.
inline void write_fixture(const Shape& s, double tstop = 100.0) {
  testutil::start_process();
  dumptest::reset_state();
  testutil::start_process();  // the program's own units
  debug.debugname = "off";
  debug.debugmode = "off";
  evolfix::options(tstop);
  actio.runname = "slab01";
  actio.nextrunname = "slab01";
  int32_t k = 0;
  int64_t id = 0;
  auto add = [&](double x, double y, double z, double m, int8_t kind) {
    ++k;
    ++id;
    part.xyzmh(1, k) = x, part.xyzmh(2, k) = y, part.xyzmh(3, k) = z;
    part.xyzmh(4, k) = m;
    part.xyzmh(5, k) = 0.6;
    part.vxyzu(1, k) = 0.1 * y;
    part.vxyzu(2, k) = -0.1 * x + 0.01 * k;
    part.vxyzu(3, k) = 0.02 * z + 0.001 * (k % 3);
    part.vxyzu(4, k) = 1e-3 * (1 + k % 5);
    phase.iphase(k) = kind;
    unique.iunique(k) = 100 + id;
    timei.isteps(k) = 1 << 26;  // a restartable step: an eighth of an interval
    densi.rho(k) = 0.5f + 0.01f * static_cast<float>(k);
    gradhterms.gradhs(1, k) = 1.0f;
    numpa.alphaMM(k) = 1.0f;
    sort.idumpslot(k) = sort.idumporder(k) = k;
  };
  for (int i = 0; i < s.nptm; ++i) {
    add(0.3 * (i + 1), -0.2 * i, 0.0, 0.25 + 0.05 * i, 1);
    ptmass.listpm(i + 1) = k;
    part.xyzmh(5, k) = 0.05;
  }
  ptmass.nptmass = s.nptm;
  ptmass.raccout = 0.05;
  for (int ix = 0; ix < s.nx; ++ix)
    for (int iy = 0; iy < s.ny; ++iy)
      for (int iz = 0; iz < s.nz; ++iz)
        add(-2.0 + (ix + 0.5) * 4.0 / s.nx, -2.0 + (iy + 0.5) * 4.0 / s.ny, -0.1 + (iz + 0.5) * 0.2 / s.nz,
            1e-3 * (1.0 + 0.01 * ix), 0);
  for (int i = 0; i < s.ndust; ++i) add(1.0 + 0.1 * i, 0.5, 0.0, 1e-5, 11);
  if (s.far_dust) add(30.0, 0.0, 5.0, 1e-5, 11);
  part.npart = k;
  inactive.nlistinactive = 0;
  for (int32_t d : s.dead) {
    phase.iphase(d) = -1;
    inactive.listinactive(++inactive.nlistinactive) = d;
  }
  unique.iuniquemax = 100 + id;
  bodys.n1 = k;
  gtime.gt = s.gt;
  files.dumpfile1 = "tst0000";
  dumptest::write_next_dump();
  fio::close(logun.iudump1);
  files.dumpfile1 = "tst0001";
  recor.ifilepos = 1;
  wrinsph();
  fio::flush_all();
}

inline std::string mpirun(int np) {
  std::string f = TARKU_MPIFLAGS;
  for (char& c : f)
    if (c == ';') c = ' ';
  return std::string("OMP_NUM_THREADS=1 ") + TARKU_MPIEXEC + " " + f + " -np " + std::to_string(np) + " ";
}

// Runs "tarku <command> runopts" in the working directory with answers on
// standard input; np 0 runs it without mpirun.
inline testutil::ChildResult run(const std::string& command, const std::string& answers, int np = 0) {
  testutil::write_file("answers.txt", answers);
  std::string pre = np > 0 ? mpirun(np) : std::string("OMP_NUM_THREADS=2 ");
  return testutil::run_command(pre + TARKU_EXE_PATH + " " + command + " runopts < answers.txt");
}

// One particle of a dump read back.
struct P {
  double x[5], v[4];
  int kind;
  float rho;
  int32_t slot;
};
using ById = std::map<int64_t, P>;

// Reads a dump in this process (the restart preparation reorders slots) and
// returns its particles by identity.
inline ById read_back(const std::string& name) {
  testutil::start_process();
  timei.imaxstep = 1 << 30;
  timei.imax = 1 << 29;
  EXPECT_EQ(dumptest::read_dump(name), 0);
  ById out;
  for (int32_t i = 1; i <= part.npart; ++i) {
    P p{};
    for (int k = 0; k < 5; ++k) p.x[k] = part.xyzmh(k + 1, i);
    for (int k = 0; k < 4; ++k) p.v[k] = part.vxyzu(k + 1, i);
    p.kind = phase.iphase(i);
    p.rho = densi.rho(i);
    p.slot = i;
    // Identities are held by dump position.
    out[unique.iunique(sort.idumpslot(i))] = p;
  }
  return out;
}

// The particles of a dump file as written, by identity, read without the
// program's reader (so that a dump of several sections can be read on one
// process): x, y, z, m, h, vx, vy, vz, u of each.
using Raw = std::map<int64_t, std::array<double, 9>>;
inline Raw raw_by_identity(const std::string& file) {
  const std::string b = testutil::read_file(file);
  std::vector<std::string> recs;
  for (const auto& r : dumptest::records(b))
    recs.push_back(b.substr(static_cast<std::size_t>(r.off), static_cast<std::size_t>(r.len)));
  std::vector<std::map<std::string, std::string>> sections;
  for (std::size_t k = 0; k + 1 < recs.size(); ++k) {
    const std::string& t = recs[k];
    bool tag = t.size() == 16;
    for (char c : t) tag = tag && c >= 32 && c < 127;
    if (!tag) continue;
    const std::string name = t.substr(0, t.find_last_not_of(' ') + 1);
    if (name == "isteps") sections.emplace_back();
    if (!sections.empty()) sections.back()[name] = recs[k + 1];
  }
  Raw out;
  static const char* const names[9] = {"x", "y", "z", "m", "h", "vx", "vy", "vz", "u"};
  for (auto& s : sections) {
    const std::string& ids = s["iunique"];
    const std::size_t n = ids.size() / 8;
    for (std::size_t i = 0; i < n; ++i) {
      std::array<double, 9> v{};
      for (int k = 0; k < 9; ++k) v[k] = dumptest::get<double>(s[names[k]], static_cast<int64_t>(8 * i));
      out[dumptest::get<int64_t>(ids, static_cast<int64_t>(8 * i))] = v;
    }
  }
  return out;
}

inline bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace toolfix
