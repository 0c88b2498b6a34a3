// Opacity look-up in the low-temperature table, the dust table and the
// metallicity-dependent grid, with analytic laws beyond the tables.
#include "prepare/getkappa.h"

#include <algorithm>
#include <cmath>

#include "commons/dusttbl.h"
#include "commons/optbl.h"
#include "commons/rbnd.h"
#include "commons/units.h"
#include "base/error.h"
#include "io/fio.h"
#include "base/lookupfail.h"

namespace {

inline int32_t itrunc(double x) { return static_cast<int32_t>(x); }

// Linear interpolation weight of x between a and b.
inline double frac(double x, double a, double b) { return (x - a) / (b - a); }

}  // namespace

double trilinear(int32_t mode, double x, double y, double fz, int32_t ix, int32_t iy, int32_t iz,
                 const FArray3<double>& f, int32_t /*na*/, int32_t /*nb*/, int32_t /*nc*/) {
  if (mode != 0 && mode != 1) fail("ERROR - trilinear interpolation ", {mode});
  const double fx = (x - f(ix, 1, iz)) / (f(ix + 1, 1, iz) - f(ix, 1, iz));
  const double fy = (y - f(1, iy, iz)) / (f(1, iy + 1, iz) - f(1, iy, iz));
  auto c = [&](int a, int b, int k) {
    const double v = f(ix + a, iy + b, iz + k);
    return mode == 1 ? std::log10(v) : v;
  };
  auto slice = [&](int k) {
    return (1.0 - fx) * ((1.0 - fy) * c(0, 0, k) + fy * c(0, 1, k)) + fx * ((1.0 - fy) * c(1, 0, k) + fy * c(1, 1, k));
  };
  const double r = (1.0 - fz) * slice(0) + fz * slice(1);
  return mode == 1 ? std::pow(10.0, r) : r;
}

double interp_func(double y0, double y1, double y2, double y3, double t) {
  const double a0 = y3 - y2 - y0 + y1;
  const double a1 = y0 - y1 - a0;
  const double a2 = y2 - y0;
  return a0 * t * t * t + a1 * t * t + a2 * t + y1;
}

void failed(int32_t code, double logt, double logrho) {
  std::vector<std::vector<fio::FItem>> lines;
  switch (code) {
    case 0:
      lines = {{"GETKAPPA: Error. Estimated array locations"},
               {"outside bounds. Ending."},
               {"Log gas temperature is ", logt},
               {"Log density is ", logrho}};
      break;
    case 1:
    case 2:
    case 3:
    case 4:
    case 6:
      lines = {{"GETKAPPA: Warning, out of range values of"},
               {"temperature/density in Pollack and Alexander tables."},
               {"Log gas temperature is ", logt},
               {"Log density is ", logrho},
               {"Trying to interpolate in point ", code}};
      break;
    case 5:
      lines = {{"GETKAPPA: Attention. Opacity returned would have "},
               {"been zero. This will cause problems in the future."},
               {"(c.f. divide by zero). Aborting."},
               {"Abnormal program termination done."},
               {"Log gas temperature is ", logt},
               {"Log density is ", logrho}};
      break;
    default:
      lines = {{"GETKAPPA: Warning!"}, {"One or more of the parameters sent to GETKAPPA"}, {"are zero!"}};
      break;
  }
  lookup_fail(lines);
}

