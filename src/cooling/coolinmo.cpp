// The interstellar cooling-rate table.  Every coefficient is a function of
// temperature alone: closed piecewise fits for the gas-grain exchange, the
// photoelectric heating factors, the fine-structure de-excitation rate
// coefficients of O I, C I, Si I, C II and Si II by H, H2, electrons and
// protons and the grain recombination cooling; cubic splines of tabulated
// log10 values for the H2 line cooling (LTE and the two low-density rates,
// 100 K to 1e4 K) and the atomic cooling function (with the free-free term
// above 1e4 K).  The literals are the model's own and are kept as given.
#include "cooling/coolinmo.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "commons/coolr.h"
#include "cooling/spline.h"

namespace {

constexpr double kB = 1.38066e-16;  // Boltzmann constant, erg/K

// log10 of the H2 cooling rates at log10 T = 2.00, 2.05, ..., 4.00.
constexpr std::array<double, 41> H2_LTE = {
    -25.44,  -25.107, -24.792, -24.503, -24.239, -23.995, -23.766, -23.55,  -23.341, -23.136,
    -22.933, -22.731, -22.529, -22.33,  -22.134, -21.94,  -21.748, -21.555, -21.35,  -21.122,
    -20.863, -20.575, -20.282, -20.008, -19.764, -19.552, -19.365, -19.201, -19.056, -18.927,
    -18.813, -18.712, -18.624, -18.549, -18.484, -18.429, -18.382, -18.341, -18.307, -18.278,
    -18.253};
constexpr std::array<double, 41> H2_H_RATE = {
    -28.151, -27.865, -27.593, -27.342, -27.107, -26.882, -26.669, -26.467, -26.272, -26.085,
    -25.905, -25.73,  -25.561, -25.395, -25.235, -25.078, -24.923, -24.772, -24.624, -24.478,
    -24.334, -24.192, -24.05,  -23.91,  -23.772, -23.634, -23.497, -23.359, -23.222, -23.086,
    -22.952, -22.82,  -22.691, -22.565, -22.446, -22.332, -22.225, -22.123, -22.029, -21.943,
    -21.943};
constexpr std::array<double, 41> H2_H2_RATE = {
    -27.604, -27.34,  -27.082, -26.856, -26.639, -26.44,  -26.254, -26.078, -25.915, -25.756,
    -25.61,  -25.466, -25.33,  -25.195, -25.065, -24.937, -24.812, -24.689, -24.569, -24.453,
    -24.338, -24.23,  -24.124, -24.022, -23.923, -23.828, -23.735, -23.645, -23.559, -23.475,
    -23.395, -23.316, -23.243, -23.171, -23.103, -23.038, -22.976, -22.918, -22.861, -22.809,
    -22.758};
// log10 of the atomic cooling function at log10 T = (k - 1) * 8/79.
constexpr std::array<double, 81> COOLATOM = {
    -68.0,  -67.0,  -66.0,  -65.0,  -64.0,  -63.0,  -62.0,  -61.0,  -60.0,  -59.0,  -58.0,  -57.0,
    -56.0,  -55.0,  -54.0,  -53.0,  -52.0,  -51.0,  -50.0,  -49.0,  -48.0,  -47.0,  -46.0,  -45.0,
    -44.0,  -43.0,  -42.0,  -41.0,  -40.0,  -39.0,  -38.0,  -37.0,  -36.0,  -35.0,  -34.0,  -33.0,
    -32.0,  -31.0,  -30.0,  -26.67, -23.16, -22.83, -22.53, -22.3,  -22.2,  -22.11, -22.0,  -21.88,
    -21.77, -21.69, -21.6,  -21.54, -21.53, -21.58, -21.73, -21.91, -22.0,  -22.07, -22.23, -22.32,
    -22.35, -22.34, -22.43, -22.62, -22.75, -22.8,  -22.83, -22.86, -22.85, -22.84, -22.85, -22.87,
    -22.87, -22.86, -22.85, -22.83, -22.79, -22.75, -22.7,  -22.65, -22.6};

// Polynomial with coefficients of x^0, x^1, ... (Horner order).
template <std::size_t N>
double poly(const std::array<double, N>& c, double x) {
  double s = c[N - 1];
  for (std::size_t j = N - 1; j-- > 0;) s = s * x + c[j];
  return s;
}

// The low-temperature fits of the fine-structure de-excitation by atomic
// hydrogen: exp(P(x)) * f * exp(E / (kB T)), x a power of 1/T.
template <std::size_t N>
double hfit(const std::array<double, N>& p, double x, double f, double e, double t) {
  return std::exp(poly(p, x)) * f * std::exp(e / (kB * t));
}

// Low-density H2 cooling rate coefficient between 5 K and 100 K.
double h2_lowdens(double t, double a1, double b1, double c1, double a2, double b2, double c2) {
  const double y = 1.0 + 0.001 * t;
  return kB * (750.0882352941177 * std::pow(10.0, a1 + b1 / y + c1 / (y * y)) * std::exp(-510.06 / t) +
               1391.6658823529415 * std::pow(10.0, a2 + b2 / y + c2 / (y * y)) * std::exp(-844.94 / t));
}

// Positions 1 to 3 outside 100 K .. 1e4 K (the spline fills them inside).
void h2_fits(double t, double* c) {
  if (t < 5.0) {
    c[1] = c[2] = c[3] = 1.0e-60;
  } else if (t < 100.0) {
    c[1] = std::max(2.58800644053e-24 * std::exp(-510.06 / t) + 9.717568587132e-23 * std::exp(-844.94 / t),
                    1.0e-60);
    c[2] = h2_lowdens(t, -9.121, -3.983, -0.1844, -9.493, -4.435, 0.2707);
    c[3] = h2_lowdens(t, -9.946, -2.688, 0.202, -9.785, -3.024, 0.293);
  } else if (t > 1.0e4) {
    c[1] = 5.584701947368306e-19;
    c[2] = 1.140249787561165e-22;
    c[3] = 1.7458221529205073e-23;
  }
}

constexpr std::array<double, 8> P18 = {4.581,       -156.118,     2679.979,      -78996.962,
                                       1308323.468, -13011761.861, 71010784.971, -162826621.855};
constexpr std::array<double, 8> P19 = {3.297,       -168.382,      1844.099,      -68362.889,
                                       1376864.737, -17964610.169, 134374927.808, -430107587.886};
constexpr std::array<double, 8> P20 = {3.437,      17.443,    -618.761,   3757.156,
                                       -12736.468, 22785.266, -22759.228, 12668.261};
constexpr std::array<double, 9> P30 = {3.6593,      56.6023,    -802.9765,   5025.1882, -17874.4255,
                                       38343.6655,  -49249.4895, 34789.3941, -10390.9809};
constexpr std::array<double, 9> P31 = {10.8377,     -173.4153,   2024.0272,    -13391.6549, 52198.5522,
                                       -124518.3586, 178182.5823, -140970.6106, 47504.5861};
constexpr std::array<double, 8> P32 = {15.8996,     -201.303,    1533.6164, -6491.0083,
                                       15921.9239,  -22691.1632, 17334.7529, -5517.936};

double oi10h(double t) {
  if (t >= 1000.0) return 6.81e-11 * std::pow(t, 0.376);
  const double tt = std::max(t, 5.0);
  return hfit(P18, std::pow(tt, -0.75), 1.6666666666666667e-11, 3.143900886e-14, tt);
}
double oi20h(double t) {
  if (t >= 1000.0) return 6.34e-11 * std::pow(t, 0.36);
  const double tt = std::max(t, 5.0);
  return hfit(P19, std::pow(tt, -0.75), 5e-11, 4.508821362e-14, tt);
}
double oi21h(double t) {
  if (t >= 1000.0) return 3.61e-10 * std::pow(t, 0.158);
  if (t < 50.0) return 2.62e-12 * std::pow(t, 0.74);
  return hfit(P20, std::pow(t, -0.5), 3e-11, 1.364920476e-14, t);
}
double ci10h(double t) {
  if (t >= 1000.0) return 2.57e-11 * std::pow(t, 0.31);
  const double tt = std::max(t, 5.0);
  return hfit(P30, std::pow(tt, -0.25), 3.333333333333333e-12, 3.2583576e-15, tt);
}
double ci20h(double t) {
  if (t >= 1000.0) return 1.69e-11 * std::pow(t, 0.35);
  const double tt = std::max(t, 5.0);
  return hfit(P31, std::cbrt(1.0 / tt), 2e-12, 8.62084104e-15, tt);
}
double ci21h(double t) {
  if (t >= 1000.0) return 4.95e-11 * std::pow(t, 0.35);
  const double tt = std::max(t, 5.0);
  return hfit(P32, std::pow(tt, -0.25), 6e-12, 5.3624834400000005e-15, tt);
}

// C I de-excitation by electrons: a / sqrt(T) * exp(Q(ln T)), the exponent
// held at its 1e4 K value above 1e4 K.
double ci_e(double t, double a, const std::array<double, 5>& low, const std::array<double, 5>& high,
            double above) {
  double q;
  if (t < 1000.0)
    q = poly(low, std::log(t));
  else if (t <= 1.0e4)
    q = poly(high, std::log(t));
  else
    q = above;
  return a / std::sqrt(t) * std::exp(q);
}

// Every closed fit of one point (positions 1-3 outside the spline range, 14,
// 16 to 51, 53, 54) into c[1..54].
void closed_fits(double t, double* c) {
  using std::exp;
  using std::pow;
  using std::sqrt;
  h2_fits(t, c);
  c[14] = 3.8e-33 * sqrt(t) * (1.0 - 0.8 * exp(-75.0 / t));
  c[16] = 2.0 * sqrt(t);
  c[17] = 0.037 * pow(t / 10000.0, 0.7);

  c[18] = oi10h(t);
  c[19] = oi20h(t);
  c[20] = oi21h(t);
  c[21] = 1.9058823529411766e-11 * pow(t, 0.362) + 1.0176470588235295e-11 * pow(t, 0.316);
  c[22] = 3.875294117647059e-11 * pow(t, 0.317) + 2.0794117647058824e-11 * pow(t, 0.268);
  c[23] = 1.9341176470588235e-14 * pow(t, 1.06) + 9.794117647058824e-16 * pow(t, 1.36);
  c[24] = 5.12e-10 * pow(t, -0.075);
  c[25] = 4.863e-10 * pow(t, -0.026);
  c[26] = 1.082e-14 * pow(t, 0.926);
  c[27] = t < 194.0 ? 6.38e-11 * pow(t, 0.4) : t < 3686.0 ? 7.75e-12 * pow(t, 0.8) : 2.65e-10 * pow(t, 0.37);
  c[28] = t < 511.0 ? 6.1e-13 * pow(t, 1.1) : t < 7510.0 ? 2.12e-12 * pow(t, 0.9) : 4.49e-10 * pow(t, 0.3);
  c[29] = t < 2090.0 ? 2.029e-11 * pow(t, 0.56) : 3.434e-10 * pow(t, 0.19);

  c[30] = ci10h(t);
  c[31] = ci20h(t);
  c[32] = ci21h(t);
  constexpr double w1 = 0.7058823529411765, w2 = 0.29411764705882354;
  c[33] = w1 * (8.7e-11 - 6.6e-11 * exp(-t / 218.3) + 6.6e-11 * exp(-2.0 * t / 218.3)) +
          w2 * (7.9e-11 - 8.7e-11 * exp(-t / 126.4) + 1.3e-10 * exp(-2.0 * t / 126.4));
  c[34] = w1 * (1.2e-10 - 6.1e-11 * exp(-t / 387.3)) +
          w2 * (1.1e-10 - 8.6e-11 * exp(-t / 223.0) + 8.7e-11 * exp(-2.0 * t / 223.0));
  c[35] = w1 * (2.9e-10 - 1.9e-10 * exp(-t / 348.9)) +
          w2 * (2.7e-10 - 2.6e-10 * exp(-t / 250.7) + 1.8e-10 * exp(-2.0 * t / 250.7));
  c[36] = ci_e(t, 2.8763333333333333e-06, {-9.25141, -0.773782, 0.361184, -0.0150892, -0.000656325},
               {444.6, -227.913, 42.5952, -3.4762, 0.105085}, -0.990634367510893);
  c[37] = ci_e(t, 1.7258e-06, {-7.69735, -1.30743, 0.697638, -0.111338, 0.00705277},
               {350.609, -187.474, 36.1803, -3.03283, 0.0938138}, -1.40040241654697);
  c[38] = ci_e(t, 1.7258e-06, {-7.4387, -0.57443, 0.358264, -0.0418166, 0.00235272},
               {386.186, -202.192, 38.5049, -3.19268, 0.0978573}, 0.0198312027880547);
  c[39] = t < 5000.0 ? (9.6e-11 - 1.8e-14 * t + 1.9e-18 * t * t) * pow(t, 0.45)
          : t < 2.0e4 ? 8.873e-10 * pow(t, 0.117)
                      : 2.8268e-09;
  c[40] = t < 5000.0 ? (3.1e-12 - 6e-16 * t + 3.9e-20 * t * t) * t
          : t < 2.0e4 ? 2.314e-09 * pow(t, 0.0965)
                      : 6.0175e-09;
  c[41] = t < 5000.0 ? (1e-10 - 2.2e-14 * t + 1.7e-18 * t * t) * pow(t, 0.7)
          : t < 2.0e4 ? 9.198e-09 * pow(t, 0.0535)
                      : 1.5624e-08;

  c[42] = 3.5e-10 * pow(0.01 * t, -0.03);
  c[43] = 1.7e-11 * pow(0.01 * t, 0.17);
  c[44] = 5e-10 * pow(0.01 * t, 0.17);

  c[45] = t <= 2000.0 ? 8e-10 * pow(0.01 * t, 0.07) : 3.113619e-10 * pow(0.01 * t, 0.385);
  c[46] = t < 250.0 ? 0.7058823529411765 * (4.7e-10 + 4.6e-13 * t) + 7.352941176470589e-11 * pow(t, 0.12)
                    : 4.129411764705883e-10 * pow(t, 0.07) + 1.426470588235294e-10 * pow(t, 0.07);
  c[47] = t <= 2000.0 ? 3.86e-07 / sqrt(0.01 * t) : 2.426206e-07 / pow(0.01 * t, 0.345);
  c[48] = 2.0 * exp(-91.25 / t);

  c[49] = 4.95e-10 * pow(0.01 * t, 0.24);
  c[50] = 1.2e-06 / sqrt(0.01 * t);
  c[51] = 2.0 * exp(-412.24 / t);

  c[53] = 0.74 / pow(t, 0.068);
  c[54] = 2.325e-30 * pow(t, 0.94);
}

}  // namespace

