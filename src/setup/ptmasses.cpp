// Stage 1 of the set-up dialogue: the point masses that exist from the
// start (a list or a binary at apastron), their accretion radii and the
// creation of point masses during the run.
#include <cmath>

#include "commons/binary.h"
#include "commons/densi.h"
#include "commons/ener3.h"
#include "commons/idim.h"
#include "commons/initpt.h"
#include "commons/mpi.h"
#include "commons/mpichar.h"
#include "commons/part.h"
#include "commons/phase.h"
#include "commons/ptbin.h"
#include "commons/ptmass.h"
#include "commons/setbin.h"
#include "decompose/decompose.h"
#include "io/fio.h"
#include "setup/answers.h"
#include "setup/dialogue.h"

namespace setup {

namespace {

constexpr const char* q_number = " Enter number of point masses";
// Asked twice, for the masses that exist from the start and for those created during the run; one
// constant keeps both questions worded alike.
constexpr const char* q_type = " Enter type of point mass (1,2,3,4,5,6)";

// Reads one integer and hands it back only when it lies in 1 to 6, so the callers can store it as
// the type without a further check.
int32_t point_mass_type(const char* question) {
  int32_t t = 0;
  answers::numbers(question, {t});
  // substr(1) drops the leading blank that the question texts carry, so the quoted question starts
  // with its first word. A question passed without that blank would lose a letter.
  if (t < 1 || t > 6)
    answers::refuse("the answer to \"" + std::string(question).substr(1) +
                    "\" must be a point-mass type from 1 to 6, not " + std::to_string(t));
  return t;
}

// The fixed radii: asked until the inner one is not larger than the outer.
void fixed_radii() {
  for (;;) {
    say(" Enter Outer Accretion radius");
    answers::numbers(" Enter Outer Accretion radius", {ptmass.raccout});
    say(" Enter Inner Accretion radius");
    answers::numbers(" Enter Inner Accretion radius", {ptmass.raccin});
    // Equal radii pass. An outer radius of 1 with an inner one of 2 prints the rule and asks for
    // both values again, overwriting the rejected pair in ptmass.
    if (!(ptmass.raccin > ptmass.raccout)) return;
    fio::write_free(6, {"Inner <= Outer Radius"});
  }
}

}  // namespace

void install_point_masses(Dialogue& d, bool every) {
  // Each point mass lives once in the run: on the process that owns its
  // position by the disc rule of the set-up lattices.
  mpichar.mpitype = "d";
  // k counts the masses kept on this process, not the position in d.pm: a process that owns only
  // the second of two masses stores it in slot 1.
  int32_t k = 0;
  for (const PointMass& p : d.pm) {
    if (!every && classify_disc(p.x, p.y, p.z) != mpi.iproc) continue;
    ++k;
    part.xyzmh(1, k) = p.x;
    part.xyzmh(2, k) = p.y;
    part.xyzmh(3, k) = p.z;
    part.xyzmh(4, k) = p.m;
    part.xyzmh(5, k) = p.h;
    part.vxyzu(1, k) = p.vx;
    part.vxyzu(2, k) = p.vy;
    part.vxyzu(3, k) = p.vz;
    part.vxyzu(4, k) = 0;
    phase.iphase(k) = static_cast<int8_t>(p.type);
    // The masses fill particle slots 1..k in the same order as the point-mass slots, so one
    // counter indexes both sets of arrays and both tables hold k itself.
    ptmass.listpm(k) = k;
    ptmass.iptpart(k) = static_cast<int16_t>(k);
    ptmass.spinx(k) = ptmass.spiny(k) = ptmass.spinz(k) = 0;
    ptmass.angaddx(k) = ptmass.angaddy(k) = ptmass.angaddz(k) = 0;
    densi.rho(k) = 0;
    ener3.potenadd(k) = 0;
  }
  ptmass.nptmass = k;
  // The total comes from the complete list, whereas nptmass and npart count only what this process
  // installed.
  ptmass.nptmasstot = static_cast<int32_t>(d.pm.size());
  part.npart = k;
}

// Builds the list in d.pm first, then gives its entries their accretion radii, and only then
// installs them, because installing copies the radius along with the mass. The questions on
// creation during the run come last and are asked even when there are no starting masses.
void point_masses(Dialogue& d) {
  d.pm.clear();
  say(" Do you want point masses? (y/n)");
  const char want = answers::letter(" Do you want point masses? (y/n)");
  if (want == 'y') {
    setbin.ptmasssum = 0;
    int32_t n = 0;
    say(q_number);
    answers::numbers(q_number, {n});
    // Zero is accepted: the type and binary questions still follow, and the list stays empty.
    if (n < 0 || n > iptdim)
      answers::refuse("the answer to \"Enter number of point masses\" must lie between 0 and " +
                      std::to_string(iptdim) + ", not " + std::to_string(n));
    say(q_type);
    const int32_t t = point_mass_type(q_type);
    initpt.initialptm = t;
    say(" Do you want a binary? (y/n)");
    const char bin = answers::letter(" Do you want a binary? (y/n)");
    // The answer y counts only with exactly two masses; with three, each mass is asked for
    // separately.
    const bool is_binary = bin == 'y' && n == 2;
    double qratio = 0, a = 0;
    if (is_binary) {
      double mtot = 0, e = 0;
      say(" Enter binary mass");
      answers::numbers(" Enter binary mass", {mtot});
      say(" Enter mass ratio");
      answers::numbers(" Enter mass ratio", {qratio});
      say(" Enter semi-major axis");
      answers::numbers(" Enter semi-major axis", {a});
      say(" Enter eccentricity");
      answers::numbers(" Enter eccentricity", {e});
      // Started at apastron, centre of mass at rest at the origin, orbital
      // angular momentum along +z (gravitational constant 1).
      const double m1 = mtot / (1.0 + qratio);
      const double m2 = qratio * m1;
      // With mtot 1, qratio 0.25, a 1 and e 0.5, the masses are 0.8 and 0.2, r is 1.5, and the
      // positions are -0.3 and 1.2, so the mass-weighted sum is zero.
      const double r = a * (1.0 + e);
      const double x1 = -r * m2 / mtot;
      const double x2 = r * m1 / mtot;
      // Angular momentum per unit mass of the relative orbit. At apastron the velocity is
      // perpendicular to the separation, so dividing by r gives the relative speed, which is then
      // shared out in inverse proportion to the masses.
      const double h = std::sqrt(mtot * a * (1.0 - e * e));
      const double v = h / r;
      const double vy1 = -v * qratio / (1.0 + qratio);
      const double vy2 = v / (1.0 + qratio);
      // The zero after the mass is the accretion radius, filled in once the questions below are
      // answered.
      d.pm.push_back({x1, 0, 0, 0, vy1, 0, m1, 0, t});
      d.pm.push_back({x2, 0, 0, 0, vy2, 0, m2, 0, t});
      fio::write_free(6, {mtot, qratio, a, e});
      fio::write_free(6, {x1, x2, vy1, vy2});
      fio::write_free(6, {m1, m2});
      setbin.ptmasssum = mtot;
    } else {
      for (int32_t k = 1; k <= n; ++k) {
        PointMass p;
        p.type = t;
        say(" Enter positions (x,y,z)");
        answers::numbers(" Enter positions (x,y,z)", {p.x, p.y, p.z});
        say(" Enter velocities (vx,vy,vz)");
        answers::numbers(" Enter velocities (vx,vy,vz)", {p.vx, p.vy, p.vz});
        say(" Enter mass");
        answers::numbers(" Enter mass", {p.m});
        setbin.ptmasssum += p.m;
        d.pm.push_back(p);
      }
    }
    // Accretion radii.
    bool fixed = true;
    if (is_binary) {
      say(" Do you want Roche-lobe accretion radii? (y/n)");
      if (answers::letter(" Do you want Roche-lobe accretion radii? (y/n)") == 'y') {
        fixed = false;
        say(" Do you want variable accretion radii? (y/n)");
        if (answers::letter(" Do you want variable accretion radii? (y/n)") == 'y') ptbin.accradtype = "v";
        say(" Enter fraction of Roche-lobe size");
        answers::numbers(" Enter fraction of Roche-lobe size", {ptbin.rochefrac});
        if (qratio < 0.05) answers::stop("qratio < 0.05");
        const double f = ptbin.rochefrac;
        const double r1 = (0.38 - 0.2 * std::log10(qratio)) * f * a;
        // Approximate Roche-lobe radius of the second mass, with one formula on each side of
        // qratio 0.5. They nearly meet there: for f = a = 1 they give about 0.320 and 0.320. At
        // qratio 1 both masses get 0.38.
        const double r2 = qratio < 0.5 ? 0.462 * f * a * std::pow(qratio / (1.0 + qratio), 1.0 / 3.0)
                                       : (0.38 + 0.2 * std::log10(qratio)) * f * a;
        d.pm[0].h = r1;
        d.pm[1].h = r2;
        fio::write_free(6, {"Accretion radii = ", r1, r2});
        ptmass.raccout = r2;
        ptmass.raccin = r2;
      }
    }
    // Skipped when the Roche-lobe radii were chosen, which would otherwise be overwritten, and for
    // type 5.
    if (fixed && t != 5) {
      fixed_radii();
      for (PointMass& p : d.pm) p.h = ptmass.raccout;
    }
    binary.ptmassin = setbin.ptmasssum;
    // The square root of the mass is the specific angular momentum of a circular orbit of radius 1
    // when the gravitational constant is 1.
    binary.specang = std::sqrt(setbin.ptmasssum);
    ptmass.iptcreate = 0;
  } else {
    ptmass.iptcreate = 0;
  }
  // Called for an empty list too, which sets the point-mass counts and npart to zero.
  install_point_masses(d);
  fio::write_free(6, {"Number of point masses created: ", ptmass.nptmasstot});
  ptmass.critdens = 0;

  say(" Do you want dynamic point mass creation (y/n)");
  if (answers::letter(" Do you want dynamic point mass creation (y/n)") == 'y') {
    say(q_type);
    ptmass.iptcreate = point_mass_type(q_type);
    // Replaces raccout and raccin from above. Masses already installed keep the radius that was
    // copied into their fifth component.
    fixed_radii();
    say(" Enter critical radius for point mass creation");
    say("    (rad. from another pt. mass) in code units");
    answers::numbers(" Enter critical radius for point mass creation", {ptmass.critrad});
    say(" Enter critical density for point mass creation");
    say("    in units of the initial density rhozero");
    say("    (or -ve in physical units) ");
    answers::numbers(" Enter critical density for point mass creation", {ptmass.critdens});
  }
}

}  // namespace setup
