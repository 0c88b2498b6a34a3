// The message layer of the derivative exchanges: indexed sends over particle
// lists, contiguous sends, and probed receives, each counting the bytes this
// process sends and the seconds spent waiting in MPI.
#pragma once
#include <cstdint>

#include "driver/mpiutil.h"
#include "sph/exchange.h"

namespace exch::net {

int me();
int np();

void send_list(const void* base, int elembytes, const int32_t* displs, int n, int dest, int tag);
mpiu::Request isend_list(const void* base, int elembytes, const int32_t* displs, int n, int dest,
                         int tag);
void send_contig(const void* p, int64_t nbytes, int dest, int tag);
mpiu::Request isend_contig(const void* p, int64_t nbytes, int dest, int tag);
void wait(mpiu::Request& r);

// Waits for the next message with this tag from source (or mpiu::any_source)
// and returns the number of elements of elembytes bytes it holds; src
// receives the sender.  A length that is not a whole number of elements
// counts as one element more than fits, so that the caller's room check
// refuses it.
int64_t probe_count(int source, int tag, int elembytes, int& src);
// Takes the probed message of n elements into p.
void recv(void* p, int64_t n, int elembytes, int source, int tag);

}  // namespace exch::net
