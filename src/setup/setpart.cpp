// The set-up dialogue of "initial": the entry steps, then the stages in the
// order of their questions, following the change menu back to the bounds,
// the distribution or the spacing.
#include "setup/setpart.h"

#include <cmath>

#include "commons/active.h"
#include "commons/debug.h"
#include "commons/gtime.h"
#include "commons/idim.h"
#include "commons/logun.h"
#include "commons/part.h"
#include "commons/physcon.h"
#include "commons/polyk2.h"
#include "commons/ptbin.h"
#include "commons/sort.h"
#include "commons/stepopt.h"
#include "commons/unique.h"
#include "commons/units.h"
#include "io/fio.h"
#include "prepare/kernel.h"
#include "setup/answers.h"
#include "setup/dialogue.h"
#include "base/random.h"

namespace setup {

void say(const std::string& line) { fio::write_line(6, line); }

// Only prints; the caller reads the letter, and planet::thermal shows the menu again on each
// retry. The critical densities are converted from code units with udens.
void show_eos_menu() {
  say(" Equation of state/Energy calculation:");
  say("   Isothermal,     p=2/3*u*rho   (i)");
  say("   Adiabatic,      p=2/3*u*rho   (a)");
  say("   Polytropic,     p=A*rho^gamma (p)");
  say("   Radiative,      p=R*rho*u/Cv  (r)");
  say("   Variable gamma, p=A*rho^gamma (v)");
  say("      critical rho (s) = " + fio::fmtPE(units.udens * polyk2.rhogam1, 14, 5) +
      fio::fmtPE(units.udens * polyk2.rhogam2, 14, 5) + fio::fmtPE(units.udens * polyk2.rhogam3, 14, 5));
}

// Returns the letter for the smoothing-length question and leaves acting on it to the caller.
// rhozero must already be positive, since the free-fall time divides by it.
char ask_dtmax_and_smoothing() {
  // Free-fall time with the gravitational constant set to 1: a density of 1 gives about 0.543, so
  // a fraction of 0.01 sets dtmax to about 0.0054. Without a yes, dtmax keeps its value.
  const double tff = std::sqrt(3.0 * physcon.pi / (32.0 * polyk2.rhozero));
  fio::write_free(6, {"The free-fall time in code units is ", tff});
  say(" Set dtmax as fraction of free-fall time? (y/n)");
  const char dt = answers::letter(" Set dtmax as fraction of free-fall time? (y/n)");
  if (dt == 'y' || dt == 'Y') {
    say(" Enter fraction:");
    double f = 0;
    answers::numbers(" Enter fraction:", {f});
    stepopt.dtmax = f * tff;
    fio::write_free(6, {"setting dtmax = ", stepopt.dtmax});
  }
  active.nactive = part.npart;
  say(" Do you want to adjust smoothing length");
  say(" to have similar number of neighbours ? (y/n) ");
  return answers::letter(" Do you want to adjust smoothing length to have similar number of neighbours ? (y/n) ");
}

void entry(Dialogue&) {
  gtime.gt = 0;
  // Runs over the full capacity idim, as npart is still to be set, so particles added later
  // already have their identity entries.
  for (int32_t i = 1; i <= idim; ++i) {
    sort.idumpslot(i) = i;
    sort.idumporder(i) = i;
    unique.iunique(i) = i;
  }
  ktable();
  if (debug.debugmode == "all") fio::write_free(logun.iuprint, {" entry subroutine setpart"});
  // One seed on every process: the processes draw alike as long as they
  // draw equally often.
  constexpr int32_t seed = -6485;
  fio::write(6, "(' The random seed is ',I5)", {seed});
  ran1(seed);
  part.npart = 0;
  // The default, which point_masses changes to "v" when variable Roche-lobe radii are chosen.
  ptbin.accradtype = "f";
}

}  // namespace setup

// One Dialogue carries the answers from stage to stage. In the loop, spacing_or_number and
// particles return the stage to run next, which lets the dialogue go back and repeat earlier
// steps. Point masses come before the loop because installing them resets npart.
void setpart() {
  using namespace setup;
  Dialogue d;
  entry(d);
  point_masses(d);
  geometry_menu(d);
  Next next = Next::Bounds;
  while (next != Next::Thermal) {
    switch (next) {
      case Next::Bounds:
        geometry_bounds(d);
        boundaries(d);
        if (d.iredo == 1 || d.iredo == 3) distribution(d);
        next = spacing_or_number(d, false);
        break;
      case Next::Distribution:
        distribution(d);
        next = spacing_or_number(d, false);
        break;
      // The flag is true only on this path; the other calls pass false.
      case Next::Spacing: next = spacing_or_number(d, true); break;
      case Next::SpacingOrNumber: next = spacing_or_number(d, false); break;
      case Next::Volume:
        region_volume(d);
        next = particles(d);
        break;
      // A value without a case of its own ends the loop.
      default: next = Next::Thermal; break;
    }
  }
  thermal(d);
  closing(d);
}
