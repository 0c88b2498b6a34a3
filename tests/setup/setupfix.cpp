/*
 * Readies the global state for one dialogue: process 0 writes the answer and options files, all
 * processes wait, set their run names and counts, and attach to the answers, which next_unread
 * reads on from.
 */
#include "setup/setupfix.h"

#include <fstream>

#include "commons/binary.h"
#include "commons/diskbd.h"
#include "commons/polyk2.h"
#include "commons/presb.h"
#include "commons/ptbin.h"
#include "commons/setbin.h"
#include "commons/stepopt.h"
#include "commons/xforce.h"
#include "base/mpiutil.h"
#include "support/testutil.h"
#include "support/blockreset.h"

namespace setuptest {

void begin_dialogue(const std::vector<std::string>& records) {
  testutil::start_process();
  mpi.iproc = mpiu::rank();
  mpi.numproc = mpiu::size();
  // Process 1 prints on unit 41, process 2 on 42; process 0 keeps its unit.
  if (mpi.iproc != 0) logun.iuprint = 40 + mpi.iproc;
  if (mpi.iproc == 0) {
    std::ofstream f("setup.txt");
    f << lines(records) << sentinel << "\n";
    std::ofstream g("inspho");
    g << inspho();
  }
  // Both streams close with the block above, so the files are complete before process 0 enters the
  // barrier and releases the others.
  mpiu::barrier();
  actio.optfile = "options";
  actio.runname = "cloud1";
  actio.nextrunname = "cloud1";
  files.dumpfile1 = "cld0001";
  debug.debugname = "off";
  debug.debugmode = "off";
  part.npart = 0;
  ptmass.nptmass = ptmass.nptmasstot = ptmass.iptcreate = 0;
  ptmass.raccout = ptmass.raccin = ptmass.critdens = ptmass.critrad = 0;
  testutil::reset_setup_choices();
  ptbin.rochefrac = 0;
  logun.iuin = 10;
  if (mpi.iproc == 0)
    fio::open_or_die(10, "setup.txt", {fio::Status::Old, fio::Form::Formatted, fio::Position::Rewind, fio::Action::Read});
  answers::attach(10, "setup.txt");
}

std::string next_unread() { return answers::record("the record after the dialogue"); }

}  // namespace setuptest
