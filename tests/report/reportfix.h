// Helpers of the report tests: a cleared particle state, particles placed by
// hand, and the print unit captured in a file.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "commons/active.h"
#include "commons/angm.h"
#include "commons/astrcon.h"
#include "commons/binary.h"
#include "commons/bodys.h"
#include "commons/btree.h"
#include "commons/cgas.h"
#include "commons/debug.h"
#include "commons/densi.h"
#include "commons/diskbd.h"
#include "commons/dissi.h"
#include "commons/ener1.h"
#include "commons/ener2.h"
#include "commons/ener3.h"
#include "commons/eosq.h"
#include "commons/expan.h"
#include "commons/files.h"
#include "commons/fracg.h"
#include "commons/gtime.h"
#include "commons/initpt.h"
#include "commons/integ.h"
#include "commons/latti.h"
#include "commons/linm.h"
#include "commons/logun.h"
#include "commons/mpi.h"
#include "commons/mpiall.h"
#include "commons/mpireal.h"
#include "commons/new.h"
#include "commons/nextmpt.h"
#include "commons/numpa.h"
#include "commons/out12.h"
#include "commons/part.h"
#include "commons/phase.h"
#include "commons/physcon.h"
#include "commons/physeos.h"
#include "commons/planet2.h"
#include "commons/planetesimal.h"
#include "commons/polyk2.h"
#include "commons/presb.h"
#include "commons/ptbin.h"
#include "commons/ptdump.h"
#include "commons/ptmass.h"
#include "commons/ptsoft.h"
#include "commons/pxpy.h"
#include "commons/rbnd.h"
#include "commons/recor.h"
#include "commons/rotat.h"
#include "commons/sort.h"
#include "commons/task.h"
#include "commons/tming.h"
#include "commons/trans.h"
#include "commons/typef.h"
#include "commons/unique.h"
#include "commons/units.h"
#include "commons/useles.h"
#include "commons/vargam.h"
#include "commons/varet.h"
#include "commons/xforce.h"
#include "io/fio.h"
#include "support/testutil.h"

