// Stages 13 and 14 of the set-up dialogue: the energy variable, the thermal
// value of the gas, the equation of state, pressure variations, and the
// pressure reports and checks.
#include <cmath>
#include <string>

#include "commons/astrcon.h"
#include "commons/bodys.h"
#include "commons/cgas.h"
#include "commons/densi.h"
#include "commons/eosq.h"
#include "commons/idim.h"
#include "commons/initpt.h"
#include "commons/integ.h"
#include "commons/new.h"
#include "commons/part.h"
#include "commons/physcon.h"
#include "commons/planet2.h"
#include "commons/planetl.h"
#include "commons/polyk2.h"
#include "commons/presb.h"
#include "commons/rbnd.h"
#include "commons/setbf.h"
#include "commons/sort.h"
#include "commons/typef.h"
#include "commons/unique.h"
#include "commons/units.h"
#include "commons/varet.h"
#include "io/fio.h"
#include "setup/answers.h"
#include "setup/dialogue.h"
#include "setup/variations.h"
#include "sph/eospg.h"

namespace setup {

namespace {

constexpr double two_thirds = 0.6666666666666666;
constexpr double exp_two_thirds = 0.6666666666666667;
constexpr double five_thirds = 1.6666666666666667;
constexpr double gg1_five_thirds = 1.1111111111111114;  // gamma (gamma - 1) for gamma 5/3

// Pressure and sound speed of gas of energy u at density rho, through the
// equation of state of the run, in a slot beyond this process's particles.
void eos_of(double u, double rho, float& pr, float& cs) {
  const int32_t s = idim + 1;
  sort.idumpslot(s) = s;
  unique.iunique(s) = 0;
  part.vxyzu(4, s) = u;
  densi.rho(s) = static_cast<float>(rho);
  eospg(s, part.vxyzu, densi.rho, eosq.pr, eosq.vsound);
  pr = eosq.pr(s);
  cs = eosq.vsound(s);
}

// eospg on slot i when this process holds it, else on a scratch slot with
// the same energy and density.
void eos_slot(int32_t i, double u_if_missing, double rho, float& pr, float& cs) {
  if (i >= 1 && i <= part.npart) {
    densi.rho(i) = static_cast<float>(rho);
    eospg(i, part.vxyzu, densi.rho, eosq.pr, eosq.vsound);
    pr = eosq.pr(i);
    cs = eosq.vsound(i);
  } else {
    eos_of(u_if_missing, rho, pr, cs);
  }
}

void isothermal_report(double u, bool barotropic) {
  const double rmu = physcon.rgasconst / astrcon.molweight / units.uenerg;
  fio::write_free(6, {"isothermal temperature = ", two_thirds * u / rmu});
  const double c = barotropic ? std::sqrt(two_thirds * polyk2.RK2 * std::pow(polyk2.rhozero, exp_two_thirds))
                              : std::sqrt(two_thirds * u);
  fio::write_free(6, {"sound speed = ", c, " (physical units=", c * units.udist / units.utime, ")"});
}

}  // namespace

void thermal(Dialogue& d) {
  // Step 1: the energy variable.
  double cs2 = 0;
  char tletter = ' ';
  const int32_t ib = typef.ibound;
  if (ib == 102 || ib == 103) {
    if (initpt.initialptm == 5) {
      say("For migration with a planet surface, momentum");
      say("conservation near the sink particle is key.");
      say("This is improved by setting a uniform timestep");
      say("for particles in the region.");
      say("Please choose the fraction of the Hill radius");
      say("out to which timesteps will all be the minimum:");
      answers::numbers("Please choose the fraction of the Hill radius", {planet2.uniformtsrad});
      planet2.uniformtsrad2 = planet2.uniformtsrad * planet2.uniformtsrad;
    }
    varet.varet = "intener";
  } else {
    say(" What is the equation of state variable:");
    say(" specific internal energy :  intener (i)");
    say(" specific entropy         :  entropy (e)");
    const FText<7> ans(answers::text(" What is the equation of state variable:", 7));
    if (ans == "entropy" || ans == "e") {
      say(" Value of specific entropy (code units)");
      varet.varet = "entropy";
      answers::numbers(" Value of specific entropy (code units)", {newset.uinit});
    } else {
      varet.varet = "intener";
      // Step 2: the thermal value.
      for (;;) {
        say(" Do you want to enter: ");
        say("    value of initial average temperature in kelvin: (t) ");
        say("    initial average sound speed (code units)      : (s) ");
        say("    initial average internal energy (code units)  : (u) ?");
        tletter = answers::letter(" Do you want to enter: ");
        if (tletter == 't' || tletter == 's' || tletter == 'u') break;
      }
      if (tletter == 't') {
        say(" Value of initial average temperature in kelvin:");
        double t = 0;
        answers::numbers(" Value of initial average temperature in kelvin:", {t});
        newset.uinit = 1.5 * t * physcon.rgasconst / astrcon.molweight / units.uenerg;
      } else if (tletter == 'u') {
        say(" Value of internal energy (code units)");
        answers::numbers(" Value of internal energy (code units)", {newset.uinit});
      } else {
        say(" Value of sound speed in units of " + fio::fmtPE(units.udist / units.utime, 10, 4) + "cm/s");
        answers::numbers(" Value of sound speed in units of", {newset.uinit});
        cs2 = newset.uinit * newset.uinit;
      }
    }
  }
  const bool from_s = tletter == 's';

  // Step 3: the equation of state.
  double u = newset.uinit;
  if (varet.varet == "entropy") {
    say(" Enter polytropic gamma");
    answers::numbers(" Enter polytropic gamma", {cgas.gamma});
  } else {
    for (;;) {
      show_eos_menu();
      const char e = answers::letter(" Equation of state/Energy calculation:");
      if (e == 'r') {
        // The radiative equation of state needs the radiation-transport
        // arrays, which this configuration does not hold.
        fio::write_free(6, {"The radiative equation of state (r) is not available in this build"});
        continue;
      }
      if (e != 'i' && e != 't' && e != 'a' && e != 'c' && e != 'x' && e != 'v' && e != 'p') continue;
      cgas.encal = std::string(1, e);
      break;
    }
    const char e = cgas.encal[0];
    const bool disc_bound = ib == 100 || ib == 102 || ib == 103;
    if (e == 'i' && disc_bound) {
      // gamma 5/3 with the isothermal pressure law: a sound speed c means
      // u = 1.5 c^2.
      cgas.gamma = five_thirds;
      if (from_s) newset.uinit = 1.5 * cs2;
      u = newset.uinit;
    } else if (e == 'i' || e == 't') {
      cgas.gamma = 1.0;
      if (from_s) newset.uinit = 1.5 * cs2;
      u = newset.uinit;
      polyk2.RK2 = u;
      isothermal_report(u, false);
    } else if (e == 'a' || e == 'c' || e == 'x') {
      cgas.gamma = five_thirds;
      if (from_s) newset.uinit = cs2 / gg1_five_thirds;
      u = newset.uinit;
      polyk2.RK2 = u / std::pow(polyk2.rhozero, exp_two_thirds);
    } else if (e == 'v') {
      cgas.gamma = five_thirds;
      if (from_s) newset.uinit = 1.5 * cs2;
      u = newset.uinit;
      polyk2.RK2 = u / std::pow(polyk2.rhozero, exp_two_thirds);
      isothermal_report(u, true);
    } else {  // p
      say(" Enter gamma");
      answers::numbers(" Enter gamma", {cgas.gamma});
      // The polytropic law has pressure (2/3) u rho and sound speed
      // sqrt(gamma p / rho): a sound speed c means u = 1.5 c^2 / gamma.
      if (from_s) newset.uinit = 1.5 * cs2 / cgas.gamma;
      u = newset.uinit;
      ask_polytropic_k();
    }
  }
  // Step 4.
  fio::write_free(6, {"specific internal energy in code units =", u});

  // Step 5: pressure variations.
  for (;;) {
    say(" Do you want pressure variations (y/n)");
    const char c = answers::letter(" Do you want pressure variations (y/n)");
    if (c == 'n') break;
    if (c != 'y') continue;
    int32_t coords = 0;
    for (;;) {
      say(" Coords for pressure variations: Cartesian (1)");
      say("                                  Cylindrical (2)");
      say("                                    Spherical (3)");
      answers::numbers(" Coords for pressure variations: Cartesian (1)", {coords});
      if (coords >= 1 && coords <= 3) break;
    }
    if (coords == 2) cylpres();
    if (coords == 3) sphpres();
    cartpres();
    for (int32_t i = 1; i <= part.npart; ++i) part.vxyzu(4, i) = newset.uinit * sort.sortkey(i);
    // The reports of steps 6 and 7 do not apply to varied pressures.
    return;
  }

  // Step 6: internal energies.
  const int32_t n1 = bodys.n1;
  if (d.igeom_read == 8) {
    for (int32_t i = 1; i <= n1; ++i) part.vxyzu(4, i) = newset.uinit;
    const double ubox = (d.pequil == 'y' || d.pequil == 'Y') ? newset.uinit * d.contrast : newset.uinit;
    polyk2.uzero_n2 = ubox;
    for (int32_t i = n1 + 1; i <= part.npart; ++i) part.vxyzu(4, i) = ubox;
    float prs = 0, css = 0, prb = 0, csb = 0;
    eos_slot(1, newset.uinit, polyk2.rhozero, prs, css);
    eos_slot(n1 + 1, ubox, polyk2.rhozero / d.contrast, prb, csb);
    fio::write_free(6, {"pr(sphere) = ", prs, css, "pr(box) =", prb, csb});
    const float csb2 = csb * csb;
    fio::write_free(6, {"vsound**2/GM/R = ", csb2 * rbnd.rmax / setbf.totmas});
    fio::write_free(6, {"sound speed in medium = ", csb, "(in physical units = ",
                        csb * units.udist / units.utime, ")"});
  } else {
    const double g = cgas.gamma;
    for (int32_t i = 1; i <= part.npart; ++i) {
      const double x = part.xyzmh(1, i), y = part.xyzmh(2, i);
      const double r = std::sqrt(x * x + y * y);
      double ui = newset.uinit;
      if (d.igeom == 9 || (d.igeom == 10 && !planetl.ltprof))
        ui = planet2.HoverR * planet2.HoverR / (r * g * (g - 1.0));
      else if (d.igeom == 10)
        ui = std::pow(r, planet2.tprof) * planet2.HoverR * planet2.HoverR / (g * (g - 1.0));
      part.vxyzu(4, i) = ui;
    }
  }

  // Step 7: the constant-pressure boundary.
  if (ib == 7) {
    for (int32_t i = 1; i <= part.npart; ++i) densi.rho(i) = static_cast<float>(polyk2.rhozero);
    float pr1 = 0, cs1 = 0;
    eos_slot(1, newset.uinit, polyk2.rhozero, pr1, cs1);
    if (d.text < 0) {
      presb.pext = pr1;
      fio::write_free(6, {"setting external pressure = ", presb.pext});
    } else if (std::abs(pr1 - presb.pext) / presb.pext > 1e-5) {
      fio::write_free(6, {" WARNING!! P_EXT.NE.PR = ", pr1, presb.pext});
    }
  }
}

// The question of the polytropic equation of state: a given K (stored as
// 1.5 K), or the one that the initial internal energy gives at rhozero.
void ask_polytropic_k() {
  say(" Do you want to specify the polytropic K? (y/n)");
  say("(otherwise uses initial temp/internal energy/vsound)");
  const char k = answers::value_letter(" Do you want to specify the polytropic K? (y/n)");
  if (k == 'y' || k == 'Y') {
    say(" Enter polytropic K:");
    double kk = 0;
    answers::numbers(" Enter polytropic K:", {kk});
    polyk2.RK2 = 1.5 * kk;
    fio::write_free(6, {"RK2 = ", polyk2.RK2});
  } else {
    polyk2.RK2 = newset.uinit / std::pow(polyk2.rhozero, cgas.gamma - 1.0);
  }
}

}  // namespace setup
