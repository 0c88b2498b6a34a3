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

// A temperature, sound speed or energy of the gas that is not a finite
// positive number gives no positive energy: refused at its question, not
// at the first equation of state of the run.
void thermal_value_positive(const char* question, double v, const char* what) {
  if (std::isfinite(v) && v > 0.0 && std::isfinite(newset.uinit) && newset.uinit > 0.0) return;
  answers::refuse_answer(question, fio::free_real(v),
                         std::string("the ") + what + " of the gas must be a finite positive number");
}

// The disc geometries take their energies from the aspect ratio as
// H^2 / (gamma (gamma - 1)): they need gamma above 1.
void disc_gamma_above_one(const Dialogue& d, const char* question, const std::string& answer, double gamma) {
  if (d.igeom != 9 && d.igeom != 10) return;
  if (gamma > 1.0 && std::isfinite(gamma)) return;
  answers::refuse_answer(question, answer,
                         "the disc energies H^2/(gamma (gamma - 1)) of geometry " + std::to_string(d.igeom) +
                             " need gamma above 1, not " + fio::free_real(gamma));
}

void isothermal_report(double u, bool barotropic) {
  const double rmu = physcon.rgasconst / astrcon.molweight / units.uenerg;
  fio::write_free(6, {"isothermal temperature = ", two_thirds * u / rmu});
  const double c = barotropic ? std::sqrt(two_thirds * polyk2.RK2 * std::pow(polyk2.rhozero, exp_two_thirds))
                              : std::sqrt(two_thirds * u);
  fio::write_free(6, {"sound speed = ", c, " (physical units=", c * units.udist / units.utime, ")"});
}

}  // namespace

namespace {

// Steps 1 and 2: the energy variable and the thermal value (temperature,
// sound speed or internal energy) into newset.uinit; cs2 := the squared sound
// speed when given.  Returns the letter of the thermal value (blank for a disc
// or the entropy).
char energy_variable(double& cs2) {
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
      thermal_value_positive(" Value of specific entropy (code units)", newset.uinit, "entropy constant");
    } else {
      varet.varet = "intener";
      // Step 2: the thermal value.
      say(" Do you want to enter: ");
      say("    value of initial average temperature in kelvin: (t) ");
      say("    initial average sound speed (code units)      : (s) ");
      say("    initial average internal energy (code units)  : (u) ?");
      tletter = answers::menu_letter(" Do you want to enter: ", "tsu");
      if (tletter == 't') {
        say(" Value of initial average temperature in kelvin:");
        double t = 0;
        answers::numbers(" Value of initial average temperature in kelvin:", {t});
        newset.uinit = 1.5 * t * physcon.rgasconst / astrcon.molweight / units.uenerg;
        thermal_value_positive(" Value of initial average temperature in kelvin:", t, "temperature");
      } else if (tletter == 'u') {
        say(" Value of internal energy (code units)");
        answers::numbers(" Value of internal energy (code units)", {newset.uinit});
        thermal_value_positive(" Value of internal energy (code units)", newset.uinit, "internal energy");
      } else {
        say(" Value of sound speed in units of " + fio::fmtPE(units.udist / units.utime, 10, 4) + "cm/s");
        answers::numbers(" Value of sound speed in units of", {newset.uinit});
        cs2 = newset.uinit * newset.uinit;
        thermal_value_positive(" Value of sound speed in units of", newset.uinit, "sound speed");
      }
    }
  }
  return tletter;
}

