// Re-injection of one particle into a free slot: gas and planetesimals at the
// azimuthal edges of a disc section, gas at the dead-particle sphere of an
// infall run.
#include "planets/phoenix.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "commons/binary.h"
#include "commons/cgas.h"
#include "commons/dum.h"
#include "commons/ener3.h"
#include "commons/f1.h"
#include "commons/ghost.h"
#include "commons/init.h"
#include "commons/logun.h"
#include "commons/part.h"
#include "commons/phase.h"
#include "commons/physcon.h"
#include "commons/planet2.h"
#include "commons/planetesimal.h"
#include "commons/timeextra.h"
#include "commons/timei.h"
#include "commons/typef.h"
#include "commons/xforce.h"
#include "commons/zeustab.h"
#include "base/error.h"
#include "base/mpiutil.h"
#include "io/fio.h"
#include "planets/cyldis.h"
#include "planets/planetesimals.h"
#include "base/random.h"

namespace {

constexpr int32_t kSolid = 11;  // kind of a planetesimal of type 1

// The new particle's step: the largest power of two of at most istepmax/2
// that divides the time left in the interval.
int32_t new_step(int32_t itimeleft, const char* who) {
  if (init.istepmax < 2)
    fail(std::string("ERROR - ") + who + ": the largest step istepmax is below 2, which leaves no step for a new particle",
         {init.istepmax});
  int32_t d = init.istepmax / 2;
  while (itimeleft % d != 0) d /= 2;
  return d;
}

// What every new particle needs besides its place and kind: the predicted
// state, cleared first derivatives and added potential, no ghost, its clock,
// and its count.
void finish(int32_t ipart, int32_t step, int32_t itime) {
  for (int c = 1; c <= 5; ++c) dum.dumxyzmh(c, ipart) = part.xyzmh(c, ipart);
  for (int c = 1; c <= 4; ++c) dum.dumvxyzu(c, ipart) = part.vxyzu(c, ipart);
  for (int c = 1; c <= 4; ++c) f1.f1vxyzu(c, ipart) = 0.0;
  f1.f1ha(1, ipart) = 0.0f;
  ener3.potenadd(ipart) = 0.0f;
  ghost.hasghost(ipart) = 0;
  timei.it0(ipart) = itime;
  timei.isteps(ipart) = step;
  timei.it1(ipart) = itime + step / 2;
  timeextra.it2(ipart) = itime + step;
  binary.nreassign += 1;
}

// Smoothing length of a particle entering the section: the section's volume
// 4 radvar phirange HoverR shared among the gas particles.
double section_h() {
  double n = part.npart;
  if (typef.iplanetesimals == 2) n *= 0.5;
  return std::cbrt(4.0 * planet2.radvar * planet2.phirange * planet2.HoverR / n);
}

[[noreturn]] void no_draw(const char* who, const char* what) {
  fail(std::string("ERROR - ") + who + ": " + what + " after", {max_placement_draws, "draws"});
}

// The first entry whose cumulative value reaches u: entry 1 below the first
// value, the last entry above the last.
int32_t select_entry(double u) {
  const auto& tab = zeustab.injtab;
  int32_t lo = 1, hi = zeustab.ninject;
  while (lo < hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    if (tab(1, mid) < u) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

void place_gas(int32_t ipart, int32_t itype) {
  if (xforce.xmass != 1.0) {
    for (const char* line : {"Welcome to Phoenix2", "You have a star with a mass ne 1, and are using",
                             "tables based upon ZEUS calculations.", "This code now uses xmass for the star mass,",
                             "but the tables were made assuming a solar mass,", "so I am going to stop you to make sure you",
                             "have engaged your brain. Comment this out to", "continue."})
      fio::write_free(6, {line});
    fio::flush_all();
    abort_job(1);
  }
  if (zeustab.ninject < 1) fail("ERROR - phoenix2: the disc-grid injection table is empty");
  if (cgas.gamma == 1.0) fail("ERROR - phoenix2: gas entering the disc section needs gamma other than 1", {cgas.gamma});

  const auto& tab = zeustab.injtab;
  const int32_t ninject = zeustab.ninject;
  const double rin = 1.0 - planet2.radvar, rout = 1.0 + planet2.radvar;
  int64_t draws = 0;
  auto draw = [&] {
    if (++draws > max_placement_draws)
      no_draw("phoenix2", "no entry of the injection table gives a place inside the section");
    return ran1(1);
  };
  int32_t n = 0, m = 0;
  double R = 0, z = 0;
  for (;;) {
    n = select_entry(draw());
    // The neighbour entry that spreads the radius: the next cell of the same
    // row, else the previous entry.
    const double R1 = std::abs(tab(2, n));
    m = n + 1;
    if (n == ninject || std::abs(std::abs(tab(2, m)) - R1) > 0.1) m = std::max(n - 1, 1);
    const double dR = std::abs(std::abs(tab(2, m)) - R1);
    R = R1 + draw() * dR;
    if (R < rin || R > rout) continue;
    z = zeustab.dthetazeus * R * (draw() - 0.5) + tab(3, n);
    const double r2 = R * R + z * z;
    if (r2 < rin * rin || r2 > rout * rout) continue;
    break;
  }
  // Half the particles enter below the mid-plane, with the table's velocity.
  if (ran1(1) < 0.5) z = -z;
  const double phib = (tab(2, n) < 0.0 ? -0.999 : 0.999) * planet2.phirange;
  part.xyzmh(1, ipart) = R * std::cos(phib);
  part.xyzmh(2, ipart) = R * std::sin(phib);
  part.xyzmh(3, ipart) = z;
  // The velocity along the row, linear in radius between the two entries
  // (beyond entry n when the neighbour is the previous one); entry n's alone
  // when the neighbour is not a distinct radius.
  const double span = std::abs(tab(2, m) - tab(2, n));
  const double s = m < n ? -1.0 : 1.0;
  const double f = span > 0.0 ? std::abs(R - std::abs(tab(2, n))) / span : 0.0;
  for (int c = 4; c <= 6; ++c) part.vxyzu(c - 3, ipart) = tab(c, n) + s * f * (tab(c, m) - tab(c, n));
  const double g = cgas.gamma;
  part.vxyzu(4, ipart) = planet2.HoverR * planet2.HoverR / (R * g * (g - 1.0));
  part.xyzmh(4, ipart) = planet2.partmass / planet2.gapfac;
  part.xyzmh(5, ipart) = section_h();
  phase.iphase(ipart) = static_cast<int8_t>(itype);
}

void place_solid(int32_t ipart) {
  orbital_elements(ipart, planetesimal.eccmax, planetesimal.incmax, 1.0 - planet2.radvar, 1.0 + planet2.radvar);
  const double x = part.xyzmh(1, ipart), y = part.xyzmh(2, ipart), z = part.xyzmh(3, ipart);
  const double vx = part.vxyzu(1, ipart), vy = part.vxyzu(2, ipart);
  const double R = std::sqrt(x * x + y * y);
  const double r = std::sqrt(R * R + z * z);
  // Bodies inside the planet's orbit overtake it and enter at -phirange, the
  // slower ones outside are overtaken and enter at +phirange.
  const double phit = (r < 1.0 ? -0.999 : 0.999) * planet2.phirange;
  // The in-plane velocity of the placed orbit, the azimuthal part in the
  // frame that turns with a planet at radius 1, laid out on the new azimuth.
  const double vR = (x * vx + y * vy) / R;
  const double vphi = (x * vy - y * vx) / R - R * std::sqrt(xforce.xmass);
  const double c = std::cos(phit), sn = std::sin(phit);
  part.xyzmh(1, ipart) = R * c;
  part.xyzmh(2, ipart) = R * sn;
  part.vxyzu(1, ipart) = vR * c - vphi * sn;
  part.vxyzu(2, ipart) = vR * sn + vphi * c;
  part.xyzmh(4, ipart) = planetesimal.planetesimalmass;
  part.xyzmh(5, ipart) = section_h();
  phase.iphase(ipart) = kSolid;
}

bool have_reference = false;
InfallReference reference;

}  // namespace

InfallReference local_infall_reference() {
  if (part.npart < 3)
    fail("ERROR - phoenix: a new particle of the infall sphere takes the mass of particle 3, but the process holds",
         {part.npart, "particles"});
  return {part.xyzmh(4, 3), part.vxyzu(4, 3), part.npart};
}

InfallReference agree_infall_reference() {
  const int32_t none = mpiu::size() + 1;
  const int32_t from = mpiu::min_all(part.npart >= 3 ? mpiu::rank() : none);
  const int64_t n = mpiu::sum_all(static_cast<int64_t>(part.npart));
  if (from == none)
    fail("ERROR - phoenix: a new particle of the infall sphere takes the mass of particle 3, but no process holds 3 of the",
         {n, "particles of the run"});
  double mu[2] = {0.0, 0.0};
  if (mpiu::rank() == from) mu[0] = part.xyzmh(4, 3), mu[1] = part.vxyzu(4, 3);
  if (mpiu::size() > 1) mpiu::bcast(mu, 2, from);
  return {mu[0], mu[1], n};
}

void set_infall_reference(const InfallReference* r) {
  have_reference = r != nullptr;
  if (r) reference = *r;
}

void check_reinjection_start() {
  if (typef.ibound == 100 && planet2.flowrate > 0.0 && cgas.gamma == 1.0)
    fail("ERROR - gas entering the disc section needs gamma other than 1: its internal energy divides by gamma - 1",
         {cgas.gamma}, true);
}

void phoenix2(int32_t ipart, int32_t itimeleft, int32_t itime, int32_t itype) {
  const int32_t step = new_step(itimeleft, "phoenix2");
  if (itype == kSolid) place_solid(ipart);
  else place_gas(ipart, itype);
  f1.f1ha(2, ipart) = 0.0f;
  finish(ipart, step, itime);
}

void phoenix(int32_t ipart, int32_t itimeleft, int32_t itime) {
  const int32_t step = new_step(itimeleft, "phoenix");
  const int32_t ib = typef.ibound;
  if (ib != 90 && ib != 91) fail("ERROR in phoenix", {"ibound", ib}, true);
  const InfallReference ref = have_reference ? reference : local_infall_reference();
  const double rd = 0.98 * binary.deadrad;
  const double pi = physcon.pi;
  double x = 0, y = 0, z = 0, vin = 0, vphi = 0, R = 0;
  int64_t draws = 0;
  for (;;) {
    draws += 3;
    if (draws > max_placement_draws)
      no_draw("phoenix", "no point of the infall sphere is held by the central mass with a real infall speed");
    const double u1 = ran1(1), u2 = ran1(1), u3 = ran1(1);
    const double theta = pi * u2;
    // Uniform on the sphere: polar angles accepted with weight sin(theta).
    if (u3 > std::sin(theta)) continue;
    const double phi = 2.0 * pi * u1;
    x = rd * std::sin(theta) * std::cos(phi);
    y = rd * std::sin(theta) * std::sin(phi);
    z = rd * std::cos(theta);
    R = std::sqrt(x * x + y * y);
    const double F = ib == 90 ? binary.fractan : (R * R) / (rd * rd) * binary.fractan;
    const double j = F * binary.specang;
    const double omega = j / (R * R);
    // A point whose rotation outweighs the central mass's pull is drawn again.
    if (R * omega * omega > binary.ptmassin / (rd * rd) * (R / rd)) continue;
    vphi = j / R;
    // So is one without a real infall speed.
    const double v2 = 2.0 * binary.specang * binary.specang / rd - vphi * vphi;
    if (!(v2 >= 0.0)) continue;
    vin = binary.fracrad * std::sqrt(v2);
    break;
  }
  part.xyzmh(1, ipart) = x;
  part.xyzmh(2, ipart) = y;
  part.xyzmh(3, ipart) = z;
  part.vxyzu(1, ipart) = -x * vin / rd - y * vphi / R;
  part.vxyzu(2, ipart) = x * vphi / R - y * vin / rd;
  part.vxyzu(3, ipart) = -z * vin / rd;
  part.vxyzu(4, ipart) = ref.u;
  part.xyzmh(4, ipart) = ref.mass;
  part.xyzmh(5, ipart) = binary.deadrad / std::cbrt(static_cast<double>(ref.npart));
  phase.iphase(ipart) = 0;
  finish(ipart, step, itime);
}
