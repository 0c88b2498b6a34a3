// Shared fixture pieces of the run-preparation tests.
#pragma once
#include <cmath>
#include <cstdlib>
#include <string>

#include "commons/physcon.h"
#include "commons/units.h"
#include "support/testutil.h"

namespace prepfix {

// The code units of the program (one solar mass, 5.2 au, G = 1).
inline void set_units() {
  physcon.gravconst = 6.672041e-8;
  physcon.rgasconst = 8.314e7;
  physcon.pi = 3.141592653589;
  units.umass = 1.991e33;
  units.udist = 5.2 * 1.496e13;
  units.udens = units.umass / (units.udist * units.udist * units.udist);
  units.utime = std::sqrt(units.udist * units.udist * units.udist / (physcon.gravconst * units.umass));
  units.uenerg = units.udist * units.udist / (units.utime * units.utime);
}

// A temporary directory that also serves as SPH_HOME (with its '/').
struct TableHome {
  testutil::TempDir dir;
  std::string home;
  TableHome() : home(dir.path() + "/") {
    setenv("SPH_HOME", home.c_str(), 1);
    set_units();
  }
  ~TableHome() { unsetenv("SPH_HOME"); }
  std::string path(const std::string& rel) const { return home + rel; }
};

// Density in code units of a density in g/cm^3.
inline float code_rho(double rhocgs) { return static_cast<float>(rhocgs / units.udens); }

}  // namespace prepfix
