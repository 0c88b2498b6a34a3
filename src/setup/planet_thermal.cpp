// Third stage of the "planet" set-up dialogue: the uniform-time-step
// radius, the equation of state and the particles' internal energies; also
// the initial abundances and the temperature-profile energies that the
// closing stage runs.
#include <cmath>
#include <string>

#include "commons/abundances.h"
#include "commons/astrcon.h"
#include "commons/cgas.h"
#include "commons/densi.h"
#include "commons/initpt.h"
#include "commons/new.h"
#include "commons/part.h"
#include "commons/phase.h"
#include "commons/physcon.h"
#include "commons/planet2.h"
#include "commons/planetl.h"
#include "commons/polyk2.h"
#include "commons/ptmass.h"
#include "commons/typef.h"
#include "commons/units.h"
#include "commons/varet.h"
#include "io/fio.h"
#include "setup/planet_setup.h"
#include "prepare/gaslookup.h"
#include "setup/answers.h"
#include "setup/dialogue.h"

namespace planet {

namespace {

using setup::say;

constexpr double five_thirds = 1.6666666666666667;

void temperature_line() {
  const double t = (2.0 / 3.0) * newset.uinit / ((physcon.rgasconst / astrcon.molweight) / units.uenerg);
  fio::write_free(6, {"isothermal temperature = ", t});
}

}  // namespace

void thermal(Dialogue& d) {
  if (typef.ibound == 102 && initpt.initialptm == 5) {
    for (const char* l : {"For migration with a planet surface, momentum", "conservation near the sink particle is key.",
                          "This is improved by setting a uniform timestep", "for particles in the region.",
                          "Please choose the fraction of the Hill radius",
                          "out to which timesteps will all be the minimum:"})
      say(l);
    answers::numbers("Please choose the fraction of the Hill radius", {planet2.uniformtsrad});
    planet2.uniformtsrad2 = planet2.uniformtsrad * planet2.uniformtsrad;
  }
  varet.varet = "intener";
  for (;;) {
    setup::show_eos_menu();
    const char e = answers::letter(" Equation of state/Energy calculation:");
    if (e == 't') {
      // gamma 1 leaves no adiabatic sound speed to give the disc its
      // energies (they divide by gamma - 1).
      fio::write_free(6, {"The isothermal law (t) has gamma = 1, which gives the disc no internal energy: "
                          "choose again"});
      continue;
    }
    if (e == 'r') {
      // The radiative equation of state needs the radiation-transport
      // arrays, which this configuration does not hold.
      fio::write_free(6, {"The radiative equation of state (r) is not available in this build: choose again"});
      continue;
    }
    if (e == 'i') {
      cgas.gamma = five_thirds;
    } else if (e == 'p') {
      // The disc energies divide by gamma (gamma - 1), as for the letter t.
      for (;;) {
        say(" Enter gamma");
        answers::numbers(" Enter gamma", {cgas.gamma});
        if (std::isfinite(cgas.gamma) && cgas.gamma > 1.0) break;
        fio::write_free(6, {"The disc energies H^2/(gamma (gamma - 1)) need gamma above 1, not " +
                            fio::free_real(cgas.gamma) + ": enter gamma again"});
      }
      setup::ask_polytropic_k(true);
    } else if (e == 'a' || e == 'c' || e == 'x' || e == 'v') {
      // Beta cooling takes its rate from the first sink's orbit: without a
      // sink planet the run is refused, here rather than at its first
      // derivatives.
      if (e == 'c' && ptmass.nptmass < 1)
        answers::refuse("the answer c to \" Equation of state/Energy calculation:\" (beta cooling) needs a sink planet, "
                        "and the disc has none");
      cgas.gamma = five_thirds;
      polyk2.RK2 = newset.uinit / std::pow(polyk2.rhozero, 2.0 / 3.0);
      if (e == 'v') {
        temperature_line();
        const double cs = std::sqrt((2.0 / 3.0) * polyk2.RK2 * std::pow(polyk2.rhozero, 2.0 / 3.0));
        fio::write_free(6, {"sound speed = ", cs, " (physical units=", cs * units.udist / units.utime, ")"});
      }
    } else {
      continue;
    }
    cgas.encal = std::string(1, e);
    break;
  }
  const double g = cgas.gamma;
  const double h2 = planet2.HoverR * planet2.HoverR;
  for (int32_t i = 1; i <= part.npart; ++i) {
    const double r = std::sqrt(part.xyzmh(1, i) * part.xyzmh(1, i) + part.xyzmh(2, i) * part.xyzmh(2, i));
    part.vxyzu(4, i) = (d.igeom == 10 && planetl.ltprof) ? h2 * std::pow(r, planet2.tprof) / (g * (g - 1.0))
                                                            : h2 / (r * g * (g - 1.0));
  }
}

void initial_abundances() {
  fio::write_free(6, {"entering in abundances"});
  for (int32_t i = 1; i <= part.npart; ++i) {
    abundances.abeq(i) = 0;
    abundances.abco(i) = 0;
    abundances.abhpq(i) = 0;
    abundances.abHIq(i) = 1.0;
    abundances.h2ratio(i) = 0;
  }
}

void profile_energies() {
  // The specific heat capacities belong to the radiation variables, which
  // hold one slot in this build: only the energies are set.
  for (int32_t i = 1; i <= part.npart; ++i) {
    if (phase.iphase(i) != 0) continue;
    const double r = std::sqrt(part.xyzmh(1, i) * part.xyzmh(1, i) + part.xyzmh(2, i) * part.xyzmh(2, i));
    const double t = planet2.HoverR * planet2.HoverR * astrcon.molweight * std::pow(r, planet2.tprof) * units.uenerg /
                     (physcon.rgasconst * cgas.gamma);
    part.vxyzu(4, i) = getu(densi.rho(i), t);
  }
}

}  // namespace planet
