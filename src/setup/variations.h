// Variations of a new particle set: masses, distributions, pressures and
// velocities by Cartesian regions or spherical profiles, the central
// condensation with its Bonnor-Ebert table, and the merge of two bodies from
// two dumps of the older layout.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Relative masses by regions or a gradient (sortkey of the gas, mean 1).
void cartmas();
// Random positions with a number density proportional to the relative
// density of each region; equal masses.
void cartdis(int32_t igeom, int32_t idist, int32_t npartwanted, double h1);
// Relative pressures by regions (sortkey of every particle, mean 1).
void cartpres();
// Velocities by regions: constant or a sine wave, in units of the mean
// sound speed.
void cartvel();

// Spherical and cylindrical mass factors of the gas (sortkey, mean 1).
void sphmas();
// A stretched or perturbed lattice, or random positions with a radial
// acceptance weight.
void sphdis(int32_t igeom, int32_t idist, int32_t npartwanted, double h1, double facx, double facy,
            double facz, double rowshift, double layershift, int32_t nx, int32_t ny, int32_t& nz);
// Trilinear value of the grid of edge n at (x, y, z) (cube of half-side rmax).
double velweight(int32_t n, double x, double y, double z, const std::vector<float>& grid);
// Options offered by the dialogue that this program does not provide: they
// write "NOT IMPLEMENTED" and stop.
[[noreturn]] void cylmas();
[[noreturn]] void cylpres();
[[noreturn]] void cylvel();
[[noreturn]] void sphvel();
[[noreturn]] void sphpres();

// Central condensation of a uniform sphere of radius rmax.
void condense();
// The normalised Bonnor-Ebert table of dimensionless radius xi (block
// bonnortbl) and the file "BonnorEbert.txt" (written by the root).
void bonnorebert(double xi);
// Coefficient k of the power series of the inverse error function.
double c_func(int32_t k);
// Path of the Gaussian enclosed-mass table under SPH_HOME.
std::string gaussian_data_path();

// Merge of two bodies read from iudump1 and iudump2 (answers from standard
// input).
void addump();
// The same with the answers read from unit (label names it in messages).
void addump_from(int unit, const std::string& label);

namespace setup {
// Reads one velocity grid of edge n (one record of n^3 4-byte reals) from
// the file name; a missing file or a record of another length is refused.
void read_velocity_grid(const std::string& name, int32_t n, std::vector<float>& g);
}  // namespace setup
