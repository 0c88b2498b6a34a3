// The magnetic-field set-up dialogue.  Answers come through the set-up
// answer layer (the root reads, every process interprets; end of input
// stops the job); stops that every process meets alike end the job from the
// root, stops that depend on a process's own particles from each process
// that meets them.
#include "setup/setbfield.h"

#include <cmath>
#include <string>

#include "commons/debug.h"
#include "commons/idim.h"
#include "commons/logun.h"
#include "commons/mhd.h"
#include "commons/new.h"
#include "commons/part.h"
#include "commons/physcon.h"
#include "commons/polyk2.h"
#include "commons/presb.h"
#include "commons/rbnd.h"
#include "commons/setbf.h"
#include "commons/units.h"
#include "io/fio.h"
#include "setup/answers.h"

namespace {

// Threshold below which a length, a field strength or a mass-to-flux ratio is treated as zero.
constexpr double tiny = 1e-20;

void line(const std::string& s) { fio::write_line(6, s); }
std::string E(double v, int w, int d) { return fio::fmtPE(v, w, d); }

// Repeats until the answer is one of the four codes or a one-letter short form, then stores the
// full code. The geometry routines branch on that code, so it must be settled before they run.
void variable_menu() {
  for (;;) {
    line("");
    line(" Which MHD variable do you want to evolve?");
    line(" B     (flux density per unit volume)         : Bvol b)");
    line(" B/rho (flux density per unit mass)           : Brho r)");
    line(" Euler potentials (B = grad alpha x grad beta): eulr e)");
    line(" Vector potential (B = curl A)                : vecp v)");
    fio::write_free(6, {" (NB: a simulation can be restarted in B or B/rho"});
    fio::write_free(6, {"  from any run, but an Euler potential run can only "});
    fio::write_free(6, {"  restarted from an Euler potential run.)"});
    line("");
    std::string a = answers::text("magnetic variable", 4);
    // The answer is compared as four characters, so a single letter carries three blanks.
    if (a == "b   " || a == "B   ") a = "Bvol";
    else if (a == "r   ") a = "Brho";
    else if (a == "e   ") a = "eulr";
    else if (a == "v   ") a = "vecp";
    if (a == "Bvol" || a == "Brho" || a == "eulr" || a == "vecp") {
      varmhd.varmhd = a;
      return;
    }
  }
}

// A number outside 1 to 6 brings the menu back, so the caller's switch receives a valid geometry.
int32_t geometry_menu() {
  for (;;) {
    line("");
    line("");
    line(" INITIAL MAGNETIC FIELD GEOMETRY ");
    line("");
    line("       uniform cartesian field : 1 ");
    line("        uniform toroidal field : 2 ");
    line("          non-zero div B field : 3 ");
    line("          tokamak Btheta field : 4 ");
    line("force free z-periodic cylinder : 5 ");
    line("            sine function in x : 6 ");
    int32_t g = 0;
    answers::numbers("field geometry", {g});
    if (g >= 1 && g <= 6) return g;
  }
}

// Turns one of five ways of stating the strength into a field in code units, in which magnetic
// pressure is B^2/2. P0, mucrit and area come from setbfield, which passes the same values to
// summary, so a given beta or ratio can be recovered there. An unknown letter repeats the menu.
double strength(double P0, double mucrit, double area) {
  for (;;) {
    line(" Do you want to enter: ");
    line("         magnetic field strength in Gauss (m)");
    line(" or magnetic field strength in code units (c)");
    line("            or Alfven speed in code units (a)");
    line("                      or mean plasma beta (b)");
    line("                or the mass-to-flux ratio (f)?");
    const char c = answers::letter("field strength form");
    double v = 0;
    switch (c) {
      case 'm':
        line(" Code units of mag flux density = " + E(units.umagfd, 14, 6));
        line("");
        line(" Enter Mag flux density in Gauss");
        answers::numbers("field strength in Gauss", {v});
        return v / units.umagfd;
      case 'c':
        line("");
        line(" Enter Mag flux density in units of " + E(units.umagfd, 14, 6) + " G");
        answers::numbers("field strength in code units", {v});
        return v;
      case 'a':
        line(" Enter Alfven speed in code units");
        answers::numbers("Alfven speed", {nonidealv.vnonideal});
        // The Alfven speed is B/sqrt(rho), so the field is the speed times sqrt(rho): density 4
        // and speed 0.5 give a field of 1. A reference density of zero or less is refused before
        // the root is taken.
        if (!(polyk2.rhozero > 0.0))
          answers::refuse("an Alfven speed needs a positive reference density rhozero");
        return std::sqrt(polyk2.rhozero) * nonidealv.vnonideal;
      case 'b':
        line(" Enter mean plasma beta (gas/mag pressure)");
        line(" (assuming uniform density and temperature, 0=hydro)");
        answers::numbers("plasma beta", {v});
        if (v < 0.0) answers::stop("beta must be > 0");
        // Zero stands for no field and must return before the division by v below.
        if (v == 0.0) return 0.0;
        // Solves beta = P0/(B^2/2) for B: P0 = 1 and beta = 2 give B = 1.
        return std::sqrt(2.0 * P0 / v);
      case 'f':
        fio::write_free(6, {"critical mass-to-flux ratio (code units) = ", mucrit});
        line(" Enter spherical mass-to-flux ratio");
        line(" (where < 1 = subcritical,");
        line("          1 = critical,");
        line("        > 1 = supercritical, ");
        line("          0=inf=hydro )");
        answers::numbers("mass-to-flux ratio", {v});
        if (v < 0.0) answers::stop("ratio must be >= 0");
        // Zero is the menu's code for no field, and the early return also keeps it out of the
        // divisor.
        if (v < tiny) return 0.0;
        // The flux is B times area, and the ratio is measured in units of mucrit. With totmas 2,
        // area 4, mucrit 0.5 and a ratio of 1, the field is 1; summary then finds 2/4 = 0.5, which
        // is again once the critical value.
        return setbf.totmas / (mucrit * area * v);
      default:
        break;
    }
  }
}

// The field's strength and its uniform components.
struct Field {
  // Bzero is the overall strength used for the summary. The three components are filled only by
  // the uniform geometry and stay zero for the others, so those set no external field.
  double Bzero = 0, B0x = 0, B0y = 0, B0z = 0;
};

double X(int i) { return part.xyzmh(1, i); }
double Y(int i) { return part.xyzmh(2, i); }
double Z(int i) { return part.xyzmh(3, i); }
// Writes three of the four components of a particle's slot; setbfield clears the fourth after the
// geometry has run. Depending on the evolved variable, the three values are a field, a vector
// potential or a pair of Euler potentials.
void set(FArray2<double>& B, int i, double a, double b, double c) {
  B(1, i) = a;
  B(2, i) = b;
  B(3, i) = c;
}

// A uniform field of the given direction (or its vector or Euler potentials).
void uniform(const std::string& var, FArray2<double>& B, int32_t n, Field& f) {
  line(" Enter Bx:By:Bz ratio");
  double rx = 0, ry = 0, rz = 0;
  answers::numbers("field ratio Bx:By:Bz", {rx, ry, rz});
  const double rn = std::sqrt(rx * rx + ry * ry + rz * rz);
  if (!(rn > 0.0)) answers::refuse("the field ratio Bx:By:Bz must not be 0:0:0");
  // Dividing by the length of the ratio makes it a pure direction: 0:3:4 with strength 10 gives
  // components 0, 6 and 8.
  f.B0x = f.Bzero * rx / rn;
  f.B0y = f.Bzero * ry / rn;
  f.B0z = f.Bzero * rz / rn;
  line(" Bx_0 = " + E(f.B0x, 14, 5));
  line(" By_0 = " + E(f.B0y, 14, 5));
  line(" Bz_0 = " + E(f.B0z, 14, 5));
  // The potential itself carries nothing here; the uniform field reaches the run through the
  // external components that summary stores.
  if (var == "vecp") {
    fio::write_free(6, {"Setting vector potential to zero "});
    fio::write_free(6, {"=> using external B fields"});
    for (int i = 1; i <= n; ++i) set(B, i, 0, 0, 0);
  } else if (var == "eulr") {
    if (std::abs(rz - 1.0) < tiny) {
      // The gradients of -Bzero*y and x are (0, -Bzero, 0) and (1, 0, 0), whose cross product is
      // (0, 0, Bzero). The next two branches use the same construction for fields along y and x.
      for (int i = 1; i <= n; ++i) set(B, i, -f.Bzero * Y(i), X(i), 0);
    } else if (std::abs(ry - 1.0) < tiny) {
      for (int i = 1; i <= n; ++i) set(B, i, -f.Bzero * X(i), Z(i), 0);
    } else if (std::abs(rx - 1.0) < tiny) {
      for (int i = 1; i <= n; ++i) set(B, i, -f.Bzero * Z(i), Y(i), 0);
    } else {
      answers::stop("mixed cartesian field NOT IMPLEMENTED for EULER POTS");
    }
  } else {
    for (int i = 1; i <= n; ++i) set(B, i, f.B0x, f.B0y, f.B0z);
  }
}

// A toroidal field (Euler potentials only).
void toroidal(const std::string& var, FArray2<double>& B, int32_t n, Field& f) {
  if (var != "eulr") answers::stop("not implemented for non-Euler potentials");
  bool origin = false;
  for (int i = 1; i <= n; ++i) {
    // Spherical radius, needed for the polar angle acos(z/r). The potentials -Bzero times that
    // angle and r^2/2 have gradients of size Bzero/r and r, so their cross product has strength
    // Bzero at every radius and points around the z axis.
    const double r = std::sqrt(X(i) * X(i) + Y(i) * Y(i) + Z(i) * Z(i));
    if (!(r > 0.0)) {
      // Only recorded here, so that every process leaves the loop and reaches the same stop_where
      // call, whether or not it holds such a particle.
      origin = true;
      break;
    }
    set(B, i, -f.Bzero * std::acos(Z(i) / r), 0.5 * r * r, 0);
  }
  answers::stop_where(origin,
                      "ERROR - a particle at the origin has no direction for the toroidal field");
}

// A vertical field with a radial profile of Bx, of the strength asked for.
void cylinder_profile(bool bvar, FArray2<double>& B, int32_t n, Field& f) {
  const double pi = physcon.pi;
  if (!bvar) answers::stop("not implemented for eulr or vecp");
  line(" Code units of mag flux density = " + E(units.umagfd, 14, 6));
  line("Enter Binit");
  // Replaces the strength that was passed in through f.
  answers::numbers("Binit", {f.Bzero});
  const double Bz0 = f.Bzero / std::sqrt(4.0 * pi);
  for (int i = 1; i <= n; ++i) {
    // z is included, so the profile follows the distance from the origin and not the distance from
    // the z axis.
    const double r2 = X(i) * X(i) + Y(i) * Y(i) + Z(i) * Z(i);
    const double q = r2 / 7.999999999999998;
    // The polynomial equals (1 - q^2)^2. It falls from 1 at the origin to 0 at q = 1, so it joins
    // the zero outside without a jump; at r2 = 4, q is 0.5 and the factor is 0.5625.
    const double b1 = r2 <= 7.999999999999998 ? Bz0 * (1.0 - 2.0 * q * q + q * q * q * q) : 0.0;
    set(B, i, b1, 0.0, Bz0);
  }
}

// The tokamak's poloidal field about the ring R = 1.
void tokamak_field(const std::string& var, FArray2<double>& B, int32_t n, Field& f) {
  fio::write_free(6, {"SETUP FOR TOKAMAK BTHETA FIELD"});
  fio::write_free(6, {" J0 = ", 1.0, " a = ", 0.2, "nu = ", 2});
  bool vecp_hit = false;
  for (int i = 1; i <= n; ++i) {
    // R is the distance from the z axis, dR the offset from the ring of radius 1; r below is the
    // distance from the ring itself.
    const double R = std::sqrt(X(i) * X(i) + Y(i) * Y(i)), dR = R - 1.0;
    const double r = std::sqrt(dR * dR + Z(i) * Z(i));
    // On the ring the field is zero, and the expressions below would divide by r.
    if (r <= tiny) {
      set(B, i, 0, 0, 0);
      continue;
    }
    if (var == "vecp") {
      vecp_hit = true;
      break;
    }
    // The square of r over the minor radius 0.2, since 1/0.2^2 is 25. At r = 0.1, s is 0.25, om is
    // 0.75 and Bt comes to about 0.0385.
    const double s = r * 24.999999999999996 * r;
    const double om = 1.0 - s;
    const double Bt = (1.0 - om * om * om) * 0.006666666666666668 / r;
    // The field circles the ring in the plane of R and z, with parts -z/r along R and dR/r along
    // z. The angle phi splits the part along R into x and y.
    const double phi = std::atan2(Y(i), X(i));
    if (var == "eulr") {
      set(B, i, 0.04000000000000001 * r * phi * ((1.5 - 0.75 * s) * s + s * s * s / 6.0) / 6.0,
          0.5 * r * r, 0.0);
    } else {
      set(B, i, -(Z(i) / r) * Bt * std::cos(phi), -(Z(i) / r) * Bt * std::sin(phi),
          Bt * std::cos(std::atan2(Z(i), dR)));
    }
    // No strength is asked for in this geometry, so the largest Bt among this process's particles
    // serves as the strength in the summary.
    f.Bzero = std::max(f.Bzero, Bt);
  }
  answers::stop_where(vecp_hit, "not implemented for vecp");
}

// The force-free z-periodic cylinder (not available).
void force_free_cylinder(bool bvar, int32_t n, Field& f) {
  fio::write_free(6, {"SETUP FOR THE FORCE FREE Z-PERIODIC CYLINDER"});
  fio::write_free(6, {" Radius ", 1.0, " Length = ", 1.0});
  fio::write_free(6, {" Muff = ", 2.5, "Amplitude =", 0.001});
  if (!bvar) {
    fio::write_free(6, {"Not implemented for Euler potentials"});
    answers::stop("");
  }
  // A process with at least one particle stops here; one with none goes on and takes the printed
  // amplitude as its strength.
  answers::stop_where(n >= 1, "bessel functions commented out in repository version");
  f.Bzero = 0.001;
}

// A sine field By(x) across the box.
void sine_field(FArray2<double>& B, int32_t n, Field& f) {
  const double pi = physcon.pi;
  // One full period spans the box, with its phase counted from x = 0: in a box from -0.5 to 0.5,
  // the field peaks at x = 0.25.
  const double L = rbnd.xmax - rbnd.xmin;
  if (!(L != 0.0)) answers::refuse("the sine field needs a box with xmax different from xmin");
  for (int i = 1; i <= n; ++i) set(B, i, 0.0, f.Bzero * std::sin(2.0 * pi * X(i) / L), 0.0);
}

// The summary: Alfven speed, plasma beta, mass-to-flux ratios, angle and
// strength; the uniform components become the external field.
void summary(const Field& f, double P0, double mucrit, double area) {
  const double pi = physcon.pi;
  nonidealv.vnonideal = std::sqrt(f.Bzero * f.Bzero / polyk2.rhozero);
  // For a density of zero or less the quotient above has no usable value, so the speed is set to
  // zero before it is printed.
  if (!(polyk2.rhozero > 0.0)) nonidealv.vnonideal = 0.0;
  // With no field the ratio would divide by zero, and 0 is printed instead.
  const double beta = f.Bzero * f.Bzero > 0.0 ? P0 / (0.5 * f.Bzero * f.Bzero) : 0.0;
  line(" Alfven speed = " + E(nonidealv.vnonideal, 10, 4));
  line(" Plasma beta  = " + E(beta, 10, 4));
  const double comp[3] = {f.B0x, f.B0y, f.B0z};
  const char* axis[3] = {"x", "y", "z"};
  for (int c = 0; c < 3; ++c) {
    if (!(comp[c] > tiny)) continue;
    // Mass over the flux of this component through the circle of radius rmax. The second figure
    // printed divides it by mucrit, so 1 means critical.
    const double m = setbf.totmas / (comp[c] * area);
    line(std::string(" Mass to flux ratio (") + axis[c] + ") = " + fio::fmtG(m, 10, 4) +
         " r/rcrit = " + fio::fmtF(m / mucrit, 9, 4));
  }
  // The guard keeps a zero strength out of the division; a B0x of half the strength gives 60
  // degrees.
  if (f.Bzero > tiny)
    line(" Angle between field and x axis = " + fio::fmtF(std::acos(f.B0x / f.Bzero) * 180.0 / pi, 7, 3) +
         " degrees");
  line(" Initial field strength (f.Bzero) = " + E(f.Bzero * units.umagfd, 10, 4) + " G" + " (" +
       E(f.Bzero, 10, 4) + " in code units)");
  presb.Bextx = f.B0x;
  presb.Bexty = f.B0y;
  presb.Bextz = f.B0z;
  line(" Setting external B field = " + E(f.B0x, 12, 4) + "  " + E(f.B0y, 12, 4) + "  " +
       E(f.B0z, 12, 4) + "  ");
  line("");
  line("");
}

}  // namespace

