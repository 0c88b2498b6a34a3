// Fixtures of the ghost and boundary tests: block resets, particle loading,
// the print unit captured in a file, and the ghosts of one particle.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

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

}  // namespace ghosttest
