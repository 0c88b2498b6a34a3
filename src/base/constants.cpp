// Physical constants and code units.  The values are stored exactly as the
// program has always used them (pi to 12 decimals among them), so that every
// dump, table look-up and printed header agrees with earlier runs.
#include "base/constants.h"

#include <cmath>

#include "commons/astrcon.h"
#include "commons/debug.h"
#include "commons/expan.h"
#include "commons/logun.h"
#include "commons/physcon.h"
#include "commons/physcon2.h"
#include "commons/physeos.h"
#include "commons/polyk2.h"
#include "commons/units.h"
#include "commons/vargam.h"
#include "io/fio.h"

void constan() {
  physcon.gravconst = 6.672041e-8;
  physcon.clight = 2.997924e10;
  physcon.rgasconst = 8.314e7;
  physcon.pi = 3.141592653589;
  physcon.radconst = 7.5646e-15;
  physcon.fourpi = 12.566370614356;

  physcon2.echarge = 4.8032068e-10;
  physcon2.mpovme = 1836.152755656;
  physcon2.fourpie2c2 = 3.2257536474598294e-39;
  physcon2.velecth = 621252.9631789763;

  astrcon.msun = 1.991e33;
  astrcon.rsun = 6.9595e10;
  astrcon.lsun = 3.9e33;
  astrcon.mearth = 5.979e27;
  astrcon.rearth = 6.371315e8;
  astrcon.au = 1.496e13;
  astrcon.parsec = 3.086e18;
  astrcon.molweight = 2.380952380952381;
}

void unit() {
  if (debug.debugmode == "all") fio::write_free(logun.iuprint, {" entry subroutine units"});

  units.umass = astrcon.msun;
  units.udist = 5.2 * astrcon.au;
  const double udist3 = units.udist * (units.udist * units.udist);
  units.udens = units.umass / udist3;
  units.utime = std::sqrt(udist3 / (physcon.gravconst * units.umass));
  units.uenerg = units.udist * units.udist / (units.utime * units.utime);
  units.uenvol = units.umass / (units.utime * units.utime * units.udist);
  units.umagfd = units.umass / (units.utime * std::sqrt(units.umass * units.udist / physcon.fourpi));

  // Physical barotropic equation of state: three ratios of specific heats
  // and the densities (g/cm^3) at which the law changes.
  physeos.gamphys1 = 5.0 / 3.0;
  physeos.gamphys2 = 1.4;
  physeos.gamphys3 = 2.0;
  physeos.rhophys1 = 2e-13 / units.udens;
  physeos.rhophys2 = 2.2222222222222224e-14 / units.udens;
  physeos.rhophys3 = 2.9e-12 / units.udens;
  physeos.rhophys4 = 5.4000000000000004e-12 / units.udens;
  physeos.rhophys5 = 7.5e-11 / units.udens;
  physeos.rhophys6 = 2e-13 / units.udens;

  // Variable-gamma equation of state and its critical densities.
  vargam.vargam(1) = 1.4;
  vargam.vargam(2) = 1.0;
  vargam.vargam(3) = 5.0 / 3.0;
  polyk2.rhogam1 = 1e-13 / units.udens;
  polyk2.rhogam2 = 1e-10 / units.udens;
  polyk2.rhogam3 = 1.0 / units.udens;

  if (debug.debugname.str().substr(0, 4) == "unit") {
    fio::write(logun.iuprint, "(1X,5(1PE12.5,1X))",
               {units.umass, units.udist, units.udens, units.utime, units.uenerg});
    fio::write(logun.iuprint, "(1X,5(1PE12.5,1X))", {units.uenvol});
  }
}

void scaling(double t, double& a, double& adot, double& hexp) {
  a = 1.0 + expan.vexpan * t;
  adot = expan.vexpan;
  hexp = expan.vexpan / a;
}
