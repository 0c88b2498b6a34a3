// Mergers of sinks that come closer than 1.5e-6 length units: at most one
// pair per process and pass; the heavier sink absorbs the lighter one with
// its mass, momentum and spin, and the orbital angular momentum of the pair
// becomes spin.  Several processes may merge in the same pass: each records
// its pair, in rank order, before the pass's snapshot.
#include <cstring>

#include "commons/acclist.h"
#include "commons/accurpt.h"
#include "commons/current.h"
#include "commons/f1.h"
#include "commons/logun.h"
#include "commons/mpi.h"
#include "commons/nextmpt.h"
#include "commons/part.h"
#include "commons/phase.h"
#include "commons/ptmass.h"
#include "commons/sort.h"
#include "commons/unique.h"
#include "base/error.h"
#include "base/mpiutil.h"
#include "io/fio.h"
#include "sinks/pass.h"

namespace {

// Square of the 1.5e-6 merging distance, (1.5e-6)^2 = 2.25e-12, so the pair search compares
// squared separations and needs no square root.
constexpr double merge_d2 = 2.25e-12;

void both(std::initializer_list<fio::FItem> items) {
  fio::write_free(logun.iuprint, items);
  fio::write_free(6, items);
}

// The slot p is mapped through idumpslot first; iunique is indexed by that result, not by p
// itself.
int64_t identity(int32_t p) { return unique.iunique(sort.idumpslot(p)); }

// The merged state of primary p (entry kp) and secondary s (entry ks).
void merge_state(int32_t kp, int32_t ks, int32_t p, int32_t s) {
  auto& pass = sinkpass::pass;
  const double mp = part.xyzmh(4, p), ms = part.xyzmh(4, s);
  // Copies of both masses are kept because the primary's mass slot is overwritten below. Masses 3
  // and 1 give M = 4 and mu = 0.75.
  const double M = mp + ms, mu = mp * ms / M;
  for (int c = 1; c <= 3; ++c) f1.f1vxyzu(c, p) = 0.0;
  // Separation and relative velocity must be taken before the averaging below replaces the
  // primary's position and velocity.
  const double dx = part.xyzmh(1, p) - part.xyzmh(1, s), dy = part.xyzmh(2, p) - part.xyzmh(2, s),
               dz = part.xyzmh(3, p) - part.xyzmh(3, s);
  const double dvx = part.vxyzu(1, p) - part.vxyzu(1, s), dvy = part.vxyzu(2, p) - part.vxyzu(2, s),
               dvz = part.vxyzu(3, p) - part.vxyzu(3, s);
  // Orbital angular momentum of the pair about its centre of mass, mu times d x dv; it goes into
  // both the spin and the spinad sums.
  const double lx = mu * (dy * dvz - dz * dvy), ly = mu * (dz * dvx - dx * dvz), lz = mu * (dx * dvy - dy * dvx);
  ptmass.spinx(kp) = ptmass.spinx(ks) + ptmass.spinx(kp) + lx;
  ptmass.spiny(kp) = ptmass.spiny(ks) + ptmass.spiny(kp) + ly;
  ptmass.spinz(kp) = ptmass.spinz(ks) + ptmass.spinz(kp) + lz;
  ptmass.spinadx(kp) = ptmass.spinadx(ks) + ptmass.spinadx(kp) + lx;
  ptmass.spinady(kp) = ptmass.spinady(ks) + ptmass.spinady(kp) + ly;
  ptmass.spinadz(kp) = ptmass.spinadz(ks) + ptmass.spinadz(kp) + lz;
  // The fourth component is averaged by mass along with the velocity; the position loop stops at 3
  // because component 4 of xyzmh is the mass.
  for (int c = 1; c <= 4; ++c) part.vxyzu(c, p) = (mp * part.vxyzu(c, p) + ms * part.vxyzu(c, s)) / M;
  for (int c = 1; c <= 3; ++c) part.xyzmh(c, p) = (mp * part.xyzmh(c, p) + ms * part.xyzmh(c, s)) / M;
  // The sink's mass is held in two parts, xmassacc and dmassacc. Each is summed separately, and
  // the particle's mass is then reset to their total.
  accurpt.xmassacc(kp) = accurpt.xmassacc(ks) + accurpt.xmassacc(kp);
  accurpt.dmassacc(kp) = accurpt.dmassacc(ks) + accurpt.dmassacc(kp);
  part.xyzmh(4, p) = accurpt.xmassacc(kp) + accurpt.dmassacc(kp);
  if (part.xyzmh(5, s) > part.xyzmh(5, p)) part.xyzmh(5, p) = part.xyzmh(5, s);
  const double m = part.xyzmh(4, p);
  // Momentum is rebuilt from the merged mass and velocity, so the dmomacc parts must be zeroed or
  // they would be counted twice.
  accurpt.xmomaccx(kp) = m * part.vxyzu(1, p);
  accurpt.xmomaccy(kp) = m * part.vxyzu(2, p);
  accurpt.xmomaccz(kp) = m * part.vxyzu(3, p);
  accurpt.dmomaccx(kp) = accurpt.dmomaccy(kp) = accurpt.dmomaccz(kp) = 0.0;
  // The extra 1 counts the secondary itself: counts of 2 and 5 become 8.
  pass.nacc_local(kp) = pass.nacc_local(kp) + pass.nacc_local(ks) + 1;
  pass.macc_local(kp) = pass.macc_local(kp) + pass.macc_local(ks);
}

}  // namespace

