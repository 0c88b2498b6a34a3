// The injection table of a disc section: the boundary cells of the disc grid
// through which gas flows into the section, weighted by their mass flux, at
// the planet's current mass.
#include <cmath>
#include <string>

#include "commons/mpi.h"
#include "commons/physcon.h"
#include "commons/planet2.h"
#include "commons/rbnd.h"
#include "commons/zeus.h"
#include "commons/zeustab.h"
#include "base/error.h"
#include "io/fio.h"
#include "planets/zeus.h"

namespace {

constexpr int kListingUnit = 33;

// The bracket of the planet mass among the grid masses: f the largest grid
// mass not above hmass (1 when hmass is below all of them) and c the fraction
// of the way to the next one.
void mass_bracket(double hmass, int32_t& f, double& c) {
  f = 1;
  for (int32_t k = nmasszeus; k >= 1; --k)
    if (hmass >= zeus.masszeus(k)) {
      f = k;
      break;
    }
  c = f < nmasszeus ? (hmass - zeus.masszeus(f)) / (zeus.masszeus(f + 1) - zeus.masszeus(f)) : 0.0;
}

// One quantity of the grid at the planet mass: a straight line through the
// two lowest masses below 1e-5 and through the two highest from 3e-4 on
// (extrapolated beyond the grid, the density too), otherwise the four-point
// interpolation, in the logarithm for the density.
double at_mass(const FArray4<double>& q, int32_t i, int32_t j, int32_t s, bool logarithmic) {
  const double hmass = rbnd.hmass;
  int32_t f = 1;
  double c = 0;
  mass_bracket(hmass, f, c);
  const auto& m = zeus.masszeus;
  if (f == 1) return extrap(m(1), m(2), q(1, i, j, s), q(2, i, j, s), hmass - m(1));
  if (f >= 5) return extrap(m(5), m(6), q(5, i, j, s), q(6, i, j, s), hmass - m(5));
  double y[4];
  for (int n = 0; n < 4; ++n) {
    const double v = q(f - 1 + n, i, j, s);
    y[n] = logarithmic ? std::log(v) : v;
  }
  const double p = zeus_cubic(y[0], y[1], y[2], y[3], c);
  return logarithmic ? std::exp(p) : p;
}

// The listing of this process: started afresh at the first build of the
// process, added to at every later one.
void write_listing() {
  if (!fio::is_open(kListingUnit)) {
    fio::OpenMode mode;
    mode.status = fio::Status::Replace;
    fio::open_or_die(kListingUnit, injtab_listing_name(), mode);
  }
  for (int32_t n = 1; n <= zeustab.ninject; ++n) fio::write_free(kListingUnit, {zeustab.injtab(1, n)});
  fio::flush(kListingUnit);
}

}  // namespace

double extrap(double x1, double x2, double y1, double y2, double dx) { return y1 + (y2 - y1) / (x2 - x1) * dx; }

double zeus_cubic(double y0, double y1, double y2, double y3, double c) {
  const double a0 = y3 - y2 - y0 + y1;
  return y1 + c * (y2 - y0) + c * c * (y0 - y1 - a0) + c * c * c * a0;
}

void zeus_cell(int32_t i, int32_t j, int32_t s, double& rho, double& vr, double& vtheta, double& vphi) {
  rho = at_mass(zeus.rhozeus, i, j, s, true);
  vr = at_mass(zeus.vrzeus, i, j, s, false);
  vtheta = at_mass(zeus.vthetazeus, i, j, s, false);
  vphi = at_mass(zeus.vphizeus, i, j, s, false);
}

std::string injtab_listing_name() { return "injtab." + std::to_string(mpi.iproc) + ".txt"; }

void zeustable() {
  const int32_t nr = zeus.nr, ntheta = zeus.ntheta;
  if (nr < 2 || ntheta < 2) fail("ERROR - disc-grid injection table: the grid outputgrid.dat has not been read");
  for (int32_t i = 1; i <= nr - 1; ++i) {
    zeus.drzeus(i) = zeus.rzeus(i + 1) - zeus.rzeus(i);
    zeus.rmidzeus(i) = 0.5 * (zeus.rzeus(i) + zeus.rzeus(i + 1));
  }
  zeustab.dthetazeus = zeus.thetazeus(2) - zeus.thetazeus(1);
  for (int32_t j = 1; j <= ntheta - 1; ++j) zeus.thetamidzeus(j) = 0.5 * (zeus.thetazeus(j) + zeus.thetazeus(j + 1));
  zeus.thetamidzeus(ntheta) = 0.5 * (0.5 * physcon.pi + zeus.thetazeus(ntheta));

  auto& tab = zeustab.injtab;
  int32_t n = 0;
  double wsum = 0;
  for (int32_t s = 1; s <= 2; ++s) {
    const double sigma = s == 1 ? -1.0 : 1.0;
    const double phib = sigma * planet2.phirange;
    const double cphi = std::cos(phib), sphi = std::sin(phib);
    for (int32_t j = 1; j <= ntheta; ++j) {
      const double thm = zeus.thetamidzeus(j);
      const double cth = std::cos(thm), sth = std::sin(thm);
      for (int32_t i = 1; i <= nr - 1; ++i) {
        double rho = 0, vr = 0, vth = 0, vphi = 0;
        zeus_cell(i, j, s, rho, vr, vth, vphi);
        // Gas enters through side 1 with vphi > 0 and through side 2 with vphi < 0.
        if (!(vphi * (s - 1.5) < 0.0)) continue;
        n += 1;
        if (n > numinjectmax) fail("numinjectmax too small");
        const double r = zeus.rmidzeus(i), dr = zeus.drzeus(i);
        if (rho < 0.0) fio::write_free(6, {"dens", rho});
        if (r < 0.0) fio::write_free(6, {"rad", r});
        if (dr < 0.0) fio::write_free(6, {"dr", dr, i});
        // The cell's mass flux through the plane (up to the common row
        // height); a cell whose values would make it negative brings no gas.
        double w = r * dr * rho * std::abs(vphi);
        if (!(w > 0.0)) w = 0.0;
        wsum += w;
        tab(1, n) = wsum;
        tab(2, n) = sigma * r * sth;
        tab(3, n) = r * cth;
        tab(4, n) = (vr * cphi - vphi * sphi) * sth + vth * cth * cphi;
        tab(5, n) = (vr * sphi + vphi * cphi) * sth + vth * cth * sphi;
        tab(6, n) = vr * cth - vth * sth;
      }
    }
  }
  zeustab.ninject = n;
  if (n == 0) fail("ERROR - disc-grid injection table: no cell of outputgrid.dat lets gas into the section at planet mass", {rbnd.hmass});
  if (!(wsum > 0.0))
    fail("ERROR - disc-grid injection table: the inflow cells of outputgrid.dat carry no mass at planet mass",
         {rbnd.hmass, "(cells", n, ")"});
  // wsum / wsum is exactly 1, so the last entry ends the table at 1.
  for (int32_t k = 1; k <= n; ++k) tab(1, k) /= wsum;
  write_listing();
  fio::write_free(6, {"Number inject points ", n});
}
