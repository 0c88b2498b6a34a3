// Work storage of the magnetic-field solvers and their return exchange.
#include "mhd/mhdwork.h"

#include <algorithm>

#include "commons/mpi.h"
#include "sph/exchange_transport.h"

namespace mhdwork {

// One object serves both solvers, so a reference to it stays good, but pointers into its arrays do
// not survive a later size_work.
Work& work() {
  static Work w;
  return w;
}

void size_work(int32_t ntot, int32_t nel, int32_t entryvals, int32_t coefvals) {
  Work& w = work();
  const int32_t ne = compact.ncompact;
  int64_t npairs = 0;
  // Offset plus count is an entry's last neighbour position: offset 40 with 60 neighbours ends at
  // 100. The maximum is needed because positions, not neighbour totals, index the pair arrays.
  for (int32_t i = 1; i <= ne; ++i)
    npairs = std::max<int64_t>(npairs, int64_t{compact.compentry(2, i)} + compact.compentry(1, i));
  w.npairs = npairs;
  w.nslots = ntot + nimported();
  w.nelements = nel;
  // The receive area must hold the largest single message, since messages are taken one at a time.
  const int64_t room = int64_t{w.nslots} + std::max(0, mpiint.maxnneighsentback) + 1;
  w.entry.assign(static_cast<std::size_t>(entryvals) * (ne + 1), 0.0);
  w.coef.assign(static_cast<std::size_t>(coefvals) * (ne + 1), 0.0);
  w.varinw.assign(static_cast<std::size_t>(nel * room), 0.0);
  w.pairdir.assign(static_cast<std::size_t>(3 * (npairs + 1)), 0.0f);
  w.pairfac.assign(static_cast<std::size_t>(4 * (npairs + 1)), 0.0f);
}

// Each process in turn receives while the others send to it, so all must call this with the same
// nel and tag.
void return_sums(std::vector<double>& varinw, int32_t nel, int32_t ntot, int tag, const char* fault) {
  const int32_t me = exch::net::me(), np = exch::net::np();
  if (np <= 1) return;
  const int32_t istartrec = ntot + nimported() + 1;
  double* recvbase = varinw.data() + static_cast<int64_t>(nel) * (istartrec - 1);
  const int64_t room = static_cast<int64_t>(varinw.size()) - static_cast<int64_t>(nel) * (istartrec - 1);
  for (int32_t iturn = 0; iturn < np; ++iturn) {
    if (iturn == me) {
      for (int32_t r = 1; r <= mpiint.nsendpeers; ++r) {
        int src = -1;
        const int64_t ireturned = exch::net::probe_count(mpiu::any_source, tag, 8, src);
        const int32_t n = mpiarri.nneighsentback(src);
        // Checked before the receive, which would otherwise write past the array; with nel 7 and
        // 20 particles, 140 values must arrive.
        if (ireturned != int64_t{nel} * n || ireturned > room) exch::stop_line({fault});
        exch::net::recv(recvbase, ireturned, 8, src, tag);
        const int32_t* d = mpiarri.ineighsend.ptr(1, src);
        for (int32_t m = 1; m <= n; ++m) {
          // The list holds slots counted from zero: entry 4 means slot 5, starting at value 4 *
          // nel.
          double* to = varinw.data() + static_cast<int64_t>(nel) * d[m - 1];
          const double* from = recvbase + static_cast<int64_t>(nel) * (m - 1);
          for (int32_t c = 0; c < nel; ++c) to[c] += from[c];
        }
      }
    } else {
      int32_t k = 0;
      for (int32_t u = 1; u <= mpiint.inumofreturns; ++u)
        if (mpiarri.iprocblock(u) == iturn) {
          k = u;
          break;
        }
      // Nothing was imported from this process, so it gets no message.
      if (k == 0) continue;
      exch::net::send_contig(varinw.data() + static_cast<int64_t>(nel) * (mpiarri.istartblock(k) - 1),
                             8 * static_cast<int64_t>(nel) * mpiarri.inumblock(k), iturn, tag);
    }
  }
}

}  // namespace mhdwork
