// Helpers of the dump tests: a known particle state, the raw record layout
// of a file read independently of the program's reader, and the steps of a
// write / read / write cycle.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "dump/blocks.h"
#include "dump/dump.h"
#include "base/mpiutil.h"
#include "io/fio.h"
#include "support/blockreset.h"

namespace dumptest {

// One record of a file: where its data start and how long it is.
struct Rec {
  int64_t off;  // offset of the data (after the leading marker)
  int32_t len;
};

template <class T>
T get(const std::string& bytes, int64_t off) {
  T v;
  std::memcpy(&v, bytes.data() + off, sizeof v);
  return v;
}
template <class T>
void put(std::string& bytes, int64_t off, T v) {
  std::memcpy(bytes.data() + off, &v, sizeof v);
}



// Clears every block that a dump writes or reads.
inline void reset_state() {
  // The tests use a few hundred slots at most: clearing the first ones keeps
  // the large blocks uncommitted and the tests fast.
  constexpr int32_t nc = 4096;
  for (int32_t i = 1; i <= nc; ++i) {
    for (int k = 1; k <= 5; ++k) part.xyzmh(k, i) = 0;
    for (int k = 1; k <= 4; ++k) part.vxyzu(k, i) = 0;
    phase.iphase(i) = 0;
    unique.iunique(i) = 0;
    timei.isteps(i) = 0;
    densi.rho(i) = 0;
    gradhterms.gradhs(1, i) = gradhterms.gradhs(2, i) = 0;
    numpa.alphaMM(i) = 0;
    ener3.potenadd(i) = 0;
    inactive.listinactive(i) = 0;
    sort.idumpslot(i) = sort.idumporder(i) = 0;
    sort.sortkey(i) = 0;
  }
  testutil::reset_particle_counts();
  binary = {};
  bodys = {};
  fracg = {};
  ener2 = {};
  typef = {};
  gtime = {};
  gtdble = {};
  stepopt = {};
  dtmaxin = {};
  unitsin = {};
  recor = {};
  savernd = {};
  pxpy = {};
  rbnd = {};
  xforce = {};
  presb = {};
  rotat = {};
  expan = {};
  cgas.gamma = 0;
  polyk2 = {};
  planet2 = {};
  planetesimal.min_rplan = planetesimal.max_rplan = planetesimal.planetesimalmass = 0;
  tming = {};
  debug = {};
  mpi.iproc = mpiu::rank();
  mpi.numproc = mpiu::size();
  logun.iudump1 = 11;
  logun.iuprint = 6;
  logun.maxreclen = 25025000;
  units.udist = 7.7792e13;
  units.umass = 1.989e33;
  units.utime = 5.953021108997e7;
  units.umagfd = 3.0125597611e2;
  files.dumpfile1 = "tst0000";
  tming.nfullstep = 1;
}

// Sets the state of one process: n particle slots of which the slots in
// `dead` are removed (listed inactive), m point masses at the first m live
// slots, header values that survive a restart, and an x order opposite to
// the slot order.  seed varies the values by process.
inline void make_state(int32_t n, int32_t m, const std::vector<int32_t>& dead, int seed) {
  part.npart = n;
  const int64_t idbase = 1000 * static_cast<int64_t>(seed);
  for (int32_t i = 1; i <= n; ++i) {
    // x decreases with the slot number, so the restart sort reverses slots.
    part.xyzmh(1, i) = 10.0 * seed + 1.0 - 0.125 * i;
    part.xyzmh(2, i) = 0.5 * i;
    part.xyzmh(3, i) = -0.25 * i;
    part.xyzmh(4, i) = 1e-3;
    part.xyzmh(5, i) = 0.1 + 0.01 * i;
    for (int k = 1; k <= 3; ++k) part.vxyzu(k, i) = 0.1 * k - 0.01 * i;
    part.vxyzu(4, i) = 2.0 + 0.5 * i;
    phase.iphase(i) = 0;
    unique.iunique(i) = idbase + i;
    timei.isteps(i) = 1 << 20;
    densi.rho(i) = 1.5f + 0.25f * static_cast<float>(i);
    gradhterms.gradhs(1, i) = 0.75f;
    gradhterms.gradhs(2, i) = -0.5f;
    numpa.alphaMM(i) = 0.125f * static_cast<float>(i);
    sort.idumpslot(i) = i;
    sort.idumporder(i) = i;
  }
  inactive.nlistinactive = static_cast<int32_t>(dead.size());
  for (std::size_t j = 0; j < dead.size(); ++j) {
    inactive.listinactive(static_cast<int64_t>(j) + 1) = dead[j];
    phase.iphase(dead[j]) = -1;
  }
  ptmass.raccout = 0.05;
  ptmass.nptmass = 0;
  for (int32_t i = 1; i <= n && ptmass.nptmass < m; ++i) {
    if (phase.iphase(i) == -1) continue;
    ++ptmass.nptmass;
    int32_t k = ptmass.nptmass;
    ptmass.listpm(k) = i;
    phase.iphase(i) = 1;
    part.xyzmh(4, i) = 0.5;
    part.xyzmh(5, i) = ptmass.raccout;  // as the restart sets it
    ptmass.spinx(k) = 0.1 * k;
    ptmass.spiny(k) = 0.2 * k;
    ptmass.spinz(k) = 0.3 * k;
    ptmass.angaddx(k) = 1.1 * k;
    ptmass.angaddy(k) = 1.2 * k;
    ptmass.angaddz(k) = 1.3 * k;
    ptmass.spinadx(k) = 2.1 * k;
    ptmass.spinady(k) = 2.2 * k;
    ptmass.spinadz(k) = 2.3 * k;
  }
  unique.iuniquemax = 999999;
  bodys.n1 = 7;
  bodys.n2 = 0;
  if (seed == 0) {
    // Additive counters live on the root after a restart.
    binary.nreassign = 3;
    binary.naccrete = 4;
    binary.nkill = 5;
    binary.anglostx = 0.5;
    binary.anglosty = 0.25;
    binary.anglostz = 0.125;
  }
  binary.specang = 0.75;
  binary.ptmassin = 0.375;
  fracg.escap = 0.01 * (seed + 1);
  ener2.tkin = 1.0 + seed;
  ener2.tgrav = -2.0 - seed;
  ener2.tterm = 0.5;
  savernd.iyr = 17;
  savernd.idum = -4357;
  for (int i = 1; i <= 32; ++i) savernd.iv(i) = 100 + i;
  typef.iplanetesimals = 0;
  typef.irotpot = 0;
  typef.idragscheme = 100;
  gtime.gt = 2.5;
  stepopt.dtmax = 0.125;
  cgas.gamma = 5.0 / 3.0;
  polyk2.rhozero = 1e-3;
  polyk2.RK2 = 0.25;
  polyk2.uzero_n2 = 0.0;
  presb.Bextx = 0.0;
  xforce.hzero = 0.0625;
  rbnd.hmass = 0.0;
  planet2.gapfac = 1.0;
  planet2.sdprof = -1.5;
  pxpy.rorbit_orig = 1.0;
  planetesimal.min_rplan = 0.5;
  planetesimal.max_rplan = 2.0;
  planetesimal.planetesimalmass = 1e-9;
  planet2.coremass_orig = 1e-5;
  planet2.coremass = 2e-5;
}

// The options a run takes from its run-parameter file, not from the dump.
inline void run_options(double dtmax = 0.125) {
  ptmass.raccout = 0.05;
  stepopt.dtmax = dtmax;
}

inline int32_t read_dump(const std::string& name, int unit = 12) {
  fio::OpenMode mode;
  mode.status = fio::Status::Old;
  mode.form = fio::Form::Unformatted;
  mode.action = fio::Action::Read;
  fio::open_or_die(unit, name, mode);
  int32_t iend = 0;
  rdump_wrapper(unit, iend, 0);
  fio::close(unit);
  return iend;
}

inline void write_next_dump() {
  if (mpi.iproc == 0) file();
  wdump_wrapper(logun.iudump1);
}

inline std::vector<Rec> records(const std::string& bytes) {
  std::vector<Rec> out;
  int64_t pos = 0, size = static_cast<int64_t>(bytes.size());
  while (pos + 4 <= size) {
    int32_t len = get<int32_t>(bytes, pos);
    if (len < 0 || pos + 8 + len > size) break;
    out.push_back({pos + 4, len});
    pos += 8 + len;
  }
  return out;
}

// A name as a 16-character label of the dump.
inline std::string pad16(const std::string& s) { return s + std::string(16 - s.size(), ' '); }

// The file with the padding of every inactive list (the values past its
// count and entries, which no reader uses) set to 0.
inline std::string mask_padding(std::string b) {
  std::vector<Rec> r = records(b);
  for (std::size_t k = 0; k + 1 < r.size(); ++k) {
    if (r[k].len != 16 || b.compare(r[k].off, 16, pad16("listinactive")) != 0) continue;
    const Rec& v = r[k + 1];
    int32_t nl = get<int32_t>(b, v.off);
    for (int64_t j = nl + 1; j < v.len / 4; ++j) put<int32_t>(b, v.off + 4 * j, 0);
  }
  return b;
}

}  // namespace dumptest
