// Energies, escaping mass and momenta of the particles this process holds.
// No messages: the summary and the dump header sum the blocks over processes.
#include <cmath>
#include <vector>

#include "commons/angm.h"
#include "commons/cgas.h"
#include "commons/debug.h"
#include "commons/densi.h"
#include "commons/ener1.h"
#include "commons/ener2.h"
#include "commons/ener3.h"
#include "commons/eosq.h"
#include "commons/expan.h"
#include "commons/fracg.h"
#include "commons/gtime.h"
#include "commons/linm.h"
#include "commons/logun.h"
#include "commons/part.h"
#include "commons/phase.h"
#include "commons/ptmass.h"
#include "commons/varet.h"
#include "io/fio.h"
#include "report/report.h"
#include "report/report_detail.h"

namespace report_detail {

double thermal_energy(double m, double u, double rho, bool entropy, double gamma) {
  if (!entropy) return m * u;
  // With gamma = 1 the entropy variable is an isothermal sound speed squared;
  // the thermal energy of that gas is taken as 3/2 of it per unit mass.
  if (gamma == 1.0) return 1.5 * m * u;
  return m * u * std::pow(rho, gamma - 1.0) / (gamma - 1.0);
}

double escape_thermal_term(double m, double u, double pr, double rho, bool intener, double gamma) {
  if (intener) return m * u;
  // P / (rho (gamma - 1)) is the specific internal energy only for gamma
  // other than 1; an isothermal gas takes 3/2 of its u, as its thermal energy.
  if (gamma == 1.0) return 1.5 * m * u;
  return m * pr / (rho * (gamma - 1.0));
}

std::string debug_values(const std::vector<double>& v) {
  std::string line;
  for (double x : v) line += fio::fmtPE(x, 12, 5);
  return line;
}

}  // namespace report_detail

void toten() {
  if (debug.debugmode == "all") fio::write_line(logun.iuprint, " entry subroutine toten");

  ener2.trad = 0.0;
  ener2.tmag = 0.0;
  fracg.escap = 0.0;
  double skin = 0.0, srotz = 0.0, srotx = 0.0, sgrav = 0.0, sterm = 0.0;

  // Without homologous expansion vexpan is 0 and a is 1.
  const double a = 1.0 + expan.vexpan * gtime.gt;
  const bool intener = varet.varet == "intener";
  const bool entropy = varet.varet == "entropy";
  const double gamma = cgas.gamma;

  for (int32_t i = 1; i <= part.npart; ++i) {
    const int8_t kind = phase.iphase(i);
    if (kind < 0) continue;
    const double x = part.xyzmh(1, i), y = part.xyzmh(2, i), z = part.xyzmh(3, i);
    const double m = part.xyzmh(4, i);
    const double vx = part.vxyzu(1, i), vy = part.vxyzu(2, i), vz = part.vxyzu(3, i);
    const double u = part.vxyzu(4, i);
    const double v2 = vx * vx + vy * vy + vz * vz;
    skin += m * v2;

    // Rotation about z and about x; a slot on the axis adds nothing.
    const double r2 = x * x + y * y;
    if (r2 != 0.0) {
      const double lz = x * vy - y * vx;
      srotz += m * lz * lz / r2;
    }
    const double s2 = y * y + z * z;
    if (s2 != 0.0) {
      const double lx = y * vz - z * vy;
      srotx += m * lx * lx / s2;
    }

    // The two potentials are 4-byte values, added as such.
    const float phi = ener1.poten(i) + ener3.potenadd(i);
    const double e = m * static_cast<double>(phi) / a;
    sgrav += e;

    // A slot moving towards the origin is judged without its kinetic energy.
    const double k = (vx * x + vy * y + vz * z >= 0.0) ? v2 : 0.0;
    double t = 0.0;
    if (kind == 0) {
      t = report_detail::escape_thermal_term(m, u, eosq.pr(i), densi.rho(i), intener, gamma);
      sterm += report_detail::thermal_energy(m, u, densi.rho(i), entropy, gamma);
    }
    if (e + m * k / 2.0 + t > 0.0) fracg.escap += m;
  }

  ener2.tkin = skin / 2.0;
  ener2.trotz = srotz / 2.0;
  ener2.trotx = srotx / 2.0;
  ener2.tgrav = sgrav / 2.0;
  ener2.tterm = sterm;

  if (debug.debugname == "toten")
    fio::write_line(logun.iuprint, report_detail::debug_values({ener2.tkin, ener2.trotz, ener2.trotx,
                                                                ener2.tgrav, ener2.tterm, 0.0, 0.0}));
}

void angmom() {
  if (debug.debugmode == "all") fio::write_line(logun.iuprint, " entry subroutine angmom");

  angm = angm_t{};
  linm = linm_t{};
  for (int32_t i = 1; i <= part.npart; ++i) {
    if (phase.iphase(i) < 0) continue;
    const double x = part.xyzmh(1, i), y = part.xyzmh(2, i), z = part.xyzmh(3, i);
    const double m = part.xyzmh(4, i);
    const double vx = part.vxyzu(1, i), vy = part.vxyzu(2, i), vz = part.vxyzu(3, i);
    angm.angmx += m * (y * vz - z * vy);
    angm.angmy += m * (z * vx - x * vz);
    angm.angmz += m * (x * vy - y * vx);
    linm.linmx += m * vx;
    linm.linmy += m * vy;
    linm.linmz += m * vz;
  }
  // The spins of the point masses this process holds.
  for (int32_t k = 1; k <= ptmass.nptmass; ++k) {
    angm.angmx += ptmass.spinx(k);
    angm.angmy += ptmass.spiny(k);
    angm.angmz += ptmass.spinz(k);
  }
  angm.angmtot = std::sqrt(angm.angmx * angm.angmx + angm.angmy * angm.angmy + angm.angmz * angm.angmz);
  linm.linmtot = std::sqrt(linm.linmx * linm.linmx + linm.linmy * linm.linmy + linm.linmz * linm.linmz);

  if (debug.debugname == "angmom")
    fio::write_line(logun.iuprint,
                    report_detail::debug_values({angm.angmx, angm.angmy, angm.angmz, angm.angmtot,
                                                 linm.linmx, linm.linmy, linm.linmz, linm.linmtot}));
}