namespace sinkpass {

void mergers(double tnow) {
  int32_t merged = 0;
  int64_t idp = 0, ids = 0;
  if (ptmass.nptmasstot > 0) {
    int32_t k1 = 0, k2 = 0;
    double d2 = 0;
    // The inner break leaves only the loop over b; the test on merged ends this one. The first
    // close pair in table order is taken, even if a later pair is closer.
    for (int32_t a = 1; a <= ptmass.nptmass && merged == 0; ++a) {
      for (int32_t b = a + 1; b <= ptmass.nptmass; ++b) {
        const int32_t i1 = ptmass.listpm(a), i2 = ptmass.listpm(b);
        if (!current.iscurrent(i1) || !current.iscurrent(i2)) continue;
        double s = 0;
        for (int c = 1; c <= 3; ++c) {
          const double d = part.xyzmh(c, i1) - part.xyzmh(c, i2);
          s += d * d;
        }
        if (s < merge_d2) {
          k1 = a, k2 = b, d2 = s, merged = 1;
          break;
        }
      }
    }
    if (merged) {
      const int32_t i1 = ptmass.listpm(k1), i2 = ptmass.listpm(k2);
      both({"POINT MASSES MERGED, TIME=", tnow});
      both({"   Radius**2 ", d2});
      both({"   Point masses ", k1, k2, sort.idumpslot(i1), sort.idumpslot(i2), identity(i1), identity(i2)});
      both({"   Masses ", part.xyzmh(4, i2), part.xyzmh(4, i1)});
      // With equal masses the comparison is false, so the earlier entry k1 survives.
      const bool second = part.xyzmh(4, i2) > part.xyzmh(4, i1);
      const int32_t kp = second ? k2 : k1, ks = second ? k1 : k2;
      const int32_t p = ptmass.listpm(kp), s = ptmass.listpm(ks);
      // A phase of -1 lies outside 1..9, which is what makes compact_sink_table drop this entry
      // later.
      phase.iphase(s) = -1;
      current.iscurrent(s) = 0;
      idp = identity(p);
      ids = identity(s);
      fio::write_free(6, {"MERGE CHECK ", kp, ks, p, s, sort.idumpslot(p), sort.idumpslot(s), idp, ids});
      // The count is raised before the test, so it is already the 1-based slot to fill, and a
      // count equal to nlstaccmax still fits.
      if (++acclist.nlstacc > nlstaccmax) {
        fio::write_free(logun.iuprint, {"ERROR nlstacc ", acclist.nlstacc});
        abort_job(1);
      }
      acclist.listacc(acclist.nlstacc) = s;
      pass.naccthis += 1;
      fio::write_free(logun.iuprint, {"   Point masses ", k1, k2, sort.idumpslot(p), sort.idumpslot(s)});
      fio::write_free(logun.iuprint, {"   Mases ", part.xyzmh(4, p), part.xyzmh(4, s)});
      // Called after the printing above, which therefore shows the masses before the merger.
      merge_state(kp, ks, p, s);
    }
  }

  // Agreement: every process learns how many merged.
  const int32_t nmerged = mpiu::sum_all(merged);
  // The sum is the same everywhere, so all processes return here together or all go on to the
  // collective calls below.
  if (nmerged == 0) return;
  // Compaction has to precede the new sum, or the total would still include the absorbed sinks: 5
  // sinks with mergers on two processes leave 3.
  if (merged) compact_sink_table();
  ptmass.nptmasstot = mpiu::sum_all(ptmass.nptmass);

  // The merger records: the new total, negated, then the two identities.
  char rec[2 * 28 + 36];
  int32_t nb = 0;
  if (merged) {
    fio::write_free(6, {"NOTE MERGER WRITTEN ", ptmass.nptmasstot, ptmass.nptmass});
    // Appends the raw bytes of v and advances nb, so the type of each argument fixes the layout of
    // the record.
    auto put = [&](const auto& v) {
      std::memcpy(rec + nb, &v, sizeof v);
      nb += static_cast<int32_t>(sizeof v);
    };
    // Payload lengths in bytes, written before and after each record: two doubles and an int32_t
    // make 20, two int64_t make 16.
    const int32_t l1 = 20, l2 = 16;
    put(l1), put(time_in_freefall(tnow)), put(tnow), put(static_cast<int32_t>(-ptmass.nptmasstot)), put(l1);
    put(l2), put(idp), put(ids), put(l2);
  }
  // Processes without a merger also call this, with nb = 0, since the write is collective.
  merger_records(rec, nb);
}

}  // namespace sinkpass
