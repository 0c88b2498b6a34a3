// The message layer of the derivative exchanges: indexed sends over particle
// lists, contiguous sends, and probed receives, each counting the bytes this
// process sends and the seconds spent waiting in MPI.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "commons/mpiall.h"
#include "base/mpiutil.h"
#include "io/fio.h"
#include "sph/exchange.h"

namespace exch {

// Failure of an exchange: the free-format line on the given unit, then the
// whole job ends with a non-zero status.
[[noreturn]] void stop_line(std::initializer_list<fio::FItem> items, int32_t unit = 6);

}  // namespace exch

namespace exch::net {

int me();
int np();

void send_list(const void* base, int elembytes, const int32_t* displs, int n, int dest, int tag);
mpiu::Request isend_list(const void* base, int elembytes, const int32_t* displs, int n, int dest,
                         int tag);
void send_contig(const void* p, int64_t nbytes, int dest, int tag);
mpiu::Request isend_contig(const void* p, int64_t nbytes, int dest, int tag);
void wait(mpiu::Request& r);
// Non-blocking sends whose completion waits for wait_posted(): the data must
// stay as it is until then.  Up to 16 messages per peer may be pending.
void post_list(const void* base, int elembytes, const int32_t* displs, int n, int dest, int tag);
void post_contig(const void* p, int64_t nbytes, int dest, int tag);
void wait_posted();

// A non-blocking receive of exactly n elements of elembytes bytes.
mpiu::Request irecv(void* p, int64_t n, int elembytes, int source, int tag);
// The index of the next request of r[0..n-1] to complete (see mpiu::wait_any).
int wait_any(mpiu::Request* r, int n);
// The same without waiting (see mpiu::test_any).
int test_any(mpiu::Request* r, int n);
// One count from every process to every process (see mpiu::alltoall).
void alltoall(const int32_t* send, int32_t* recv);
// Every process's n values in rank order (see mpiu::allgather).
void allgather(const double* mine, int n, double* all);

// Waits for the next message with this tag from source (or mpiu::any_source)
// and returns the number of elements of elembytes bytes it holds; src
// receives the sender.  A length that is not a whole number of elements
// counts as one element more than fits, so that the caller's room check
// refuses it.
int64_t probe_count(int source, int tag, int elembytes, int& src);
// Takes the probed message of n elements into p.
void recv(void* p, int64_t n, int elembytes, int source, int tag);
// Takes the next message with this tag from source into p when it holds
// exactly n elements; any other length stops the job with the line `fault`.
void recv_exact(void* p, int64_t n, int elembytes, int source, int tag,
                std::initializer_list<fio::FItem> fault);

// The peers that hold copies of this process's particles (those on its
// exchange list), in rank order: the first after rank `after` (-1 for the
// first of all).  Sums returned by the copies are taken from the peers in
// this order, so that they are added in the same order in every run,
// whatever the order in which the messages arrive.
inline int next_copy_holder(int after) {
  const int mine = me(), nproc = np();
  for (int p = after + 1; p < nproc; ++p)
    if (p != mine && mpilog.lexchange(p)) return p;
  stop_line({"ERROR - fewer peers with copies than returns expected"});
}

// One round of sends from the owners to their copies, in turn order: on its
// turn a process calls send(p, ns, d) for every peer p of its exchange list,
// d pointing at the ns slots of its send list to p (0-based); every other
// process whose turn it is not calls recv(iturn, nblk) when it holds copies
// of particles of process iturn, nblk counting its import blocks from 1.
// Returns the number of blocks received.
template <class Send, class Recv>
int32_t to_copies_in_turn(Send send, Recv recv) {
  const int32_t mine = me(), nproc = np();
  int32_t nblk = 0;
  for (int32_t iturn = 0; iturn < nproc; ++iturn) {
    if (iturn == mine) {
      if (!mpilog.lexchangeany) continue;
      for (int32_t p = 0; p < nproc; ++p) {
        if (p == mine || !mpilog.lexchange(p)) continue;
        send(p, mpiarri.nneighsentback(p), mpiarri.ineighsend.ptr(1, p));
      }
    } else if (nblk < mpiint.inumofreturns && mpiarri.irecvfrom(iturn) > 0) {
      ++nblk;
      recv(iturn, nblk);
    }
  }
  return nblk;
}

// The same round with every send posted first (send(p, ns, d) must post
// its messages with post_list or post_contig), then the receives from the
// other processes in rank order, the blocks numbered as in turn order; the
// posted sends are complete on return.  No process waits for the turns of
// the others.
template <class Send, class Recv>
int32_t to_copies_at_once(Send send, Recv recv) {
  const int32_t mine = me(), nproc = np();
  if (mpilog.lexchangeany)
    for (int32_t p = 0; p < nproc; ++p) {
      if (p == mine || !mpilog.lexchange(p)) continue;
      send(p, mpiarri.nneighsentback(p), mpiarri.ineighsend.ptr(1, p));
    }
  int32_t nblk = 0;
  for (int32_t iturn = 0; iturn < nproc; ++iturn) {
    if (iturn == mine) continue;
    if (nblk < mpiint.inumofreturns && mpiarri.irecvfrom(iturn) > 0) {
      ++nblk;
      recv(iturn, nblk);
    }
  }
  wait_posted();
  return nblk;
}

}  // namespace exch::net
