// Stand-ins, for this test binary only, for services of other subsystems
// that are not yet part of the program: each is a weak definition that a
// real definition replaces as soon as one is linked in.  Failures print their
// line and end the process with status 1, as the real failure path does.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "commons/eosq.h"
#include "commons/unique.h"
#include "driver/error.h"
#include "io/fio.h"
#include "sph/pending.h"

#define WEAK __attribute__((weak))

// Equation of state for the laws the tests use (isothermal, adiabatic and
// the entropy variable), until the program's own is part of the tree.
#if !__has_include("sph/eospg.cpp")
WEAK void eospg(int32_t ipart, FArray2<double>& vxyzu, const FArray1<float>& rho,
                FArray1<float>& pr, FArray1<float>& vsound, const FArray2<double>*) {
  const double u = vxyzu(4, ipart), r = rho(ipart), g = cgas.gamma;
  if (u <= 0.0) fail("ERROR - vxyzu(4,ipart).LE.0 ", {u, ipart});
  const char e = cgas.encal.c[0];
  if (e == 'i' || e == 't') {
    pr(ipart) = static_cast<float>(2.0 / 3.0 * u * r);
    vsound(ipart) = std::sqrt(pr(ipart) / rho(ipart));
  } else if (e == 'a' || e == 'c') {
    pr(ipart) = static_cast<float>((g - 1.0) * u * r);
    vsound(ipart) = static_cast<float>(std::sqrt(g * pr(ipart) / r));
  } else {
    pr(ipart) = static_cast<float>(u * std::pow(r, g));
    vsound(ipart) = static_cast<float>(std::sqrt(g * pr(ipart) / r));
  }
}
#endif
#if !__has_include("prepare/gaslookup.cpp")
WEAK double getcv(float, double) { return 1.0; }
WEAK double get1overmu(float, double) { return 1.0; }
#endif
#if !__has_include("prepare/getkappa.cpp")
WEAK double getkappa(double, double, float) { return 0.0; }
#endif
WEAK void planetpotential(double& px, double& py, double& pz, int32_t imigrate, double tmigstop,
                          double pmrate, double r0, double t) {
  const double m = xforce.xmass;
  const double phi = t * std::sqrt(m / (r0 * r0 * r0));
  px = r0 * std::cos(phi);
  py = r0 * std::sin(phi);
  pz = 0.0;
}
WEAK void fexternalb(double, double, double, double, float, double&, double&, double&) {
  fail("unknown/unimplemented iBext in COMMONS/tokamak");
}
WEAK double hillmass(double m, int32_t, double, int32_t) { return 2.0 * m; }
