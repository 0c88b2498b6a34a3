// Reading of the disc grid "outputgrid.dat" (layout in planets/zeus.h).
#include <cmath>
#include <string>
#include <vector>

#include "commons/zeus.h"
#include "base/error.h"
#include "io/fio.h"
#include "planets/zeus.h"

namespace {

constexpr int kGridUnit = 44;
const char* const kGridFile = "outputgrid.dat";

// Closes the unit before ending the job with a message that names the file. Being noreturn, it
// lets callers go on after a failed test without a return of their own.
[[noreturn]] void grid_fail(const std::string& what, std::initializer_list<fio::FItem> values = {}) {
  fio::close(kGridUnit);
  fail("ERROR - " + std::string(kGridFile) + ": " + what, values);
}

// One group of n values into v, every value finite.
void read_group(const std::string& what, std::vector<double>& v, int n) {
  // Sizes v to the group first: refs then point at its elements, so v must not be resized until
  // the read is done.
  v.assign(static_cast<std::size_t>(n), 0.0);
  std::vector<fio::Ref> refs;
  refs.reserve(v.size());
  for (double& x : v) refs.emplace_back(x);
  const fio::ReadStatus st = fio::read_free(kGridUnit, refs);
  if (st.eof()) grid_fail("the file ends in the " + what + " (" + st.msg + ")");
  if (!st.ok()) grid_fail("the " + what + " cannot be read (" + st.msg + ")");
  for (int k = 0; k < n; ++k)
    if (!std::isfinite(v[static_cast<std::size_t>(k)]))
      grid_fail("value " + std::to_string(k + 1) + " of the " + what + " is not finite");
}

// Strict order is required, so equal neighbours are refused too; zeustable takes cell widths from
// these differences. The message counts values from 1, hence k + 1.
void check_increasing(const std::string& what, const std::vector<double>& v) {
  for (std::size_t k = 1; k < v.size(); ++k)
    if (!(v[k] > v[k - 1])) grid_fail("the " + what + " do not increase at value " + std::to_string(k + 1));
}

}  // namespace

void zeusread() {
  fio::OpenMode mode;
  mode.status = fio::Status::Old;
  mode.action = fio::Action::Read;
  std::string msg;
  if (fio::open(kGridUnit, kGridFile, mode, &msg) != 0) grid_fail("cannot be opened for reading (" + msg + ")");

  int32_t nr = 0, ntheta = 0;
  const fio::ReadStatus st = fio::read_free(kGridUnit, {nr, ntheta});
  if (st.eof()) grid_fail("the file is empty (" + st.msg + ")");
  if (!st.ok()) grid_fail("the grid size cannot be read (" + st.msg + ")");
  // Tested before anything is stored, which also keeps nr * ntheta small enough for the int count
  // given to read_group.
  if (nr > nrzeusmax || ntheta > nthetazeusmax) {
    fio::close(kGridUnit);
    fail("ERROR - Grid too big in outputgrid.dat", {nr, ntheta});
  }
  // Cell widths need two radii and the row height two polar angles.
  if (nr < 2 || ntheta < 2)
    grid_fail("the grid needs at least 2 radii and 2 polar angles, not", {nr, ntheta});
  // zeustable takes sizes below 2 in these fields to mean that no grid has been read.
  zeus.nr = nr;
  zeus.ntheta = ntheta;

  const char* const side_name[2] = {"side 1 (phi = -phirange) ", "side 2 (phi = +phirange) "};
  const char* const quantity_name[4] = {"densities", "radial velocities", "polar velocities",
                                        "azimuthal velocities"};
  // The order must match both quantity_name and the order of the arrays in the file; entry 0 has
  // to stay the density, the one quantity tested for being positive.
  FArray4<double>* const quantity[4] = {&zeus.rhozeus, &zeus.vrzeus, &zeus.vthetazeus, &zeus.vphizeus};
  std::vector<double> v;
  for (int32_t k = 1; k <= nmasszeus; ++k) {
    const std::string mass = " of planet mass " + std::to_string(k);
    read_group("radii" + mass, v, nr);
    check_increasing("radii" + mass, v);
    for (int32_t i = 1; i <= nr; ++i) zeus.rzeus(i) = v[static_cast<std::size_t>(i - 1)];
    read_group("polar angles" + mass, v, ntheta);
    check_increasing("polar angles" + mass, v);
    for (int32_t j = 1; j <= ntheta; ++j) zeus.thetazeus(j) = v[static_cast<std::size_t>(j - 1)];
    for (int32_t s = 1; s <= 2; ++s)
      for (int q = 0; q < 4; ++q) {
        const std::string what = std::string(side_name[s - 1]) + quantity_name[q] + mass;
        // With nr = 3, cell (2, 2) is taken from v[(2 - 1) + 3 * (2 - 1)] = v[4], the fifth value
        // of the array.
        read_group(what, v, nr * ntheta);
        if (q == 0)
          for (std::size_t n = 0; n < v.size(); ++n)
            if (!(v[n] > 0.0))
              grid_fail("density " + std::to_string(n + 1) + " of the " + what +
                        " is not positive (the densities are interpolated in their logarithm)");
        // The radius runs fastest inside each array.
        for (int32_t j = 1; j <= ntheta; ++j)
          for (int32_t i = 1; i <= nr; ++i)
            (*quantity[q])(k, i, j, s) = v[static_cast<std::size_t>((i - 1) + nr * (j - 1))];
      }
  }
  // The file does not hold the masses: a group belongs to mass k by its position alone. They must
  // increase, since mass_bracket searches down from the largest and at_mass interpolates between
  // neighbours.
  const double masses[nmasszeus] = {3e-6, 1e-5, 3e-5, 1e-4, 3e-4, 1e-3};
  for (int32_t k = 1; k <= nmasszeus; ++k) zeus.masszeus(k) = masses[k - 1];
  fio::close(kGridUnit);
}
