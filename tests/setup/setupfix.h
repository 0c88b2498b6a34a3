// Helpers of the set-up tests: answer files of the dialogue, the legacy
// options file, and a process state ready for the dialogue.
#pragma once
#include <string>
#include <vector>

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
#include "commons/ptmass.h"
#include "commons/rbnd.h"
#include "commons/typef.h"
#include "commons/varet.h"
#include "io/fio.h"
#include "setup/answers.h"

namespace setuptest {

// The dialogue of a uniform isothermal sphere of radius 1: 20,000 particles
// wanted on a cubic lattice, mass 1, 10 K, self-gravity, no velocities,
// dtmax a hundredth of the free-fall time, no smoothing-length pass.
// Records 1 to 3 belong to "initial", the dialogue starts at record 4.
inline std::vector<std::string> variant_a() {
  return {"cloud1", "s", "cld0000", "n", "n", "3", "1.0", "0", "1", "n", "20000", "y", "u", "n", "n",
          "1", "1.0", "y", "i", "t", "10.0", "i", "n", "n", "n", "y", "n", "y", "0.01", "n"};
}

// The same on the cube -1 ... 1 with spacing 0.25.
inline std::vector<std::string> variant_b() {
  auto a = variant_a();
  std::vector<std::string> b(a.begin(), a.begin() + 5);
  for (const char* r : {"1", "-1 1 -1 1 -1 1", "0", "1", "s", "0.25"}) b.emplace_back(r);
  b.insert(b.end(), a.begin() + 11, a.end());
  return b;
}

// The records from the fourth on (the set-up dialogue's own).
inline std::vector<std::string> dialogue_part(const std::vector<std::string>& all) {
  return std::vector<std::string>(all.begin() + 3, all.end());
}

inline std::string lines(const std::vector<std::string>& recs) {
  std::string s;
  for (const auto& r : recs) s += r + "\n";
  return s;
}

// Legacy options: pressure and viscosity on, no heating, no external force,
// a dump every interval, stop at t = 0.05 (a few intervals of the demo sphere).
inline std::string inspho() {
  return lines({"1", "1 1.0 2.0", "0 0.0 0 0.0", "0", "0", "0", "0.0", "0", "0", "1", "1", "4",
                "0.1 0.1 0.1", "9999", "1000.0", "0.05", "0.01", "0.001"});
}

constexpr const char* sentinel = "SENTINEL-RECORD-NOT-AN-ANSWER";

// The state of a fresh process ready for the set-up dialogue, reading the
// given records (followed by a sentinel) from "setup.txt" in the working
// directory.
void begin_dialogue(const std::vector<std::string>& records);
// The next record that the dialogue left unread.
std::string next_unread();

}  // namespace setuptest
