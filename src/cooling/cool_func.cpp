#include "cooling/cool_func.h"

#include <cmath>

#include "commons/coolr.h"
#include "base/lookupfail.h"

namespace {

constexpr double kB = 1.38066e-16;  // Boltzmann constant, erg/K

// One three-level fine-structure system: level energies above the ground
// level or between levels (erg), spontaneous rates (1/s), statistical-weight
// ratios g1/g0, g2/g0, g2/g1, and the emitted power per atom of levels 1 and 2.
struct Level3 {
  double e10, e20, e21, a10, a20, a21, g10, g20, g21, p1, p2;
};
constexpr Level3 kOI = {3.143900886e-14, 4.508821362e-14, 1.364920476e-14, 8.865e-5, 1.275e-10, 1.772e-5,
                        0.6, 0.2, 1.0 / 3.0, 2.787068135439e-18, 2.4186965709443652e-19};
constexpr Level3 kCI = {3.2583576e-15, 8.62084104e-15, 5.3624834400000005e-15, 7.932e-8, 2.054e-14, 2.654e-7,
                        3.0, 5.0, 5.0 / 3.0, 2.58452924832e-22, 1.423203282048075e-21};
constexpr Level3 kSiI = {1.518726e-14, 4.4181119999999995e-14, 2.899386e-14, 8.4e-6, 2.4e-10, 4.2e-5,
                         3.0, 5.0, 5.0 / 3.0, 1.2757298399999998e-19, 1.2177527234687998e-18};

// Abundances at or below which a line emits nothing (1e-5 of the element).
constexpr double kFloorO = 4.500000000000001e-9, kFloorC = 2e-9, kFloorSi = 3.0000000000000005e-10;

// Line cooling of a three-level system with collision sums c10, c20, c21
// (1/s), abundance x and hydrogen density n.
double three_level_term(const Level3& s, double c10, double c20, double c21, double t, double x, double n,
                        double floor) {
  if (!(x > floor)) return 0.0;
  if (c10 == 0.0 && c20 == 0.0 && c21 == 0.0) return 0.0;
  const double kt = kB * t;
  const double r01 = s.g10 * c10 * std::exp(-s.e10 / kt);
  const double r02 = s.g20 * c20 * std::exp(-s.e20 / kt);
  const double r12 = s.g21 * c21 * std::exp(-s.e21 / kt);
  const double r10 = s.a10 + c10, r20 = s.a20 + c20, r21 = s.a21 + c21;
  double f0, f1, f2;
  three_level_pops(r01, r02, r12, r10, r20, r21, f0, f1, f2);
  return (s.p1 * f1 + s.p2 * f2) * x * n;
}

}  // namespace

void three_level_pops(const double& r01, const double& r02, const double& r12, const double& r10,
                      const double& r20, const double& r21, double& f0, double& f1, double& f2) {
  if (r01 == 0.0 && r02 == 0.0) {
    f0 = 1.0;
    f1 = 0.0;
    f2 = 0.0;
    return;
  }
  const double s = r01 + r02;
  const double a = r01 * r10 - (r12 + r10) * s;
  const double d = (r21 * s + r01 * r20) * (s + r10) - a * (s + r20);
  f2 = -s * a / d;
  f1 = s / (s + r10) - (s + r20) / (s + r10) * f2;
  f0 = 1.0 - f1 - f2;
}

