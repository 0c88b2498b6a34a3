// Torus set-up: a 15 x 15 grid of cells over the tube's cross-section; each
// cell inside the tube becomes a ring of particles about the z axis with a
// random phase.
#include "setup/setup_torus.h"

#include <cmath>

#include "commons/cgas.h"
#include "commons/idim.h"
#include "commons/xforce.h"
#include "base/error.h"
#include "io/fio.h"
#include "base/random.h"

// Fills the tube cell by cell, counting particles in n. The mass needs a second pass, because the
// torus volume times denszero is shared equally over the final n. The settings in cgas and xforce
// are overwritten along with the output arguments.
void setup_torus(FArray2<double>& xyzmh, FArray2<double>& vxyzu, double& denszero,
                 double& fourth, int32_t& npart, int32_t& ntot) {
  constexpr double a2 = 0.04000000000000001;
  constexpr double d = 0.02666666666666667;
  constexpr double twopi = 6.283185307178;
  constexpr double volume = 0.78956835208675;
  cgas.encal = "i";
  cgas.gamma = 1.6666666666666667;
  xforce.hzero = 0.016;
  denszero = 1.0;
  fourth = 7.578978317918466e-06;
  int32_t n = 0;
  for (int i = 1; i <= 15; ++i) {
    const double z = (i - 0.5) * d - 0.2;
    for (int j = 1; j <= 15; ++j) {
      const double dR = (j - 0.5) * d - 0.2;
      if (!(dR * dR + z * z < a2)) continue;
      const double R = dR + 1.0;
      // Rounds down to whole particles about d apart: at R = 1 the ratio is 235.6, so nphi is 235
      // and dphi widens slightly to close the ring.
      const int32_t nphi = static_cast<int32_t>(twopi / (d / R));
      const double dphi = twopi / nphi;
      const double phi0 = ran1(1) * dphi;
      // Squared distance from the tube's centre line over a2, below 1 inside. P falls from 47 at s
      // = 0 to 0 at s = 1, so u vanishes towards the surface.
      const double s = (dR * dR + z * z) * 24.999999999999996;
      const double P = 47.0 - 180.0 * s + 270.0 * s * s - 200.0 * s * s * s +
                       75.0 * s * s * s * s - 12.0 * s * s * s * s * s;
      const double u = P * a2 / 720.0 / 0.6666666666666667 / denszero;
      for (int k = 1; k <= nphi; ++k) {
        ++n;
        if (n > idim) fail("setup_torus: dims too small");
        const double phi = (k - 1) * dphi + phi0;
        xyzmh(1, n) = R * std::cos(phi);
        xyzmh(2, n) = R * std::sin(phi);
        xyzmh(3, n) = z;
        vxyzu(1, n) = 0.0;
        vxyzu(2, n) = 0.0;
        vxyzu(3, n) = 0.0;
        vxyzu(4, n) = u;
      }
    }
  }
  npart = n;
  ntot = n;
  const double m = volume * denszero / n;
  for (int32_t k = 1; k <= n; ++k) {
    xyzmh(4, k) = m;
    xyzmh(5, k) = 2.0 * xforce.hzero;
  }
  fio::write_free(6, {"npart = ", n, " particle mass = ", m, " denszero = ", denszero});
}