namespace reporttest {

// Both capture_print and printed use this number and must agree on it. The two-process test opens
// the same unit under its own file names.
constexpr int print_unit = 9;

// Clears the blocks the report routines read and write.
inline void reset_state() {
  // Only the first 256 slots are cleared, and the arrays must already have room for them. A test
  // that uses higher slots has to clear or fill those itself.
  constexpr int32_t nc = 256;
  for (int32_t i = 1; i <= nc; ++i) {
    for (int k = 1; k <= 5; ++k) part.xyzmh(k, i) = 0;
    for (int k = 1; k <= 4; ++k) part.vxyzu(k, i) = 0;
    phase.iphase(i) = 0;
    unique.iunique(i) = 0;
    sort.idumpslot(i) = 0;
    densi.rho(i) = 0;
    eosq.pr(i) = 0;
    ener1.poten(i) = 0;
    ener3.potenadd(i) = 0;
    numpa.alphaMM(i) = 0;
  }
  // Takes the cleared slots out of use until put raises the count again. Filling slot 3 alone
  // would bring slots 1 and 2 back as particles of zero mass.
  part.npart = 0;
  active = active_t{};
  angm = angm_t{};
  linm = linm_t{};
  ener2 = ener2_t{};
  fracg = fracg_t{};
  out1 = out_t{};
  out2 = out_t{};
  bodys = bodys_t{};
  binary = binary_t{};
  btree = btree_t{};
  cgas = cgas_t{};
  diskbd = diskbd_t{};
  dissi = dissi_t{};
  expan = expan_t{};
  files = files_t{};
  gtime = gtime_t{};
  initpt = initpt_t{};
  integ = integ_t{};
  latti = latti_t{};
  mpiint = mpiint_t{};
  mpireal = mpireal_t{};
  newset = new_t{};
  nextmpt = nextmpt_t{};
  // The block also holds the alphaMM array cleared above, so its scalars are set one by one. A
  // member not named here keeps its value from the previous test.
  numpa.alpha = numpa.beta = numpa.alphamin = numpa.alphamax = 0;
  physeos = physeos_t{};
  planet2 = planet2_t{};
  planetesimal.prad(1) = planetesimal.prho(1) = 0;
  polyk2 = polyk2_t{};
  presb = presb_t{};
  ptbin = ptbin_t{};
  ptdump = ptdump_t{};
  ptsoft = ptsoft_t{};
  pxpy = pxpy_t{};
  rbnd = rbnd_t{};
  recor = recor_t{};
  rotat = rotat_t{};
  task = task_t{};
  tming = tming_t{};
  trans = trans_t{};
  typef = typef_t{};
  useles = useles_t{};
  vargam = vargam_t{};
  // This value gives the set-up report its internal energy wording; a test of the entropy wording
  // overrides it.
  varet.varet = "intener";
  xforce = xforce_t{};
  // Tracing must be off, or entry lines would appear in the captured text and break the tests that
  // compare complete reports.
  debug.debugmode = "off";
  debug.debugname = "off";
  ptmass.nptmass = ptmass.nptmasstot = ptmass.iptcreate = 0;
  ptmass.raccout = ptmass.raccin = ptmass.critdens = ptmass.critrad = 0;
  for (int k = 1; k <= iptdim; ++k) {
    // Slots count from 1, so 0 names no particle.
    ptmass.listpm(k) = 0;
    ptmass.spinx(k) = ptmass.spiny(k) = ptmass.spinz(k) = 0;
  }
}

// Puts a particle into slot i (npart grows to i) with identity id.
struct P {
  // Mass, smoothing length and density start non-zero, so a test that sets only a position still
  // places a particle with weight and extent.
  double x = 0, y = 0, z = 0, m = 1, h = 0.1;
  double vx = 0, vy = 0, vz = 0, u = 0;
  int kind = 0;
  float rho = 1, pr = 0, poten = 0, alpha = 0;
  // Zero stands for no identity given; put then uses the slot number.
  int64_t id = 0;
};
// Writes every field of p, so reusing a slot leaves nothing of the former particle in these
// arrays. Slots count from 1, and the arrays are not enlarged here.
inline void put(int32_t i, const P& p) {
  part.xyzmh(1, i) = p.x;
  part.xyzmh(2, i) = p.y;
  part.xyzmh(3, i) = p.z;
  part.xyzmh(4, i) = p.m;
  part.xyzmh(5, i) = p.h;
  part.vxyzu(1, i) = p.vx;
  part.vxyzu(2, i) = p.vy;
  part.vxyzu(3, i) = p.vz;
  part.vxyzu(4, i) = p.u;
  phase.iphase(i) = static_cast<int8_t>(p.kind);
  densi.rho(i) = p.rho;
  eosq.pr(i) = p.pr;
  ener1.poten(i) = p.poten;
  numpa.alphaMM(i) = p.alpha;
  sort.idumpslot(i) = i;
  // The slot number is unique only within one process. In a run of several processes the ids must
  // be given, or slot 1 of each would carry identity 1.
  unique.iunique(i) = p.id != 0 ? p.id : i;
  if (i > part.npart) part.npart = i;
}

// The print unit written to a file of the working directory.
inline void capture_print() {
  // Replacing the file drops earlier output, so each capture starts empty.
  fio::open_or_die(print_unit, "print.txt", fio::OpenMode{fio::Status::Replace});
  logun.iuprint = print_unit;
}
// The lines printed so far (the unit is closed).
inline std::vector<std::string> printed() {
  // Closing first brings buffered lines into the file before it is read. Nothing more can be
  // printed to the unit until it is opened again.
  fio::close(print_unit);
  return testutil::read_lines("print.txt");
}

}  // namespace reporttest
