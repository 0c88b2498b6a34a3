// Block coolr: the interstellar cooling-rate table.  54 temperature-dependent
// coefficients of heating, cooling and collision processes (coefficient k of
// point i at ratecoef(k, i), k varying fastest) on 10,000 temperatures from
// 1 K to 1e8 K spaced evenly in log T, with the slope per kelvin of every
// coefficient from each point to the next.  Zero until an evolution with the
// interstellar cooling model builds it; unchanged afterwards; never dumped.
#pragma once
#include "commons/farray.h"

constexpr int32_t ncoolr_points = 10000;  // table temperatures
constexpr int32_t ncoolr_coefs = 54;      // coefficients per temperature

struct coolr_t {
  FArray1<double> tcoolr{ncoolr_points};                  // temperature of each point, K
  FArray2<double> ratecoef{ncoolr_coefs, ncoolr_points};  // coefficient k at point i
  FArray2<double> dratecoef{ncoolr_coefs, ncoolr_points}; // slope per kelvin from point i to i + 1
  double dlogtr = 0;  // spacing of log10 T between points
  double tmaxr = 0;   // highest table temperature, K
  double tminr = 0;   // lowest table temperature, K
};
inline coolr_t coolr;

// Positions of the coefficients in the table.  The positions not named here
// are never set and stay 0.
namespace coolpos {
constexpr int h2lte = 1, h2hrate = 2, h2h2rate = 3, atomcool = 6, gasgrain = 14, psitemp = 16,
              pehterm = 17;
constexpr int oi10h = 18, oi20h = 19, oi21h = 20, oi10h2 = 21, oi20h2 = 22, oi21h2 = 23, oi10e = 24,
              oi20e = 25, oi21e = 26, oi10hp = 27, oi20hp = 28, oi21hp = 29;
constexpr int ci10h = 30, ci20h = 31, ci21h = 32, ci10h2 = 33, ci20h2 = 34, ci21h2 = 35, ci10e = 36,
              ci20e = 37, ci21e = 38, ci10hp = 39, ci20hp = 40, ci21hp = 41;
constexpr int si10h = 42, si20h = 43, si21h = 44;
constexpr int ciih = 45, ciih2 = 46, ciie = 47, ciiexp = 48, siih = 49, siie = 50, siiexp = 51;
constexpr int hecool = 52, recbeta = 53, reccool = 54;
}  // namespace coolpos
