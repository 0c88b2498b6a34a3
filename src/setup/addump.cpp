// Merge of two bodies stored in two dump files of the older layout: each
// body keeps its particles' masses, smoothing lengths, energies, densities,
// steps and kinds, is shifted to a typed centre and moves with a typed bulk
// velocity; the second body can be turned about the z axis first.  The merge
// runs on one process; its one-section result is split among the processes
// of a restart.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "commons/accnum.h"
#include "commons/accurpt.h"
#include "commons/bodys.h"
#include "commons/cgas.h"
#include "commons/debug.h"
#include "commons/densi.h"
#include "commons/ener3.h"
#include "commons/idim.h"
#include "commons/logun.h"
#include "commons/mpi.h"
#include "commons/new.h"
#include "commons/part.h"
#include "commons/phase.h"
#include "commons/physcon.h"
#include "commons/polyk2.h"
#include "commons/ptmass.h"
#include "commons/sort.h"
#include "commons/timei.h"
#include "commons/typef.h"
#include "commons/unique.h"
#include "commons/units.h"
#include "commons/varet.h"
#include "base/error.h"
#include "io/fio.h"
#include "setup/answers.h"
#include "setup/dialogue.h"
#include "setup/variations.h"

namespace {

using setup::say;

// The values of one dump that the equation-of-state questions show.
struct DumpValues {
  int32_t npart = 0;
  double gamma = 0, rhozero = 0, RK2 = 0;
};

// Reads run strictly forward, so the order of calls must match the order of records in the file. A
// read or skip that fails ends the job through check, which is why callers use the values without
// testing a status.
class OldDump {
 public:
  explicit OldDump(int unit) : unit_(unit), name_(fio::file_name(unit)) {}

  // Reads one record of exactly n bytes into p.
  void record(void* p, std::size_t n) {
    fio::BinStatus st = fio::read_record_into(unit_, p, n, true);
    check(st);
  }
  void skip() { check(fio::skip_record(unit_)); }
  // A count record that must hold count (else the job fails with line),
  // then the record of that many values into p.
  template <class T>
  void counted(T* p, int32_t count, const char* line) {
    // The count is compared before the values are read, so p needs room for just the expected
    // number. For counted(ints, 6, ...) that is a 4-byte record holding 6, then a 24-byte record.
    int32_t n = 0;
    record(&n, 4);
    if (n != count) fail(line);
    record(p, static_cast<std::size_t>(count) * sizeof(T));
  }
  // Record 1, whose first field tells the byte order.
  bool first_record(int32_t f[3]) {
    // The five pieces make one record of 4 + 8 + 4 + 4 + 4 = 24 bytes. r2 and i4 are read only to
    // fill out that length; the three integers handed back are the marks the caller compares.
    // Foreign byte order returns false instead of failing here, so that the caller can give its
    // own message, and f is then left unset.
    int32_t i1 = 0, i3 = 0, i4 = 0, i5 = 0;
    double r2 = 0;
    fio::BinStatus st = fio::read_record_pieces(unit_, {{&i1, 4}, {&r2, 8}, {&i3, 4}, {&i4, 4}, {&i5, 4}}, true);
    if (st.code == fio::BinCode::OtherByteOrder) return false;
    check(st);
    f[0] = i1;
    f[1] = i3;
    f[2] = i5;
    return true;
  }
  const std::string& name() const { return name_; }

