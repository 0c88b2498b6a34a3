#include "planets/gapfactor.h"

#include <cmath>

#include "commons/gaptbl.h"

void gapfactor(double x, double mass, double& gap) {
  const auto& t = gaptbl.gaptbl;
  // Brackets: the largest axis value not above the argument, kept within
  // the data columns 2..9 and rows 2..7, so that arguments below the first
  // axis value (a planet of Hill mass 0, say) extrapolate from the first
  // interval just as arguments beyond the last extrapolate from the last.
  int j = 8;
  while (j > 2 && !(x >= t(1, j))) --j;
  int i = 6;
  while (i > 2 && !(mass >= t(i, 1))) --i;
  const double tx = (x - t(1, j)) / (t(1, j + 1) - t(1, j));
  const double ty = (mass - t(i, 1)) / (t(i + 1, 1) - t(i, 1));
  const double l00 = std::log10(t(i, j)), l10 = std::log10(t(i + 1, j));
  const double l01 = std::log10(t(i, j + 1)), l11 = std::log10(t(i + 1, j + 1));
  gap = std::pow(10.0, (ty * l11 + (1 - ty) * l01) * tx + (l00 * (1 - ty) + l10 * ty) * (1 - tx));
}
