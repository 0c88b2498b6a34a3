// Split of a one-block dump among the processes of a restart: every process
// has read the whole block and keeps the particles that it owns.
#include <cmath>
#include <cstdint>
#include <numbers>

#include "commons/abundances.h"
#include "commons/mpi.h"
#include "commons/mpichar.h"
#include "commons/typef.h"
#include "decompose/decompose.h"
#include "base/error.h"

namespace {

// A banded partition of each hemisphere: zone 1 the polar cap, zones 2..H
// latitude bands cut into equal azimuth cells.
struct SphereRow {
  int32_t numproc;
  int32_t nzones;
  double exponent;
  int32_t cells[4];  // cells of zones 2 .. H
};

constexpr SphereRow sphere_rows[] = {
    {10, 2, 1.0, {4}},         {12, 2, 1.0, {5}},         {14, 2, 0.65, {6}},
    {16, 2, 0.61, {7}},        {32, 3, 0.74, {5, 10}},    {38, 3, 0.70, {6, 12}},
    {48, 3, 0.65, {8, 15}},    {64, 4, 0.76, {5, 10, 16}}, {74, 4, 0.72, {6, 12, 18}},
    {122, 5, 0.75, {6, 12, 18, 24}}, {128, 5, 0.74, {6, 12, 19, 26}},
};

int32_t banded_owner(const SphereRow& row, double x, double y, double z) {
  constexpr double pi = std::numbers::pi;
  const int32_t hemisphere = row.numproc / 2;
  const double rcyl = std::sqrt(x * x + y * y);
  int32_t index = 0;  // the polar cap
  // On the z axis the latitude is a pole whatever z (the origin included).
  if (rcyl > 0.0) {
    const double lat = std::atan(z / rcyl);
    const double f = std::max(0.0, pi / 2 - std::fabs(lat)) / (pi / 2);
    const int32_t h = row.nzones;
    const int32_t zone = std::min<int32_t>(
        h, static_cast<int32_t>(checked_index(h * std::pow(f, row.exponent), 0, h + 1, "split zone")) + 1);
    if (zone >= 2) {
      const int32_t q = row.cells[zone - 2];
      const double c = (std::atan2(y, x) + pi) * q / (2 * pi);
      const int32_t cell = std::min<int32_t>(q, static_cast<int32_t>(checked_index(c, 0, q + 1, "split cell")) + 1);
      for (int32_t n = 2; n < zone; ++n) index += row.cells[n - 2];
      index += cell;
    }
  }
  return index + (z >= 0.0 ? hemisphere : 0);
}

// The new slot of every old slot of the block (0: not kept here).
FArray1<int32_t>& newslot_table() {
  static FArray1<int32_t> t{idim};
  return t;
}

}  // namespace

int32_t split_sphere_owner(int32_t numproc, double x, double y, double z) {
  const int32_t sx = x < 0.0 ? 1 : 0, sy = y < 0.0 ? 1 : 0, sz = z < 0.0 ? 1 : 0;
  switch (numproc) {
    case 2: return sx;
    case 4: return sx + 2 * sz;
    case 8: return sx + 2 * sz + 4 * sy;
    default:
      for (const SphereRow& row : sphere_rows)
        if (row.numproc == numproc) return banded_owner(row, x, y, z);
      return -1;
  }
}

