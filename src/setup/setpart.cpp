// The set-up dialogue of "initial": the entry steps, then the stages in the
// order of their questions, following the change menu back to the bounds,
// the distribution or the spacing.
#include "setup/setpart.h"

#include "commons/debug.h"
#include "commons/gtime.h"
#include "commons/idim.h"
#include "commons/logun.h"
#include "commons/part.h"
#include "commons/ptbin.h"
#include "commons/sort.h"
#include "commons/unique.h"
#include "io/fio.h"
#include "prepare/kernel.h"
#include "setup/dialogue.h"
#include "setup/random.h"

namespace setup {

void say(const std::string& line) { fio::write_line(6, line); }

void entry(Dialogue&) {
  gtime.gt = 0;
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
  ptbin.accradtype = "f";
}

}  // namespace setup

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
      case Next::Spacing: next = spacing_or_number(d, true); break;
      case Next::SpacingOrNumber: next = spacing_or_number(d, false); break;
      case Next::Volume:
        region_volume(d);
        next = particles(d);
        break;
      default: next = Next::Thermal; break;
    }
  }
  thermal(d);
  closing(d);
}
