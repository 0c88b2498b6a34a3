// Migration after every interval: each particle, with all of its state, and
// each point mass with its particle go to the process that owns the
// particle's position.  The counts travel round a ring of processes first;
// then the particles travel in turns, one sending process per turn in rank
// order.  Every message is sent straight from the arrays in which the data
// live (indexed by slot) and lands in the free tail of the same arrays, after
// its size has been checked against the count announced and the room left.
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "commons/abundances.h"
#include "commons/accnum.h"
#include "commons/accurpt.h"
#include "commons/active.h"
#include "commons/cgas.h"
#include "commons/current.h"
#include "commons/delay.h"
#include "commons/densi.h"
#include "commons/divve.h"
#include "commons/dum.h"
#include "commons/dumderivi.h"
#include "commons/dustimplicit.h"
#include "commons/ener1.h"
#include "commons/ener3.h"
#include "commons/eosq.h"
#include "commons/f1.h"
#include "commons/f2.h"
#include "commons/gradhterms.h"
#include "commons/inactive.h"
#include "commons/logun.h"
#include "commons/mpi.h"
#include "commons/mpiall.h"
#include "commons/numpa.h"
#include "commons/part.h"
#include "commons/phase.h"
#include "commons/planetesimal.h"
#include "commons/planetesimal_i.h"
#include "commons/ptmass.h"
#include "commons/sort.h"
#include "commons/timeextra.h"
#include "commons/timei.h"
#include "commons/typef.h"
#include "commons/unique.h"
#include "decompose/decompose.h"
#include "decompose/internal.h"
#include "base/error.h"
#include "base/mpiutil.h"
#include "base/bins.h"
#include "io/fio.h"

