#include "planets/semimajoraxis.h"

#include <algorithm>
#include <cmath>

#include "commons/part.h"
#include "commons/xforce.h"

void semimajoraxis(int32_t i, double& ecc, double& semiaxis) {
  const double x = part.xyzmh(1, i), y = part.xyzmh(2, i), z = part.xyzmh(3, i);
  const double vx = part.vxyzu(1, i), vy = part.vxyzu(2, i), vz = part.vxyzu(3, i);
  const double mu = xforce.xmass + part.xyzmh(4, i);
  const double lx = y * vz - z * vy, ly = z * vx - x * vz, lz = x * vy - y * vx;
  const double h2 = lx * lx + ly * ly + lz * lz;
  const double energy = 0.5 * (vx * vx + vy * vy + vz * vz) - mu / std::sqrt(x * x + y * y + z * z);
  // For a circular orbit 1 + 2 energy h2 / mu^2 is zero and may round to a
  // tiny negative value: taken as zero, the eccentricity of the circle.
  ecc = std::sqrt(std::max(0.0, 1.0 + 2.0 * energy * h2 / (mu * mu)));
  semiaxis = h2 / (mu * (1.0 - ecc * ecc));
}
