// Reading back the killed-particle file of the removal tests: sequential
// binary records framed by their 4-byte length, 120-byte bodies.
#pragma once
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "commons/acclist.h"
#include "commons/active.h"
#include "commons/binary.h"
#include "commons/binfile.h"
#include "commons/cgas.h"
#include "commons/curlist.h"
#include "commons/diskbd.h"
#include "commons/ener1.h"
#include "commons/ener3.h"
#include "commons/inactive.h"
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

namespace removaltest {

// No limits, no planet, empty lists; the killed-particle file "Ktest" on
// unit 16.
inline void reset() {
  typef = typef_t{};
  binary = binary_t{};
  planet2 = planet2_t{};
  rbnd = rbnd_t{};
  diskbd = diskbd_t{};
  pxpy = pxpy_t{};
  xforce = xforce_t{};
  planetesimal.min_rplan = planetesimal.max_rplan = 0;
  cgas.encal = "i";
  acclist.nlstacc = 0;
  inactive.nlistinactive = 0;
  active.nactive = 0;
  part.npart = 0;
  curlist.nlst = curlist.nlstfull = 0;
  binfile.iukfile = 16;
  binfile.kfile = "Ktest";
}

// Particle slot i of the given kind; dump slot 100 + i, potentials from i.
inline void put(int32_t i, int kind, double x, double y, double z, double vx = 0, double vy = 0,
                double vz = 0, double m = 1.0) {
  const double p[5] = {x, y, z, m, 0.1}, v[4] = {vx, vy, vz, 1.0};
  for (int c = 1; c <= 5; ++c) part.xyzmh(c, i) = p[c - 1];
  for (int c = 1; c <= 4; ++c) part.vxyzu(c, i) = v[c - 1];
  phase.iphase(i) = static_cast<int8_t>(kind);
  sort.idumpslot(i) = 100 + i;
  ener1.poten(i) = -0.5f * static_cast<float>(i);
  ener3.potenadd(i) = 0.25f * static_cast<float>(i);
  planetesimal_i.inearplan(i) = 0;
  if (i > part.npart) part.npart = i;
  active.nactive += 1;
}

struct KilledRecord {
  int32_t slot = 0;
  double t = 0, x[3] = {0, 0, 0}, v[3] = {0, 0, 0};
  float poten = 0, potenadd = 0;
  int32_t kind = 0;
  double extra[6] = {0, 0, 0, 0, 0, 0};
};

// All records of the file; framing is the caller's check through ok (every
// record 120 bytes with equal markers, nothing left over).
inline std::vector<KilledRecord> read_killed(const std::string& name, bool& ok) {
  std::ifstream f(name, std::ios::binary);
  std::vector<char> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::vector<KilledRecord> out;
  ok = true;
  size_t p = 0;
  while (p < b.size()) {
    int32_t n1 = 0, n2 = 0;
    if (p + 4 > b.size()) { ok = false; break; }
    std::memcpy(&n1, &b[p], 4);
    if (n1 != 120 || p + 8 + 120 > b.size()) { ok = false; break; }
    std::memcpy(&n2, &b[p + 4 + 120], 4);
    if (n2 != 120) { ok = false; break; }
    const char* q = &b[p + 4];
    KilledRecord r;
    auto get = [&q](auto& v) {
      std::memcpy(&v, q, sizeof v);
      q += sizeof v;
    };
    get(r.slot);
    get(r.t);
    for (double& c : r.x) get(c);
    for (double& c : r.v) get(c);
    get(r.poten);
    get(r.potenadd);
    get(r.kind);
    for (double& e : r.extra) get(e);
    out.push_back(r);
    p += 128;
  }
  return out;
}

}  // namespace removaltest
