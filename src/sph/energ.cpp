/*
 * Replaces the finished pair sum in slot 4 of dvxyzu by a rate chosen from varet, ipdvwork and the
 * flags, so energ runs once per particle, after pr and dq are set. Local terms carry the weight w
 * or need w == 1, so partial rates added at the owner count them once.
 */
#include "sph/energ.h"

#include <cmath>
#include <string_view>

#include "commons/astrcon.h"
#include "commons/cgas.h"
#include "commons/ener1.h"
#include "commons/eosq.h"
#include "commons/expan.h"
#include "commons/farray.h"
#include "commons/physcon.h"
#include "commons/ptmass.h"
#include "commons/tcooling.h"
#include "commons/typef.h"
#include "commons/units.h"
#include "commons/varet.h"

double cooling_curve_rate(double u, double rho) {
  const double temp = (2.0 / 3.0) * u / (physcon.rgasconst / astrcon.molweight / units.uenerg);
  const double lam =
      1.0e7 * std::exp(-114800.0 / (temp + 1000.0)) + 0.014 * std::sqrt(temp) * std::exp(-92.0 / temp);
  // Net rate is heatpm * (1 - n * lam) with n = rho * udens / xmh, hence zero at n * lam = 1;
  // utime^3 / udist^2 converts energy per mass and time to code units.
  return (tcooling.heatpm - rho * units.udens * lam * tcooling.heatpm / tcooling.xmh) * units.utime *
         units.utime * units.utime / (units.udist * units.udist);
}

void energ(int32_t ipart, int32_t npart, int32_t ntot, double t, const FArray2<double>& vxyzu,
           FArray2<double>& dvxyzu, const FArray2<double>& xyzmh, const FArray1<float>& rho) {
  // Per-particle terms only on the owner's slot (own or ghost), never on an
  // imported copy, whose rate is a partial sum returned to its owner.
  const double w = ipart <= ntot ? 1.0 : 0.0;
  const double ui = vxyzu(4, ipart);
  const double rhoi = rho(ipart);
  const double pri = eosq.pr(ipart);
  const double dqi = ener1.dq(ipart);
  double c = 0.0;
  if (typef.ipdvwork == 3 && w == 1.0) c = cooling_curve_rate(ui, rhoi);
  // The factor is -1 for gamma = 5/3 and vanishes for 4/3.
  const double e = (4.0 - 3.0 * cgas.gamma) * expan.vexpan / (t * expan.vexpan + 1.0);
  double rate;
  if (std::string_view(varet.varet.c, 7) == "entropy") {
    if (typef.ishockheat != 0)
      rate = (cgas.gamma - 1.0) * ui * dqi * rhoi * 0.5 / pri - pri * e * w;
    else
      rate = c;
  } else if (typef.ipdvwork == 2) {
    // Density 0.0015 gives +7.5 and 0.006 gives -15; the clamps stop heating from ui = 1.5 up and
    // cooling from 0.15 down.
    double r = 15.0 * (1.0 - rhoi / 0.003);
    if (ui >= 1.5) r = std::min(r, 0.0);
    if (ui <= 0.15) r = std::max(r, 0.0);
    rate = r * w;
  } else if (typef.ipdvwork == 1 || typef.ipdvwork == 3) {
    const float rho2 = rho(ipart) * rho(ipart);
    // Reads the work sum before it is overwritten below; it needs no w because a copy holds only
    // its own partial sum.
    rate = c + dvxyzu(4, ipart) * pri / static_cast<double>(rho2);
    if (typef.iexpansion != 0) rate -= ui * e * w;
    if (typef.ishockheat != 0) rate += 0.5 * dqi;
    if (cgas.encal.c[0] == 'c' && w == 1.0) {
      const double x = xyzmh(1, ipart), y = xyzmh(2, ipart), z = xyzmh(3, ipart);
      const double r = std::sqrt(x * x + y * y + z * z);
      const double m1 = xyzmh(4, ptmass.listpm(1));
      const double om = std::sqrt(m1 / (r * r * r));
      // Decay time is coolrate / om: om = 2 and coolrate = 10 give 5.
      rate -= ui * om / cgas.coolrate;
    }
  } else {
    rate = c;
  }
  dvxyzu(4, ipart) = rate;
}
