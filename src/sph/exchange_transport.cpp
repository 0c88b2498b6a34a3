/*
 * Wraps the message calls of mpiu so that their time and the bytes sent add up in one process-wide
 * record, which the phase timers split by phase. Sends posted without waiting keep their requests
 * in a shared table until wait_posted completes them; until then their buffers must not change.
 * Checked receives probe a message's length before taking it.
 */
#include "sph/exchange_transport.h"

#include <omp.h>

#include "commons/idim.h"
#include "commons/mpi.h"
#include "base/error.h"

namespace exch {

void stop_line(std::initializer_list<fio::FItem> items, int32_t unit) {
  fio::write_free(unit, items);
  abort_job(1);
}

// The counters are plain shared data without a lock, so calls that update them belong outside
// parallel regions.
Traffic& traffic() {
  static Traffic t;
  return t;
}

// The enclosing phase is kept and restored at the end, so timers may nest: phase_seconds of the
// outer phase then includes the inner one, phase_mpi does not.
PhaseTimer::PhaseTimer(Phase p) : before_(traffic().current), t0_(omp_get_wtime()) {
  traffic().current = p;
}

PhaseTimer::~PhaseTimer() {
  Traffic& t = traffic();
  if (t.current >= 0) t.phase_seconds[t.current] += omp_get_wtime() - t0_;
  t.current = before_;
}

namespace net {
namespace {
// Wrappers holding a Timer call mpiu directly; recv_exact and wait_posted hold none, since their
// inner calls would count the time twice.
struct Timer {
  double t0 = omp_get_wtime();
  ~Timer() {
    Traffic& t = traffic();
    const double dt = omp_get_wtime() - t0;
    t.seconds += dt;
    if (t.current >= 0) t.phase_mpi[t.current] += dt;
  }
};
}  // namespace

int me() { return mpi.iproc; }
int np() { return mpi.numproc < 1 ? 1 : mpi.numproc; }

void send_list(const void* base, int elembytes, const int32_t* displs, int n, int dest, int tag) {
  Timer t;
  traffic().bytes += static_cast<int64_t>(n) * elembytes;
  mpiu::send_indexed(base, elembytes, displs, n, dest, tag);
}

mpiu::Request isend_list(const void* base, int elembytes, const int32_t* displs, int n, int dest,
                         int tag) {
  Timer t;
  traffic().bytes += static_cast<int64_t>(n) * elembytes;
  return mpiu::isend_indexed(base, elembytes, displs, n, dest, tag);
}

void send_contig(const void* p, int64_t nbytes, int dest, int tag) {
  Timer t;
  traffic().bytes += nbytes;
  mpiu::send_bytes(p, nbytes, dest, tag);
}

mpiu::Request isend_contig(const void* p, int64_t nbytes, int dest, int tag) {
  Timer t;
  traffic().bytes += nbytes;
  return mpiu::isend_bytes(p, nbytes, dest, tag);
}

namespace {
// Room for 16 sends per process; import_remaining posts at most 7 to a peer, as its curl and alpha
// lists exclude each other.
constexpr int npostmax = 16 * nummaxproc;
struct Posted {
  mpiu::Request r[npostmax];
  int n = 0;
};
Posted& posted() {
  static Posted* p = new Posted;
  return *p;
}
mpiu::Request& next_posted() {
  Posted& q = posted();
  if (q.n >= npostmax) stop_line({"ERROR - too many pending sends ", q.n});
  return q.r[q.n++];
}
}  // namespace

void post_list(const void* base, int elembytes, const int32_t* displs, int n, int dest, int tag) {
  mpiu::Request& r = next_posted();
  r = isend_list(base, elembytes, displs, n, dest, tag);
}

void post_contig(const void* p, int64_t nbytes, int dest, int tag) {
  mpiu::Request& r = next_posted();
  r = isend_contig(p, nbytes, dest, tag);
}

void wait_posted() {
  Posted& q = posted();
  for (int k = 0; k < q.n; ++k) net::wait(q.r[k]);
  // Frees the slots for the next round of posts.
  q.n = 0;
}

mpiu::Request irecv(void* p, int64_t n, int elembytes, int source, int tag) {
  Timer t;
  return mpiu::irecv_bytes(p, n * elembytes, source, tag);
}

int wait_any(mpiu::Request* r, int n) {
  Timer t;
  return mpiu::wait_any(r, n);
}

int test_any(mpiu::Request* r, int n) {
  Timer t;
  return mpiu::test_any(r, n);
}

void alltoall(const int32_t* send, int32_t* recv) {
  Timer t;
  traffic().bytes += 4 * static_cast<int64_t>(np() - 1);
  mpiu::alltoall(send, recv);
}

void allgather(const double* mine, int n, double* all) {
  Timer t;
  // The own share is not counted: 8 doubles among 4 processes give 8 * 8 * 3 = 192 bytes.
  traffic().bytes += static_cast<int64_t>(n) * 8 * (np() - 1);
  mpiu::allgather(mine, n, all);
}

void wait(mpiu::Request& r) {
  Timer t;
  mpiu::wait(r);
}

int64_t probe_count(int source, int tag, int elembytes, int& src) {
  Timer t;
  int64_t nbytes = 0;
  src = mpiu::probe(source, tag, nbytes);
  const int64_t n = nbytes / elembytes;
  // A broken length, such as 10 bytes of 4-byte elements, gives INT32_MAX, which fails the
  // callers' comparisons with the expected count.
  return n * elembytes == nbytes ? n : INT32_MAX;
}

void recv(void* p, int64_t n, int elembytes, int source, int tag) {
  Timer t;
  mpiu::recv_exact(p, n * elembytes, source, tag);
}

void recv_exact(void* p, int64_t n, int elembytes, int source, int tag,
                std::initializer_list<fio::FItem> fault) {
  int src = 0;
  if (probe_count(source, tag, elembytes, src) != n) stop_line(fault);
  recv(p, n, elembytes, source, tag);
}

}  // namespace net
}  // namespace exch