void split(int32_t& npart, int32_t& nptmass, int32_t& offset, int32_t nblk, int32_t& nlistinactive,
           FArray1<int32_t>& isteps, FArray1<int8_t>& iphase, FArray2<double>& xyzmh, FArray2<double>& vxyzu,
           FArray1<float>& rho, FArray1<float>& potenadd, FArray2<float>& gradhs, FArray1<float>& alphaMM,
           FArray1<int64_t>& iunique, FSmall<int32_t, iptdim>& listpm, FSmall<double, iptdim>& spinx,
           FSmall<double, iptdim>& spiny, FSmall<double, iptdim>& spinz, FSmall<double, iptdim>& angaddx,
           FSmall<double, iptdim>& angaddy, FSmall<double, iptdim>& angaddz, FSmall<double, iptdim>& spinadx,
           FSmall<double, iptdim>& spinady, FSmall<double, iptdim>& spinadz, FArray1<int32_t>& listinactive) {
  FArray1<int32_t>& newslot = newslot_table();
  const int32_t first = offset + 1, last = offset + nblk;
  if (nblk < 0 || last > idim) fail("ERROR - split: block outside the slots ", {offset, nblk, idim});
  for (int32_t i = first; i <= last; ++i) newslot(i) = 0;

  // The ownership test, refused before anything changes.
  const char type = mpichar.mpitype[0];
  const bool disc = type == 'd' || type == 'p' || type == 'r';
  if (type == 's') {
    if (split_sphere_owner(mpi.numproc, 0.0, 0.0, 0.0) < 0)
      fail(" Currently invalid number of processes ", {mpi.numproc});
  } else if (!disc) {
    fail(" Currently invalid MPI domain decompostion ", {mpi.numproc, type});
  }

  int32_t n = offset;
  for (int32_t i = first; i <= last; ++i) {
    const double x = xyzmh(1, i), y = xyzmh(2, i), z = xyzmh(3, i);
    const int32_t owner = disc ? classify(type, x, y, z) : split_sphere_owner(mpi.numproc, x, y, z);
    if (owner != mpi.iproc) continue;
    ++n;
    newslot(i) = n;
    if (n == i) continue;
    iphase(n) = iphase(i);
    isteps(n) = isteps(i);
    for (int k = 1; k <= 5; ++k) xyzmh(k, n) = xyzmh(k, i);
    for (int k = 1; k <= 4; ++k) vxyzu(k, n) = vxyzu(k, i);
    rho(n) = rho(i);
    potenadd(n) = potenadd(i);
    gradhs(1, n) = gradhs(1, i);
    gradhs(2, n) = gradhs(2, i);
    alphaMM(n) = alphaMM(i);
    iunique(n) = iunique(i);
    // The abundances of the cooling with chemistry stay with their particle.
    if (typef.ipdvwork == 4) {
      abundances.h2ratio(n) = abundances.h2ratio(i);
      abundances.abHIq(n) = abundances.abHIq(i);
      abundances.abhpq(n) = abundances.abhpq(i);
      abundances.abeq(n) = abundances.abeq(i);
      abundances.abco(n) = abundances.abco(i);
    }
  }

  // Point masses whose particle stays, closed up in their order.
  FSmall<double, iptdim>* tables[9] = {&spinx, &spiny, &spinz, &angaddx, &angaddy, &angaddz,
                                       &spinadx, &spinady, &spinadz};
  int32_t kept = 0;
  for (int32_t k = 1; k <= nptmass; ++k) {
    const int32_t s = listpm(k);
    const int32_t m = s >= first && s <= last ? newslot(s) : 0;
    if (m == 0) continue;
    ++kept;
    listpm(kept) = m;
    if (iphase(m) < 1 || iphase(m) > 9)
      fail("ERROR - iphase(listpm(nptmassnew)).LE.0 ", {kept, static_cast<int>(iphase(m))});
    for (auto* t : tables) (*t)(kept) = (*t)(k);
  }
  nptmass = kept;

  // Removed slots that stay.
  kept = 0;
  for (int32_t k = 1; k <= nlistinactive; ++k) {
    const int32_t s = listinactive(k);
    const int32_t m = s >= first && s <= last ? newslot(s) : 0;
    if (m == 0) continue;
    ++kept;
    listinactive(kept) = m;
    if (iphase(m) != -1)
      fail("ERROR - iphase(listinactive(", {"nlistinactivenew)).NE.-1 ", kept, m, static_cast<int>(iphase(m))});
  }
  nlistinactive = kept;

  npart = n;
  offset = n;
}
