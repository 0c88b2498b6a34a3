// Thin typed layer over the MPI calls of the program: each collective is
// written once here.  Only the master thread calls these, outside parallel
// regions.  With one process (or before MPI starts) they act locally.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace mpiu {

bool running();  // MPI initialised and not finalised
int rank();
int size();

// Sums, minima and maxima over all processes (result on every process).
int32_t sum_all(int32_t v);
int64_t sum_all(int64_t v);
double sum_all(double v);
int32_t min_all(int32_t v);
int64_t min_all(int64_t v);
double min_all(double v);
float min_all(float v);
int32_t max_all(int32_t v);
int64_t max_all(int64_t v);
double max_all(double v);
float max_all(float v);
// In-place element-wise reductions over all processes.
void sum_all(int32_t* v, int n);
void sum_all(int64_t* v, int n);
void sum_all(double* v, int n);
void max_all(int32_t* v, int n);
void min_all(int32_t* v, int n);
// Reductions onto the root only (other processes keep their value).
int32_t sum_root(int32_t v);
int64_t sum_root(int64_t v);
double sum_root(double v);
void sum_root(double* v, int n);
void sum_root(int32_t* v, int n);

// Broadcasts from the root (or from the given process).
void bcast(int32_t* v, int n, int from = 0);
void bcast(int64_t* v, int n, int from = 0);
void bcast(double* v, int n, int from = 0);
void bcast(char* v, int n, int from = 0);
void bcast(std::string& s, int from = 0);
template <class T>
void bcast(T& v, int from = 0) {
  bcast(&v, 1, from);
}

void barrier();

// Every process's n values side by side in all[0 .. n*size()-1], in rank
// order (all[0..n-1] = mine with one process).
void allgather(const double* mine, int n, double* all);
// One value from every process to every process: recv[q] is what process q
// put in its send[rank()] (recv[0] = send[0] with one process).
void alltoall(const int32_t* send, int32_t* recv);

// Ordered turns: wait for the one-integer token from process rank-1 (tag 99)
// before a turn; pass it on to rank+1 after it.  Process 0 does not wait and
// the last process does not pass.
void wait_token();
void pass_token();

// Point-to-point helpers (blocking), sizes in elements.
void send_bytes(const void* p, int64_t nbytes, int dest, int tag);
// Receives at most cap bytes; returns the received count.  A message larger
// than cap is a fatal error (its size is probed before it is taken).
int64_t recv_bytes(void* p, int64_t cap, int source, int tag);

// Exchanges of particle data between processes: indexed messages that carry
// the elements at a list of displacements of an array without packing, and
// probed receives that learn a message's size before it is taken, so that
// nothing lands past the room of the receiving array.
constexpr int any_source = -1;

// A pending non-blocking send; wait() completes it.
struct Request {
  alignas(8) unsigned char h[16] = {};
  bool active = false;
};

// Sends one message of n elements of elembytes bytes each, taken at
// base + displs[k] * elembytes (k = 0..n-1), blocking.
void send_indexed(const void* base, int elembytes, const int32_t* displs, int n, int dest,
                  int tag);
// The same as a non-blocking send.
Request isend_indexed(const void* base, int elembytes, const int32_t* displs, int n, int dest,
                      int tag);
// A non-blocking send of nbytes contiguous bytes.
Request isend_bytes(const void* p, int64_t nbytes, int dest, int tag);
void wait(Request& r);
// A non-blocking receive of exactly nbytes bytes from source into p.
Request irecv_bytes(void* p, int64_t nbytes, int source, int tag);
// Waits until one of the active requests r[0..n-1] completes and returns its
// index (the request is then inactive); -1 when none is active.
int wait_any(Request* r, int n);
// The index of an active request of r[0..n-1] that has completed (then
// inactive), without waiting: -1 when none has yet, -2 when none is active.
int test_any(Request* r, int n);
// Waits for the next message with this tag from source (or any_source) and
// returns its sender; nbytes receives its length.  The message is not taken.
int probe(int source, int tag, int64_t& nbytes);
// Takes a probed message of exactly nbytes bytes from source into p.
void recv_exact(void* p, int64_t nbytes, int source, int tag);

}  // namespace mpiu
