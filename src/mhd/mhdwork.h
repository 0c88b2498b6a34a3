// Work storage and shared pieces of the magnetic-field solvers (divergence
// cleaning and implicit resistivity).  The arrays are sized when a solver
// runs, from the neighbour lists of the current derivative evaluation (its
// entries, its neighbour total and its largest slot), never at build size.
#pragma once
#include <cstdint>
#include <vector>

#include "commons/compact.h"
#include "commons/farray.h"
#include "commons/gradhterms.h"
#include "commons/kerne.h"
#include "commons/mpiall.h"
#include "commons/table.h"

namespace mhdwork {

// Per compact entry, per particle slot and per neighbour position; the two
// solvers lay them out in their own ways and never run at the same time.
struct Work {
  std::vector<double> entry;     // per entry (rhoentry / resstep)
  std::vector<double> coef;      // per entry (cleaning coefficients)
  std::vector<double> varinw;    // per slot, with the receive area after the imported slots
  std::vector<float> pairdir;    // per neighbour position, 3 values
  std::vector<float> pairfac;    // per neighbour position, 4 values
  int64_t npairs = 0;
  int32_t nslots = 0;            // slots of the particles: ntot + nimported
  int32_t nelements = 0;         // values per slot of varinw
};
Work& work();

// Sizes the work arrays for the current lists with nel values per slot.
void size_work(int32_t ntot, int32_t nel, int32_t entryvals, int32_t coefvals);

inline int32_t nimported() { return mpiint.inumbertotal; }

// Position index of slot a in the predicted positions of an evaluation.
inline int64_t posindex(int32_t a, int32_t ntot) { return a <= ntot ? a : a + ntot + 2; }

// Kernel-gradient factor wnorm/h^4 G(q^2) (0 outside the support).
inline double kgrad(double r2, double h) {
  const double q2 = r2 / (h * h);
  if (q2 >= kerne.wsupport * kerne.wsupport) return 0.0;
  const int32_t i = static_cast<int32_t>(q2 * table.rdq2tab);
  const int32_t i1 = i + 1 < 40000 ? i + 1 : 40000;
  const double G = table.gwtab(i) + (table.gwtab(i1) - table.gwtab(i)) * table.rdq2tab * (q2 - i * table.dq2tab);
  const double h2 = h * h;
  return kerne.wnorm / (h2 * h2) * G;
}

// The return of the sums computed for imported particles to their owners,
// in turns, with the given tag: varinw holds nel values per slot; the owner
// adds the values of each returned particle to its own slot.  A count that
// does not match what was sent stops the job with the line `fault`.
void return_sums(std::vector<double>& varinw, int32_t nel, int32_t ntot, int tag, const char* fault);

}  // namespace mhdwork