 private:
  // A file that ends too early is reported and stopped under the routine's name; other read errors
  // fail with the file name, which tells the two dumps apart.
  void check(const fio::BinStatus& st) {
    if (st.ok()) return;
    if (st.code == fio::BinCode::Eof || st.code == fio::BinCode::Truncated) {
      report("ERROR - " + st.msg);
      error("addump ", 1);
    }
    fail("ERROR - dump file " + name_ + ": " + st.msg);
  }
  int unit_;
  std::string name_;
};

template <class T>
std::vector<T> array_record(OldDump& d, int32_t n) {
  // With n = 0 the vector is empty but a record of zero bytes is still read, which keeps the file
  // position in step for an empty body.
  std::vector<T> v(static_cast<std::size_t>(n));
  d.record(v.data(), v.size() * sizeof(T));
  return v;
}

// Reads one dump of the older layout into slots offset + 1 ... offset +
// npart.
DumpValues read_old_dump(int unit, int32_t offset) {
  OldDump d(unit);
  DumpValues out;
  int32_t f[3];
  // The order of the two tests matters: f holds nothing when first_record returns false, and the
  // short circuit keeps it from being looked at.
  if (!d.first_record(f) || f[0] != 690706) fail("ERROR 1 in rdump: ENDIANNESS wrong?");
  if (f[1] != 780806) fail("ERROR 2 in rdump: default integer size wrong");
  if (f[2] != 690706) fail("ERROR 3 in rdump: default real size wrong");
  char ident[100];
  d.record(ident, 100);
  int32_t n = 0;
  int32_t ints[6];
  d.counted(ints, 6, "ERROR 4 in rdump");
  const int32_t npart = ints[0];
  // These four count records are read to move past them; each overwrites n and none is used.
  for (int k = 0; k < 4; ++k) d.record(&n, 4);
  double reals[14];
  d.counted(reals, 14, "ERROR 5 in rdump");
  out.gamma = reals[2];
  out.rhozero = reals[3];
  out.RK2 = reals[4];
  d.record(&n, 4);
  double u[3];
  d.counted(u, 3, "ERROR 6 in rdump");
  // The units go straight into the shared block, so each call replaces those of the call before.
  // addump_from derives the other units only after its second call.
  units.udist = u[0];
  units.umass = u[1];
  units.utime = u[2];
  int32_t nblocks = 0;
  d.record(&nblocks, 4);
  // The lower bound guarantees that the point-mass count in counts[1] was read, the upper one
  // keeps b inside counts[4].
  if (nblocks < 2 || nblocks > 4) fail("ERROR 7 in rdump");
  int64_t counts[4] = {0, 0, 0, 0};
  for (int b = 0; b < nblocks; ++b) {
    int64_t cnt = 0;
    int32_t nums[8];
    // One record per block, 8 + 8 * 4 = 40 bytes. Of these only the leading count is used; nums
    // just takes up the rest.
    fio::BinStatus st = fio::read_record_pieces(unit, {{&cnt, 8}, {nums, sizeof nums}}, true);
    if (!st.ok()) {
      if (st.code == fio::BinCode::Eof || st.code == fio::BinCode::Truncated) {
        report("ERROR - " + st.msg);
        error("addump ", 1);
      }
      fail("ERROR - dump file " + d.name() + ": " + st.msg);
    }
    counts[b] = cnt;
    if (b == 0 && cnt != npart) fail("ERROR 8 in rdump: npart wrong");
    // The third and fourth blocks must hold a single element, or as many as the particles when
    // there is at most one. With npart = 1000 a count of 1 passes and 1000 fails; with npart = 0
    // both 0 and 1 pass.
    const bool ok = cnt == 1 || (npart <= 1 && cnt == npart);
    if (b == 2 && !ok) fail("ERROR 9 in rdump: iradtrans wrong ", {cnt, 1, npart});
    if (b == 3 && !ok) fail("ERROR 10 in rdump: imhd wrong ", {cnt, 1, npart});
  }
  // Must precede the array reads, which turn npart into an unsigned size: a negative count would
  // become a huge allocation.
  if (npart < 0) fail("ERROR - dump file " + d.name() + ": negative particle count", {npart});
  // The sum is formed in 64 bits so that it cannot wrap before the comparison. For the second body
  // offset is the first body's count, so this also bounds the merged total.
  if (static_cast<int64_t>(offset) + npart > idim)
    fail("ERROR - dump file " + d.name() + ": its particles do not fit into the slots of a process:",
         {static_cast<int64_t>(offset) + npart, "slots needed,", idim, "held"});
  if (counts[1] < 0) fail("ERROR - dump file " + d.name() + ": negative point-mass count", {counts[1]});
  out.npart = npart;

  // From here the order and element types are the file layout: 4-byte steps, 1-byte kinds, five
  // then four 8-byte components, and 4-byte densities. Changing either puts later reads out of
  // step.
  const auto steps = array_record<int32_t>(d, npart);
  const auto kinds = array_record<int8_t>(d, npart);
  for (int32_t i = 1; i <= npart; ++i) {
    timei.isteps(offset + i) = steps[i - 1];
    phase.iphase(offset + i) = kinds[i - 1];
  }
  // Each record holds one component for all particles, hence the component loop outside and a
  // buffer that is then spread over the offset slots. Component 4 is the mass.
  for (int k = 1; k <= 5; ++k) {
    const auto v = array_record<double>(d, npart);
    for (int32_t i = 1; i <= npart; ++i) part.xyzmh(k, offset + i) = v[i - 1];
  }
  for (int k = 1; k <= 4; ++k) {
    const auto v = array_record<double>(d, npart);
    for (int32_t i = 1; i <= npart; ++i) part.vxyzu(k, offset + i) = v[i - 1];
  }
  const auto rho = array_record<float>(d, npart);
  for (int32_t i = 1; i <= npart; ++i) densi.rho(offset + i) = rho[i - 1];
  // One record after the density is passed over, then ten more if the dump has point masses. Their
  // contents are not needed, because addump_from rebuilds the point-mass list from the kinds and
  // zeroes the spins.
  d.skip();
  if (counts[1] > 0)
    for (int k = 0; k < 10; ++k) d.skip();
  return out;
}

std::string values_line(double a, double b) {
  return " object 1 had " + fio::fmtE(a, 12, 5) + " object 2 had " + fio::fmtE(b, 12, 5);
}

}  // namespace

