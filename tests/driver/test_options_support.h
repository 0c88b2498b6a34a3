// Shared set-up of the run-parameter file tests: the blocks the option
// routines read and write, cleared, and the start-up values they rely on.
#pragma once
#include <string>

#include "commons/actio.h"
#include "commons/binary.h"
#include "commons/cgas.h"
#include "commons/crpart.h"
#include "commons/debug.h"
#include "commons/diskbd.h"
#include "commons/dissi.h"
#include "commons/divbcontrol.h"
#include "commons/expan.h"
#include "commons/files.h"
#include "commons/init.h"
#include "commons/initpt.h"
#include "commons/integ.h"
#include "commons/logun.h"
#include "commons/mpi.h"
#include "commons/mpichar.h"
#include "commons/mpireal.h"
#include "commons/numpa.h"
#include "commons/planet2.h"
#include "commons/planetesimal.h"
#include "commons/planetesimal_c.h"
#include "commons/planetesimal_i.h"
#include "commons/planetesimal_l.h"
#include "commons/planetl.h"
#include "commons/prdrag.h"
#include "commons/presb.h"
#include "commons/ptbin.h"
#include "commons/ptdump.h"
#include "commons/ptmass.h"
#include "commons/pxpy.h"
#include "commons/rbnd.h"
#include "commons/recor.h"
#include "commons/rotat.h"
#include "commons/stepopt.h"
#include "commons/tming.h"
#include "commons/typef.h"
#include "commons/units.h"
#include "commons/useles.h"
#include "commons/varet.h"
#include "commons/xforce.h"
#include "base/constants.h"
#include "driver/startup.h"
#include "io/fio.h"
#include "support/testutil.h"

namespace optest {

// Clears every block that the run-parameter file touches.
inline void clear_option_blocks() {
  typef = typef_t{};
  cgas = cgas_t{};
  rbnd = rbnd_t{};
  xforce = xforce_t{};
  tming = tming_t{};
  stepopt = stepopt_t{};
  integ = integ_t{};
  init = init_t{};
  numpa.alphamin = numpa.alphamax = numpa.alpha = numpa.beta = 0;
  mpichar = mpichar_t{};
  mpireal = mpireal_t{};
  rotat = rotat_t{};
  expan = expan_t{};
  dissi = dissi_t{};
  diskbd = diskbd_t{};
  crpart = crpart_t{};
  presb = presb_t{};
  ptbin = ptbin_t{};
  initpt = initpt_t{};
  planetesimal_i.n_planetesimal_types = 0;
  planetesimal_l = planetesimal_l_t{};
  planetesimal_c = planetesimal_c_t{};
  divbcontrol = divbcontrol_t{};
  varet = varet_t{};
  files = files_t{};
  binary = binary_t{};
  useles = useles_t{};
  planet2 = planet2_t{};
  pxpy = pxpy_t{};
  for (int k = 1; k <= 10; ++k) planetesimal.prad(k) = planetesimal.prho(k) = 0;
  planetesimal.min_rplan = planetesimal.max_rplan = planetesimal.eccmax = planetesimal.incmax = 0;
  planetesimal.planetesimalmass = 0;
  prdrag = prdrag_t{};
  planetl = planetl_t{};
  ptmass.raccout = ptmass.raccin = ptmass.critdens = ptmass.critrad = 0;
  ptmass.nptmass = ptmass.nptmasstot = ptmass.iptcreate = 0;
  recor = recor_t{};
  ptdump.nptdumps = 0;
  actio.runname = "";
  actio.nextrunname = "";
}

// Start-up state of a single process running the given command: unit
// numbers, constants and code units, print unit 6 (or the run's print
// file 9 during "evolution" when print_file is set).
inline void start(const std::string& command, bool print_file = false) {
  clear_option_blocks();
  testutil::start_process();
  debug.debugname = "off";
  debug.debugmode = "off";
  actio.command = command;
  actio.optfile = "runopts";
  logun.iuprint = print_file ? 9 : 6;
}

}  // namespace optest
