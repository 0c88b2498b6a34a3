// The root's writing of the per-particle record files of an event (injected
// and killed particles): every process hands its records to the root, which
// appends them in rank order to the one file of the run.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "commons/farray.h"
#include "commons/idim.h"

// Every process's count n, by rank (zero beyond the last rank).
void counts_of_every_process(int32_t n, std::array<int32_t, nummaxproc>& counts);

// The unit u, opened unformatted at the end of the file name when the run
// preparation did not open it; returns u.
int32_t open_append_unit(int32_t u, const std::string& name);

// Gathers this event's records of every process on the root and writes them,
// one record of recbytes each, on unit u (opened at the end of the file name
// if need be), the root's own first, then those of each process in rank
// order; nothing is opened when no process holds a record.  The n records of
// this process are at the displacements order[0..n-1] (in records) of buf,
// or its first n records when order is null.  buf receives the other
// processes' records on the root.  A short message stops the run with the
// line what.
void write_records_on_root(FArray1<char>& buf, int32_t recbytes, int32_t n, const int32_t* order,
                           int tag, int32_t u, const std::string& name, std::string_view what);
