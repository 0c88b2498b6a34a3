// The typed MPI layer.  With MPI not running (unit tests, or before start-up)
// every call acts on one process: reductions return their argument,
// broadcasts keep the value, and point-to-point messages to oneself go
// through a local mailbox.
#include "base/mpiutil.h"

#include <mpi.h>

#include <climits>
#include <cstring>
#include <deque>
#include <map>
#include <string>

#include "base/error.h"

namespace mpiu {
namespace {

// The general template has no body, so a type without a specialization below fails to build
// instead of travelling under a wrong MPI type.
template <class T>
MPI_Datatype mpitype();
template <>
MPI_Datatype mpitype<int32_t>() { return MPI_INT32_T; }
template <>
MPI_Datatype mpitype<int64_t>() { return MPI_INT64_T; }
template <>
MPI_Datatype mpitype<double>() { return MPI_DOUBLE; }
template <>
MPI_Datatype mpitype<float>() { return MPI_FLOAT; }
template <>
MPI_Datatype mpitype<char>() { return MPI_CHAR; }

bool active() { return running(); }

// Collective: all processes must reach the call with the same op. The result goes to a separate r
// because MPI does not allow the send and receive buffers to be the same.
template <class T>
T allreduce(T v, MPI_Op op) {
  if (!active()) return v;
  T r{};
  MPI_Allreduce(&v, &r, 1, mpitype<T>(), op, MPI_COMM_WORLD);
  return r;
}

template <class T>
void allreduce_inplace(T* v, int n, MPI_Op op) {
  // A process with n <= 0 skips the MPI call, so n must agree on all processes or the others wait
  // for it.
  if (!active() || n <= 0) return;
  MPI_Allreduce(MPI_IN_PLACE, v, n, mpitype<T>(), op, MPI_COMM_WORLD);
}

template <class T>
T reduce_root(T v, MPI_Op op) {
  if (!active()) return v;
  T r{};
  MPI_Reduce(&v, &r, 1, mpitype<T>(), op, 0, MPI_COMM_WORLD);
  // MPI fills r on rank 0 only. With 3, 4 and 5 on ranks 0 to 2, a sum returns 12 on rank 0 while
  // ranks 1 and 2 get back 4 and 5.
  return rank() == 0 ? r : v;
}

template <class T>
void reduce_root_inplace(T* v, int n, MPI_Op op) {
  if (!active() || n <= 0) return;
  // MPI_Reduce accepts MPI_IN_PLACE only at the root; the other ranks pass v as input, and their
  // receive buffer is ignored.
  if (rank() == 0)
    MPI_Reduce(MPI_IN_PLACE, v, n, mpitype<T>(), op, 0, MPI_COMM_WORLD);
  else
    MPI_Reduce(v, nullptr, n, mpitype<T>(), op, 0, MPI_COMM_WORLD);
}

template <class T>
void bcast_n(T* v, int n, int from) {
  if (!active() || n <= 0) return;
  MPI_Bcast(v, n, mpitype<T>(), from, MPI_COMM_WORLD);
}

// Messages that one process sends to itself when MPI is not running.
std::map<int, std::deque<std::vector<char>>>& mailbox() {
  // One queue per tag, first in first out, which matches MPI's ordering of messages between two
  // processes.
  static std::map<int, std::deque<std::vector<char>>> box;
  return box;
}

// Other messages between neighbouring ranks must not use this tag, or wait_token could take one
// for its turn.
constexpr int tokentag = 99;

// The byte count of a message as MPI takes it; a count outside 0 .. INT_MAX
// stops the run with "ERROR - <what> nbytes out of range".
int byte_count(int64_t nbytes, const char* what) {
  // Tested while still 64 bits wide: 3000000000 bytes would not survive the cast to int.
  if (nbytes < 0 || nbytes > INT_MAX)
    fail(std::string("ERROR - ") + what + " nbytes out of range", {static_cast<long long>(nbytes)});
  return static_cast<int>(nbytes);
}

}  // namespace

// MPI allows these two queries before MPI_Init and after MPI_Finalize. The second is needed
// because MPI_Initialized stays true after finalizing.
bool running() {
  int init = 0, fin = 0;
  MPI_Initialized(&init);
  if (!init) return false;
  MPI_Finalized(&fin);
  return !fin;
}

int rank() {
  if (!running()) return 0;
  int r = 0;
  MPI_Comm_rank(MPI_COMM_WORLD, &r);
  return r;
}

int size() {
  if (!running()) return 1;
  int n = 1;
  MPI_Comm_size(MPI_COMM_WORLD, &n);
  return n;
}

int32_t sum_all(int32_t v) { return allreduce(v, MPI_SUM); }
int64_t sum_all(int64_t v) { return allreduce(v, MPI_SUM); }
double sum_all(double v) { return allreduce(v, MPI_SUM); }
int32_t min_all(int32_t v) { return allreduce(v, MPI_MIN); }
int64_t min_all(int64_t v) { return allreduce(v, MPI_MIN); }
double min_all(double v) { return allreduce(v, MPI_MIN); }
float min_all(float v) { return allreduce(v, MPI_MIN); }
int32_t max_all(int32_t v) { return allreduce(v, MPI_MAX); }
int64_t max_all(int64_t v) { return allreduce(v, MPI_MAX); }
double max_all(double v) { return allreduce(v, MPI_MAX); }
float max_all(float v) { return allreduce(v, MPI_MAX); }

void sum_all(int32_t* v, int n) { allreduce_inplace(v, n, MPI_SUM); }
void sum_all(int64_t* v, int n) { allreduce_inplace(v, n, MPI_SUM); }
void sum_all(double* v, int n) { allreduce_inplace(v, n, MPI_SUM); }
void max_all(int32_t* v, int n) { allreduce_inplace(v, n, MPI_MAX); }
void min_all(int32_t* v, int n) { allreduce_inplace(v, n, MPI_MIN); }

int32_t sum_root(int32_t v) { return reduce_root(v, MPI_SUM); }
int64_t sum_root(int64_t v) { return reduce_root(v, MPI_SUM); }
double sum_root(double v) { return reduce_root(v, MPI_SUM); }
void sum_root(double* v, int n) { reduce_root_inplace(v, n, MPI_SUM); }
void sum_root(int32_t* v, int n) { reduce_root_inplace(v, n, MPI_SUM); }

void bcast(int32_t* v, int n, int from) { bcast_n(v, n, from); }
void bcast(int64_t* v, int n, int from) { bcast_n(v, n, from); }
void bcast(double* v, int n, int from) { bcast_n(v, n, from); }
void bcast(char* v, int n, int from) { bcast_n(v, n, from); }
void bcast(std::string& s, int from) {
  if (!running()) return;
  int32_t n = static_cast<int32_t>(s.size());
  // The length goes first so that the receivers can resize before the characters arrive; an empty
  // string sends its length alone.
  bcast(&n, 1, from);
  s.resize(static_cast<std::size_t>(n));
  if (n > 0) bcast(s.data(), n, from);
}

void barrier() {
  if (running()) MPI_Barrier(MPI_COMM_WORLD);
}

void allgather(const double* mine, int n, double* all) {
  if (n <= 0) return;
  if (!active()) {
    // memmove rather than memcpy, so mine and all may overlap or be the same array here.
    std::memmove(all, mine, sizeof(double) * static_cast<std::size_t>(n));
    return;
  }
  // With n = 2, rank 1's values land in all[2] and all[3]; n must be the same on all processes.
  MPI_Allgather(mine, n, MPI_DOUBLE, all, n, MPI_DOUBLE, MPI_COMM_WORLD);
}

void alltoall(const int32_t* send, int32_t* recv) {
  if (!active()) {
    recv[0] = send[0];
    return;
  }
  MPI_Alltoall(send, 1, MPI_INT32_T, recv, 1, MPI_INT32_T, MPI_COMM_WORLD);
}

void wait_token() {
  if (!running()) return;
  int me = rank();
  if (me == 0) return;
  int32_t token = 0;
  // Only the arrival matters, not the token's value. This blocks until rank me - 1 calls
  // pass_token, so a turn that skips the pass stalls all later ranks.
  MPI_Recv(&token, 1, MPI_INT32_T, me - 1, tokentag, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
}

void pass_token() {
  if (!running()) return;
  int me = rank();
  if (me + 1 >= size()) return;
  int32_t token = 1;
  MPI_Send(&token, 1, MPI_INT32_T, me + 1, tokentag, MPI_COMM_WORLD);
}

void send_bytes(const void* p, int64_t nbytes, int dest, int tag) {
  // Called for its range check alone, ahead of both branches; it makes the cast to int below
  // lossless.
  byte_count(nbytes, "send_bytes");
  if (!running()) {
    if (dest != 0) fail("ERROR - send_bytes dest.NE.0 without MPI", {dest});
    const char* c = static_cast<const char*>(p);
    // The bytes are copied, so the caller may reuse p on return, as after a blocking MPI_Send.
    mailbox()[tag].emplace_back(c, c + nbytes);
    return;
  }
  MPI_Send(p, static_cast<int>(nbytes), MPI_BYTE, dest, tag, MPI_COMM_WORLD);
}

int64_t recv_bytes(void* p, int64_t cap, int source, int tag) {
  if (!running()) {
    // Indexing creates an empty queue for a tag not seen before, so the test below covers that
    // case too.
    auto& q = mailbox()[tag];
    if (source != 0 || q.empty()) fail("ERROR - recv_bytes no message without MPI", {source, tag});
    std::vector<char> m = std::move(q.front());
    q.pop_front();
    int64_t n = static_cast<int64_t>(m.size());
    if (n > cap) fail("ERROR - recv_bytes message.GT.room", {static_cast<long long>(n),
                                                             static_cast<long long>(cap)});
    if (n > 0) std::memcpy(p, m.data(), static_cast<std::size_t>(n));
    return n;
  }
  MPI_Status st;
  // The probe gives the size without taking the message, so the room is checked before p is
  // written. Receiving from st.MPI_SOURCE then takes from the sender that was probed.
  MPI_Probe(source, tag, MPI_COMM_WORLD, &st);
  int count = 0;
  MPI_Get_count(&st, MPI_BYTE, &count);
  if (count > cap)
    fail("ERROR - recv_bytes message.GT.room", {count, static_cast<long long>(cap), st.MPI_SOURCE, tag});
  MPI_Recv(p, count, MPI_BYTE, st.MPI_SOURCE, tag, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
  return count;
}

// Element type of elembytes bytes and the indexed type over the displacements.
namespace {
// Displacements count elements, not bytes: elembytes = 8 with displs {0, 5} selects bytes 0-7 and
// 40-47 from the base. The caller frees the returned type.
MPI_Datatype indexed_type(int elembytes, const int32_t* displs, int n) {
  MPI_Datatype elem, idx;
  MPI_Type_contiguous(elembytes, MPI_BYTE, &elem);
  MPI_Type_create_indexed_block(n, 1, displs, elem, &idx);
  MPI_Type_commit(&idx);
  // MPI keeps what idx needs from elem, so the element type can be released at once.
  MPI_Type_free(&elem);
  return idx;
}
MPI_Request& req_of(Request& r) {
  // The header stores the handle as raw bytes and so needs no mpi.h; this stops the build if an
  // MPI library's handle would not fit.
  static_assert(sizeof(MPI_Request) <= sizeof(r.h), "request storage");
  return *reinterpret_cast<MPI_Request*>(r.h);
}
void need_mpi(const char* what) {
  if (!running()) fail("ERROR - exchange between processes without MPI ", {what});
}
}  // namespace

void send_indexed(const void* base, int elembytes, const int32_t* displs, int n, int dest,
                  int tag) {
  need_mpi("send_indexed");
  // An empty list still sends a zero-length message, so a receiver probing for it is not left
  // waiting.
  if (n <= 0) {
    MPI_Send(base, 0, MPI_BYTE, dest, tag, MPI_COMM_WORLD);
    return;
  }
  MPI_Datatype t = indexed_type(elembytes, displs, n);
  MPI_Send(base, 1, t, dest, tag, MPI_COMM_WORLD);
  MPI_Type_free(&t);
}

// The elements are read straight from base, so they must stay unchanged until the request
// completes. displs may be reused at once, since the type holds its own copy.
Request isend_indexed(const void* base, int elembytes, const int32_t* displs, int n, int dest,
                      int tag) {
  need_mpi("isend_indexed");
  Request r;
  r.active = true;
  if (n <= 0) {
    MPI_Isend(base, 0, MPI_BYTE, dest, tag, MPI_COMM_WORLD, &req_of(r));
    return r;
  }
  MPI_Datatype t = indexed_type(elembytes, displs, n);
  MPI_Isend(base, 1, t, dest, tag, MPI_COMM_WORLD, &req_of(r));
  MPI_Type_free(&t);  // freed once the pending send is done with it
  return r;
}

Request isend_bytes(const void* p, int64_t nbytes, int dest, int tag) {
  need_mpi("isend_bytes");
  const int nb = byte_count(nbytes, "isend_bytes");
  Request r;
  r.active = true;
  MPI_Isend(p, nb, MPI_BYTE, dest, tag, MPI_COMM_WORLD, &req_of(r));
  return r;
}

void wait(Request& r) {
  // An inactive request returns at once, so waiting twice on the same object does no harm.
  if (!r.active) return;
  MPI_Wait(&req_of(r), MPI_STATUS_IGNORE);
  r.active = false;
}

Request irecv_bytes(void* p, int64_t nbytes, int source, int tag) {
  need_mpi("irecv_bytes");
  const int nb = byte_count(nbytes, "irecv_bytes");
  Request r;
  r.active = true;
  MPI_Irecv(p, nb, MPI_BYTE, source, tag, MPI_COMM_WORLD, &req_of(r));
  return r;
}

int wait_any(Request* r, int n) {
  for (;;) {
    // Polls without sleeping: -1 means still pending and loops, while -2, nothing active, becomes
    // the -1 returned to the caller.
    const int k = test_any(r, n);
    if (k != -1) return k < 0 ? -1 : k;
  }
}

// Scans from index 0 and reports one completion per call. If r[0] is inactive, r[1] pending and
// r[2] done, it returns 2; the next call gives -1 until r[1] completes, then 1, then -2.
int test_any(Request* r, int n) {
  bool any = false;
  for (int k = 0; k < n; ++k) {
    if (!r[k].active) continue;
    any = true;
    int done = 0;
    MPI_Test(&req_of(r[k]), &done, MPI_STATUS_IGNORE);
    if (done) {
      // A successful MPI_Test has already released the request, so it must not be tested again.
      r[k].active = false;
      return k;
    }
  }
  return any ? -1 : -2;
}

int probe(int source, int tag, int64_t& nbytes) {
  need_mpi("probe");
  MPI_Status st;
  // any_source is this layer's own -1, and MPI libraries may use another value, hence the
  // translation.
  MPI_Probe(source == any_source ? MPI_ANY_SOURCE : source, tag, MPI_COMM_WORLD, &st);
  int count = 0;
  MPI_Get_count(&st, MPI_BYTE, &count);
  nbytes = count;
  return st.MPI_SOURCE;
}

void recv_exact(void* p, int64_t nbytes, int source, int tag) {
  need_mpi("recv_exact");
  // Pass the sender and length that probe gave; that length came from an int, so the cast keeps
  // its value.
  MPI_Recv(p, static_cast<int>(nbytes), MPI_BYTE, source, tag, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
}

}  // namespace mpiu
