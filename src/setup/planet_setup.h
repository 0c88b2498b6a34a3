// The set-up dialogue of the command "planet": a disc section around a
// planet or a whole disc with planets, of gas, planetesimals or both.  The
// dialogue runs in four stages over one state; each stage is a function of
// its own so that the stages can also be driven one by one.
#pragma once
#include <cstdint>

namespace planet {

// Values kept from one stage of the dialogue to the next.
struct Dialogue {
  int32_t imodel = 0;       // 1 model a planet, 2 empty disc
  int32_t iplanetmode = 0;  // 1 potential, 2 sink particles, 0 for an empty disc
  int32_t igeom = 10;       // 9 disc section, 10 whole disc
  int32_t nplanets = 0;     // sink planets
  char disctype = 'g';      // g gas, p planetesimals, b both
  char rotframe = 'n';      // y: set up in the frame rotating with the planet
  double rin = 0, rout = 0; // radii of the section
  double discvolume = 0;    // volume for the reference density
  double last_ecc = 0;      // eccentricity of the last sink planet
  int32_t nplanetesimals = 0;  // planetesimal bodies beside the gas
  double solidratio = 0;
  double mp_mixed = 0;      // planetesimal particle mass of a mixed whole disc
  char rottype = 'n';       // rotation law of the gas
  char rotprofile = ' ';    // rotation profile of laws d and p
  double rotgrad = 0, rotoffset = 0;
  char smooth = 'n';        // answer to the smoothing-length question
};

// Stage 1: start, planets, disc geometry and bounds, content, count, volume.
void start(Dialogue& d);
// Stage 2: placement, masses, planetesimals, drag, migration, rhozero.
void placement(Dialogue& d);
// Stage 3: time-step radius, equation of state, internal energies.
void thermal(Dialogue& d);
// Stage 4: centre of mass, self-gravity, velocities, dtmax and the closing.
void closing(Dialogue& d);

// Deferred steps of stage 3 that stage 4 runs: the initial abundances and
// the energies of a whole disc with a temperature profile.
void initial_abundances();
void profile_energies();

// Gas mass between radii a and b of the surface-density law, code units.
double discmass(double a, double b);
// Density estimate of the disc at particle i, code units.
double discdensity(int32_t i);

}  // namespace planet

// Asks for the largest eccentricity and inclination (and, in a whole disc,
// the semi-major-axis range into min_rplan, max_rplan), sets npart :=
// nfirst + nbodies and places slots nfirst+1 ... npart on Keplerian orbits
// (orbital_elements); sortkey := 1 there.  Writes positions, h and
// velocities only.
void planetesimals(int32_t nbodies, int32_t nfirst);

// The whole dialogue, run once by the command "planet".
void planet_setup();
