// Reading the legacy options file "inspho" of the set-up dialogues: the
// switches, cadences, tolerances and times that the dialogue does not ask.
#include "commons/debug.h"
#include "commons/dissi.h"
#include "commons/divbcontrol.h"
#include "commons/expan.h"
#include "commons/init.h"
#include "commons/integ.h"
#include "commons/logun.h"
#include "commons/numpa.h"
#include "commons/ptdump.h"
#include "commons/recor.h"
#include "commons/rotat.h"
#include "commons/stepopt.h"
#include "commons/tming.h"
#include "commons/typef.h"
#include "base/runparams.h"
#include "io/fio.h"

void inopts() {
  if (debug.debugmode == "all") fio::write_free(logun.iuprint, {" entry subroutine inopts"});
  const int u = logun.iuoptions;
  fio::open_or_die(u, "inspho",
                   {fio::Status::Old, fio::Form::Formatted, fio::Position::Rewind, fio::Action::Read});
  // Values are kept as read: the lower bound of nstep and the power of two
  // of nptdumps are applied when the run-parameter file is read.
  fio::read_free_or_die(u, {typef.ipresgrad});
  fio::read_free_or_die(u, {typef.iartvisc, numpa.alpha, numpa.beta});
  fio::read_free_or_die(u, {divbcontrol.nsubcycle, divbcontrol.overclean_fac, typef.iresist,
                            dissi.etamhd});
  runparams::read_heating_lines(u);
  fio::read_free_or_die(u, {typef.iexf});
  fio::read_free_or_die(u, {typef.iexpansion});
  fio::read_free_or_die(u, {tming.nstep});
  fio::read_free_or_die(u, {tming.nfullstep});
  fio::read_free_or_die(u, {ptdump.nptdumps});
  runparams::read_tolerances_and_times(u);
  // Rad/s and cm/s, written unchanged into the run-parameter file.
  rotat.omega = 0;
  if (typef.icoriolis != 0) fio::read_free_or_die(u, {rotat.omega});
  expan.vexpan = 0;
  if (typef.iexpansion != 0) fio::read_free_or_die(u, {expan.vexpan});
  chekopt();
  if (debug.debugname == "inopts") runparams::debug_print(false);
  fio::close(u);
}
