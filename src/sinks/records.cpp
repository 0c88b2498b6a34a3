// The record files of the sinks: the accreted-particle file (one 72-byte
// record per particle a sink took) and the point-mass file (snapshots of all
// sinks and merger records).  Each is one file per run, appended.  Every
// process hands its records, in its turn of rank order, to the root, which
// alone writes the file: the records then follow in rank order whatever file
// system the processes share, and a restart continues the file.
#include <cmath>
#include <cstring>

#include "commons/acclist.h"
#include "commons/accnum.h"
#include "commons/binary.h"
#include "commons/binfile.h"
#include "commons/densi.h"
#include "commons/farray.h"
#include "commons/idim.h"
#include "commons/mpi.h"
#include "commons/part.h"
#include "commons/physcon.h"
#include "commons/polyk2.h"
#include "commons/ptdump.h"
#include "commons/ptmass.h"
#include "commons/sort.h"
#include "commons/typef.h"
#include "commons/unique.h"
#include "base/error.h"
#include "base/mpiutil.h"
#include "io/fio.h"
#include "sinks/pass.h"

namespace {

constexpr int tag_accreted = 97;
constexpr int tag_ptmass = 98;
constexpr int32_t accbody = 72;

// A batch of framed records (length, body, length) being assembled.
class Batch {
 public:
  explicit Batch(int64_t cap) : buf_(cap, 0) {}
  template <class T>
  void put(const T& v) {
    if (n_ + static_cast<int64_t>(sizeof v) > buf_.size()) fail("ERROR - sink record buffer full", {n_});
    std::memcpy(buf_.ptr(n_), &v, sizeof v);
    n_ += static_cast<int64_t>(sizeof v);
  }
  void begin(int32_t body) {
    put(body);
    body_ = body;
  }
  void end() { put(body_); }
  void clear() { n_ = 0; }
  char* data() { return buf_.data(); }
  int64_t size() const { return n_; }
  int64_t capacity() const { return buf_.size(); }

 private:
  FArray1<char> buf_;
  int64_t n_ = 0;
  int32_t body_ = 0;
};

Batch& accbatch() {
  static Batch b(static_cast<int64_t>(nlstaccmax) * (accbody + 8));
  return b;
}
Batch& ptbatch() {
  static Batch b(static_cast<int64_t>(iptdim + 4) * (178 + 8));
  return b;
}
// The root's receive buffer, large enough for any process's batch.
FArray1<char>& rootbuf() {
  static FArray1<char> b(static_cast<int64_t>(nlstaccmax) * (accbody + 8));
  return b;
}

// Writes the framed records of a batch as records of the unit, checking the
// frames.
void write_framed(int32_t unit, const char* p, int64_t n) {
  int64_t at = 0;
  while (at < n) {
    int32_t len = 0, len2 = -1;
    if (at + 4 > n) fail("ERROR - sink record batch cut short", {at, n});
    std::memcpy(&len, p + at, 4);
    if (len < 0 || at + 8 + len > n) fail("ERROR - sink record batch cut short", {at, n});
    std::memcpy(&len2, p + at + 4 + len, 4);
    if (len2 != len) fail("ERROR - sink record batch with unequal frames", {len, len2});
    fio::write_record(unit, p + at + 4, static_cast<std::size_t>(len));
    at += 8 + len;
  }
}

void open_append(int32_t unit, const std::string& name) {
  fio::OpenMode mode;
  mode.status = fio::Status::Unknown;
  mode.form = fio::Form::Unformatted;
  mode.position = fio::Position::Append;
  fio::open_or_die(unit, name, mode);
}

// Every process's batch, in rank order, on the root's unit: the root writes
// head (its own records first), then each other process's.  Other processes
// send theirs, also when empty.
void root_writes(int tag, int32_t unit, const char* own, int64_t nown) {
  const int np = mpi.numproc > 1 ? mpi.numproc : 1;
  if (np > 1 && mpi.iproc != 0) {
    mpiu::send_bytes(own, nown, 0, tag);
    return;
  }
  write_framed(unit, own, nown);
  auto& rb = rootbuf();
  for (int p = 1; p < np; ++p) {
    int64_t nb = 0;
    mpiu::probe(p, tag, nb);
    if (nb > rb.size()) fail("ERROR - sink records of a process exceed the buffer", {p, nb});
    mpiu::recv_exact(rb.data(), nb, p, tag);
    write_framed(unit, rb.data(), nb);
  }
}

int64_t identity_of_slot(int32_t p) { return unique.iunique(sort.idumpslot(p)); }

}  // namespace