void addump() { addump_from(5, "standard input"); }

// The questions on placement come first because both bodies are moved as soon as they are read.
// Body 1 must be read before body 2, since its count is the slot offset of the second.
void addump_from(int unit, const std::string& label) {
  if (debug.debugmode == "all") fio::write_free(logun.iuprint, {" entry subroutine addump"});
  if (mpi.numproc > 1)
    answers::refuse("the merge of two bodies runs on one process, not " + std::to_string(mpi.numproc) +
                    ": its result is split among the processes of a restart");
  answers::attach(unit, label);
  // Cleared here because the body loops below add to them particle by particle.
  bodys.bmass1 = 0;
  bodys.bmass2 = 0;
  say(" PARTICLE SET UP");
  say("");
  say("");
  say(" self-gravity included? (y/n)");
  typef.iselfgrav = answers::letter(" self-gravity included? (y/n)") == 'y' ? 1 : 0;
  say(" give the position and the velocity of the cm of body 1");
  // Elements 1 to 3 are the position and 4 to 6 the velocity, which is why the loops below read
  // the velocity at k + 3.
  answers::numbers(" give the position and the velocity of the cm of body 1",
                   {newset.body1cm(1), newset.body1cm(2), newset.body1cm(3), newset.body1cm(4), newset.body1cm(5),
                    newset.body1cm(6)});
  say(" give the position and the velocity of the cm of body 2");
  answers::numbers(" give the position and the velocity of the cm of body 2",
                   {newset.body2cm(1), newset.body2cm(2), newset.body2cm(3), newset.body2cm(4), newset.body2cm(5),
                    newset.body2cm(6)});
  say(" do you want to rotate body 2? (y/n)");
  // Zero stands when the answer is no: cosine 1 and sine 0 then leave x and y unturned, so the
  // body 2 loop needs no separate case.
  newset.rotangle = 0;
  if (answers::letter(" do you want to rotate body 2? (y/n)") == 'y') {
    say(" give rotation angle (rad.)");
    answers::numbers(" give rotation angle (rad.)", {newset.rotangle});
  }

  say(" reading first file and storing data");
  const DumpValues d1 = read_old_dump(logun.iudump1, 0);
  const int32_t n1 = d1.npart;
  for (int32_t i = 1; i <= n1; ++i) {
    for (int k = 1; k <= 3; ++k) {
      // The typed position is added to the stored one, so it is where the dump's origin lands. The
      // velocity is assigned instead: whatever motion the particles had within the dump is
      // dropped.
      part.xyzmh(k, i) += newset.body1cm(k);
      part.vxyzu(k, i) = newset.body1cm(k + 3);
    }
    ener3.potenadd(i) = 0;
    bodys.bmass1 += part.xyzmh(4, i);
  }

  say(" reading second file and storing data");
  const DumpValues d2 = read_old_dump(logun.iudump2, n1);
  const int32_t n2 = d2.npart;
  const double c = std::cos(newset.rotangle), s = std::sin(newset.rotangle);
  for (int32_t i = n1 + 1; i <= n1 + n2; ++i) {
    // Both old coordinates are copied first, since the new x is stored before the new y is
    // computed from the old x.
    const double x = part.xyzmh(1, i), y = part.xyzmh(2, i);
    // The turn is about the dump's own origin and comes before the shift. A positive angle turns
    // clockwise seen from +z: with pi/2 the point (1, 0) goes to (0, -1), and with a centre at
    // (10, 0) it ends at (10, -1). Velocities need no turning because they are replaced.
    part.xyzmh(1, i) = c * x + s * y + newset.body2cm(1);
    part.xyzmh(2, i) = -s * x + c * y + newset.body2cm(2);
    part.xyzmh(3, i) += newset.body2cm(3);
    for (int k = 1; k <= 3; ++k) part.vxyzu(k, i) = newset.body2cm(k + 3);
    ener3.potenadd(i) = 0;
    bodys.bmass2 += part.xyzmh(4, i);
  }
  // The code units are those of the second dump; the units derived from
  // them follow.
  {
    // uenerg is energy per unit mass and uenvol energy per unit volume. With udist = 2, umass = 8
    // and utime = 1, d3 is 8, udens 1, uenerg 4 and uenvol 8 / 2 = 4, which equals udens * uenerg.
    // physcon.fourpi must already be set.
    const double d3 = units.udist * units.udist * units.udist;
    units.udens = units.umass / d3;
    units.uenerg = units.udist * units.udist / (units.utime * units.utime);
    units.uenvol = units.umass / (units.utime * units.utime * units.udist);
    units.umagfd = units.umass / (units.utime * std::sqrt(units.umass * units.udist / physcon.fourpi));
  }

  // Equation of state of the merged set.
  say(" what is the equation of state variable:");
  say(" specific internal energy :  intener");
  say(" specific entropy         :  entropy");
  // Both words have seven letters, and toten compares the whole word to choose its thermal terms.
  varet.varet = answers::text(" what is the equation of state variable:", 7);
  say(" is the equation of state a gamma-law? (y/n)");
  // The dumps' own values are only shown as a guide and never copied in. Without a 'y' the gamma,
  // RK2 and rhozero already in the common blocks stay as they are.
  if (answers::letter(" is the equation of state a gamma-law? (y/n)") == 'y') {
    say(" what is the value of the adiabatic index gamma?");
    say(values_line(d1.gamma, d2.gamma));
    answers::numbers(" what is the value of the adiabatic index gamma?", {cgas.gamma});
    say(" what is the value of the adiabatic constant RK2?");
    say(values_line(d1.RK2, d2.RK2));
    answers::numbers(" what is the value of the adiabatic constant RK2?", {polyk2.RK2});
    say(" what is the value of the  constant rhozero?");
    say(values_line(d1.rhozero, d2.rhozero));
    answers::numbers(" what is the value of the  constant rhozero?", {polyk2.rhozero});
  }

  const int32_t npart = n1 + n2;
  bodys.n1 = n1;
  bodys.n2 = n2;
  part.npart = npart;
  // Every merged particle gets an identity at its own dump position, and the particles of the point
  // -mass kinds become the merged set's point masses, with no spin.
  for (int32_t i = 1; i <= npart; ++i) {
    sort.idumpslot(i) = i;
    sort.idumporder(i) = i;
    unique.iunique(i) = i;
  }
  unique.iuniquemax = npart;
  int32_t npt = 0;
  for (int32_t i = 1; i <= npart; ++i) {
    // This first pass only counts, so that the limit is tested before anything is written to the
    // point-mass arrays. It also clears iptpart for each particle, leaving 0 for those that are
    // not point masses.
    ptmass.iptpart(i) = 0;
    if (phase.iphase(i) >= 1 && phase.iphase(i) <= 9) ++npt;
  }
  if (npt > iptdim)
    fail("ERROR - the two dumps hold more point-mass particles than a process can list:", {npt, "of at most", iptdim});
  npt = 0;
  for (int32_t i = 1; i <= npart; ++i) {
    if (phase.iphase(i) < 1 || phase.iphase(i) > 9) continue;
    ++npt;
    // listpm and iptpart are inverses of each other. Kinds 0, 1, 0, 2 give listpm = 2, 4 and
    // iptpart = 0, 1, 0, 2.
    ptmass.listpm(npt) = i;
    ptmass.iptpart(i) = static_cast<int16_t>(npt);
    // Values left from earlier would otherwise count: angmom, for one, adds the spins of entries 1
    // to nptmass to the angular momentum.
    ptmass.spinx(npt) = ptmass.spiny(npt) = ptmass.spinz(npt) = 0;
    ptmass.angaddx(npt) = ptmass.angaddy(npt) = ptmass.angaddz(npt) = 0;
    ptmass.spinadx(npt) = ptmass.spinady(npt) = ptmass.spinadz(npt) = 0;
    accurpt.xmassacc(npt) = accurpt.dmassacc(npt) = 0;
    accurpt.xmomaccx(npt) = accurpt.xmomaccy(npt) = accurpt.xmomaccz(npt) = 0;
    accurpt.dmomaccx(npt) = accurpt.dmomaccy(npt) = accurpt.dmomaccz(npt) = 0;
    accnum.accsum(npt) = 0;
    accnum.naccpt(npt) = 0;
  }
  // The local count and the total agree because the merge runs on one process.
  ptmass.nptmass = npt;
  ptmass.nptmasstot = npt;

  say(" set up completed");
  say(" particles in object 1          :" + fio::fmtI(n1, 6));
  say(" particles in object 2          :" + fio::fmtI(n2, 6));
  say(" total number of particles used :" + fio::fmtI(npart, 6));
  say("");
  say("");
  say(" END SET UP");

  if (debug.debugname == "addump") {
    // Unit 6 takes the listing when no print unit is set.
    const int iu = logun.iuprint > 0 ? logun.iuprint : 6;
    auto listing = [&](auto value) {
      std::string line;
      for (int32_t i = 1; i <= npart; ++i) {
        line += " " + fio::fmtE(value(i), 12, 5) + " ";
        // Five values go on a line, and the last particle flushes a shorter one: 12 particles give
        // lines of 5, 5 and 2. With no particles nothing is written.
        if ((i % 5) == 0 || i == npart) {
          fio::write_line(iu, line);
          line.clear();
        }
      }
    };
    // The listing runs by quantity, not by particle: positions, velocities with the fourth vxyzu
    // component, mass, then density.
    for (int k = 1; k <= 3; ++k) listing([&](int32_t i) { return part.xyzmh(k, i); });
    for (int k = 1; k <= 4; ++k) listing([&](int32_t i) { return part.vxyzu(k, i); });
    listing([&](int32_t i) { return part.xyzmh(4, i); });
    listing([&](int32_t i) { return static_cast<double>(densi.rho(i)); });
  }
}
