// Look-ups in the gas tables.
#include "prepare/gaslookup.h"

#include <algorithm>
#include <cmath>

#include "commons/astrcon.h"
#include "commons/cgas.h"
#include "commons/densi.h"
#include "commons/eostbl.h"
#include "commons/part.h"
#include "commons/phase.h"
#include "commons/physcon.h"
#include "commons/planet2.h"
#include "commons/units.h"
#include "base/error.h"
#include "io/fio.h"
#include "base/lookupfail.h"

namespace {

constexpr double kStep = 0.005;        // step of every table axis in the logarithms
constexpr double kCvAbove = 198561558.8045447;  // heat capacity above the energy axis (cgs)
constexpr double kRmuAbove = 1.61;     // inverse molecular weight above the energy axis

// Integer part (toward zero) of a finite real known to be of modest size.
inline int32_t itrunc(double x) { return static_cast<int32_t>(x); }

// Axis values of the rows and columns.
inline double energy_axis(int32_t a) { return (a + 1545) * kStep; }
inline double density_axis(int32_t b) { return (b - 6001) * kStep; }
inline double temperature_axis(int32_t a) { return (a - 1) * kStep; }

// Where a logarithm lies between a row (column) and the next, from 0 to 1.
inline double energy_fraction(double lu, int32_t a) {
  return (lu - energy_axis(a)) / (energy_axis(a + 1) - energy_axis(a));
}
inline double density_fraction(double lrho, int32_t b) {
  return (lrho - density_axis(b)) / (density_axis(b + 1) - density_axis(b));
}

// Density column: floor-like for negative logarithms, held within 1..bmax.
inline int32_t density_column(double lrho, int32_t bmax) {
  int32_t b = itrunc(lrho / kStep) + 6001;
  if (lrho < 0.0) b -= 1;
  return std::min(std::max(b, 1), bmax);
}

// Energy row, raised to at least 1.
inline int32_t energy_row(double lu) { return std::max(itrunc(lu / kStep) - 1545, 1); }

template <class Tab>
inline double bilinear(const Tab& t, int32_t a, int32_t b, double fa, double fb) {
  return (1.0 - fa) * ((1.0 - fb) * t(a, b) + fb * t(a, b + 1)) + fa * ((1.0 - fb) * t(a + 1, b) + fb * t(a + 1, b + 1));
}

// Logarithms far outside the tables' reach (or not numbers at all) would give
// indices that cannot be formed: |log| above 1e6 stands for that.
inline bool usable(double l) { return std::isfinite(l) && std::fabs(l) < 1.0e6; }

// The heat-capacity look-up of getcv on values already converted to cgs.
double cv_cgs_lookup(double rhocgs, double ucgs) {
  const double lrho = std::min(std::log10(rhocgs), 3.0);
  const double lu = std::log10(ucgs);
  if (!usable(lrho) || !usable(lu)) failed2(0, lu, lrho, 0, 1, 0, 1);
  const int32_t b = density_column(lrho, 6600);
  const int32_t a = energy_row(lu);
  if (a + 1 >= 1799) return kCvAbove / units.uenerg;
  const double fa = energy_fraction(lu, a);
  const double fb = density_fraction(lrho, b);
  const double lt = bilinear(tgtbl.tgtbl, a, b, fa, fb);
  const double cv = ucgs / std::pow(10.0, lt) / units.uenerg;
  if (cv == 0.0) failed2(5, lu, lrho, b, b + 1, a, a + 1);
  return cv;
}

inline double rho_cgs(float rho) { return static_cast<double>(rho) * units.umass / (units.udist * units.udist * units.udist); }

}  // namespace

double getcv(float rho, double u) { return cv_cgs_lookup(rho_cgs(rho), u * units.uenerg); }

