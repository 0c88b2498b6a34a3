// Magnetic-field diagnostics: field strength, plasma beta, divergence and
// curl of the field and their ratios, flux and cross helicity, the range of
// the resistivity switch and the physical resistivity with its ratio to the
// artificial one.
#include "report/mhdparams.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "commons/alphab.h"
#include "commons/bxyzvar.h"
#include "commons/debug.h"
#include "commons/densi.h"
#include "commons/dissi.h"
#include "commons/divbj.h"
#include "commons/eosq.h"
#include "commons/etavar.h"
#include "commons/idim.h"
#include "commons/logun.h"
#include "commons/numpa.h"
#include "commons/outmhd.h"
#include "commons/part.h"
#include "commons/phase.h"
#include "commons/physcon2.h"
#include "commons/typef.h"
#include "commons/units.h"
#include "io/fio.h"
#include "prepare/gaslookup.h"
#include "prepare/ionisation.h"

namespace report_detail {

namespace {

// Electron fraction of the grain model at hydrogen number density nh; each
// bound belongs to the upper range.
double grain_electrons(double nh, int32_t iresist) {
  if (std::abs(iresist) == 3) {
    if (nh < 2e8) return 0.15 * std::pow(nh / 2e8, 0.4);
    if (nh < 3e10) return 0.15;
    if (nh < 3e12) return 0.15 * std::pow(nh / 3e10, -0.6);
    return 0.15 * std::pow(nh / 3e10, -0.6) * std::sqrt(nh / 3e12);
  }
  if (nh < 1e6) return 0.002 * std::pow(nh / 1e6, 0.4);
  if (nh < 6e6) return 0.002;
  if (nh < 1e9) return 0.002 * std::pow(nh / 6e6, -0.4);
  return 0.00025839880199112663;
}

}  // namespace

double physical_resistivity(double rho, double t, int32_t iresist) {
  if (!(t > 0.0)) return 0.0;
  const double nh = 0.7 * rho / 1.6733e-24;
  // Collision coefficients of electrons with hydrogen (c) and helium (e).
  double c, e;
  if (t < 1e4) {
    c = 3.6e-11 * std::pow(physcon2.velecth * std::sqrt(t) / 1e5, 1.3);
    e = 4.28e-10 * std::sqrt(t);
  } else {
    c = 1.1e-7;
    e = 4.5e-8;
  }
  double ne = grain_electrons(nh, iresist);
  if (t > 200.0) {
    double u, cvt, mu, nion;
    ionisation(rho, t, 0.7, 0.28, 0.02, u, cvt, mu, nion);
    ne += nion;
  }
  const double udist3 = units.udist * units.udist * units.udist;
  const double num = rho * units.umass / udist3 * dissi.etamhd;
  const double den = (1.0 + 2.380952380952381 * physcon2.mpovme) * physcon2.fourpie2c2 * ne / (0.7 * c + 0.28 * e);
  return units.utime * dissi.etamhd * (num / den) / (units.udist * units.udist);
}

}  // namespace report_detail

