// The resistivity function: electron collision rates with hydrogen and
// helium, a fitted charge fraction in the hydrogen number density, and the
// thermal ionisation above 200 K.  The number density and the density given
// to the ionisation state are formed from the density in g/cm^3, the units
// of the fits.
#include "mhd/etafunc.h"

#include <cmath>
#include <cstdlib>

#include "commons/dissi.h"
#include "commons/physcon2.h"
#include "commons/units.h"
#include "io/fio.h"
#include "prepare/gaslookup.h"
#include "prepare/ionisation.h"

namespace {

constexpr double xfrac = 0.7, yfrac = 0.28, zfrac = 0.02;
constexpr double mhydrogen = 1.6733e-24;  // g
constexpr double molweight = 2.380952380952381;

// The resistivity at density rho (code units) and temperature T.
double eta_of(double rho, double T, double etafac, int32_t iresist) {
  const double rhocgs = rho * units.udens;
  const double n = xfrac * rhocgs / mhydrogen;
  double rH, rHe;
  if (T < 10000.0) {
    const double s = std::sqrt(T);
    rH = 3.6e-11 * std::pow(physcon2.velecth * s / 100000.0, 1.3);
    rHe = 4.28e-10 * s;
  } else {
    rH = 1.1e-7;
    rHe = 4.5e-8;
  }
  double x = eta_charge_fraction(n, iresist);
  if (T > 200.0) {
    double r1 = 0, r2 = 0, r3 = 0, r4 = 0;
    ionisation(rhocgs, T, xfrac, yfrac, zfrac, r1, r2, r3, r4);
    x += r4;
  }
  const double ud3 = units.udist * units.udist * units.udist;
  return (rho * units.umass / ud3) * dissi.etamhd * (xfrac * rH + yfrac * rHe) /
         (x * physcon2.fourpie2c2 * (molweight * physcon2.mpovme + 1.0)) * etafac * units.utime /
         (units.udist * units.udist);
}

}  // namespace

double eta_charge_fraction(double n, int32_t iresist) {
  if (std::abs(iresist) == 3) {
    if (n < 2e8) return 0.15 * std::pow(n / 2e8, 0.4);
    if (n < 3e10) return 0.15;
    if (n < 3e12) return 0.15 * std::pow(n / 3e10, -0.6);
    return 0.15 * std::pow(n / 3e10, -0.6) * std::sqrt(n / 3e12);
  }
  if (n < 1e6) return 0.002 * std::pow(n / 1e6, 0.4);
  if (n < 6e6) return 0.002;
  if (n < 1e9) return 0.002 * std::pow(n / 6e6, -0.4);
  return 0.00025839880199112663;
}

double etafunc(double rho, double u, double etafac, int32_t iresist) {
  // No energy, no temperature: the table look-up of a zero energy is not made.
  if (!(u > 0.0)) return 0.0;
  const double cv = getcv(static_cast<float>(rho), u);
  const double T = u / cv;
  if (!(T > 0.0)) return 0.0;
  return eta_of(rho, T, etafac, iresist);
}

void test_etafunc() {
  fio::write_free(6, {" TESTING RESISTIVITY FUNCTION "});
  fio::OpenMode m;
  m.status = fio::Status::Replace;
  fio::open_or_die(1, "etatest.out", m);
  const double ud3 = units.udist * units.udist * units.udist;
  for (int k = 0; k <= 99; ++k) {
    const double rhocgs = std::pow(10.0, k * 0.20202020202020202 - 20.0);
    const double rho = rhocgs * ud3 / units.umass;
    const double eta = etafunc(rho, 0.05, 1.0, 2);
    fio::write_free(1, {rhocgs, eta, eta * units.udist * units.udist / units.utime});
  }
  fio::close(1);
}