void coolinmo() {
  coolr.tminr = 1.0;
  coolr.tmaxr = 1.0e8;
  coolr.dlogtr = 0.0008000800080008001;  // 8/9999
  for (int32_t i = 1; i <= ncoolr_points; ++i)
    coolr.tcoolr(i) = std::pow(10.0, static_cast<double>(i - 1) * coolr.dlogtr);

  // The positions that the closed fits set (1 to 3 are overwritten by the
  // spline between 100 K and 1e4 K below).
  constexpr std::array<int, 42> fitted = {1,  2,  3,  14, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25,
                                          26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39,
                                          40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 53, 54};
  for (int32_t i = 1; i <= ncoolr_points; ++i) {
    double c[ncoolr_coefs + 1] = {};
    closed_fits(coolr.tcoolr(i), c);
    for (int k : fitted) coolr.ratecoef(k, i) = c[k];
  }

  std::vector<double> ynew(ncoolr_points);
  const int32_t m = ncoolr_points;

  // H2 line cooling between 100 K and 1e4 K (both inclusive).
  std::array<double, 41> xh2;
  for (int k = 1; k <= 40; ++k) xh2[k - 1] = std::pow(10.0, (k - 1) * 0.05 + 2.0);
  xh2[40] = 10000.0;
  const std::array<const std::array<double, 41>*, 3> h2tab = {&H2_LTE, &H2_H_RATE, &H2_H2_RATE};
  for (int pos = 1; pos <= 3; ++pos) {
    const int32_t n = 41;
    spline_eval(n, xh2.data(), h2tab[pos - 1]->data(), m, coolr.tcoolr.data(), ynew.data());
    for (int32_t i = 1; i <= ncoolr_points; ++i) {
      const double t = coolr.tcoolr(i);
      if (t >= 100.0 && t <= 1.0e4) coolr.ratecoef(pos, i) = std::pow(10.0, ynew[i - 1]);
    }
  }

  // Atomic cooling, with the free-free term above 1e4 K.  The abscissae step
  // by 8/79 in log10 T, so the last one lies beyond 1e8 K.
  std::array<double, 81> xat;
  for (int k = 1; k <= 80; ++k) xat[k - 1] = std::pow(10.0, ((k - 1) * 8.0) / 79.0);
  xat[80] = std::pow(10.0, 8.10126582278481);
  {
    const int32_t n = 81;
    spline_eval(n, xat.data(), COOLATOM.data(), m, coolr.tcoolr.data(), ynew.data());
  }
  for (int32_t i = 1; i <= ncoolr_points; ++i) {
    const double t = coolr.tcoolr(i);
    coolr.ratecoef(coolpos::hecool, i) = 0.0;
    double a = std::pow(10.0, ynew[i - 1]);
    if (t > 1.0e4) a += 1.42e-27 * std::sqrt(t);
    coolr.ratecoef(coolpos::atomcool, i) = a;
  }

  // Slopes per kelvin; the last point repeats the last interval's.
  for (int32_t i = 1; i < ncoolr_points; ++i) {
    const double r = 1.0 / (coolr.tcoolr(i + 1) - coolr.tcoolr(i));
    for (int k = 1; k <= ncoolr_coefs; ++k)
      coolr.dratecoef(k, i) = (coolr.ratecoef(k, i + 1) - coolr.ratecoef(k, i)) * r;
  }
  for (int k = 1; k <= ncoolr_coefs; ++k)
    coolr.dratecoef(k, ncoolr_points) = coolr.dratecoef(k, ncoolr_points - 1);
}
