// The legacy image layout: one record per image, its fields one after
// another without gaps (see write_legacy for the order).  Counts read from a
// file are checked against the arrays that receive them before anything is
// stored.
#include <cstring>
#include <string>
#include <vector>

#include "commons/binary.h"
#include "commons/bodys.h"
#include "commons/cgas.h"
#include "commons/densi.h"
#include "commons/ener2.h"
#include "commons/ener3.h"
#include "commons/fracg.h"
#include "commons/gtime.h"
#include "commons/idim.h"
#include "commons/part.h"
#include "commons/phase.h"
#include "commons/ptmass.h"
#include "commons/stepopt.h"
#include "commons/timei.h"
#include "commons/units.h"
#include "base/error.h"
#include "io/fio.h"
#include "tools/tools.h"

namespace tools {

namespace {

// Cursor over one record read whole.
struct Cursor {
  // Held by reference, so the buffer must outlive the cursor and keep its size while it is being
  // read.
  const std::vector<char>& b;
  std::size_t pos = 0;
  template <class T>
  T get() {
    T v;
    std::memcpy(&v, b.data() + pos, sizeof v);
    pos += sizeof v;
    return v;
  }
};

// Callers rely on this not returning: the code after each check uses the value as valid.
[[noreturn]] void damaged(const std::string& file, int64_t rec, const std::string& what) {
  fail("ERROR - legacy image file " + file + " record " + std::to_string(rec) + ": " + what);
}

}  // namespace

// Returns false at end of file before the commons or extra are touched. reduce depends on this:
// after its loop ends, the image read last is still in memory and is written once more as the
// final one.
bool read_legacy(int unit, const std::string& file, LegacyExtra& extra) {
  // Static, so one buffer serves successive calls; two calls must not overlap.
  static std::vector<char> buf;
  const int64_t rec = fio::record_number(unit);
  // The limit is the size for full arrays plus 1 MiB, which leaves room for bytes after the last
  // field.
  fio::set_maxreclen(unit, legacy_bytes(idim, iptdim) + (int64_t{1} << 20));
  fio::BinStatus st = fio::read_record(unit, buf);
  if (st.code == fio::BinCode::Eof) return false;
  if (!st.ok()) {
    std::string m = st.msg;
    // Drops the 8-character prefix, since damaged puts its own in front.
    if (m.rfind("ERROR - ", 0) == 0) m = m.substr(8);
    damaged(file, rec, m);
  }
  const int64_t len = static_cast<int64_t>(buf.size());
  // The header up to N, then up to P, decide how long the record must be.
  constexpr int64_t before_n = 3 * 8;
  if (len < before_n + 4) damaged(file, rec, "record of " + std::to_string(len) + " bytes is shorter than its fields");
  int32_t n;
  std::memcpy(&n, buf.data() + before_n, 4);
  // Must precede the offset below: a negative count would shrink before_p and let a short record
  // pass the length test.
  if (n < 0 || n > idim)
    damaged(file, rec, "particle count " + std::to_string(n) + " outside 0 to " + std::to_string(idim));
  // Sums to 108 + 85 n bytes, in 64-bit arithmetic so that a large n cannot overflow. With n = 10
  // the point-mass count starts at byte 958 and the record needs at least 962.
  const int64_t before_p = 3 * 8 + 3 * 4 + 4 * 8 + 8 * int64_t{n} + 4 * 8 + 8 * 8 * int64_t{n} + 2 * 4 * int64_t{n} +
                           8 + 4 * int64_t{n} + int64_t{n};
  if (len < before_p + 4) damaged(file, rec, "record of " + std::to_string(len) + " bytes is shorter than its fields");
  int32_t p;
  std::memcpy(&p, buf.data() + before_p, 4);
  if (p < 0 || p > iptdim)
    damaged(file, rec, "point-mass count " + std::to_string(p) + " outside 0 to " + std::to_string(iptdim));
  if (len < legacy_bytes(n, p))
    damaged(file, rec, "record of " + std::to_string(len) + " bytes is shorter than its fields (" +
                           std::to_string(legacy_bytes(n, p)) + ")");
  // Point-mass slots must name particles of the image.
  {
    // A separate cursor looks ahead at the slot list, so a bad entry stops the read while the
    // previous image is still whole.
    Cursor c{buf, static_cast<std::size_t>(before_p + 4)};
    for (int32_t k = 1; k <= p; ++k) {
      int32_t s = c.get<int32_t>();
      if (s < 1 || s > n)
        damaged(file, rec, "point mass " + std::to_string(k) + " names particle " + std::to_string(s) +
                               " outside 1 to " + std::to_string(n));
    }
  }

  // Starts again at byte 0. From here on, the order and the type of each get must mirror
  // write_legacy; one wrong width shifts every later field.
  Cursor c{buf};
  units.udist = c.get<double>();
  units.umass = c.get<double>();
  units.utime = c.get<double>();
  part.npart = c.get<int32_t>();
  bodys.n1 = c.get<int32_t>();
  bodys.n2 = c.get<int32_t>();
  gtime.gt = c.get<double>();
  cgas.gamma = c.get<double>();
  extra.rhozero = c.get<double>();
  extra.RK2 = c.get<double>();
  // Component 5 is stored ahead of the positions, while component 4 follows the velocities.
  for (int32_t i = 1; i <= n; ++i) part.xyzmh(5, i) = c.get<double>();
  fracg.escap = c.get<double>();
  ener2.tkin = c.get<double>();
  ener2.tgrav = c.get<double>();
  ener2.tterm = c.get<double>();
  for (int k = 1; k <= 3; ++k)
    for (int32_t i = 1; i <= n; ++i) part.xyzmh(k, i) = c.get<double>();
  for (int k = 1; k <= 4; ++k)
    for (int32_t i = 1; i <= n; ++i) part.vxyzu(k, i) = c.get<double>();
  for (int32_t i = 1; i <= n; ++i) part.xyzmh(4, i) = c.get<double>();
  for (int32_t i = 1; i <= n; ++i) densi.rho(i) = c.get<float>();
  for (int32_t i = 1; i <= n; ++i) ener3.potenadd(i) = c.get<float>();
  stepopt.dtmax = c.get<double>();
  for (int32_t i = 1; i <= n; ++i) timei.isteps(i) = c.get<int32_t>();
  for (int32_t i = 1; i <= n; ++i) phase.iphase(i) = c.get<int8_t>();
  ptmass.nptmass = c.get<int32_t>();
  for (int32_t k = 1; k <= p; ++k) ptmass.listpm(k) = c.get<int32_t>();
  // Each array is stored whole before the next one, not point mass by point mass.
  for (auto* a : {&ptmass.spinx, &ptmass.spiny, &ptmass.spinz, &ptmass.angaddx, &ptmass.angaddy, &ptmass.angaddz})
    for (int32_t k = 1; k <= p; ++k) (*a)(k) = c.get<double>();
  binary.anglostx = c.get<double>();
  binary.anglosty = c.get<double>();
  binary.anglostz = c.get<double>();
  binary.nreassign = c.get<int32_t>();
  binary.naccrete = c.get<int32_t>();
  binary.nkill = c.get<int32_t>();
  binary.specang = c.get<double>();
  binary.ptmassin = c.get<double>();
  for (auto* a : {&ptmass.spinadx, &ptmass.spinady, &ptmass.spinadz})
    for (int32_t k = 1; k <= p; ++k) (*a)(k) = c.get<double>();
  // Anything after the fields belongs to no field and is left behind.
  return true;
}

// The counts come from the commons, while rhozero and RK2 come from extra, so the caller must pass
// the one filled with this image.
void write_legacy(int unit, const LegacyExtra& extra) {
  const int32_t n = part.npart;
  const int32_t p = ptmass.nptmass;
  fio::RecordOut r;
  r.put(units.udist).put(units.umass).put(units.utime);
  r.put(n).put(bodys.n1).put(bodys.n2);
  r.put(gtime.gt).put(cgas.gamma).put(extra.rhozero).put(extra.RK2);
  for (int32_t i = 1; i <= n; ++i) r.put(part.xyzmh(5, i));
  r.put(fracg.escap).put(ener2.tkin).put(ener2.tgrav).put(ener2.tterm);
  for (int k = 1; k <= 3; ++k)
    for (int32_t i = 1; i <= n; ++i) r.put(part.xyzmh(k, i));
  for (int k = 1; k <= 4; ++k)
    for (int32_t i = 1; i <= n; ++i) r.put(part.vxyzu(k, i));
  for (int32_t i = 1; i <= n; ++i) r.put(part.xyzmh(4, i));
  // Element types matter here: read_legacy takes 4-byte floats for these two arrays and a single
  // byte for each iphase.
  for (int32_t i = 1; i <= n; ++i) r.put(densi.rho(i));
  for (int32_t i = 1; i <= n; ++i) r.put(ener3.potenadd(i));
  r.put(stepopt.dtmax);
  for (int32_t i = 1; i <= n; ++i) r.put(timei.isteps(i));
  for (int32_t i = 1; i <= n; ++i) r.put(phase.iphase(i));
  r.put(p);
  for (int32_t k = 1; k <= p; ++k) r.put(ptmass.listpm(k));
  for (auto* a : {&ptmass.spinx, &ptmass.spiny, &ptmass.spinz, &ptmass.angaddx, &ptmass.angaddy, &ptmass.angaddz})
    for (int32_t k = 1; k <= p; ++k) r.put((*a)(k));
  r.put(binary.anglostx).put(binary.anglosty).put(binary.anglostz);
  r.put(binary.nreassign).put(binary.naccrete).put(binary.nkill);
  r.put(binary.specang).put(binary.ptmassin);
  for (auto* a : {&ptmass.spinadx, &ptmass.spinady, &ptmass.spinadz})
    for (int32_t k = 1; k <= p; ++k) r.put((*a)(k));
  // The fields are gathered first and handed over in one call, giving one record per image.
  fio::write_record(unit, r);
}

}  // namespace tools
