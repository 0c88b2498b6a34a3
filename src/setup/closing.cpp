// Stages 15 to 20 of the set-up dialogue: random perturbations of the
// positions, the centre of mass, self-gravity, the legacy options file, the
// velocities, dtmax from the free-fall time, the run preparation, the
// initial smoothing lengths and the run-parameter file.
#include <algorithm>
#include <cmath>
#include <string>

#include "commons/idim.h"
#include "commons/abundances.h"
#include "commons/active.h"
#include "commons/bodys.h"
#include "commons/debug.h"
#include "commons/densi.h"
#include "commons/latti.h"
#include "commons/logun.h"
#include "commons/part.h"
#include "commons/physcon.h"
#include "commons/planet2.h"
#include "commons/polyk2.h"
#include "commons/presb.h"
#include "commons/ptmass.h"
#include "commons/rbnd.h"
#include "commons/stepopt.h"
#include "commons/typef.h"
#include "base/error.h"
#include "base/mpiutil.h"
#include "base/runparams.h"
#include "integrate/integrate.h"
#include "io/fio.h"
#include "planets/gapfactor.h"
#include "prepare/preset.h"
#include "setup/answers.h"
#include "setup/dialogue.h"
#include "base/random.h"

namespace setup {

namespace {

// Draws that a perturbed coordinate may take before it is given up; only
// reached when the box admits almost none of the displaced positions.
constexpr int64_t max_draws = max_random_draws;

// Works in two passes: the first checks that each particle behind the first nptmass slots can
// reach the box, the second moves them. Any answer but a lower-case y leaves the positions alone.
void perturb(const Dialogue& d) {
  say(" Random perturbations in particle positions? (y/n)");
  if (answers::letter(" Random perturbations in particle positions? (y/n)") != 'y') return;
  say(" Amplitude (in unit of spacing)");
  double a = 0;
  answers::numbers(" Amplitude (in unit of spacing)", {a});
  const double sp = d.h1;
  const double lo[3] = {rbnd.xmin, rbnd.ymin, rbnd.zmin};
  const double hi[3] = {rbnd.xmax, rbnd.ymax, rbnd.zmax};
  // A coordinate moves by at most |A| times the spacing: a particle that no
  // such move brings inside the box cannot be perturbed.
  const double reach = std::abs(a) * sp;
  int32_t impossible = 0;
  for (int32_t i = ptmass.nptmass + 1; i <= part.npart && !impossible; ++i)
    for (int k = 0; k < 3; ++k) {
      const double x = part.xyzmh(k + 1, i);
      const bool inside = x >= lo[k] && x <= hi[k];
      // With a lower bound of 0 and a reach of 0.2, a particle at -0.3 gets no further than -0.1
      // and is impossible. Without a reach, only particles already inside pass.
      if (!(std::isfinite(reach)) || (reach == 0 ? !inside : (x + reach <= lo[k] || x - reach >= hi[k])))
        impossible = 1;
    }
  // The maximum makes all processes refuse together even if only one holds such a particle;
  // otherwise its redraw loop below would run to the limit.
  if (mpiu::max_all(impossible) != 0)
    answers::refuse("the answer to \"Amplitude (in unit of spacing)\" cannot move every particle inside the box "
                    "bounds: a particle lies farther than the amplitude outside them");
  for (int32_t i = ptmass.nptmass + 1; i <= part.npart; ++i)
    for (int k = 0; k < 3; ++k) {
      const double x = part.xyzmh(k + 1, i);
      double xn = x;
      int64_t draws = 0;
      do {
        if (++draws > max_draws)
          fail("ERROR - no perturbed position inside the box bounds found after", {max_draws, "draws"});
        // The shift is a * sp * (2r - 1) for a draw r: a = 0.5, sp = 0.1 and r = 0.75 give 0.025.
        // Only the coordinate that left the box is drawn again, always from its old value.
        xn = x + 2.0 * sp * (a * ran1(1) - 0.5 * a);
      } while (xn < lo[k] || xn > hi[k]);
      part.xyzmh(k + 1, i) = xn;
    }
}

// Sums over the first n1 slots of each process, so it has to run before closing replaces n1 by
// n1tot. The summed mass is kept in d.m1 whatever the answer is.
void centre_of_mass(Dialogue& d) {
  double s[4] = {0, 0, 0, 0};
  for (int32_t i = 1; i <= bodys.n1; ++i) {
    const double m = part.xyzmh(4, i);
    s[0] += m * part.xyzmh(1, i);
    s[1] += m * part.xyzmh(2, i);
    s[2] += m * part.xyzmh(3, i);
    s[3] += m;
  }
  for (double& v : s) v = mpiu::sum_all(v);
  d.m1 = s[3];
  // A zero total mass puts the centre at the origin instead of dividing by zero.
  const double c[3] = {d.m1 != 0 ? s[0] / d.m1 : 0.0, d.m1 != 0 ? s[1] / d.m1 : 0.0, d.m1 != 0 ? s[2] / d.m1 : 0.0};
  fio::write_free(6, {"Centre of mass (obj 1) is at: ", c[0], c[1], c[2]});
  say(" Do you want to set the centre of mass");
  say(" at zero ? (y/n) ");
  const char z = answers::letter(" Do you want to set the centre of mass at zero ? (y/n) ");
  if (z == 'y' || z == 'Y')
    for (int32_t i = 1; i <= bodys.n1; ++i)
      for (int k = 0; k < 3; ++k) part.xyzmh(k + 1, i) -= c[k];
}



}  // namespace

// Covers the particles of this process only. Without any, the minima stay at 1e30 and the maxima
// at 0.
void bounding_box() {
  latti.xmaxl = latti.ymaxl = latti.zmaxl = 0;
  latti.xminl = latti.yminl = latti.zminl = 1e30;
  for (int32_t i = 1; i <= part.npart; ++i) {
    latti.xmaxl = std::max(latti.xmaxl, part.xyzmh(1, i));
    latti.xminl = std::min(latti.xminl, part.xyzmh(1, i));
    latti.ymaxl = std::max(latti.ymaxl, part.xyzmh(2, i));
    latti.yminl = std::min(latti.yminl, part.xyzmh(2, i));
    latti.zmaxl = std::max(latti.zmaxl, part.xyzmh(3, i));
    latti.zminl = std::min(latti.zminl, part.xyzmh(3, i));
  }
}

// The order of the steps is also the order in which their answers are read, so moving a question
// shifts every later record. The bounding box follows the perturbation and the centring because
// both move particles.
void closing(Dialogue& d) {
  perturb(d);
  centre_of_mass(d);
  bounding_box();
  say(" Is self-gravity included? (y/n)");
  typef.iselfgrav = answers::letter(" Is self-gravity included? (y/n)") == 'y' ? 1 : 0;
  inopts();
  // This setting needs a sink on at least one process, so the check uses nptmasstot rather than
  // the local nptmass. The line breaks in the text make stop report three lines.
  if (typef.iexf == 5 && typef.ibound == 102 && ptmass.nptmasstot == 0)
    answers::stop("ERROR: You cannot represent a planet with iexf = 5\n without a sink particle. Either change to a\n"
                  " a potential (iexf = 7) or add a sink.");
  velocities(d);
  d.smooth = setup::ask_dtmax_and_smoothing();
  if (typef.ipdvwork == 4) {
    fio::write_free(6, {"entering in abundances"});
    for (int32_t i = 1; i <= part.npart; ++i) {
      abundances.abeq(i) = 0;
      abundances.abco(i) = 0;
      abundances.abhpq(i) = 0;
      abundances.abHIq(i) = 1.0;
      abundances.h2ratio(i) = 0;
    }
  }
  // The gap factor of a disc section is taken after the run preparation
  // from the gap table that it reads.
  int32_t mode = 1;
  preset(mode);
  if (typef.ibound == 100) gapfactor(planet2.radvar, rbnd.hmass, planet2.gapfac);
  // Up to here n1 limited the loops of centre_of_mass over local slots; from here on it holds
  // n1tot.
  bodys.n1 = d.n1tot;
  bodys.n2 = d.n2tot;
  if (d.smooth == 'y' || d.smooth == 'Y') hcalc();
  presb.Bextx = presb.Bexty = presb.Bextz = 0;
  say("");
  say("");
  say(" END OF SETUP");
  // Comes after the steps above so that the values they set are in place when it is called.
  wrinsph();
  if (debug.debugname == "setpart") debug_listing("(5(1PE12.5,1X))");
}

// Writes one quantity after another, not one particle after another: three coordinates, four
// elements of vxyzu, the mass and the density, each over all slots.
void debug_listing(const char* layout) {
  const int p = logun.iuprint;
  auto list = [&](auto value) {
    std::vector<fio::FItem> v;
    for (int32_t i = 1; i <= part.npart; ++i) v.emplace_back(value(i));
    // A process without particles writes nothing, not even an empty record.
    if (!v.empty()) fio::write(p, layout, v);
  };
  for (int k = 1; k <= 3; ++k) list([&](int32_t i) { return part.xyzmh(k, i); });
  for (int k = 1; k <= 4; ++k) list([&](int32_t i) { return part.vxyzu(k, i); });
  list([&](int32_t i) { return part.xyzmh(4, i); });
  list([&](int32_t i) { return static_cast<double>(densi.rho(i)); });
}

}  // namespace setup