namespace decomp {

BalanceStats& balance_stats() {
  static BalanceStats s;
  return s;
}

double wall_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace decomp

namespace {

constexpr int32_t nsortmax = idim / 2;  // particles sent to one destination in one call
constexpr int tagring = 120;
constexpr int tagnptsend = 121;
constexpr int tagposition = 141;

// Work lists of one call, allocated once at program start (pages are
// committed as they are touched).
struct BalanceWork {
  FArray1<int32_t> iprocsend{idim};   // owner of each slot after this interval
  FArray1<int32_t> itempsort{nsortmax};  // dump positions (less one) of one destination's list
};
BalanceWork balwork;
BalanceWork& work() { return balwork; }

void line(std::initializer_list<fio::FItem> items) { fio::write_free(6, items); }

// One per-particle quantity that travels: its tag, the address of slot 1,
// the bytes of one slot, and the line written when a message of it does not
// hold the records expected.
struct Field {
  int tag;
  char* base;
  int bytes;
  const char* error;
};

template <class T>
Field field(int tag, FArray1<T>& a, const char* error) {
  return {tag, reinterpret_cast<char*>(a.ptr(1)), static_cast<int>(sizeof(T)), error};
}
template <class T>
Field field(int tag, FArray2<T>& a, int ncomp, const char* error) {
  return {tag, reinterpret_cast<char*>(a.ptr(1, 1)), static_cast<int>(sizeof(T)) * ncomp, error};
}

constexpr const char* countfail = "ERROR - balance igotnumber";

// Messages 2 to 26 of a migration, in their order (message 1, the positions,
// opens the batch; message 12, the identities, is indexed by dump position).
// The nearest gas of a solid (inearplan) names a slot of the sending process
// and does not travel: see the close of balance.
std::vector<Field> particle_fields() {
  return {
      field(101, part.vxyzu, 4, countfail),
      field(102, f1.f1vxyzu, 4, countfail),
      field(103, f2.f2vxyzu, 4, countfail),
      field(104, timei.isteps, countfail),
      field(105, timei.it0, countfail),
      field(106, timei.it1, countfail),
      field(107, timeextra.it2, countfail),
      field(108, phase.iphase, countfail),
      field(151, current.iscurrent, "ERROR - balance igotnumber iscurrent"),
      field(152, delay.notacc, "ERROR - balance igotnumber notacc"),
      field(109, unique.iunique, countfail),
      field(110, densi.rho, countfail),
      field(153, divve.divv, "ERROR - balance igotnumber divv"),
      field(154, divve.curlv, "ERROR - balance igotnumber curlv"),
      field(155, divve.ddv, "ERROR - balance igotnumber ddv"),
      field(156, eosq.pr, "ERROR - balance igotnumber pr"),
      field(157, eosq.vsound, "ERROR - balance igotnumber vsound"),
      field(111, ener1.poten, countfail),
      field(171, dustimplicit.dustnorm, "ERROR - balance igotnumber dustnorm"),
      field(112, gradhterms.gradhs, 2, countfail),
      field(113, numpa.alphaMM, countfail),
      field(114, f1.f1ha, 2, countfail),
      field(115, f2.f2ha, 2, countfail),
      field(158, ener3.potenadd, "ERROR - balance igotnumber potenadd"),
      field(159, planetesimal.dminplan, "ERROR - balance igotnumber dminplan"),
  };
}
// The abundances of the cooling with chemistry, which travel after the other
// particle messages when that option is on.
std::vector<Field> particle_fields_with_chemistry() {
  std::vector<Field> f = particle_fields();
  f.push_back(field(181, abundances.h2ratio, "ERROR - balance igotnumber h2ratio"));
  f.push_back(field(182, abundances.abHIq, "ERROR - balance igotnumber abHIq"));
  f.push_back(field(183, abundances.abhpq, "ERROR - balance igotnumber abhpq"));
  f.push_back(field(184, abundances.abeq, "ERROR - balance igotnumber abeq"));
  f.push_back(field(185, abundances.abco, "ERROR - balance igotnumber abco"));
  return f;
}
constexpr int tagxyzmh = 100;
constexpr int tagiunique = 109;

// One point-mass table that travels with its point mass, and the character
// that names it in the count check.
struct PtField {
  int tag;
  char* base;
  int bytes;
  char name;
};
template <class T>
PtField ptfield(int tag, FSmall<T, iptdim>& a, char name) {
  return {tag, reinterpret_cast<char*>(a.data()), static_cast<int>(sizeof(T)), name};
}

// Messages 27 to 45: the spins and added angular momenta, the stored and
// accreted mass and momentum, and the accretion counters.
std::vector<PtField> ptmass_fields() {
  return {
      ptfield(122, ptmass.spinx, '1'),      ptfield(123, ptmass.spiny, '2'),
      ptfield(124, ptmass.spinz, '3'),      ptfield(125, ptmass.angaddx, '4'),
      ptfield(126, ptmass.angaddy, '5'),    ptfield(127, ptmass.angaddz, '6'),
      ptfield(128, ptmass.spinadx, '7'),    ptfield(129, ptmass.spinady, '8'),
      ptfield(130, ptmass.spinadz, '9'),    ptfield(131, accurpt.xmassacc, 'A'),
      ptfield(132, accurpt.dmassacc, 'B'),  ptfield(133, accurpt.xmomaccx, 'C'),
      ptfield(134, accurpt.xmomaccy, 'D'),  ptfield(135, accurpt.xmomaccz, 'E'),
      ptfield(136, accurpt.dmomaccx, 'F'),  ptfield(137, accurpt.dmomaccy, 'G'),
      ptfield(138, accurpt.dmomaccz, 'H'),  ptfield(139, accnum.accsum, 'I'),
      ptfield(140, accnum.naccpt, 'J'),
  };
}

bool is_point_mass(int32_t i) { return phase.iphase(i) >= 1 && phase.iphase(i) <= 9; }

// Waits for the next message of tag from source and returns its size in
// records of recbytes bytes (a size that is no whole number of records
// counts as -1).
int64_t probe_records(int source, int tag, int recbytes, int& from) {
  int64_t nbytes = 0;
  from = mpiu::probe(source, tag, nbytes);
  return nbytes % recbytes == 0 ? nbytes / recbytes : -1;
}

// Step 5: every process sends the count bound for the process c ahead and
// receives the count from the process c behind, for c = 1 .. numproc-1.
void count_ring(const decomp::RankCounts& numsend, decomp::RankCounts& numrecv, int32_t& nsenders,
                int64_t& numrecvtotal) {
  nsenders = 0;
  numrecvtotal = 0;
  const int32_t p = mpi.numproc;
  for (int32_t c = 1; c <= p - 1; ++c) {
    const int32_t idest = (mpi.iproc + c) % p;
    const int32_t isrc = (mpi.iproc - c + p) % p;
    mpiu::Request r = mpiu::isend_bytes(&numsend(idest + 1), sizeof(int32_t), idest, tagring);
    int from = 0;
    const int64_t inumber = probe_records(isrc, tagring, sizeof(int32_t), from);
    if (inumber != 1) fail("ERROR - balance inumber.NE.1 ", {static_cast<long long>(inumber), idest, isrc});
    mpiu::recv_exact(&numrecv(isrc + 1), sizeof(int32_t), isrc, tagring);
    mpiu::wait(r);
    if (numrecv(isrc + 1) < 0 || numrecv(isrc + 1) > idim)
      fail("ERROR - balance count out of range ", {numrecv(isrc + 1), isrc});
    if (numrecv(isrc + 1) > 0) ++nsenders;
    numrecvtotal += numrecv(isrc + 1);
  }
}

// Sending turn: for each destination the slots bound for it, in ascending
// order, go in messages 1 to 24 and their point masses in 26 to 54.
void send_turn(int32_t npart, const decomp::RankCounts& numsend, const std::vector<Field>& fields,
               const std::vector<PtField>& ptfields) {
  BalanceWork& w = work();
  int32_t* list = mpiarri.listsend.ptr(1);  // displacements: slot less one
  for (int32_t d = 0; d < mpi.numproc; ++d) {
    const int32_t nsend = numsend(d + 1);
    if (d == mpi.iproc || nsend == 0) continue;
    int32_t n = 0;
    int32_t nptsend = 0;
    int32_t ptdispl[iptdim];
    int32_t ptpos[iptdim];
    for (int32_t i = 1; i <= npart && n < nsend; ++i) {
      if (w.iprocsend(i) != d) continue;
      list[n++] = i - 1;
      inactive.listinactive(++inactive.nlistinactive) = i;
      if (is_point_mass(i)) {
        int32_t k = 0;
        for (int32_t m = 1; m <= ptmass.nptmass && k == 0; ++m)
          if (ptmass.listpm(m) == i) k = m;
        if (k == 0)
          fail("ERROR - balance: point-mass particle not in listpm, slot and iphase ",
               {i, static_cast<int>(phase.iphase(i))});
        if (nptsend >= iptdim) fail("ERROR - balance: more point masses than iptdim ", {nptsend + 1, d});
        ptdispl[nptsend] = k - 1;
        ptpos[nptsend] = n;
        ++nptsend;
      }
    }
    if (n != nsend) fail("ERROR - balance: fewer slots listed than counted ", {n, nsend, d});
    if (nsend > nsortmax) fail("ERROR - itempsort not large", {" enough ", nsend, d});
    for (int32_t k = 0; k < n; ++k) w.itempsort(k + 1) = sort.idumpslot(list[k] + 1) - 1;

    int64_t recbytes = 5 * sizeof(double);
    for (const Field& f : fields) recbytes += f.bytes;
    decomp::balance_stats().bytes_sent += n * recbytes;
    mpiu::send_indexed(part.xyzmh.ptr(1, 1), 5 * sizeof(double), list, n, d, tagxyzmh);
    for (const Field& f : fields) {
      if (f.tag == tagiunique)
        mpiu::send_indexed(f.base, f.bytes, w.itempsort.ptr(1), n, d, f.tag);
      else
        mpiu::send_indexed(f.base, f.bytes, list, n, d, f.tag);
    }
    // The identities went with the particles: the vacated slots hold none.
    for (int32_t k = 0; k < n; ++k) unique.iunique(sort.idumpslot(list[k] + 1)) = 0;
    mpiu::send_bytes(&nptsend, sizeof nptsend, d, tagnptsend);
    if (nptsend > 0) {
      for (const PtField& f : ptfields) mpiu::send_indexed(f.base, f.bytes, ptdispl, nptsend, d, f.tag);
      mpiu::send_bytes(ptpos, nptsend * static_cast<int64_t>(sizeof(int32_t)), d, tagposition);
    }
  }
}

// Receiving turn: the batch from rank ii lands behind the slots and point
// masses held so far.
void receive_turn(int32_t ii, int32_t expected, int32_t& npartnew, int32_t& nptmassnew,
                  const std::vector<Field>& fields, const std::vector<PtField>& ptfields) {
  int iprocrec = 0;
  const int64_t igot = probe_records(ii, tagxyzmh, 5 * sizeof(double), iprocrec);
  if (iprocrec != ii) fail("ERROR - ii.NE.iprocrec ", {ii, iprocrec});
  if (igot != expected)
    fail("ERROR - inumber.NE.numrecv(ii+1) ", {static_cast<long long>(igot), expected, ii, iprocrec});
  const int32_t igotnumber = expected;
  if (static_cast<int64_t>(npartnew) + igotnumber > idim)
    fail("ERROR - npartnew + numrecvtotal.GT.idim ", {npartnew, igotnumber, idim});
  mpiu::recv_exact(part.xyzmh.ptr(1, npartnew + 1), igot * 5 * static_cast<int64_t>(sizeof(double)),
                   iprocrec, tagxyzmh);
  for (const Field& f : fields) {
    int from = 0;
    if (probe_records(iprocrec, f.tag, f.bytes, from) != igotnumber) fail(f.error);
    mpiu::recv_exact(f.base + static_cast<int64_t>(npartnew) * f.bytes,
                     static_cast<int64_t>(igotnumber) * f.bytes, iprocrec, f.tag);
  }
  // Received slots are new here: no point mass links to them until the
  // position list of the batch says so, and no gas of this process is known
  // as their nearest.
  for (int32_t i = npartnew + 1; i <= npartnew + igotnumber; ++i) {
    dumderivi.dumrho(i) = densi.rho(i);
    ptmass.iptpart(i) = 0;
    planetesimal_i.inearplan(i) = 0;
  }

  int from = 0;
  if (probe_records(iprocrec, tagnptsend, sizeof(int32_t), from) != 1)
    fail("ERROR - received no sink info ", {mpi.iproc, iprocrec});
  int32_t nptrecv = 0;
  mpiu::recv_exact(&nptrecv, sizeof nptrecv, iprocrec, tagnptsend);
  if (nptrecv < 0 || nptmassnew + nptrecv > iptdim)
    fail("ERROR - nptmassnew+nptrecv.GT.iptdim", {ptmass.nptmass, nptmassnew, nptrecv, iprocrec});
  if (nptrecv > 0) {
    for (const PtField& f : ptfields) {
      const int64_t got = probe_records(iprocrec, f.tag, f.bytes, from);
      if (got != nptrecv)
        fail(std::string("ERROR - inumber.NE.nptrecv") + f.name + " ", {static_cast<long long>(got), nptrecv});
      mpiu::recv_exact(f.base + static_cast<int64_t>(nptmassnew) * f.bytes,
                       static_cast<int64_t>(nptrecv) * f.bytes, iprocrec, f.tag);
    }
    const int64_t got = probe_records(iprocrec, tagposition, sizeof(int32_t), from);
    if (got != nptrecv) fail("ERROR - inumber.NE.nptrecvK ", {static_cast<long long>(got), nptrecv});
    mpiu::recv_exact(ptmass.listpm.data() + nptmassnew, nptrecv * static_cast<int64_t>(sizeof(int32_t)),
                     iprocrec, tagposition);
    for (int32_t k = nptmassnew + 1; k <= nptmassnew + nptrecv; ++k) {
      const int32_t pos = ptmass.listpm(k);
      if (pos < 1 || pos > igotnumber)
        fail("ERROR - balance: received point mass outside its batch ", {k, pos, igotnumber, iprocrec});
      ptmass.listpm(k) = pos + npartnew;
      ptmass.iptpart(ptmass.listpm(k)) = static_cast<int16_t>(k);
    }
    nptmassnew += nptrecv;
  }
  npartnew += igotnumber;
  active.nactive += igotnumber;
}

}  // namespace

void balance() {
  // 1. Announcement.
  if (mpi.iproc == 0) fio::write_free(logun.iuprint, {"BALANCING"});
  // The radiative variables have room for one particle only in this
  // configuration, so a migration could not carry them.
  if (cgas.encal == "r") fail("ERROR - balance: radiative transport is not built in this program");
#ifdef TARKU_BOUNDS_CHECK
  balance_check_local(false);
#endif
  BalanceWork& w = work();
  static const std::vector<Field> plain = particle_fields();
  static const std::vector<Field> chemistry = particle_fields_with_chemistry();
  const std::vector<Field>& fields = typef.ipdvwork == 4 ? chemistry : plain;
  static const std::vector<PtField> ptfields = ptmass_fields();
  const int32_t npart = part.npart;
  const int32_t nptmass = ptmass.nptmass;

  decomp::BalanceStats& st = decomp::balance_stats();
  st = decomp::BalanceStats{};
  double t0 = decomp::wall_seconds();

  // 3. Owner of every slot.
  decomp::RankCounts numsend{}, numrecv{};
  maketransferlist(npart, numsend, w.iprocsend, part.xyzmh, phase.iphase);
  double t1 = decomp::wall_seconds();
  st.fit = t1 - t0;

  // 4. Preparation.
  int32_t maxsend = 0;
  int64_t totalsent = 0;
  for (int32_t r = 0; r < mpi.numproc; ++r) {
    numrecv(r + 1) = 0;
    if (r == mpi.iproc) continue;
    if (numsend(r + 1) > maxsend) maxsend = numsend(r + 1);
    totalsent += numsend(r + 1);
  }

  // 5. Count ring; 6. room check.
  int32_t nsenders = 0;
  int64_t numrecvtotal = 0;
  count_ring(numsend, numrecv, nsenders, numrecvtotal);
  t0 = decomp::wall_seconds();
  st.ring = t0 - t1;
  if (npart + numrecvtotal > idim)
    fail("ERROR - npartnew + numrecvtotal.GT.idim ", {npart, static_cast<long long>(numrecvtotal), idim});

  // 7. Turns in rank order.
  int32_t npartnew = npart;
  int32_t nptmassnew = nptmass;
  int32_t nserved = 0;
  for (int32_t ii = 0; ii < mpi.numproc; ++ii) {
    if (ii == mpi.iproc) {
      if (maxsend > 0) send_turn(npart, numsend, fields, ptfields);
    } else if (nserved < nsenders && numrecv(ii + 1) > 0) {
      receive_turn(ii, numrecv(ii + 1), npartnew, nptmassnew, fields, ptfields);
      ++nserved;
    }
  }

  t1 = decomp::wall_seconds();
  st.turns = t1 - t0;

  // 8. Report.
  line({mpi.iproc, ": New value of npart, nptmass = ", npartnew, npart, nptmassnew, nptmass});

  // 10. Received particles start the next interval not current, with their
  // identity at the dump position of their slot, and predicted as they are.
  for (int32_t i = npart + 1; i <= npartnew; ++i) {
    current.iscurrent(i) = 0;
    sort.idumpslot(i) = i;
    sort.idumporder(i) = i;
    for (int k = 1; k <= 5; ++k) dum.dumxyzmh(k, i) = part.xyzmh(k, i);
    for (int k = 1; k <= 4; ++k) dum.dumvxyzu(k, i) = part.vxyzu(k, i);
    dum.dumalpha(i) = numpa.alphaMM(i);
  }

  // 11. Retire the slots sent away (they were listed as holes in the turn).
  int32_t nptgone = 0;
  if (totalsent > 0 && npart > 0) {
    for (int32_t i = 1; i <= npart; ++i) {
      const int32_t r = w.iprocsend(i);
      if (r < 0 || r == mpi.iproc) continue;
      if (is_point_mass(i)) {
        const int32_t k = ptmass.iptpart(i);
        if (k < 1 || k > nptmass) fail("ERROR - ipt.LE.0 .OR. ipt.GT.nptmass", {i, k});
        ptmass.iptpart(i) = 0;
        ptmass.listpm(k) = 0;
        ++nptgone;
      }
      phase.iphase(i) = -1;
      --active.nactive;
    }
  }

  // A nearest gas particle that left this process, or that was an imported
  // or ghost copy, is no longer known here.
  for (int32_t i = 1; i <= npart; ++i) {
    int32_t& j = planetesimal_i.inearplan(i);
    if (j == 0) continue;
    if (j < 1 || j > npart || phase.iphase(j) == -1) j = 0;
  }

  // 12. Close up the point-mass tables over the point masses that left.
  if (nptgone > 0) {
    int32_t j = 0;
    for (int32_t k = 1; k <= nptmassnew; ++k) {
      if (ptmass.listpm(k) == 0) continue;
      ++j;
      if (j != k) {
        ptmass.listpm(j) = ptmass.listpm(k);
        for (const PtField& f : ptfields) std::memcpy(f.base + (j - 1) * f.bytes, f.base + (k - 1) * f.bytes, f.bytes);
      }
      ptmass.iptpart(ptmass.listpm(j)) = static_cast<int16_t>(j);
    }
    ptmass.nptmass = j;
  } else {
    ptmass.nptmass = nptmassnew;
  }

  // 13. Totals; 14. move report.
  part.npart = npartnew;
  ptmass.nptmasstot = mpiu::sum_all(ptmass.nptmass);
  line({mpi.iproc, ": MOVE ", part.npart - npart, inactive.nlistinactive, part.npart});
  if (mpi.iproc == 0)
    fio::write_free(logun.iuprint, {"MOVE ", part.npart - npart, inactive.nlistinactive, part.npart});

  balance_close(npart);
#ifdef TARKU_BOUNDS_CHECK
  balance_check_local(true);
  if (bin_checker().on) check_bins_start();
#endif
}
