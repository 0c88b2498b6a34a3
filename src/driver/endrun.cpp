// End of run.
#include "driver/endrun.h"

#include "commons/actio.h"
#include "commons/binfile.h"
#include "commons/logun.h"
#include "commons/mpi.h"
#include "commons/ptdump.h"
#include "commons/ptmass.h"
#include "commons/typef.h"
#include "base/clock.h"
#include "base/error.h"
#include "io/fio.h"

// Works only from the run's settings and point-mass counts, so it can be called without closing
// anything; endrun does the closing.
std::vector<int> endrun_units() {
  std::vector<int> u;
  if (ptmass.nptmass != 0 || ptmass.iptcreate != 0) {
    u.push_back(ptdump.iuptmass);
    u.push_back(binfile.iuaccfile);
  }
  // The integer division picks the whole range 90 to 99: 95 / 10 is 9, while 100 / 10 is 10 and
  // needs its own test.
  if (typef.ibound == 8 || typef.ibound / 10 == 9 || typef.ibound == 100) {
    u.push_back(binfile.iukfile);
    u.push_back(binfile.iurfile);
  }
  if (typef.irotpot == 1) u.push_back(binfile.iukfile);
  return u;
}

void endrun(int status) {
  int32_t hour = 0, minute = 0, second = 0, day = 0, month = 0, year = 0;
  double hours = 0, tused = 0;
  getime(hour, minute, second, hours);
  getdat(day, month, year);
  getused(tused);

  // Any other command still gets the end lines from the root, but its files stay untouched here.
  const bool evolution = actio.command.starts("evolution");
  if (mpi.iproc == 0) {
    fio::write(logun.iuprint,
               "(/,/,/,/,/,1X,'SPH run ',A20,' ended on : ',I2,'/',I2,'/',I4,'  at ',I2,' h. ',I2,"
               "' min. ',I2,' sec.')",
               {actio.runname, day, month, year, hour, minute, second});
    fio::write(logun.iuprint, "(1X,'cpu time used for this run :',F10.3,' min.')", {tused / 60.0});
    if (evolution && logun.iuprint != 6) fio::close(logun.iuprint);
  }
  if (evolution) {
    for (int u : endrun_units()) fio::close(u);
    // The notify file exists only once the run preparation has opened it.
    if (mpi.iproc == 0 && fio::is_open(binfile.iunotify)) {
      fio::write_free(binfile.iunotify, {"stopped"});
      fio::close(binfile.iunotify);
    }
  }
  // The print file may be closed by now, so later output through iuprint has to go to unit 6.
  logun.iuprint = 6;
  fio::flush_all();
  // Neither call returns, and buffered output is flushed before either one ends the process.
  if (status != 0) abort_job(status);
  quit(0);
}