void mhdparams() {
  if (debug.debugmode == "all") fio::write_line(logun.iuprint, " entry subroutine mhdparams");
  // The magnetic-field arrays hold one slot while no routine uses them: here
  // they get room for every particle slot, once (the values they hold are
  // kept; slots never given a field read as field-free).
  bxyzvar.size_slots(idim);
  divbj.size_slots(idim);
  alphab.size_slots(idim);
  etavar.size_slots(idim);
  FArray2<double>& Bxyz = bxyzvar.Bxyz();
  FArray2<float>& divcurlB = divbj.divcurlB();
  FArray1<float>& alphaB = alphab.alphaB();
  FArray2<float>& eta = etavar.etavar();

  outmhd_t& o = outmhd;
  o = outmhd_t{};
  o.betamin = 1e30;
  o.dbhlim = 0.01;
  o.bmin = 1e30;
  o.alphabmin = 10.0f;
  o.alphabmax = -1.0f;
  o.etarmin = 1e30;
  o.etaratmin = 1e30;
  int64_t n = 0, nsmall = 0, nratio = 0;
  double seta = 0.0, sratio = 0.0;

  for (int32_t i = 1; i <= part.npart; ++i) {
    if (phase.iphase(i) < 0) continue;
    ++n;
    const double rho = densi.rho(i);
    const double rhoinv = rho != 0.0 ? 1.0 / rho : 0.0;
    const double bx = Bxyz(1, i), by = Bxyz(2, i), bz = Bxyz(3, i);
    const double b2 = bx * bx + by * by + bz * bz;
    const double bmag = std::sqrt(b2);
    const double binv = bmag > 0.0 ? 1.0 / bmag : 0.0;
    const double beta = bmag > 0.0 ? eosq.pr(i) / (0.5 * b2) : 0.0;
    o.bmean += bmag;
    o.bmin = std::min(o.bmin, bmag);
    o.bmax = std::max(o.bmax, bmag);
    o.betamean += beta;
    o.betamin = std::min(o.betamin, beta);
    o.betamax = std::max(o.betamax, beta);

    const double d = divcurlB(1, i);
    const double cx = divcurlB(2, i), cy = divcurlB(3, i), cz = divcurlB(4, i);
    const double c = std::sqrt(cx * cx + cy * cy + cz * cz);
    o.divbmean += std::fabs(d);
    o.divbmax = std::max(o.divbmax, std::fabs(d));
    o.curlbmean += c;
    o.curlbmax = std::max(o.curlbmax, c);
    const double r = std::fabs(d) / (c + 1e-20);
    o.dcratmean += r;
    o.dcratmax = std::max(o.dcratmax, r);

    const double h = part.xyzmh(5, i), m = part.xyzmh(4, i);
    const double q = binv * h * std::fabs(d);
    if (q < o.dbhlim) ++nsmall;
    o.dbhmean += q;
    o.dbhmax = std::max(o.dbhmax, q);

    o.bflux += d * rhoinv * m;
    const double vdotb = part.vxyzu(1, i) * bx + part.vxyzu(2, i) * by + part.vxyzu(3, i) * bz;
    o.crosshel += vdotb * rhoinv * m;

    const float sw = alphaB(i);
    o.alphabmax = std::max(o.alphabmax, sw);
    o.alphabmin = std::min(o.alphabmin, sw);

    if (typef.iresist > 1) {
      const double u = part.vxyzu(4, i);
      const double t = u / getcv(densi.rho(i), u);
      const double etar = report_detail::physical_resistivity(rho, t, typef.iresist);
      o.etarmax = std::max(o.etarmax, etar);
      o.etarmin = std::min(o.etarmin, etar);
      seta += etar;
      const double k = typef.iartvisc == 6 ? static_cast<double>(sw) : numpa.alphamax;
      const double vs = eosq.vsound(i);
      const double etaa = k * h * std::sqrt(rhoinv * b2 + vs * vs);
      eta(1, i) = static_cast<float>(etar);
      eta(2, i) = static_cast<float>(etaa);
      if (etaa > 0.0) {
        const double ratio = etar / etaa;
        ++nratio;
        o.etaratmin = std::min(o.etaratmin, ratio);
        o.etaratmax = std::max(o.etaratmax, ratio);
        sratio += ratio;
      }
    }
  }

  // Means over the live slots; a process without one keeps 0 for them.
  const double f = n > 0 ? 1.0 / static_cast<double>(n) : 0.0;
  o.bmean *= f;
  o.betamean *= f;
  o.dbhmean *= f;
  o.divbmean *= f;
  o.curlbmean *= f;
  o.dcratmean *= f;
  o.dbhfrac = 100.0 * f * static_cast<double>(nsmall);
  o.etarmean = f * seta;
  o.etaratmean = sratio / static_cast<double>(std::max<int64_t>(nratio, 1));
}
