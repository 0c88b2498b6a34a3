// The dust-to-gas division of makeplot's option r: each dust particle's
// mass slot is divided by the mean gas density (in g/cm^3) of the gas
// particles strictly within its smoothing length in the (R, z) plane.
//
// The grid search visits the same gas particles as a direct loop over all
// of them and adds the densities in the same (ascending) order, so both give
// the same bits.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "commons/densi.h"
#include "commons/part.h"
#include "commons/phase.h"
#include "io/fio.h"
#include "tools/tools.h"

namespace tools {

namespace {

inline bool is_dust(int32_t i) { return phase.iphase(i) > 10; }

inline void divide(int32_t i, double sum, int32_t count) {
  if (count > 0) part.xyzmh(4, i) /= sum / count;
}

inline void progress_line(int32_t i, bool progress) {
  if (progress && i % 10000 == 0) fio::write_free(6, {i});
}

// Ascending order of non-negative indices: radix passes of 11 bits, as
// many as the largest index needs.
void sort_indices(std::vector<int32_t>& a, std::vector<int32_t>& tmp) {
  if (a.size() < 64) {
    std::sort(a.begin(), a.end());
    return;
  }
  int32_t top = 0;
  for (int32_t v : a) top = std::max(top, v);
  tmp.resize(a.size());
  for (int shift = 0; shift < 31 && (top >> shift) != 0; shift += 11) {
    std::size_t count[2049] = {};
    for (int32_t v : a) ++count[((v >> shift) & 2047) + 1];
    for (int b = 1; b <= 2048; ++b) count[b] += count[b - 1];
    for (int32_t v : a) tmp[count[(v >> shift) & 2047]++] = v;
    a.swap(tmp);
  }
}

}  // namespace

GasPlane gas_plane_local(int32_t n) {
  GasPlane g;
  for (int32_t j = 1; j <= n; ++j) {
    if (phase.iphase(j) != 0) continue;
    g.x.push_back(part.xyzmh(1, j));
    g.z.push_back(part.xyzmh(3, j));
    g.rho.push_back(densi.rho(j));
  }
  return g;
}

void dust_to_gas_direct(int32_t n, const GasPlane& gas, double udens, bool progress) {
  const std::size_t ng = gas.x.size();
#pragma omp parallel for schedule(static)
  for (int32_t i = 1; i <= n; ++i) {
    progress_line(i, progress);
    if (!is_dust(i)) continue;
    const double xi = part.xyzmh(1, i), zi = part.xyzmh(3, i), hi = part.xyzmh(5, i);
    double sum = 0;
    int32_t count = 0;
    for (std::size_t j = 0; j < ng; ++j) {
      const double dx = xi - gas.x[j], dz = zi - gas.z[j];
      if (dx * dx + dz * dz < hi * hi) {
        ++count;
        sum += udens * gas.rho[j];
      }
    }
    divide(i, sum, count);
  }
}

void dust_to_gas_grid(int32_t n, const GasPlane& gas, double udens, bool progress) {
  const std::size_t ng = gas.x.size();
  // Cell side: half the mean search radius of the dust particles; each dust
  // particle scans the cells that its search square covers.
  double side = 0;
  int64_t nd = 0;
  for (int32_t i = 1; i <= n; ++i) {
    const double h = std::fabs(part.xyzmh(5, i));
    if (is_dust(i) && std::isfinite(h) && h > 0) side += h, ++nd;
  }
  side = nd > 0 ? 0.5 * side / static_cast<double>(nd) : 0.0;
  double xlo = HUGE_VAL, xhi = -HUGE_VAL, zlo = HUGE_VAL, zhi = -HUGE_VAL;
  for (std::size_t j = 0; j < ng; ++j) {
    if (!std::isfinite(gas.x[j]) || !std::isfinite(gas.z[j])) continue;
    xlo = std::min(xlo, gas.x[j]), xhi = std::max(xhi, gas.x[j]);
    zlo = std::min(zlo, gas.z[j]), zhi = std::max(zhi, gas.z[j]);
  }
  if (!(side > 0) || !std::isfinite(side) || !(xlo <= xhi)) {
    dust_to_gas_direct(n, gas, udens, progress);
    return;
  }
  // A larger side keeps every candidate; the cell count stays near the gas
  // count.
  const double maxcells = 4.0 * static_cast<double>(ng) + 16.0;
  while (((xhi - xlo) / side + 1) * ((zhi - zlo) / side + 1) > maxcells) side *= 2;
  const int64_t nx = static_cast<int64_t>((xhi - xlo) / side) + 1;
  const int64_t nz = static_cast<int64_t>((zhi - zlo) / side) + 1;
  // Cell of a coordinate, clamped to the grid (monotone in the coordinate).
  auto index = [side](double v, double lo, int64_t nc) -> int64_t {
    const double t = (v - lo) / side;
    if (!(t > 0)) return 0;
    if (t >= static_cast<double>(nc - 1)) return nc - 1;
    return static_cast<int64_t>(t);
  };
  auto cellx = [&](double x) { return index(x, xlo, nx); };
  auto cellz = [&](double z) { return index(z, zlo, nz); };
  // Gas indices by cell, ascending within each cell (counting sort).
  std::vector<int64_t> start(static_cast<std::size_t>(nx * nz + 1), 0);
  std::vector<int64_t> cell(ng, -1);
  for (std::size_t j = 0; j < ng; ++j) {
    if (!std::isfinite(gas.x[j]) || !std::isfinite(gas.z[j])) continue;  // never within any h
    cell[j] = cellx(gas.x[j]) * nz + cellz(gas.z[j]);
    ++start[static_cast<std::size_t>(cell[j]) + 1];
  }
  for (std::size_t c = 1; c < start.size(); ++c) start[c] += start[c - 1];
  std::vector<int64_t> fill(start.begin(), start.end() - 1);
  std::vector<int32_t> members(ng);
  for (std::size_t j = 0; j < ng; ++j)
    if (cell[j] >= 0) members[static_cast<std::size_t>(fill[static_cast<std::size_t>(cell[j])]++)] = static_cast<int32_t>(j);

#pragma omp parallel
  {
    std::vector<int32_t> hits, scratch;
#pragma omp for schedule(static)
    for (int32_t i = 1; i <= n; ++i) {
      progress_line(i, progress);
      if (!is_dust(i)) continue;
      const double xi = part.xyzmh(1, i), zi = part.xyzmh(3, i), hi = part.xyzmh(5, i);
      if (!std::isfinite(xi) || !std::isfinite(zi)) continue;  // nothing lies within h of it
      hits.clear();
      const double r = std::fabs(hi);
      const int64_t cx0 = cellx(xi - r), cx1 = cellx(xi + r), cz0 = cellz(zi - r), cz1 = cellz(zi + r);
      for (int64_t cx = cx0; cx <= cx1; ++cx)
        for (int64_t cz = cz0; cz <= cz1; ++cz) {
          const int64_t c = cx * nz + cz;
          for (int64_t m = start[static_cast<std::size_t>(c)]; m < start[static_cast<std::size_t>(c) + 1]; ++m) {
            const int32_t j = members[static_cast<std::size_t>(m)];
            const double dx = xi - gas.x[j], dz = zi - gas.z[j];
            if (dx * dx + dz * dz < hi * hi) hits.push_back(j);
          }
        }
      // The sum in the order of the direct loop.
      sort_indices(hits, scratch);
      double sum = 0;
      for (int32_t j : hits) sum += udens * gas.rho[static_cast<std::size_t>(j)];
      divide(i, sum, static_cast<int32_t>(hits.size()));
    }
  }
}

}  // namespace tools