namespace sinkpass {

double time_in_freefall(double tnow) {
  const double tff = std::sqrt(3.0 * physcon.pi / (32.0 * polyk2.rhozero));
  return tnow / tff;
}

void accreted_records(double tnow, int32_t nlstacc0) {
  Batch& b = accbatch();
  b.clear();
  auto& ia = iaccsink();
  for (int32_t k = nlstacc0 + 1; k <= acclist.nlstacc; ++k) {
    const int32_t j = acclist.listacc(k);
    const int32_t t = ia(j);
    const int64_t taker = t == -1 ? pass.newsink
                          : t <= ptmass.nptmass ? identity_of_slot(ptmass.listpm(t)) : unique.iunique(t);
    b.begin(accbody);
    b.put(identity_of_slot(j));
    b.put(tnow);
    for (int c = 1; c <= 3; ++c) b.put(part.xyzmh(c, j));
    for (int c = 1; c <= 3; ++c) b.put(part.vxyzu(c, j));
    b.put(taker);
    b.end();
  }
  const int32_t unit = binfile.iuaccfile;
  if (mpi.iproc == 0 && !fio::is_open(unit)) open_append(unit, binfile.accfile.str());
  root_writes(tag_accreted, unit, b.data(), b.size());
  if (mpi.iproc == 0) fio::flush(unit);
}

void merger_records(const void* recs, int32_t nbytes) {
  const int32_t unit = ptdump.iuptmass;
  if (mpi.iproc == 0) open_append(unit, ptdump.ptfile.str());
  root_writes(tag_ptmass, unit, static_cast<const char*>(recs), nbytes);
  if (mpi.iproc == 0) {
    fio::flush(unit);
    fio::close(unit);
  }
}

void snapshot(double tnow) {
  const int32_t naccretetot = mpiu::sum_all(binary.naccrete);
  const int32_t ib = typef.ibound;
  const bool longrec = ib == 8 || (ib >= 90 && ib <= 99);
  Batch& b = ptbatch();
  b.clear();
  if (mpi.iproc == 0) {
    b.begin(20);
    b.put(time_in_freefall(tnow));
    b.put(tnow);
    b.put(ptmass.nptmasstot);
    b.end();
  }
  for (int32_t k = 1; k <= ptmass.nptmass; ++k) {
    const int32_t p = ptmass.listpm(k);
    b.begin(longrec ? 178 : 150);
    b.put(identity_of_slot(p));
    for (int c = 1; c <= 3; ++c) b.put(part.xyzmh(c, p));
    for (int c = 1; c <= 3; ++c) b.put(part.vxyzu(c, p));
    b.put(part.xyzmh(4, p));
    b.put(densi.rho(p));
    b.put(accnum.naccpt(k));
    b.put(accnum.accsum(k));
    b.put(ptmass.spinx(k)), b.put(ptmass.spiny(k)), b.put(ptmass.spinz(k));
    b.put(ptmass.angaddx(k)), b.put(ptmass.angaddy(k)), b.put(ptmass.angaddz(k));
    b.put(ptmass.spinadx(k)), b.put(ptmass.spinady(k)), b.put(ptmass.spinadz(k));
    b.put(naccretetot);
    if (longrec) {
      b.put(binary.anglostx), b.put(binary.anglosty), b.put(binary.anglostz);
      b.put(binary.nkill);
    }
    b.end();
    accnum.naccpt(k) = 0;
    accnum.accsum(k) = 0.0f;
  }
  const int32_t unit = ptdump.iuptmass;
  if (mpi.iproc == 0) open_append(unit, ptdump.ptfile.str());
  root_writes(tag_ptmass, unit, b.data(), b.size());
  if (mpi.iproc == 0) {
    fio::flush(unit);
    fio::close(unit);
  }
}

}  // namespace sinkpass