void cool_func(const double& t, const double& n, const double& length, const double* ab, double& lambda,
               double* terms) {
  using namespace coolpos;
  // Table point below t and the offset from it: one logarithm, no search.
  int32_t b;
  double dt;
  if (t <= coolr.tminr) {
    b = 1;
    dt = 0.0;
  } else if (t > coolr.tmaxr) {
    b = ncoolr_points;
    dt = t - coolr.tcoolr(ncoolr_points);
  } else {
    const double q = std::log10(t) / coolr.dlogtr;
    if (!(q > -1.0 && q < static_cast<double>(ncoolr_points)))
      lookup_fail({{"Fatal error in cool_func", std::isnan(q) ? 0 : static_cast<int32_t>(q) + 1, t}});
    b = static_cast<int32_t>(q) + 1;
    dt = t - coolr.tcoolr(b);
  }
  auto c = [&](int k) { return coolr.ratecoef(k, b) + dt * coolr.dratecoef(k, b); };

  const double nh2 = ab[0] * n, nh = ab[1] * n, ne = ab[2] * n, nhp = ab[3] * n;

  // 1: gas-grain exchange with grains at 10 K.
  terms[0] = c(gasgrain) * (t - 10.0) * n * n;

  // 2: H2 lines, between the LTE rate and the low-density limit.
  if (nh2 == 0.0) {
    terms[1] = 0.0;
  } else {
    const double lte = c(h2lte);
    const double low = c(h2h2rate) * nh2 + c(h2hrate) * nh;
    terms[1] = nh2 * lte * low / (lte + low);
  }

  // 3: atomic cooling.
  terms[2] = c(hecool) * nh * ne + c(atomcool) * n * n;

  // 4: cosmic-ray heating.
  terms[3] = (nh2 + nh) * 3.2e-11 * (-1.0e-17);

  // 5 and 6: photoelectric heating and recombination cooling on grains,
  // attenuated by the dust of half the column.
  const double psit = c(psitemp);
  if (1.0e-9 * psit > ne) {
    terms[4] = 0.0;
    terms[5] = 0.0;
  } else {
    const double col = 0.5 * length * n * (2.0 * ab[0] + ab[1] + ab[3]);
    const double g = std::exp(-2.5 * 5.348e-22 * col);
    const double psi = psit * g / ne;
    terms[4] = (0.049 / (1.0 + 0.004 * std::pow(psi, 0.73)) + c(pehterm) / (1.0 + 2.0e-4 * psi)) * 1.3e-24 * g *
               (-n);
    terms[5] = c(reccool) * std::pow(psi, c(recbeta)) * ne * n;
  }

  // 7 to 9: fine-structure lines of O I, C I and Si I.
  terms[6] = three_level_term(kOI, c(oi10h2) * nh2 + c(oi10h) * nh + c(oi10e) * ne + c(oi10hp) * nhp,
                              c(oi20h2) * nh2 + c(oi20h) * nh + c(oi20e) * ne + c(oi20hp) * nhp,
                              c(oi21h2) * nh2 + c(oi21h) * nh + c(oi21e) * ne + c(oi21hp) * nhp, t, ab[4], n,
                              kFloorO);
  terms[7] = three_level_term(kCI, c(ci10h2) * nh2 + c(ci10h) * nh + c(ci10e) * ne + c(ci10hp) * nhp,
                              c(ci20h2) * nh2 + c(ci20h) * nh + c(ci20e) * ne + c(ci20hp) * nhp,
                              c(ci21h2) * nh2 + c(ci21h) * nh + c(ci21e) * ne + c(ci21hp) * nhp, t, ab[5], n,
                              kFloorC);
  terms[8] = three_level_term(kSiI, c(si10h) * nh + 7.2e-9 * nhp, c(si20h) * nh + 7.2e-9 * nhp,
                              c(si21h) * nh + 2.2e-8 * nhp, t, ab[7], n, kFloorSi);

  // 10: C II, a two-level system.
  {
    const double d = c(ciih2) * nh2 + c(ciih) * nh + c(ciie) * ne;
    if (d == 0.0 || !(ab[6] > kFloorC)) {
      terms[9] = 0.0;
    } else {
      const double e = c(ciiexp);
      terms[9] = e * d / (2.291e-6 + d + e * d) * 2.8863215047500004e-20 * ab[6] * n;
    }
  }
  // 11: Si II, a two-level system.
  {
    const double d = c(siih) * nh + c(siie) * ne;
    if (d == 0.0 || !(ab[8] > kFloorSi)) {
      terms[10] = 0.0;
    } else {
      const double e = c(siiexp);
      terms[10] = e * d / (2.17e-4 + d + e * d) * 1.235084314128e-17 * ab[8] * n;
    }
  }

  lambda = 0.0;
  for (int k = 0; k < ncool_terms; ++k) lambda += terms[k];
}