// Steps 3 and 4: the equation of state; reports and returns the specific
// internal energy.
double equation_of_state(Dialogue& d, bool from_s, double cs2) {
  const int32_t ib = typef.ibound;
  double u = newset.uinit;
  if (varet.varet == "entropy") {
    say(" Enter polytropic gamma");
    answers::numbers(" Enter polytropic gamma", {cgas.gamma});
    disc_gamma_above_one(d, " Enter polytropic gamma", fio::free_real(cgas.gamma), cgas.gamma);
  } else {
    show_eos_menu();
    const char* q = " Equation of state/Energy calculation:";
    const char e = answers::letter(q);
    if (e == 'r')
      // The radiative equation of state needs the radiation-transport
      // arrays, which this configuration does not hold.
      answers::refuse_answer(q, "'r'", "the radiative equation of state is not available in this build");
    if (e != 'i' && e != 't' && e != 'a' && e != 'c' && e != 'x' && e != 'v' && e != 'p')
      answers::refuse_answer(q, e == ' ' ? std::string("(an empty record)") : "'" + std::string(1, e) + "'",
                             "the menu takes i, a, p or v, and t, c or x");
    cgas.encal = std::string(1, e);
    const bool disc_bound = ib == 100 || ib == 102 || ib == 103;
    if (e == 'i' && disc_bound) {
      // gamma 5/3 with the isothermal pressure law: a sound speed c means
      // u = 1.5 c^2.
      cgas.gamma = five_thirds;
      if (from_s) newset.uinit = 1.5 * cs2;
      u = newset.uinit;
    } else if (e == 'i' || e == 't') {
      disc_gamma_above_one(d, q, std::string("'") + e + "'", 1.0);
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
      // A gamma of 0 or below has no sound speed (and divides by zero below).
      if (!std::isfinite(cgas.gamma) || !(cgas.gamma > 0.0))
        answers::refuse_answer(" Enter gamma", fio::free_real(cgas.gamma), "gamma must be a finite positive number");
      disc_gamma_above_one(d, " Enter gamma", fio::free_real(cgas.gamma), cgas.gamma);
      // The polytropic law has pressure (2/3) u rho and sound speed
      // sqrt(gamma p / rho): a sound speed c means u = 1.5 c^2 / gamma.
      if (from_s) newset.uinit = 1.5 * cs2 / cgas.gamma;
      u = newset.uinit;
      ask_polytropic_k();
    }
  }
  // Step 4.
  fio::write_free(6, {"specific internal energy in code units =", u});
  return u;
}

// Step 5: pressure variations, on request; returns whether they were set
// (the reports of steps 6 and 7 do not apply to varied pressures).
bool pressure_variations() {
  say(" Do you want pressure variations (y/n)");
  if (answers::menu_letter(" Do you want pressure variations (y/n)", "yn") == 'y') {
    say(" Coords for pressure variations: Cartesian (1)");
    say("                                  Cylindrical (2)");
    say("                                    Spherical (3)");
    const int32_t coords = answers::menu_number(" Coords for pressure variations: Cartesian (1)", 1, 3);
    if (coords == 2) cylpres();
    if (coords == 3) sphpres();
    cartpres();
    for (int32_t i = 1; i <= part.npart; ++i) part.vxyzu(4, i) = newset.uinit * sort.sortkey(i);
    return true;
  }
  return false;
}

// Step 6: internal energies.
void internal_energies(Dialogue& d) {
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
}

// Step 7: the constant-pressure boundary.
void constant_pressure_boundary(Dialogue& d) {
  const int32_t ib = typef.ibound;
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

}  // namespace

void thermal(Dialogue& d) {
  double cs2 = 0;
  const char tletter = energy_variable(cs2);
  const bool from_s = tletter == 's';
  equation_of_state(d, from_s, cs2);
  if (pressure_variations()) return;
  internal_energies(d);
  constant_pressure_boundary(d);
}

// The question of the polytropic equation of state: a given K (stored as
// 1.5 K), or the one that the initial internal energy gives at rhozero.  A
// K that is not a finite positive number leaves the gas without pressure
// (the run stops on it at once): it is refused, or with ask_again the
// question is asked again.
void ask_polytropic_k(bool ask_again) {
  const char* q = " Do you want to specify the polytropic K? (y/n)";
  for (;;) {
    say(q);
    say("(otherwise uses initial temp/internal energy/vsound)");
    const char k = answers::value_letter(q);
    std::string why;
    if (k == 'y' || k == 'Y') {
      say(" Enter polytropic K:");
      double kk = 0;
      answers::numbers(" Enter polytropic K:", {kk});
      polyk2.RK2 = 1.5 * kk;
      fio::write_free(6, {"RK2 = ", polyk2.RK2});
      if (std::isfinite(polyk2.RK2) && polyk2.RK2 > 0.0) return;
      if (!ask_again)
        answers::refuse_answer(" Enter polytropic K:", fio::free_real(kk), "K must be a finite positive number");
      why = "K must be a finite positive number";
    } else {
      polyk2.RK2 = newset.uinit / std::pow(polyk2.rhozero, cgas.gamma - 1.0);
      if (std::isfinite(polyk2.RK2) && polyk2.RK2 > 0.0) return;
      why = "the initial internal energy " + fio::free_real(newset.uinit) + " at rhozero " +
            fio::free_real(polyk2.rhozero) + " gives K = " + fio::free_real(polyk2.RK2) +
            ", not a finite positive number: enter K";
      if (!ask_again) answers::refuse_answer(q, "'" + std::string(1, k) + "'", why);
    }
    fio::write_free(6, {"The polytropic K is refused: " + why});
  }
}

}  // namespace setup
