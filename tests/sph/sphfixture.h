// Fixtures of the derivative tests: kernel tables, block resets, particle
// sets, and a driver that plays the integrator's part for one evaluation.
#pragma once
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

}  // namespace sphtest
