// Pre-run set-up of one process.
#include "prepare/preset.h"

#include <cmath>
#include <string>

#include "commons/actio.h"
#include "commons/binfile.h"
#include "commons/bodys.h"
#include "commons/btree.h"
#include "commons/cgas.h"
#include "commons/debug.h"
#include "commons/delay.h"
#include "commons/files.h"
#include "commons/gtime.h"
#include "commons/idim.h"
#include "commons/initpt.h"
#include "commons/logun.h"
#include "commons/mirelo.h"
#include "commons/mpi.h"
#include "commons/nextmpt.h"
#include "commons/nlim.h"
#include "commons/numpa.h"
#include "commons/part.h"
#include "commons/phase.h"
#include "commons/polyk2.h"
#include "commons/ptdump.h"
#include "commons/ptmass.h"
#include "commons/ptsoft.h"
#include "commons/pxpy.h"
#include "commons/radtran3.h"
#include "commons/rbnd.h"
#include "commons/recor.h"
#include "commons/sort.h"
#include "commons/stop.h"
#include "commons/typef.h"
#include "commons/unique.h"
#include "commons/updated.h"
#include "commons/useles.h"
#include "base/error.h"
#include "io/fio.h"
#include "prepare/cumradtable.h"
#include "prepare/discboundary.h"
#include "prepare/kernel.h"
#include "dump/dump.h"
#include "base/tables.h"
#include "planets/phoenix.h"
#include "planets/zeus.h"
#include "sinks/planetpotential.h"

namespace {

// Opens an unformatted record file of the run for writing.  The record files
// are one file per run that every process and every restart extends, so they
// are opened at their end and never cut short.
void open_record_file(int32_t unit, const std::string& name) {
  fio::OpenMode mode;
  // Unknown accepts both a missing file, which is created, and one left by an earlier run.
  mode.status = fio::Status::Unknown;
  mode.form = fio::Form::Unformatted;
  mode.position = fio::Position::Append;
  fio::open_or_die(unit, name, mode);
}

}  // namespace

void preset_start_dump() {
  fio::write_free(6, {"About to open ", files.dumpfile1});

  // The start dump is input: opened for reading only, never created.
  fio::OpenMode dmode;
  dmode.status = fio::Status::Old;
  dmode.form = fio::Form::Unformatted;
  dmode.action = fio::Action::Read;
  std::string msg;
  if (fio::open(logun.iudump1, files.dumpfile1.str(), dmode, &msg) != 0)
    fail("ERROR - cannot open start dump " + files.dumpfile1.str() + " (" + msg + ")");
  // The record limit belongs to the open unit, so it is set after the open and before place and
  // rdump_wrapper read from it.
  fio::set_maxreclen(logun.iudump1, logun.maxreclen);

  // 9999 leaves the file before its last record (two steps back)
  place(logun.iudump1, recor.ifilepos, recor.nimage, 1);
  int32_t ierr = 0;
  rdump_wrapper(logun.iudump1, ierr, 0);
  fio::close(logun.iudump1);
  // The unit is closed before the result is looked at. Only ierr = 1 is treated as an error here.
  if (ierr == 1) error("preset", 1);
}

void preset_run_files() {
  const int32_t iproc = mpi.iproc;
  ptdump.ptfile = "P" + actio.runname.full();
  binfile.accfile = "A" + actio.runname.full();
  // Needed when point masses exist already or when the run may create them later.
  if (ptmass.nptmass != 0 || ptmass.iptcreate != 0) {
    fio::write_free(6, {iproc, ": Preset ", ptdump.ptfile});
    if (iproc == 0) {
      // make sure the point-mass file exists for its writer
      open_record_file(ptdump.iuptmass, ptdump.ptfile.str());
      // Opening and closing at once creates the file if it is missing and leaves old records
      // alone. Only the root does this, while every process keeps its own unit open on the
      // accretion file below.
      fio::close(ptdump.iuptmass);
    }
    open_record_file(binfile.iuaccfile, binfile.accfile.str());
  }

  binfile.kfile = "K" + actio.runname.full();
  binfile.rfile = "R" + actio.runname.full();
  const int32_t ibound = typef.ibound;
  // The integer division takes the whole range 90 to 99 along with 8 and 100.
  if (ibound == 8 || ibound / 10 == 9 || ibound == 100) {
    open_record_file(binfile.iukfile, binfile.kfile.str());
    open_record_file(binfile.iurfile, binfile.rfile.str());
  }
  // The boundary branch above may have opened this unit already, and the test keeps it from being
  // opened a second time.
  if (typef.irotpot == 1 && !fio::is_open(binfile.iukfile)) open_record_file(binfile.iukfile, binfile.kfile.str());

  if (iproc == 0) {
    fio::OpenMode nmode;
    nmode.status = fio::Status::Unknown;
    fio::open_or_die(binfile.iunotify, "notify", nmode);
  }
}