// Asks for the variable, the geometry and the strength, fills the slots of particles 1..npart,
// then prints the summary. Particle positions, rhozero, uinit, rmax, the box limits and totmas are
// read here or in the helpers and must be set beforehand. The geometry routines may change the
// strength in f, so summary has to come last.
void setbfield() {
  if (debug.debugmode == "all") fio::write_line(logun.iuprint, " entry subroutine setBfield");
  variable_menu();
  const std::string var = varmhd.varmhd.full();
  line(" Magnetic field variable = " + var);
  const int32_t geom = geometry_menu();
  const double pi = physcon.pi;
  // Gas pressure as 2/3 u rho: uinit 1.5 and rhozero 2 give 2.
  const double P0 = 0.6666666666666666 * newset.uinit * polyk2.rhozero;
  const double mucrit = 0.35333333333333333 * std::sqrt(5.0 / pi);
  const double area = pi * rbnd.rmax * rbnd.rmax;
  Field f;
  // Geometry 4 derives its strength from the particles and geometry 5 has a fixed amplitude, so
  // neither asks for one.
  if (geom != 4 && geom != 5) f.Bzero = strength(P0, mucrit, area);

  const int32_t n = part.npart;
  // The slots are sized before the reference to Bevol is taken and written through.
  mhd.size_slots(idim2);
  FArray2<double>& B = mhd.Bevol();
  // True for Bvol and Brho, the two codes that begin with a capital B.
  const bool bvar = var[0] == 'B';
  switch (geom) {
    case 1:
      uniform(var, B, n, f);
      break;
    case 2:
      toroidal(var, B, n, f);
      break;
    case 3:
      cylinder_profile(bvar, B, n, f);
      break;
    case 4:
      tokamak_field(var, B, n, f);
      break;
    case 5:
      force_free_cylinder(bvar, n, f);
      break;
    case 6:
      sine_field(B, n, f);
      break;
    default:
      break;
  }
  // The geometry routines fill components 1 to 3 only, so the fourth is cleared here for every one
  // of them.
  for (int i = 1; i <= n; ++i) B(4, i) = 0.0;

  summary(f, P0, mucrit, area);
}
