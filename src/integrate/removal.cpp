// Removal of particles at the end of their full step, and the killed-particle
// records of each event.
//
// The tests run inside the parallel end-of-step pass; every shared update is
// made in the critical section "killparticle".  Each removal leaves a
// 120-byte record in a buffer of this process.  After the pass every process
// hands its records, in the order of the event's list, to the root process,
// which appends them to the one killed-particle file in rank order: a single
// writer keeps the file consistent whatever file system the processes share,
// and the root's unit, opened at the end of the file, never loses its place.
#include "integrate/removal.h"

#include <array>
#include <cmath>
#include <cstring>

#include "commons/acclist.h"
#include "commons/active.h"
#include "commons/binary.h"
#include "commons/binfile.h"
#include "commons/cgas.h"
#include "commons/curlist.h"
#include "commons/diskbd.h"
#include "commons/ener1.h"
#include "commons/ener3.h"
#include "commons/farray.h"
#include "commons/idim.h"
#include "commons/inactive.h"
#include "commons/logun.h"
#include "commons/mpi.h"
#include "commons/part.h"
#include "commons/phase.h"
#include "commons/planet2.h"
#include "commons/planetesimal.h"
#include "commons/planetesimal_i.h"
#include "commons/pxpy.h"
#include "commons/rbnd.h"
#include "commons/sort.h"
#include "commons/typef.h"
#include "commons/xforce.h"
#include "base/error.h"
#include "base/mpiutil.h"
#include "integrate/records.h"
#include "io/fio.h"
#include "planets/semimajoraxis.h"

namespace {

constexpr int32_t recbytes = 120;  // body of one killed-particle record
constexpr int tag_killed = 96;     // records sent to the root

enum class Why { Stays, Boundary, DeadRadius, Planet };

// Buffers of the killed-particle records, allocated once for the process.
struct KillRecords {
  FArray1<char> body{static_cast<int64_t>(idim) * recbytes};  // records in the order made
  FArray1<int32_t> recslot{idim};  // record r: the slot it describes
  FArray1<int32_t> recof{idim2};   // slot: its record number of this event, 0 none
  FArray1<int32_t> order{idim};    // record displacements in list order
  int32_t nrec = 0;
  // Impact heating of the gas particle nearest to a planetesimal that hit
  // the planet (radiative energy law only).
  FArray1<double> impact{idim};
};
KillRecords kr;


// Semi-major-axis and radial limits of a planetesimal in a whole disc.
bool planetesimal_outside(int32_t i, int32_t ibound, double r2) {
  double ecc = 0, a = 0;
  semimajoraxis(i, ecc, a);
  const double amin = planetesimal.min_rplan, amax = planetesimal.max_rplan;
  if (a < amin || a > amax) return true;
  return ibound == 103 && (r2 > rbnd.rcyl * rbnd.rcyl || r2 < amin * amin);
}

// Tests 1 to 3: the outer limits of the run, which exclude each other by the
// boundary code.  A sink removed by the dead radius or the disc section
// leaves the sink table after the pass (the integrator closes the table).
Why outer_limits(int32_t i, int8_t kind, double x, double y, double z) {
  const int32_t ibound = typef.ibound;
  const double r2 = x * x + y * y + z * z;
  if (ibound == 8 || ibound / 10 == 9) {
    const double rd = 1.05 * binary.deadrad;
    if (r2 > rd * rd) return Why::DeadRadius;
  } else if (ibound == 100 && typef.iexf == 7) {
    const double rv = planet2.radvar;
    if ((1.0 - rv) * (1.0 - rv) > r2 || r2 > (1.0 + rv) * (1.0 + rv) ||
        std::fabs(std::atan2(y, x)) > planet2.phirange)
      return Why::Boundary;
  } else if (ibound == 102 || ibound == 103) {
    const double rr2 = ibound == 102 ? r2 : x * x + y * y;
    const double rc2 = rbnd.rcyl * rbnd.rcyl;
    if (kind == 0) {
      if (rr2 > rc2 || (ibound == 103 && rr2 < diskbd.rmind * diskbd.rmind)) return Why::Boundary;
    } else if (kind >= 11) {
      if (planetesimal_outside(i, ibound, rr2)) return Why::Boundary;
    }
  }
  return Why::Stays;
}

// Test 4: a planetesimal inside the planet.
bool inside_planet(int8_t kind, double x, double y, double z) {
  const bool fixed = typef.iexf == 7;
  if (!(typef.irotpot == 1 || fixed) || typef.iplanetesimals <= 0 || kind < 11) return false;
  const double qx = fixed ? 1.0 : pxpy.px, qy = fixed ? 0.0 : pxpy.py;
  const double dx = x - qx, dy = y - qy;
  const double d2 = dx * dx + dy * dy + z * z;
  const double rp = planet2.planetradius * planet2.rplanet(1);
  return rp * rp > d2;
}

// A valid slot of the heating store and of the particle arrays.
bool valid_slot(int32_t j) { return j >= 1 && j <= idim; }

// Kinetic energy per unit mass of the nearest gas particle j that the
// planetesimal i brings, relative to the planet on its circular orbit.
void impact_heating(int32_t i, int32_t j) {
  const double vk = std::sqrt(xforce.xmass / std::sqrt(pxpy.px * pxpy.px + pxpy.py * pxpy.py));
  const double phi = std::atan2(pxpy.py, pxpy.px);
  const double dvx = part.vxyzu(1, i) + vk * std::sin(phi);
  const double dvy = part.vxyzu(2, i) - vk * std::cos(phi);
  const double dvz = part.vxyzu(3, i);
  kr.impact(j) = 0.5 * part.xyzmh(4, i) * (dvx * dvx + dvy * dvy + dvz * dvz) / part.xyzmh(4, j);
}

[[noreturn]] void list_full(const char* line) {
  fio::write_free(logun.iuprint, {line});
  abort_job(1);
}

// Writes the record of slot i into the buffer (inside the critical section).
void make_record(int32_t i, double tnow, int8_t kind, Why why) {
  if (kr.nrec >= idim) list_full("ERROR - killed-particle records of one event exceed idim");
  const int32_t r = ++kr.nrec;
  char* b = kr.body.ptr(static_cast<int64_t>(r - 1) * recbytes + 1);
  auto put = [&b](const auto& v) {
    std::memcpy(b, &v, sizeof v);
    b += sizeof v;
  };
  put(sort.idumpslot(i));
  put(tnow);
  for (int c = 1; c <= 3; ++c) put(part.xyzmh(c, i));
  for (int c = 1; c <= 3; ++c) put(part.vxyzu(c, i));
  put(ener1.poten(i));
  put(ener3.potenadd(i));
  put(static_cast<int32_t>(kind));
  double extra[6] = {0, 0, 0, 0, 0, 0};
  if (why == Why::Planet) {
    const int32_t j = planetesimal_i.inearplan(i);
    extra[0] = pxpy.px;
    extra[1] = pxpy.py;
    if (valid_slot(j)) {
      extra[2] = kr.impact(j);
      for (int c = 1; c <= 3; ++c) extra[2 + c] = part.xyzmh(c, j);
    }
  }
  for (double e : extra) put(e);
  kr.recslot(r) = i;
  kr.recof(i) = r;
}

// The shared updates of one removal.
void remove_particle(int32_t i, double tnow, int8_t kind, Why why) {
#pragma omp critical(killparticle)
  {
    if (why == Why::Planet) {
      xforce.planetmass += part.xyzmh(4, i);
      planet2.coremass = xforce.planetmass;
      const int32_t j = planetesimal_i.inearplan(i);
      if (cgas.encal == "r" && valid_slot(j)) impact_heating(i, j);
    }
    if (++acclist.nlstacc > nlstaccmax) list_full("ERROR step nlstacc");
    acclist.listacc(acclist.nlstacc) = i;
    if (++inactive.nlistinactive > idim) list_full("ERROR step nlistinactive");
    inactive.listinactive(inactive.nlistinactive) = i;
    active.nactive -= 1;
    binary.nkill += 1;
    make_record(i, tnow, kind, why);
    if (why == Why::DeadRadius) {
      // angular momentum carried away, m (r x v)
      const double m = part.xyzmh(4, i);
      const double x = part.xyzmh(1, i), y = part.xyzmh(2, i), z = part.xyzmh(3, i);
      const double vx = part.vxyzu(1, i), vy = part.vxyzu(2, i), vz = part.vxyzu(3, i);
      binary.anglostx += m * (y * vz - z * vy);
      binary.anglosty += m * (z * vx - x * vz);
      binary.anglostz += m * (x * vy - y * vx);
    }
  }
}

}  // namespace

