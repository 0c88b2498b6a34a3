// Stage 18 of the set-up dialogue: the velocities of the new gas (a rotation
// law, a random or turbulent field, or none) and the masses of the external
// forces that the rotation laws need.
#include <sys/stat.h>

#include <cmath>
#include <string>

#include "commons/binary.h"
#include "commons/bodys.h"
#include "commons/cgas.h"
#include "commons/new.h"
#include "commons/part.h"
#include "commons/ptmass.h"
#include "commons/rbnd.h"
#include "commons/setbin.h"
#include "commons/setloc.h"
#include "commons/typef.h"
#include "commons/units.h"
#include "commons/xforce.h"
#include "base/mpiutil.h"
#include "base/runparams.h"
#include "io/fio.h"
#include "setup/answers.h"
#include "setup/dialogue.h"
#include "base/random.h"
#include "setup/variations.h"

namespace setup {

namespace {
// Asks how object 1 shall move and writes a velocity for its gas particles on this process.
// velocities() picks the branch: rotation_law() takes its answers first and then applies one law
// to every gas particle, while random_field() draws or interpolates a field, offers to remove the
// mean motion and allows one rescaling. The grids pass one after another through this single unit,
// so each read closes it before the next opens it. Results go into part.vxyzu, and the settings
// into setbin, binary, xforce, rbnd and setloc.
constexpr int velocity_unit = 45;
}

// Checks in order of cost: the name, the opening, the file size, and only then the memory and the
// record itself. On success g holds exactly n^3 values, whatever it held before.
void read_velocity_grid(const std::string& name, int32_t n, std::vector<float>& g) {
  // A file name from the answers names a file of the working directory.
  if (auto why = runparams::plain_name_problem(name); !why.empty())
    answers::refuse("velocity file name '" + name + "' refused: " + why);
  std::string msg;
  if (fio::open(velocity_unit, name, {fio::Status::Old, fio::Form::Unformatted, fio::Position::Rewind, fio::Action::Read},
                &msg) != 0)
    answers::refuse("cannot open the velocity file " + name + ": " + msg);
  const std::size_t cells = static_cast<std::size_t>(n) * n * n;
  // The grid is allocated only once the file is known to be large enough
  // to hold it: an edge of 812 asks for 2 GB.
  struct stat sb;
  // A failed stat counts as a size of 0, so it ends in the refusal below and not in an allocation.
  const int64_t bytes = ::stat(name.c_str(), &sb) == 0 ? static_cast<int64_t>(sb.st_size) : 0;
  // The 8 bytes are the two 4-byte length markers around an unformatted record. An edge of 32
  // needs 32768 * 4 + 8 = 131080 bytes. A larger file passes here and is judged by the record
  // read.
  if (bytes < static_cast<int64_t>(cells * sizeof(float)) + 8) {
    fio::close(velocity_unit);
    answers::refuse("the velocity file " + name + " does not hold one record of " + std::to_string(cells) +
                    " 4-byte reals: it has " + std::to_string(bytes) + " bytes");
  }
  g.assign(cells, 0.0f);
  fio::set_maxreclen(velocity_unit, static_cast<int64_t>(cells * sizeof(float)));
  fio::BinStatus st = fio::read_record_into(velocity_unit, g.data(), cells * sizeof(float), true);
  fio::close(velocity_unit);
  if (!st.ok())
    answers::refuse("the velocity file " + name + " does not hold one record of " + std::to_string(cells) +
                    " 4-byte reals: " + st.msg);
}

namespace {

// Angular velocity at squared distance r2 from the rotation axis. 'r' and 's' need r2 above zero.
// With omega0 = 2 and r2 = 4, 'r' gives 1 and 's' gives 0.5; under 'r' the speed omega * r is
// omega0 at every radius. Any other letter, capitals included, gives 0 and so no rotation.
double profile(char p, double omega0, double r2) {
  switch (p) {
    case 'e': return omega0 / std::exp(0.6667 * r2);
    case 'r': return omega0 / std::sqrt(r2);
    case 's': return omega0 / r2;
    default: return 0.0;
  }
}

// Trilinear interpolation in grid g of edge n at (x, y, z).
double interpolate(const std::vector<float>& g, int32_t n, int32_t h, double rr, double x, double y, double z) {
  // Lower node of the cell that holds c. Nodes count from 1 and sit at cell centres, node i at (i
  // - h - 0.5) * rr / h. The clamp to 1..n-1 keeps node i + 1 inside the grid. For n = 32 and rr =
  // 1, c = 0 gives 16.5, hence node 16.
  auto node = [&](double c) {
    int64_t i = static_cast<int64_t>(c / rr * h + h + 0.5);
    if (i <= 1) i = 1;
    if (i >= n) i = n - 1;
    return static_cast<int32_t>(i);
  };
  const double w = rr / h;
  const int32_t ix = node(x), iy = node(y), iz = node(z);
  // Fraction of the way from the lower node to the next. With n = 32, rr = 1 and x = 0, node 16
  // lies at -0.03125 and the spacing is 0.0625, so tx is 0.5. In the outer half cell the clamped
  // node takes it outside 0..1: x = -1 gives -0.5 and x = 1 gives 1.5.
  const double tx = (x - (ix - h - 0.5) * rr / h) / w;
  const double ty = (y - (iy - h - 0.5) * rr / h) / w;
  const double tz = (z - (iz - h - 0.5) * rr / h) / w;
  return blend_cell(g, n, ix, iy, iz, tx, ty, tz);
}

// v2 is the plain sum of squared speeds, for the RMS velocity; mv2 weights each by mass and lacks
// the factor 1/2 of the kinetic energy.
struct Sums {
  double v2 = 0, mv2 = 0;
};

// Sums the gas of object 1 over all processes, passing over the first nptmass slots. The sums are
// collective, so every process must call this, even one with no gas.
Sums kinetic() {
  Sums s;
  for (int32_t i = ptmass.nptmass + 1; i <= bodys.n1; ++i) {
    const double v2 = part.vxyzu(1, i) * part.vxyzu(1, i) + part.vxyzu(2, i) * part.vxyzu(2, i) +
                      part.vxyzu(3, i) * part.vxyzu(3, i);
    s.v2 += v2;
    s.mv2 += part.xyzmh(4, i) * v2;
  }
  s.v2 = mpiu::sum_all(s.v2);
  s.mv2 = mpiu::sum_all(s.mv2);
  return s;
}

// Covers the same particles as kinetic(), so a factor f multiplies both of its sums by f^2; the
// first nptmass slots keep their velocities.
void scale_velocities(double f) {
  for (int32_t i = ptmass.nptmass + 1; i <= bodys.n1; ++i)
    for (int k = 1; k <= 3; ++k) part.vxyzu(k, i) *= f;
}

void random_field(Dialogue& d) {
  fio::write_free(6, {"Do you want random vels?"});
  const char r = answers::letter("Do you want random vels?");
  if (r == 'y' || r == 'Y') {
    fio::write_free(6, {"Enter amplitude"});
    double a = 0;
    answers::numbers("Enter amplitude", {a});
    for (int32_t i = ptmass.nptmass + 1; i <= bodys.n1; ++i) {
      double r1, r2, r3;
      // Triples outside the unit sphere are drawn again, so no particle gets a speed above the
      // amplitude.
      do {
        r1 = ran1(1);
        r2 = ran1(1);
        r3 = ran1(1);
      } while (r1 * r1 + r2 * r2 + r3 * r3 > 1.0);
      part.vxyzu(1, i) = a * r1;
      part.vxyzu(2, i) = a * r2;
      part.vxyzu(3, i) = a * r3;
    }
  } else {
    fio::write_free(6, {"Enter names of velocity files (x,y,z)"});
    std::string names[3];
    // Blanks are cut at both ends but kept inside the name; an answer of blanks only becomes an
    // empty name.
    for (auto& nm : names) {
      std::string t = answers::text("Enter names of velocity files (x,y,z)", 60, true);
      const std::size_t e = t.find_last_not_of(' ');
      nm = e == std::string::npos ? "" : t.substr(0, e + 1);
      const std::size_t b = nm.find_first_not_of(' ');
      nm = b == std::string::npos ? "" : nm.substr(b);
    }
    fio::write_free(6, {"Enter size of velocity files (e.g.N=32^3)"});
    int32_t n = 0;
    answers::numbers("Enter size of velocity files (e.g.N=32^3)", {n});
    // Below 2 there is no cell to interpolate in, and an edge of 1 would make h zero, a divisor
    // later. 812 is the largest edge whose record stays below 2^31 bytes: 812^3 * 4 = 2141549312,
    // while 813 gives 2149471188.
    if (n < 2 || n > 812)
      answers::refuse("the answer to \"Enter size of velocity files (e.g.N=32^3)\" must be a grid edge from 2 to 812, not " +
                      std::to_string(n));
    fio::write_free(6, {"Enter amplitude"});
    double a = 0;
    answers::numbers("Enter amplitude", {a});
    fio::write_free(6, {"Do you want fall off near edge?"});
    const char fall = answers::letter("Do you want fall off near edge?");
    setloc.nvgrid = n;
    read_velocity_grid(names[0], n, setloc.vgridx);
    read_velocity_grid(names[1], n, setloc.vgridy);
    read_velocity_grid(names[2], n, setloc.vgridz);
    // Half-side of the cube onto which the grid is stretched, centred on the origin.
    const double rr = d.igeom == 1 ? rbnd.xmax : rbnd.rmax;
    const int32_t h = n / 2;
    for (int32_t i = ptmass.nptmass + 1; i <= bodys.n1; ++i) {
      const double x = part.xyzmh(1, i), y = part.xyzmh(2, i), z = part.xyzmh(3, i);
      double vx = a * interpolate(setloc.vgridx, n, h, rr, x, y, z);
      double vy = a * interpolate(setloc.vgridy, n, h, rr, x, y, z);
      double vz = a * interpolate(setloc.vgridz, n, h, rr, x, y, z);
      if (fall == 'y' || fall == 'Y') {
        const double dd = std::sqrt(x * x + y * y + z * z) / rr;
        // Full velocity inside 0.8 of rr, none beyond 0.9, and a straight line between: dd = 0.85
        // gives 0.5. The distance is spherical for every geometry.
        const double f = dd > 0.9 ? 0.0 : dd < 0.8 ? 1.0 : (0.9 - dd) * 10.0;
        vx *= f;
        vy *= f;
        vz *= f;
      }
      part.vxyzu(1, i) = vx;
      part.vxyzu(2, i) = vy;
      part.vxyzu(3, i) = vz;
    }
  }

  // Centre-of-mass velocity of object 1.
  double p[3] = {0, 0, 0};
  // Unlike the gas loops, this sum and the subtraction below start at slot 1, so the point masses
  // take part in the mean motion and are shifted with the gas.
  for (int32_t i = 1; i <= bodys.n1; ++i)
    for (int k = 0; k < 3; ++k) p[k] += part.xyzmh(4, i) * part.vxyzu(k + 1, i);
  for (double& v : p) v = mpiu::sum_all(v);
  // A mass of zero is replaced by 1 so that the division stays finite.
  const double m1 = d.m1 != 0 ? d.m1 : 1.0;
  const double vc[3] = {p[0] / m1, p[1] / m1, p[2] / m1};
  fio::write_free(6, {"Vel of centre of mass is: ", vc[0], vc[1], vc[2]});
  say(" Do you want to set the centre of mass");
  say(" velocity to zero ? (y/n) ");
  const char z = answers::letter(" Do you want to set the centre of mass velocity to zero ? (y/n) ");
  if (z == 'y' || z == 'Y')
    for (int32_t i = 1; i <= bodys.n1; ++i)
      for (int k = 0; k < 3; ++k) part.vxyzu(k + 1, i) -= vc[k];

  // Report, and one rescaling if wanted.
  const double ngas = static_cast<double>(d.n1tot - ptmass.nptmasstot);
  Sums s = kinetic();
  double ekin = 0.5 * s.mv2;
  // The RMS velocity weights particles equally, whereas ekin weights them by mass. Without gas it
  // is reported as 0.
  double vrms = ngas > 0 ? std::sqrt(s.v2 / ngas) : 0.0;
  // Uses 2/3 of the specific energy as pressure over density, whatever gamma is: gamma = 1 and
  // uinit = 1.5 give a sound speed of 1.
  const double cs = std::sqrt(cgas.gamma * 0.6666666666666666 * newset.uinit);
  fio::write_free(6, {"Root mean square velocity = ", vrms, s.v2});
  fio::write_free(6, {"Sound speed = ", cs});
  fio::write_free(6, {"Kinetic energy = ", ekin});
  fio::write_free(6, {"Is this okay?"});
  const char ok = answers::letter("Is this okay?");
  if (ok == 'y' || ok == 'Y') return;
  fio::write_free(6, {"Do you want to enter RMS velocity, mach number or", " multiplicative factor or ekin (r/m/f/e)?"});
  const char how = answers::letter("Do you want to enter RMS velocity, mach number or multiplicative factor or ekin (r/m/f/e)?");
  double v = 0;
  switch (how) {
    case 'r':
    case 'R':
      fio::write_free(6, {"Enter new RMS velocity"});
      answers::numbers("Enter new RMS velocity", {v});
      // Wanted over present value: from 2 to 3 the factor is 1.5. A field at rest cannot be scaled
      // up, so its factor is 0, and likewise in the two cases below.
      scale_velocities(vrms > 0 ? v / vrms : 0.0);
      break;
    case 'm':
    case 'M':
      fio::write_free(6, {"Enter new RMS mach number"});
      answers::numbers("Enter new RMS mach number", {v});
      // The Mach number is first turned into a speed: Mach 2 with cs = 0.5 asks for 1, so a
      // present RMS of 4 gives a factor of 0.25.
      scale_velocities(vrms > 0 ? cs * v / vrms : 0.0);
      break;
    case 'e':
    case 'E':
      fio::write_free(6, {"Enter new kinetic energy in code units"});
      answers::numbers("Enter new kinetic energy in code units", {v});
      // Energy grows with the square of the velocity, hence the root: going from 2 to 8 doubles
      // the velocities.
      scale_velocities(ekin > 0 ? std::sqrt(v / ekin) : 0.0);
      break;
    case 'f':
    case 'F':
      fio::write_free(6, {"Enter multiplicative factor"});
      answers::numbers("Enter multiplicative factor", {v});
      scale_velocities(v);
      break;
    default: answers::stop(fio::free_text({"Invalid input ", std::string(1, how)}).substr(1));
  }
  // Measured afresh, so the report shows what the particles now hold and not the value asked for.
  s = kinetic();
  ekin = 0.5 * s.mv2;
  vrms = ngas > 0 ? std::sqrt(s.v2 / ngas) : 0.0;
  fio::write_free(6, {"Kinetic energy = ", ekin});
  fio::write_free(6, {"Root mean square velocity = ", vrms, " mach # = ", cs > 0 ? vrms / cs : 0.0});
  fio::write_free(6, {"Sound speed = ", cs});
}

// Also runs for law 'n', because the external masses must be asked for or cleared even without
// rotation. Laws are matched in lower case, and a letter without a case below leaves the gas at
// rest.
void rotation_law(Dialogue& d, char law) {
  char prof = ' ';
  char frame = 'n';
  double g = 0, c = 0;
  if (law == 's' || law == 'd' || law == 'p') {
    if (d.igeom == 6) {
      // Geometry 6 asks nothing here: the rotation set earlier is expressed as a fraction of
      // specang, which velocities() has checked to be positive for boundaries 90 and 91.
      binary.fractan = setbin.omegainit / binary.specang;
    } else {
      say(" Enter angular velocity in rad/sec at radius=1");
      double w = 0;
      answers::numbers(" Enter angular velocity in rad/sec at radius=1", {w});
      // From radians per second to radians per code time unit.
      setbin.omegainit = w * units.utime;
      if (law == 'p' || law == 'd') {
        say("     What rotation profile (omega)?");
        say("        omega ~ exponential (e) ?");
        say("        omega ~    1 over r (r) ?");
        say("        omega ~  1 over r^2 (s) ?");
        prof = answers::letter("     What rotation profile (omega)?");
      }
    }
  }
  const int32_t iexf = typef.iexf;
  // These external forces need the mass under any law, and Keplerian rotation needs it under any
  // force. Otherwise both masses are cleared, so no earlier value survives.
  if (iexf == 5 || iexf == 6 || iexf == 7 || law == 'k') {
    say(" Enter mass for external forces");
    answers::numbers(" Enter mass for external forces", {xforce.xmass});
    if (iexf == 7) {
      say(" Is the calculation in rotating reference frame?");
      frame = answers::letter(" Is the calculation in rotating reference frame?");
      say(" Enter planet mass for external forces");
      answers::numbers(" Enter planet mass for external forces", {xforce.planetmass});
      rbnd.hmass = xforce.planetmass;
    } else {
      frame = 'n';
      xforce.planetmass = 0;
    }
  } else {
    xforce.xmass = 0;
    xforce.planetmass = 0;
  }
  if (law == 's') {
    say(" Enter fractional rotation gradient along z per unit distance");
    answers::numbers(" Enter fractional rotation gradient along z per unit distance", {g});
    say(" Enter offset for rotation gradient along z");
    answers::numbers(" Enter offset for rotation gradient along z", {c});
  }
  // For this law omegainit holds a speed in code units, not an angular velocity. The minus sign
  // makes the gas turn clockwise seen from positive z.
  if (law == 'v') setbin.omegainit = -21600000.0 * units.utime / units.udist;
  const double w0 = setbin.omegainit;
  for (int32_t i = ptmass.nptmass + 1; i <= bodys.n1; ++i) {
    const double x = part.xyzmh(1, i), y = part.xyzmh(2, i), z = part.xyzmh(3, i);
    double vx = 0, vy = 0, vz = 0;
    switch (law) {
      case 'k': {
        const double r = std::sqrt(x * x + y * y);
        const double vk = std::sqrt(xforce.xmass / r);
        // In the rotating frame a solid rotation of unit angular velocity is taken off. With xmass
        // = 1, gas at r = 1 is then at rest, and at x = 4, y = 0 it has vy = 0.5 - 4 = -3.5.
        const double wf = (frame == 'y' || frame == 'Y') ? 1.0 : 0.0;
        vx = -vk * y / r + wf * y;
        vy = vk * x / r - wf * x;
        break;
      }
      case 's': {
        // g = 0.1 and c = 1 give 1.2 at z = 2. Without a positive gradient the rotation is uniform
        // and the offset c is not used.
        const double f = g > 1e-20 ? g * z + c : 1.0;
        vx = -w0 * y * f;
        vy = w0 * x * f;
        break;
      }
      case 'd':
        if (d.igeom == 6) {
          const double r2 = x * x + y * y;
          double s = 0;
          if (typef.ibound == 90)
            s = binary.fractan;
          else if (typef.ibound == 91)
            s = binary.fractan * r2 / (r2 + z * z);
          else
            fio::write_free(6, {"ERROR - ibound"});
          // Specific angular momentum about z; dividing by r2 below gives the tangential speed j /
          // r. Boundary 90 gives all gas the same j, while 91 lowers it away from the midplane, to
          // half where z^2 equals r2.
          const double j = s * binary.specang;
          vx = -j * y / r2;
          vy = j * x / r2;
        } else {
          const double om = profile(prof, w0, x * x + y * y);
          vx = -om * y;
          vy = om * x;
        }
        break;
      case 'p': {
        // The axis is x here, so the profile takes the distance in the y-z plane and vx stays
        // zero.
        const double om = profile(prof, w0, y * y + z * z);
        vy = om * z;
        vz = -om * y;
        break;
      }
      case 'v': {
        const double r2 = x * x + y * y;
        // Flattens the rotation curve: the speed rises from zero at the axis and tends to the full
        // value far out, with 0.71 of it at r = 1.
        const double f = std::sqrt(r2 / (r2 + 1.0));
        const double phi = std::atan2(y, x);
        vx = -w0 * f * std::sin(phi);
        vy = w0 * f * std::cos(phi);
        double* comp[3] = {&vx, &vy, &vz};
        for (double* vc : comp) {
          double a, t;
          do {
            // Rejection sampling of a Gaussian of width 5, cut at -20 and 20, which is four
            // widths. Each component gets its own draw on top of the rotation.
            a = (ran1(1) - 0.5) * 40.0;
            const double b = a / 5.0;
            t = ran1(1);
            if (t <= std::exp(-0.5 * b * b)) break;
          } while (true);
          *vc += a * 100000.0 * units.utime / units.udist;
        }
        break;
      }
      default: break;
    }
    part.vxyzu(1, i) = vx;
    part.vxyzu(2, i) = vy;
    part.vxyzu(3, i) = vz;
  }
}

}  // namespace

// Only lower-case 'n', 'r' and 'p' select a branch; any other letter leads to the menu of
// coordinates. The 'p' branch leaves the external masses as they were, since only rotation_law()
// sets them.
void velocities(Dialogue& d) {
  say(" Do you want          rotation : (r)");
  say("    or  a gaussian random P(k) : (p)");
  say("    or a velocity distribution : (v)");
  say("    or           no velocities : (n)");
  const char c = answers::letter(" Do you want          rotation : (r)");
  if (c == 'n') {
    rotation_law(d, 'n');
  } else if (c == 'r') {
    // Geometry 6 skips the menu of laws and keeps this one, whose case has a separate formula for
    // it.
    char law = 'd';
    // The cloud of constant angular momentum turns with a fraction of the
    // circular speed about its point masses: without their mass the
    // fraction is 0/0 and every velocity would be NaN.
    if (d.igeom == 6 && (typef.ibound == 90 || typef.ibound == 91) && !(binary.specang > 0.0))
      answers::refuse_answer(" Do you want          rotation : (r)", "'r'",
                             "the cloud of constant angular momentum (geometry 6) with boundary " +
                                 std::to_string(typef.ibound) +
                                 " turns at a fraction of the circular speed about its point masses, and their "
                                 "mass is " + fio::free_real(setbin.ptmasssum));
    if (d.igeom != 6) {
      say(" Do you want keplerian rotation :  (k)");
      say("        or  solid body rotation :  (s)");
      say("       or differential rotation :  (d)");
      say("      or rotation perpendicular :  (p)");
      say("      or Galactic rotation curve :  (v)");
      say("        or no internal rotation :  (n)");
      law = answers::letter(" Do you want keplerian rotation :  (k)");
    }
    rotation_law(d, law);
  } else if (c == 'p') {
    random_field(d);
  } else {
    say(" Coords for velocity variations: Cartesian    (1)");
    say("                                 Cylindrical  (2)");
    say("                                 Spherical    (3)");
    // Only choice 1 comes back from its call; cylvel() and sphvel() end the program.
    const int32_t coords = answers::menu_number(" Coords for velocity variations: Cartesian    (1)", 1, 3);
    if (coords == 1) cartvel();
    else if (coords == 2) cylvel();
    else sphvel();
  }
}

}  // namespace setup