double getkappa(double u, double cv, float rho) {
  const double tocode = units.umass / (units.udist * units.udist);
  const int32_t mode = rbnd.iopmodel / 10;  // 0 low-temperature table alone, 1 with the grid

  // 1-2: cgs values, temperature and logarithms.
  const double uc = u * units.uenerg;
  const double cvc = cv * units.uenerg;
  const double rhoc = static_cast<double>(rho) * units.umass / (units.udist * units.udist * units.udist);
  if (uc == 0.0 || rhoc == 0.0 || cvc == 0.0) failed(7, 0.0, 0.0);
  const double t = uc / cvc;
  const double logt = std::log10(t);
  double logrho = std::log10(rhoc);
  // A negative energy, density or heat capacity gives no logarithm, and no
  // table position can be formed from it.
  if (!std::isfinite(logt) || !std::isfinite(logrho) || std::fabs(logt) > 1.0e6 || std::fabs(logrho) > 1.0e6)
    failed(0, logt, logrho);

  // 3: density column.
  int32_t j = std::min(itrunc(logrho), 0) + 15;
  if (j < 2) {
    j = 2;
    if (logt < 3.35) logrho = -14.0;
  }

  // 4: temperature row.
  int32_t i = 2;
  bool hightemp = false;
  if (t >= 10.0 && t < 500.0) {
    i = itrunc(0.1 * uc / cvc) + 2;
  } else if (t >= 500.0 && t < 1500.0) {
    i = itrunc(0.02 * uc / cvc) + 42;
  } else if (t >= 1500.0 && t < 2500.0) {
    i = itrunc(0.01 * uc / cvc) + 57;
  } else if (t >= 1.0 && t < 10.0) {
    i = 2;
  } else if (t >= 2500.0 && t <= 10000.0) {
    i = itrunc(20.0 * logt) + 15;
  } else if (t > 10000.0 && logrho >= -14.0) {
    hightemp = true;
  } else {
    i = 2;
  }

  const auto& op = optbl.optbl;
  double kappa = 0.0;
  double fr = 0.0, k94 = 0.0, k95 = 0.0, s = 0.0, kx = 0.0, kk = 0.0;

  if (hightemp) {
    // 5: Kramers-type law with electron scattering, or the table extrapolated
    // in log T, whichever is smaller.
    fr = frac(logrho, op(1, j), op(1, j + 1));
    k94 = (1.0 - fr) * op(94, j) + fr * op(94, j + 1);
    k95 = (1.0 - fr) * op(95, j) + fr * op(95, j + 1);
    s = (k95 - k94) / 0.05;
    kx = (logt - 4.0) * s + k95;
    kk = 1.2512e22 * rhoc * std::pow(std::pow(10.0, logt), -3.5) + 0.4;
    kappa = std::min(kx, kk) * tocode;
  } else {
    // 6: bilinear interpolation of the logarithms in the table.
    if (j > 15 || i < 2 || i > 94) failed(0, logt, logrho);
    const double corner[4] = {op(i, j), op(i + 1, j), op(i + 1, j + 1), op(i, j + 1)};
    if (mode == 0)
      for (int c = 0; c < 4; ++c)
        if (corner[c] == 0.0) failed(c + 1, logt, logrho);
    const double lc00 = std::log10(std::max(op(i, j), 1e-20));
    const double lc10 = std::log10(std::max(op(i + 1, j), 1e-20));
    const double lc11 = std::log10(std::max(op(i + 1, j + 1), 1e-20));
    const double lc01 = std::log10(std::max(op(i, j + 1), 1e-20));
    const double ft = frac(logt, op(i, 1), op(i + 1, 1));
    fr = frac(logrho, op(1, j), op(1, j + 1));
    double logk = (1.0 - ft) * ((1.0 - fr) * lc00 + fr * lc01) + ft * ((1.0 - fr) * lc10 + fr * lc11);
    if (mode == 1 && (lc00 < -19.0 || lc10 < -19.0 || lc11 < -19.0 || lc01 < -19.0)) logk = -20.0;

    // 7: power laws below the table's lowest density.
    if (logrho < -14.0 && logt > 3.35)
      logk = std::min(std::max(2.0 / 3.0 * logrho - 8.0 + 3.0 * logt, logrho / 3.0 - 36.0 + 10.0 * logt),
                      -0.3979400086720376);
    kappa = std::pow(10.0, logk) * tocode;

    // 8: the dust part scaled by the run's divisor and metallicity.
    const double d = rbnd.opdivisor / rbnd.metallicity;
    if (d != 1.0) {
      if (mode == 1) {
        kappa = kappa / d;
      } else {
        const auto& dt = dusttbl.dusttbl;
        const double kr = (logrho + 14.0) / 0.014 + 2.0;
        const int32_t k = std::min(std::max(kr < -1.0e6 ? 2 : kr > 1.0e6 ? 1001 : itrunc(kr), 2), 1001);
        const double g = frac(logrho, dt(k, 1), dt(k - 1, 1));
        const double tu = dt(k, 2) + g * (dt(k - 1, 2) - dt(k, 2));
        const double tl = dt(k, 4) + g * (dt(k - 1, 4) - dt(k, 4));
        if (logt > tu) {
          // no dust left
        } else if (logt < tl) {
          kappa = kappa / d;
        } else {
          const double lk = std::log10(dt(k, 3));
          const double lkm = std::log10(dt(k - 1, 3));
          const double kg = std::pow(10.0, lk + g * (lkm - lk)) * tocode;
          kappa = std::max(kappa / d, kg);
        }
      }
    }
  }

  // 9: the metallicity-dependent grid above 1000 K.
  if (mode == 1 && logt > 3.0) {
    const double logr = std::min(std::max(logrho - 3.0 * (logt - 6.0), opvals.logrmin), opvals.logrmax);
    const double tc = std::min(std::max(logt, 3.0), opvals.logtmax);
    // Row and column held within the grid before they become integers: the
    // axes of the grid files fix the column, and a narrow first step of the
    // log R axis can put it far beyond any integer.
    auto held = [](double x, int32_t lo, int32_t hi) {
      return !(x > lo) ? lo : x < hi ? itrunc(x) : hi;
    };
    const int32_t p = held(logt >= 3.5 ? (tc - 3.5) / 0.05 + 66.0 : (tc - 3.0) / 0.01 + 16.0, 16, 85);
    const int32_t q = held((logr - opvals.logrmin) / opvals.dlogr + 2.0, 2, 19);
    const int32_t iz = opvals.izmet;
    const double fz = (opvals.logzmet - optbl.zgrid(iz)) / (optbl.zgrid(iz + 1) - optbl.zgrid(iz));
    const double lf = trilinear(0, tc, logr, fz, p, q, iz, optbl.fergtbl, 86, 20, 16);
    if (kappa <= 1e-9 || logt > 3.3979 || (logrho < -14.0 && logt > 3.35)) kappa = std::pow(10.0, lf) * tocode;
  }

  // 10: a zero opacity would be divided by later.
  if (kappa == 0.0) {
    const double a = hightemp ? op(94, j) : 0.0, b = hightemp ? op(94, j + 1) : 0.0;
    const double c = hightemp ? op(95, j) : 0.0, e = hightemp ? op(95, j + 1) : 0.0;
    fio::write_free(6, {"Info: ", t, logrho, a, b, c, e});
    fio::write_free(6, {fr, k94, k95, s, kx, logt, kk});
    failed(5, logt, logrho);
  }
  return kappa;
}