// The order matters: an evolution reads the start dump first, because the loops below work on the
// particles, masses and time now in the commons. mode is only read, although it is passed by
// reference.
void preset(int32_t& mode) {
  const int32_t iproc = mpi.iproc;
  const bool evolution = mode != 1;
  if (evolution) {
    preset_start_dump();
    preset_run_files();
  }

  fio::write_free(6, {iproc, ": Preset B"});
  // Per-particle viscosity coefficients: a run that starts at time zero with
  // the switch begins at the lower bound; a restart fills only zero entries.
  if (typef.iartvisc >= 6) {
    // The bounds must be in place before the loop, which fills alphaMM from alphamin. Below
    // iartvisc 6 they keep the values they had, and the loop still replaces zero entries with
    // alphamin.
    numpa.alphamin = numpa.alpha;
    numpa.alphamax = numpa.beta;
  }
  for (int32_t i = 1; i <= part.npart; ++i)
    if ((typef.iartvisc >= 6 && std::fabs(gtime.gt) < 1.0e-20) || numpa.alphaMM(i) == 0.0f)
      numpa.alphaMM(i) = static_cast<float>(numpa.alphamin);

  fio::write_free(6, {iproc, ": Preset C"});
  // These settings come after the start dump has been read, so they replace whatever the commons
  // held before.
  btree.treeacc = 0.5;
  stop.istop = 0;
  bodys.bmass1 = 0.0;
  bodys.bmass2 = 0.0;
  nlim.nlmin = 30;
  nlim.nlmax = 70;
  nlim.nlmargin = 12;
  double pmassmin = 1.0e10;
  for (int32_t i = 1; i <= part.npart; ++i) {
    // Particles with a negative phase count neither towards the object masses nor towards the
    // smallest mass.
    if (phase.iphase(i) < 0) continue;
    const double m = part.xyzmh(4, i);
    // The object is decided by the unique number found through idumpslot, not by the loop index.
    // With n1 = 1000, number 1000 adds to bmass1 and number 1001 to bmass2.
    if (unique.iunique(sort.idumpslot(i)) > bodys.n1)
      bodys.bmass2 += m;
    else
      bodys.bmass1 += m;
    pmassmin = std::min(pmassmin, m);
  }
  // One hundredth of the lightest counted particle: a minimum of 2e-6 gives 2e-8. Without any
  // counted particle the starting value 1e10 remains and gives 1e8.
  nextmpt.dmpiece = pmassmin / 100.0;
  // critdens is a multiple of rhozero, and the product is the threshold in code units that the run
  // header prints.
  nextmpt.critdenscode = polyk2.rhozero * ptmass.critdens;

  fio::write_free(6, {iproc, ": Preset D ", ptmass.nptmass, initpt.initialptm});
  for (int32_t k = 1; k <= ptmass.nptmass; ++k) {
    fio::write_free(6, {iproc, ": Preset Ds ", ptmass.nptmass, k});
    fio::write_free(6, {iproc, ": Preset Ds ", ptmass.listpm(k)});
    // The range is tested inside the loop, so a run without point masses accepts any initialptm. A
    // bad value leaves preset at once, before the kernel and physics tables are set up.
    if (initpt.initialptm < 1 || initpt.initialptm > 6) {
      error("preset", 2);
      return;
    }
    // This follows the mass sums above, which therefore used the phases the particles had before.
    phase.iphase(ptmass.listpm(k)) = static_cast<int8_t>(initpt.initialptm);
  }

  fio::write_free(6, {iproc, ": Preset Da "});
  // Runs over the full array size rather than npart, so slots filled later in the run also start
  // from zero.
  for (int32_t i = 1; i <= idim; ++i) {
    delay.notacc(i) = 0;
    updated.iupdated(i) = 0;
  }
  ptsoft.iptsoft = 1;
  ptsoft.psoft = 1.0e-6;

  fio::write_free(6, {iproc, ": Preset Db "});
  useles.hmin = 0.0;

  fio::write_free(6, {iproc, ": Preset E"});
  ktable();

  fio::write_free(6, {"Reading tables in preset"});
  read_physics_tables();

  if (typef.irotpot == 1) {
    // Uses the current time gtime.gt, so a restart places the planet where its orbit has taken it,
    // not at its starting point.
    planetpotential(pxpy.px, pxpy.py, pxpy.pz, pxpy.imigrate, pxpy.tmigstop, pxpy.pmrate, pxpy.rorbit_orig,
                    gtime.gt);
    fio::write_free(6, {"PX PY PZ"});
    fio::write_free(6, {pxpy.px, pxpy.py, pxpy.pz});
    fio::write_free(6, {pxpy.imigrate, pxpy.tmigstop});
    fio::write_free(6, {pxpy.pmrate, pxpy.rorbit_orig});
    fio::write_free(6, {gtime.gt});
  }

  mirelo.pheatpart.zero();
  radtran3.dragtab(1, 1, 1) = 0.0;

  if (typef.iplanheat == 1) read_planetesimal_table();

  if ((typef.ibound == 101 || typef.ibound == 102 || typef.ibound == 103) && cgas.encal == "r") {
    discboundary(typef.ibound);
    fio::write_free(6, {"Disc optically thin boundary set"});
  }

  if (evolution && typef.ibound == 100 && typef.iexf == 7) {
    cumradtable();
    // The grid must be read before zeustable, which interpolates the injection table to the planet
    // mass.
    zeusread();
    fio::write_free(6, {"Building ZEUS table for mass", rbnd.hmass});
    zeustable();
  }
  if (evolution) check_reinjection_start();

  if (debug.debugmode == "all") fio::write(logun.iuprint, "(' exit subroutine preset')");
  fio::write_free(6, {iproc, ": Preset F"});
}
