// Helpers of the fuzz targets of the set-up dialogues ("initial", "planet"):
// the state of a fresh process ready for a command, the files the dialogues
// read besides their answers, and the removal of every file an input made.
#pragma once
#include <dirent.h>
#include <omp.h>

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>

#include "commons/actio.h"
#include "commons/bodys.h"
#include "commons/cgas.h"
#include "commons/debug.h"
#include "commons/files.h"
#include "commons/flag.h"
#include "commons/logun.h"
#include "commons/mpi.h"
#include "commons/new.h"
#include "commons/part.h"
#include "commons/planetl.h"
#include "commons/polyk2.h"
#include "commons/presb.h"
#include "commons/ptmass.h"
#include "commons/setbin.h"
#include "commons/stepopt.h"
#include "commons/typef.h"
#include "commons/varet.h"
#include "commons/xforce.h"
#include "base/constants.h"
#include "driver/startup.h"
#include "fuzz_support.h"
#include "fuzzb_files.h"
#include "io/fio.h"
#include "setup/answers.h"
#include "support/blockreset.h"

namespace fuzzb {

// The most particles one fuzzed set-up may ask for: enough for every stage
// and the smoothing-length pass, small enough for thousands of runs.
constexpr int64_t kParticleLimit = 2000;

// The legacy options file of the set-ups: pressure and viscosity on, a dump
// every interval; with heating (shock heating and work) for the adiabatic
// discs of "planet".
inline std::string& inspho() {
  static std::string text =
      "1\n1 1.0 2.0\n0 0.0 0 0.0\n0\n0\n0\n0.0\n0\n0\n1\n1\n4\n0.1 0.1 0.1\n1\n1000.0\n0.05\n0.01\n0.001\n";
  return text;
}
inline std::string heated_inspho() {
  return "1\n1 1.0 2.0\n0 0.0 0 0.0\n0\n1\n1\n0.0\n0\n0\n1\n1\n4\n0.1 0.1 0.1\n1\n1000.0\n0.3\n0.1\n0.001\n";
}

// The Gaussian enclosed-mass table of the central condensation.
inline std::string gaussian_table() {
  std::string s;
  for (int k = 1; k <= 1001; ++k) {
    const double r = 3.0 * (k - 1) / 1000.0;
    s += line({r, 0.0, std::erf(r / std::sqrt(2.0)) - std::sqrt(2.0 / M_PI) * r * std::exp(-0.5 * r * r) + 1e-9 * k});
  }
  return s;
}

inline std::set<std::string> listing() {
  std::set<std::string> names;
  if (DIR* d = ::opendir(".")) {
    while (dirent* e = ::readdir(d)) names.insert(e->d_name);
    ::closedir(d);
  }
  return names;
}

// The files of the working directory before the first input; every other
// file is removed after each input.
inline std::set<std::string>& kept() {
  static std::set<std::string> k;
  return k;
}

inline void dialogue_init() {
  omp_set_num_threads(1);
  answers::set_particle_limit(kParticleLimit);
  write_text("inspho", inspho());
  write_text("Important/Gaussian_Data", gaussian_table());
  write_text("tables/gaptbl", gap_table());
  kept() = listing();
  kept().insert("setup.txt");
  kept().insert("answers.in");
}

inline void remove_new_files() {
  fuzz::guarded([] { fio::close_all(); });
  for (const auto& n : listing())
    if (!kept().count(n)) std::remove(n.c_str());
}

// A process after start-up for a set-up command on one process: units,
// constants, code units, print on standard output, no particles.
inline void fresh_process() {
  fuzz::reset_state();
  lunit();
  constan();
  unit();
  init_locks();
  mpi.iproc = 0;
  mpi.numproc = 1;
  logun.iuprint = 6;
  actio.optfile = "options";
  debug.debugname = "off";
  debug.debugmode = "off";
  part.npart = 0;
  ptmass.nptmass = ptmass.nptmasstot = ptmass.iptcreate = 0;
  testutil::reset_setup_choices();
  answers::set_particle_limit(kParticleLimit);
}

// Splits an input at its first zero byte: the answers before it, and, when
// there is one, the legacy options file after it (else the usual one).
inline void answers_and_options(const uint8_t* data, std::size_t size, const std::string& answers_file) {
  std::size_t cut = 0;
  while (cut < size && data[cut] != 0) ++cut;
  write_bytes(answers_file, data, cut);
  if (cut < size)
    write_bytes("inspho", data + cut + 1, size - cut - 1);
  else
    write_text("inspho", inspho());
}

// Seeds of "initial": the shipped demonstration at 1,000 particles, a cube
// of 512, a hollow sphere of 100 random particles with the energy variations,
// and two cut after their first questions (point masses, a merge).
inline void initial_seeds() {
  seed("demo_sphere", lines({"cloud1", "s", "cld0000", "n", "n", "3", "1.0", "0", "1", "n", "1000", "y", "u", "n", "n",
                             "1", "1.0", "y", "i", "t", "10.0", "i", "n", "n", "n", "y", "n", "y", "0.01", "n"}));
  seed("cube_spacing", lines({"cloud1", "s", "cld0000", "n", "n", "1", "-1 1 -1 1 -1 1", "0", "1", "s", "0.25", "y",
                              "u", "n", "n", "1", "1.0", "y", "i", "t", "10.0", "i", "n", "n", "n", "y", "n", "y",
                              "0.01", "y"}));
  seed("hollow_random", lines({"hollow", "s", "cld0000", "n", "n", "2", "1.0 1.0", "0", "3", "n", "100", "y", "u",
                               "y", "2.0"}));
  seed("point_masses_cut", lines({"cloud1", "s", "cld0000", "y", "2", "1", "0.1", "y"}));
  seed("merge_cut", lines({"cloud1", "e", "cld0001", "cld0002", "cld0003"}));
  seed("with_options", lines({"cloud1", "s", "cld0000", "n", "n", "3", "1.0", "0", "1", "n", "300", "y", "u", "n", "n",
                              "1", "1.0", "y", "a", "t", "10.0", "n", "n", "n", "y", "n", "y", "0.01", "n"}) +
                           std::string(1, '\0') + inspho());
}

// Seeds of "planet": the answer scripts of the command's tests (a potential
// planet in a section, sinks in a whole disc, an empty section, a mixed disc
// of gas and planetesimals, a migrating planet) and the shipped
// demonstration at 500 particles.
inline void planet_seeds() {
  auto script = [](std::initializer_list<const char*> body) { return lines({"disc1", "s", "dsc0000"}) + lines(body); };
  seed("potential_section", script({"1", "1", "9", "0.001", "0.01", "0.3 0.05 0.4", "n", "g", "400", "1.0", "a", "n",
                                    "n", "k", "1.0", "n", "n"}));
  seed("sinks_whole_disc", script({"1", "2", "1", "1", "1.0", "0.5", "0", "0.001", "0.01", "2.0 0.5 0.05", "u", "-1",
                                   "g", "400", "1.0", "a", "n", "n", "k", "1.0", "n", "y"}));
  seed("empty_section", script({"2", "9", "0.3 0.05 0.4", "n", "g", "400", "1.0", "a", "n", "n", "k", "1.0", "n", "n"}));
  seed("mixed_whole_disc", script({"1", "1", "10", "0.001", "0.01", "1.0", "2.0 0.5 0.05", "u", "-1", "b", "300", "1.0",
                                   "200", "0.1", "0.05", "0.6 1.8", "10", "3", "0", "0.01", "n", "n", "a", "n", "n",
                                   "1.0", "n", "y"}));
  seed("migrating_planet", script({"1", "1", "10", "0.001", "0.01", "1.0", "2.0 0.5 0.05", "u", "-2", "p", "400", "0.1",
                                   "0.05", "0.6 1.8", "0.001", "y", "1.0", "y", "0.8", "n", "a", "n", "n", "1.0", "n",
                                   "y"}));
  seed("demo_disc", script({"1", "1", "10", "0.001", "0.01", "1.0", "2.0 0.5 0.05", "u", "-0.5", "g", "500", "1.0", "a",
                            "n", "n", "k", "1.0", "n", "y"}));
}

// Whole set-ups run once before the inputs (with the smoothing-length
// pass), so that the work arrays that
// the program reserves once per process are in place and are not taken for
// an input's allocation or leak.
inline std::string initial_warm_up() {
  return lines({"cloud1", "s", "cld0000", "n", "n", "1", "-1 1 -1 1 -1 1", "0", "1", "s", "0.5", "y", "u", "n", "n",
                "1", "1.0", "y", "i", "t", "10.0", "i", "n", "n", "n", "y", "n", "y", "0.01", "y"});
}
inline std::string planet_warm_up() {
  return lines({"disc1", "s", "dsc0000", "1", "1", "10", "0.001", "0.01", "1.0", "2.0 0.5 0.05", "u", "-1", "b", "300",
                "1.0", "200", "0.1", "0.05", "0.6 1.8", "10", "3", "0", "0.01", "n", "n", "a", "n", "n", "1.0", "n",
                "y"});
}

}  // namespace fuzzb
