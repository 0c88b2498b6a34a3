/*
 * Maintains a drag table over log10 radius, azimuth and polar angle, held in the shared radtran3
 * block. dragtable sets the axes and has to run before the other functions, since the index
 * lookup, the writer and the reader's radial check all use them. The writer and reader share one
 * record order: cell counts, nine axis values, two masses, then one record per cell. A mismatch or
 * failed read generally ends the job, but a small difference in planet mass is settled in favour
 * of the file.
 */
#include "sph/dragtable.h"

#include <cmath>
#include <vector>

#include "commons/logun.h"
#include "commons/physcon.h"
#include "commons/planet2.h"
#include "commons/radtran3.h"
#include "commons/xforce.h"
#include "base/error.h"
#include "io/fio.h"
#include "sinks/hillmass.h"

namespace {
// The divisor 100.0 in dragtable and the out-of-range index 101 in dragcoordinates are separate
// literals that must change together with these counts.
constexpr int32_t nr = 100, np = 100, nt = 100;

[[noreturn]] void stop_now() { abort_job(1); }
}  // namespace

void dragtable() {
  radtran3_t& d = radtran3;
  // The outer edge is five times the cube root of a third of the mass ratio: a ratio of 3e-6 gives
  // 5 * 0.01 = 0.05, or -1.301 in log10.
  d.draglogrmax = std::log10(5.0 * std::cbrt(planet2.coremass_orig / (3.0 * xforce.xmass)));
  d.draglogrmin = std::log10(planet2.planetradius);
  d.dragphimin = -physcon.pi;
  d.dragphimax = physcon.pi;
  d.dragthmin = 0.0;
  d.dragthmax = physcon.pi;
  // Cells are equal in log10 r, so they widen outwards: an inner radius of 0.0005 and an outer one
  // of 0.05 give steps of 0.02.
  d.dragdlogr = (d.draglogrmax - d.draglogrmin) / 100.0;
  d.dragdphi = (d.dragphimax - d.dragphimin) / 100.0;
  d.dragdth = physcon.pi / 100.0;
  fio::write_free(6, {d.draglogrmin, d.draglogrmax, d.dragdlogr});
  fio::write_free(6, {d.dragphimin, d.dragphimax, d.dragdphi});
  fio::write_free(6, {d.dragthmin, d.dragthmax, d.dragdth});
}

void dragcoordinates(double r, double phi, double theta, int32_t& ir, int32_t& ip, int32_t& it) {
  const radtran3_t& d = radtran3;
  // Only the upper limits are tested here; an angle below its minimum yields an index under 1 and
  // is caught by the range check at the end.
  if (phi > d.dragphimax || theta > d.dragthmax) {
    fio::write_free(6, {"Angles beyond drag table limits"});
    fio::write_free(6, {"Check angle setup: +-1 or something"});
    fio::write_free(6, {phi, d.dragphimax});
    fio::write_free(6, {theta, d.dragthmax});
    stop_now();
  }
  const double l = std::log10(r);
  if (l >= d.draglogrmax) {
    // 101 lies outside the table, so a caller must test ir before using it as a subscript.
    ir = 101;
    ip = 1;
    it = 1;
    return;
  }
  // Truncation toward zero after adding 1, through the checked conversion.
  auto trunc_index = [](double x) {
    return static_cast<int32_t>(checked_index(std::trunc(x), -2147483647LL, 2147483647LL, "drag table index"));
  };
  // Every radius below the inner edge is clamped to the first cell, also the
  // centre itself, where log10 r is -infinity.
  const double xr = (l - d.draglogrmin) / d.dragdlogr + 1.0;
  // With a lower edge of -3.301 and steps of 0.02, log10 r = -2.291 gives xr = 51.5 and cell 51.
  // Testing xr first keeps an infinite value out of the integer conversion.
  ir = xr < 1.0 ? 1 : std::max<int32_t>(1, trunc_index(xr));
  // For phi = 0.1 this is 3.2416 / 0.06283 + 1 = 52.6, hence cell 52.
  ip = trunc_index((phi - d.dragphimin) / d.dragdphi + 1.0);
  it = trunc_index((theta - d.dragthmin) / d.dragdth + 1.0);
  if (ir <= nr && ip >= 1 && ip <= np && it >= 1 && it <= nt) return;
  fio::write_free(6, {"Index beyond allowed range"});
  fio::write_free(6, {"ir, ip, it : ", ir, ip, it});
  fio::write_free(6, {"res r, p, t: ", nr, np, nt});
  stop_now();
}