double get1overmu(float rho, double u) {
  const double ucgs = u * units.uenerg;
  const double lrho = std::min(std::log10(rho_cgs(rho)), 3.0);
  const double lu = std::log10(ucgs);
  if (!usable(lrho) || !usable(lu)) failed3(0, lu, lrho, 0, 1, 0, 1);
  const int32_t b = density_column(lrho, 6599);
  const int32_t a = energy_row(lu);
  if (a + 1 >= 1798) return kRmuAbove;
  const double fa = energy_fraction(lu, a);
  const double fb = density_fraction(lrho, b);
  const double r = std::pow(10.0, bilinear(mutbl.mutbl, a, b, fa, fb));
  if (r == 0.0) failed3(5, lu, lrho, b, b + 1, a, a + 1);
  return r;
}

double getu(float rho, double t) {
  const double rhocgs = rho_cgs(rho);
  const double lrho = std::log10(rhocgs);
  const double lt = std::log10(t);
  if (!usable(lrho) || !usable(lt)) failed2(0, lt, lrho, 0, 1, 0, 1);
  const int32_t a = std::min(std::max(itrunc(lt / kStep) + 1, 1), 1800);
  const int32_t b = density_column(lrho, 6600);
  const double fa = (lt - temperature_axis(a)) / (temperature_axis(a + 1) - temperature_axis(a));
  const double fb = density_fraction(lrho, b);
  double u = std::pow(10.0, bilinear(utbl.utbl, a, b, fa, fb)) / units.uenerg;

  // Secant iteration on T(u) = u/cv(u) = t.
  for (int update = 1; update <= 101; ++update) {
    const double t1 = u / cv_cgs_lookup(rhocgs, u * units.uenerg);
    const double u2 = u < 100.0 ? 1.01 * u : u + 1.0;
    const double t2 = u2 / cv_cgs_lookup(rhocgs, u2 * units.uenerg);
    const double unew = u - (t1 - t) / ((t2 - t1) / (u2 - u));
    if (std::fabs(unew - u) <= 1.0e-5) return unew;
    u = unew;
  }
  fail("ERROR - getu failed ", {u, t});
}

void uset() {
  const double g = physcon.rgasconst / units.uenerg;
  for (int32_t i = 1; i <= part.npart; ++i) {
    if (phase.iphase(i) != 0) continue;
    const double x = part.xyzmh(1, i), y = part.xyzmh(2, i);
    const double r = std::sqrt(x * x + y * y);
    const double t = astrcon.molweight * planet2.HoverR * planet2.HoverR * std::pow(r, planet2.tprof + 1.0) /
                     (g * cgas.gamma * r);
    part.vxyzu(4, i) = getu(densi.rho(i), t);
    // The heat capacity belongs in the radiation-transport array, which holds
    // a single slot in this configuration, so it is not stored.
  }
}

namespace {

// The failure report of a table look-up: with code 0 the estimated array
// locations outside the tables (failed3 also prints the code), otherwise the
// zero the look-up returned.
[[noreturn]] void lookup_failed(const char* routine, const char* zero_text, bool with_code, int32_t code,
                                double lu, double lrho, int32_t b, int32_t b1, int32_t a, int32_t a1) {
  std::vector<std::vector<fio::FItem>> lines;
  if (code == 0) {
    lines = {{std::string(routine) + ": Error. Estimated array locations"},
             {"outside bounds. Ending."},
             {"Log gas specific energy is ", lu, std::pow(10.0, lu)},
             {"Log density is ", lrho, std::pow(10.0, lrho)},
             {b, b1, a, a1}};
    if (with_code) lines.push_back({code});
  } else {
    lines = {{std::string(routine) + ": " + zero_text},
             {"Log gas temperature is ", lu},
             {"Log density is ", lrho}};
  }
  lookup_fail(lines);
}

}  // namespace

void failed2(int32_t code, double lu, double lrho, int32_t b, int32_t b1, int32_t a, int32_t a1) {
  lookup_failed("GETCV", "Specific heat capacity returned is zero!", false, code, lu, lrho, b, b1, a, a1);
}

void failed3(int32_t code, double lu, double lrho, int32_t b, int32_t b1, int32_t a, int32_t a1) {
  lookup_failed("GET1OVERMU", "Molecular mass returned is zero!", true, code, lu, lrho, b, b1, a, a1);
}
