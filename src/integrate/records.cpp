/*
 * Shares the record counts of all processes, then moves the record bodies to rank 0, which alone
 * writes them. Both sides act on the same summed counts, so every send has its receive. Every
 * process must therefore make the call, even with no records.
 */
#include "integrate/records.h"

#include <array>

#include "commons/idim.h"
#include "commons/mpi.h"
#include "base/error.h"
#include "base/mpiutil.h"
#include "io/fio.h"

void counts_of_every_process(int32_t n, std::array<int32_t, nummaxproc>& counts) {
  const int np = mpi.numproc > 1 ? mpi.numproc : 1;
  const int me = np > 1 ? mpi.iproc : 0;
  // Each rank fills only its own entry, so counts of 3, 0 and 2 sum to the table 3, 0, 2 on every
  // rank.
  counts.fill(0);
  counts[me] = n;
  if (np > 1) mpiu::sum_all(counts.data(), np);
}

int32_t open_append_unit(int32_t u, const std::string& name) {
  if (!fio::is_open(u)) {
    fio::OpenMode mode;
    mode.status = fio::Status::Unknown;
    mode.form = fio::Form::Unformatted;
    mode.position = fio::Position::Append;
    fio::open_or_die(u, name, mode);
  }
  return u;
}

namespace {

void write_bodies(int32_t u, const char* base, int32_t recbytes, int32_t n, const int32_t* displ) {
  for (int32_t k = 0; k < n; ++k) {
    // Displacements count from zero: at 120 bytes a record, entry 2 starts at byte 240.
    const int64_t d = displ ? displ[k] : k;
    fio::write_record(u, base + d * recbytes, recbytes);
  }
}

}  // namespace

void write_records_on_root(FArray1<char>& buf, int32_t recbytes, int32_t n, const int32_t* order,
                           int tag, int32_t u, const std::string& name, std::string_view what) {
  const int np = mpi.numproc > 1 ? mpi.numproc : 1;
  const int me = np > 1 ? mpi.iproc : 0;
  static std::array<int32_t, nummaxproc> counts;
  counts_of_every_process(n, counts);
  int64_t total = 0;
  for (int p = 0; p < np; ++p) total += counts[p];
  if (total == 0) return;

  if (me != 0) {
    if (n > 0) {
      if (order)
        mpiu::send_indexed(buf.data(), recbytes, order, n, 0, tag);
      else
        mpiu::send_bytes(buf.data(), static_cast<int64_t>(n) * recbytes, 0, tag);
    }
    return;
  }
  open_append_unit(u, name);
  // The root's own records must be written first, because each receive below overwrites buf.
  write_bodies(u, buf.data(), recbytes, n, order);
  for (int p = 1; p < np; ++p) {
    if (counts[p] == 0) continue;
    const int64_t nb = mpiu::recv_bytes(buf.data(), buf.size(), p, tag);
    if (nb != static_cast<int64_t>(counts[p]) * recbytes) fail(what, {p, nb, counts[p]});
    // The sender has already applied its order, so these bodies lie in sequence.
    write_bodies(u, buf.data(), recbytes, counts[p], nullptr);
  }
  fio::flush(u);
}