bool removal_test(int32_t i, double tnow) {
  const int8_t kind = phase.iphase(i);
  if (kind < 0) return false;
  const double x = part.xyzmh(1, i), y = part.xyzmh(2, i), z = part.xyzmh(3, i);
  Why why = outer_limits(i, kind, x, y, z);
  if (why == Why::Stays && inside_planet(kind, x, y, z)) why = Why::Planet;
  if (why == Why::Stays) return false;
  phase.iphase(i) = -1;
  remove_particle(i, tnow, kind, why);
  return true;
}

void write_killed_records() {
  const int32_t n = kr.nrec;

  // This event's records in the order of the event's list; records of slots
  // not on the list (none in a run) follow in the order they were made.
  int32_t nord = 0;
  if (n > 0) {
    for (int32_t k = 1; k <= curlist.nlstfull; ++k) {
      const int32_t i = curlist.listcur(k);
      if (i < 1 || i > idim2) continue;
      const int32_t r = kr.recof(i);
      if (r > 0) {
        kr.order(++nord) = r - 1;
        kr.recof(i) = 0;
        kr.recslot(r) = 0;
      }
    }
    for (int32_t r = 1; r <= n; ++r) {
      const int32_t i = kr.recslot(r);
      if (i != 0) {
        kr.order(++nord) = r - 1;
        kr.recof(i) = 0;
        kr.recslot(r) = 0;
      }
    }
  }
  kr.nrec = 0;

  write_records_on_root(kr.body, recbytes, n, kr.order.ptr(1), tag_killed, binfile.iukfile, binfile.kfile.str(),
                        "ERROR - killed-particle records of process");
}
