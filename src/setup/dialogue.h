// The set-up dialogue of "initial", stage by stage.  setpart runs the
// stages in order and follows the change menu; each stage is a function of
// its own over the dialogue's local values, so that the stages can also be
// driven one by one.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace setup {

// A point mass as the first stage placed it: the change menu and every
// pass of the particle stages start again from these values.
struct PointMass {
  double x = 0, y = 0, z = 0, vx = 0, vy = 0, vz = 0, m = 0, h = 0;
  int32_t type = 0;
};

// Values local to one run of the dialogue.
struct Dialogue {
  int32_t igeom = 0;       // geometry in use (a sphere in a box becomes 3)
  int32_t igeom_read = 0;  // geometry as answered
  int32_t iredo = 1;       // answer of the change menu
  double h1 = 0;           // particle spacing
  double Lx = 0, Ly = 0, Lz = 0;  // region extents
  double volume = 0;       // region volume
  // Constant-pressure boundary: answered temperature, energy and density of
  // the external medium.
  double text = 0, uext = 0, rhoext = 0;
  // Sphere in a box: the box, the density contrast, the equilibrium answer.
  double box[6] = {0, 0, 0, 0, 0, 0};
  double contrast = 1;
  char pequil = 'n';
  char smooth = 'n';       // smoothing-length answer
  double facx = 1, facy = 1, facz = 1, rowshift = 0, layershift = 0;
  int32_t nx = 0, ny = 0, nz = 0;
  int32_t ntot = 0, n1tot = 0, n2tot = 0;  // counts over all processes
  double m1 = 0;           // mass of object 1 over all processes
  std::vector<PointMass> pm;  // the point masses of the first stage
};

// Change-menu targets.
enum class Next { Bounds, Distribution, Spacing, SpacingOrNumber, Volume, Thermal };

// Entry steps: time 0, identity dump order, kernel tables, the seed.
void entry(Dialogue& d);
// Stage 1: point masses, accretion radii, dynamic creation.
void point_masses(Dialogue& d);
// Installs the point masses that this process owns (disc rule on their
// first-stage positions) in slots 1 ... nptmass; npart := nptmass.  With
// every, all point masses of the run, for a placement that every process
// makes alike before it keeps its own share.
void install_point_masses(Dialogue& d, bool every = false);
// Stage 2: the geometry menu (first pass) and the bounds.
void geometry_menu(Dialogue& d);
void geometry_bounds(Dialogue& d);
// Stage 3: boundaries.
void boundaries(Dialogue& d);
// Stage 4: the distribution menu.
void distribution(Dialogue& d);
// Stage 5 from the spacing-or-number question (ask_spacing: from the
// spacing question).  Returns Next::Volume when the total was accepted,
// otherwise the target of the change menu.
Next spacing_or_number(Dialogue& d, bool ask_spacing);
// The lattice counts and factors of the distribution for spacing h1.
void lattice_counts(Dialogue& d);
// Adjustment of a periodic box to the close-packed lattice (box: of the
// surrounding medium, without the question).
void periodic_adjustment(Dialogue& d, bool box);
// Stage 6: volume of the region.
void region_volume(Dialogue& d);
// Stages 7 to 12.  Returns Next::Thermal when the particles were accepted,
// otherwise the target of the change menu.
Next particles(Dialogue& d);
// The change menu; from_check: reached from the particle check of stage 12.
Next change_menu(Dialogue& d, bool from_check);
// Stages 13 and 14: energy variable, equation of state, pressure variations.
void thermal(Dialogue& d);
// Stages 15 to 20: perturbations, centre of mass, self-gravity, options
// file, velocities, dtmax, preparation, smoothing lengths, run-parameter file.
void closing(Dialogue& d);
// Stage 18: velocities.
void velocities(Dialogue& d);

// The particle lattice of a set-up: every process walks the same
// candidates and keeps those it owns inside the geometry.
void unifdis(int32_t igeom, int32_t idist, int32_t npartwanted, double h1, double facx, double facy,
             double facz, double rowshift, double layershift, int32_t nx, int32_t ny, int32_t& nz,
             int32_t ibound);
// 1 when a candidate is outside this process's domain or the geometry.
int32_t iexcludepart(int32_t igeom, int32_t ibound, double x, double y, double z, double rxy2,
                     double r2, double xmax, double ymax, double zmax, double c, double rmax2,
                     double zmax2, double rmind2);

// The debug listing of a set-up ("setpart"): positions, velocities and
// energies, masses and densities of every particle, one list per quantity,
// written on the print unit with the given layout.
void debug_listing(const char* layout);

// The question of the polytropic equation of state: a given K, or the one
// the initial internal energy gives at rhozero (sets polyk2.RK2).  A K that
// is not a finite positive number is refused, or with ask_again the
// question is asked again.
void ask_polytropic_k(bool ask_again = false);

// The box around the particles of this process, into the lattice block.
void bounding_box();

// Writes one prompt record to standard output.
void say(const std::string& line);

// The equation-of-state menu of the set-up dialogues (its lines only; each
// dialogue reads and judges the letter itself).
void show_eos_menu();

// The closing questions shared by the set-up dialogues: the largest step as a
// fraction of the free-fall time of rhozero, then whether the smoothing
// lengths are adjusted; returns the letter of the second answer.  Sets
// nactive to npart between the two, as both dialogues do.
char ask_dtmax_and_smoothing();

}  // namespace setup