void write_dragtable(int32_t iunit) {
  const radtran3_t& d = radtran3;
  const double hm = hillmass(xforce.planetmass, 0, xforce.xmass, 0);
  const int32_t counts[3] = {nr, np, nt};
  fio::write_record(iunit, counts, sizeof counts);
  const double axes[9] = {d.draglogrmin, d.draglogrmax, d.dragdlogr, d.dragphimin, d.dragphimax,
                          d.dragdphi,    d.dragthmin,   d.dragthmax, d.dragdth};
  fio::write_record(iunit, axes, sizeof axes);
  const double masses[2] = {xforce.planetmass, hm};
  fio::write_record(iunit, masses, sizeof masses);
  // The polar index runs fastest, one value per record; read_dragtable must loop in the same order
  // or the cells are transposed.
  for (int32_t ir = 1; ir <= nr; ++ir)
    for (int32_t ip = 1; ip <= np; ++ip)
      for (int32_t it = 1; it <= nt; ++it) {
        const double v = d.dragtab(ir, ip, it);
        fio::write_record(iunit, &v, sizeof v);
      }
  fio::close(iunit);
}

void read_dragtable() {
  radtran3_t& d = radtran3;
  const int32_t u = logun.iudrag;
  auto check = [](const fio::BinStatus& st) {
    if (!st.ok()) {
      fio::write_free(6, {"An error has occurred reading drag file"});
      stop_now();
    }
  };
  int32_t counts[3] = {0, 0, 0};
  check(fio::read_record_into(u, counts, sizeof counts, false));
  // The counts are checked before any cell is read, so a table of another size never reaches
  // dragtab.
  if (counts[0] != nr || counts[1] != np || counts[2] != nt) {
    fio::write(logun.iuprint, "(A,A,/)",
               {"Drag table resolution being read in does not ", "match resolution set in radtran3"});
    const char* lab[3] = {"ir", "ip", "it"};
    const int32_t code[3] = {nr, np, nt};
    for (int k = 0; k < 3; ++k)
      fio::write(logun.iuprint, "(A,A2,A,I6,1X,I6)", {"(code, table) ", lab[k], " = ", code[k], counts[k]});
    stop_now();
  }
  double axes[9];
  check(fio::read_record_into(u, axes, sizeof axes, false));
  // The tolerance is absolute in log10, so an edge may differ by about 2.3 percent in radius. The
  // angular axes are not compared, as dragtable sets them from constants.
  if (std::fabs(axes[0] - d.draglogrmin) > 0.01 || std::fabs(axes[1] - d.draglogrmax) > 0.01 ||
      std::fabs(axes[2] - d.dragdlogr) > 0.01) {
    fio::write(logun.iuprint, "(A)", {"Drag table: Radial scale changed"});
    fio::write(logun.iuprint, "(A,3(1PE12.5,1X))", {"(read in) min, max, delta ", axes[0], axes[1], axes[2]});
    fio::write(logun.iuprint, "(A,3(1PE12.5,1X))",
               {"(new    ) min, max, delta ", d.draglogrmin, d.draglogrmax, d.dragdlogr});
    stop_now();
  }
  double masses[2];
  check(fio::read_record_into(u, masses, sizeof masses, false));
  const double dm = std::fabs(masses[0] - xforce.planetmass);
  // Differences up to 1e-20 pass silently, and those from 1e-6 stop the job. In between the file
  // wins: 3.00e-5 in the file against 3.05e-5 in the run differ by 5e-7, so the run continues with
  // 3.00e-5.
  if (dm > 1.0e-20) {
    fio::write(logun.iuprint, "(A)", {"Planet mass does not match in dragfile"});
    fio::write(logun.iuprint, "(A,1PE15.8)", {"(read in here   ) mass ", masses[0]});
    fio::write(logun.iuprint, "(A,1PE15.8)", {"(read in options) mass ", xforce.planetmass});
    if (dm >= 1.0e-6) {
      fio::write(logun.iuprint, "(A)", {"ERROR : Mass difference too large."});
      stop_now();
    }
    fio::write_free(logun.iuprint, {"Drag file mass overwrites ifile"});
    xforce.planetmass = masses[0];
  }
  for (int32_t ir = 1; ir <= nr; ++ir)
    for (int32_t ip = 1; ip <= np; ++ip)
      for (int32_t it = 1; it <= nt; ++it) {
        double v = 0;
        check(fio::read_record_into(u, &v, sizeof v, true));
        d.dragtab(ir, ip, it) = v;
      }
  fio::close(u);
}
