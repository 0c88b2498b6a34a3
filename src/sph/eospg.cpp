// Equation of state of one gas particle.
#include "sph/eospg.h"

#include <cmath>

#include "commons/bodys.h"
#include "commons/cgas.h"
#include "commons/logun.h"
#include "commons/physcon.h"
#include "commons/physeos.h"
#include "commons/polyk2.h"
#include "commons/sort.h"
#include "commons/unique.h"
#include "commons/units.h"
#include "commons/vargam.h"
#include "commons/varet.h"
#include "base/error.h"
#include "io/fio.h"
#include "prepare/gaslookup.h"

namespace {

// A particle of the second object of a two-body set-up (identity in
// n1+1 .. n1+n2) takes its own reference energy in the barotropic laws.
bool in_object2(int32_t ipart) {
  const int64_t id = unique.iunique(sort.idumpslot(ipart));
  return id > bodys.n1 && id <= static_cast<int64_t>(bodys.n1) + bodys.n2;
}

// Reference energy of the barotropic laws: uzero_n2 for object 2, otherwise
// the polytropic constant at the reference density.
double reference_energy(int32_t ipart) {
  if (in_object2(ipart)) return polyk2.uzero_n2;
  return polyk2.RK2 * std::pow(polyk2.rhozero, cgas.gamma - 1.0);
}

// Energy of the three-piece variable-gamma law at density rho, continuous at
// the critical densities; piece is set to 1..4.
double vargam_energy(double k1, double rho, int& piece) {
  const double rc1 = polyk2.rhogam1, rc2 = polyk2.rhogam2, rc3 = polyk2.rhogam3;
  const double g1 = vargam.vargam(1) - 1.0;
  const double g2 = vargam.vargam(2) - 1.0;
  const double g3 = vargam.vargam(3) - 1.0;
  const double k2 = k1 / std::pow(rc1, g1);
  const double k3 = k2 * std::pow(rc2, g1) / std::pow(rc2, g2);
  if (rho < rc1) {
    piece = 1;
    return k1;
  }
  if (rho < rc2) {
    piece = 2;
    return k2 * std::pow(rho, g1);
  }
  if (rho < rc3) {
    piece = 3;
    return k3 * std::pow(rho, g2);
  }
  piece = 4;
  return k3 * (std::pow(rc3, g2) / std::pow(rc3, g3)) * std::pow(rho, g3);
}

// Energy of the physical barotropic law and the ratio of specific heats of
// its piece.
double physeos_energy(double k, double rho, double& gam) {
  if (rho < physeos.rhophys4) {
    gam = physeos.gamphys1;
    return k * (1.0 + std::pow(rho / physeos.rhophys1, physeos.gamphys1 - 1.0));
  }
  if (rho < physeos.rhophys5) {
    gam = physeos.gamphys2;
    return k * (1.0 + std::pow(rho / physeos.rhophys2, physeos.gamphys2 - 1.0));
  }
  gam = physeos.gamphys3;
  return k * (1.0 + std::pow(rho / physeos.rhophys3, physeos.gamphys3 - 1.0));
}

// Isothermal sound speed sqrt(P/rho) in 4-byte arithmetic.
inline float isothermal_sound(float p, float rho) { return std::sqrt(p / rho); }

// Sound speed sqrt(gam P/rho) from the stored pressure.
inline float adiabatic_sound(double gam, float p, float rho) {
  return static_cast<float>(std::sqrt(gam * static_cast<double>(p) / static_cast<double>(rho)));
}

// Pressure of the real-gas law from the gas tables.
inline float realgas_pressure(float rho, double u) {
  const double cv = getcv(rho, u);
  const double rmu = get1overmu(rho, u);
  return static_cast<float>(physcon.rgasconst * static_cast<double>(rho) * (u / cv) * rmu / units.uenerg);
}

}  // namespace

void eospg(int32_t ipart, FArray2<double>& vxyzu, const FArray1<float>& rho, FArray1<float>& pr,
           FArray1<float>& vsound, const FArray2<double>* /*ekcle*/) {
  const double u = vxyzu(4, ipart);
  if (!(u > 0.0)) fail("ERROR - vxyzu(4,ipart).LE.0 ", {u, ipart});

  const float rhof = rho(ipart);
  const double rhod = static_cast<double>(rhof);
  const double gam = cgas.gamma;
  const auto& encal = cgas.encal;

  if (encal == "v") {
    int piece = 1;
    const double unew = vargam_energy(reference_energy(ipart), rhod, piece);
    vxyzu(4, ipart) = unew;
    const float p = static_cast<float>(2.0 / 3.0 * unew * rhod);
    pr(ipart) = p;
    vsound(ipart) = piece == 1 ? isothermal_sound(p, rhof) : adiabatic_sound(vargam.vargam(piece - 1), p, rhof);
  } else if (encal == "x") {
    double gphys = 0.0;
    const double unew = physeos_energy(reference_energy(ipart), rhod, gphys);
    vxyzu(4, ipart) = unew;
    const float p = static_cast<float>(2.0 / 3.0 * unew * rhod);
    pr(ipart) = p;
    vsound(ipart) = adiabatic_sound(gphys, p, rhof);
  } else if (encal == "i" || encal == "t") {
    const float p = static_cast<float>(2.0 / 3.0 * u * rhod);
    pr(ipart) = p;
    vsound(ipart) = isothermal_sound(p, rhof);
  } else if (encal == "a" || encal == "c") {
    const float p = static_cast<float>((gam - 1.0) * u * rhod);
    pr(ipart) = p;
    vsound(ipart) = adiabatic_sound(gam, p, rhof);
  } else if (encal == "r") {
    if (in_object2(ipart)) {
      vxyzu(4, ipart) = polyk2.uzero_n2;
      const float p = static_cast<float>(2.0 / 3.0 * polyk2.uzero_n2 * rhod);
      pr(ipart) = p;
      vsound(ipart) = isothermal_sound(p, rhof);
    } else {
      const float p = realgas_pressure(rhof, u);
      pr(ipart) = p;
      vsound(ipart) = adiabatic_sound(gam, p, rhof);
    }
  } else if (encal == "m") {
    const float p = realgas_pressure(rhof, u);
    pr(ipart) = p;
    vsound(ipart) = adiabatic_sound(gam, p, rhof);
  } else if (encal == "p") {
    const double unew = polyk2.RK2 * std::pow(rhod, gam - 1.0);
    vxyzu(4, ipart) = unew;
    const float p = static_cast<float>(2.0 / 3.0 * unew * rhod);
    pr(ipart) = p;
    vsound(ipart) = adiabatic_sound(gam, p, rhof);
  } else if (varet.varet == "entropy") {
    const float p = static_cast<float>(u * std::pow(rhod, gam));
    pr(ipart) = p;
    vsound(ipart) = adiabatic_sound(gam, p, rhof);
  } else {
    fio::write(logun.iuprint, "('encal = ',A1)", {encal.full()});
    error("eospg  ", 1);
  }
}
