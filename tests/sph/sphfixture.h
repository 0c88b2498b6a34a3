// Fixtures of the derivative tests: kernel tables, block resets, particle
// sets, and a driver that plays the integrator's part for one evaluation.
#pragma once
#include <cmath>
#include <cstdint>
#include <vector>

namespace sphtest {

// Fills the kernel tables and constants.
void fill_kernel_tables();

// Clears the run options and particle state used by the derivative
// evaluation and sets the defaults of a plain gas run: pressure on, no
// gravity, no viscosity, isothermal law, 1 process.
void reset_run();

struct Particle {
  double x, y, z, m, h, vx, vy, vz, u;
};

// Loads the particles as own gas particles 1..n (all on the current list,
// at the start of their step, clock 0) into the block arrays and the
// predicted state.
void load(const std::vector<Particle>& p);

// One evaluation as the integrator's first call (call 1, time 0, every
// particle listed) into the first derivative set.  Slots npart+1..ntot, when
// given, are ghosts that the caller has set up.
void evaluate(int ntot = 0);

// Cubic lattice of n^3 points with spacing dx centred on the origin, unit
// mass each, h = 1.2 dx.
std::vector<Particle> lattice(int n, double dx, double m = 1.0);

// The cubic-spline kernel in closed form (normalisation 1/pi): dw/dq, the
// mass fraction within q, and the softened potential per unit mass at
// separation r for smoothing length h.
inline double spline_dw(double q) {
  if (q < 1.0) return -3.0 * q + 2.25 * q * q;
  if (q < 2.0) return -0.75 * (2.0 - q) * (2.0 - q);
  return 0.0;
}
inline double spline_mass(double q) {
  const double q2 = q * q, q3 = q2 * q;
  if (q < 1.0) return q3 * (4.0 / 3.0 - 1.2 * q2 + 0.5 * q3);
  if (q < 2.0) return q3 * (8.0 / 3.0 - 3.0 * q + 1.2 * q2 - q3 / 6.0) - 1.0 / 15.0;
  return 1.0;
}
inline double spline_phi(double r, double h) {
  const double q = r / h, q2 = q * q;
  if (q >= 2.0) return -1.0 / r;
  if (q < 1.0) return (2.0 / 3.0 * q2 - 0.3 * q2 * q2 + 0.1 * q2 * q2 * q - 1.4) / h;
  return (4.0 / 3.0 * q2 - q2 * q + 0.3 * q2 * q2 - q2 * q2 * q / 30.0 - 1.6 + 1.0 / (15.0 * q)) / h;
}

}  // namespace sphtest
