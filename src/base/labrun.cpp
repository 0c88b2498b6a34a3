// Run banner.
#include "base/labrun.h"

#include "commons/actio.h"
#include "commons/logun.h"
#include "commons/mpi.h"
#include "base/clock.h"
#include "io/fio.h"

namespace {

constexpr const char* version = "-1792:1797M";

// Called once for the print unit and once for unit 6, so when the print unit is itself 6 these
// lines appear there twice.
void run_lines(int u, int32_t day, int32_t month, int32_t year, int32_t hour, int32_t minute,
               int32_t second) {
  fio::write_line(u, "");
  fio::write_line(u, "");
  fio::write(u, "(' SPH run ',A20,' is running option : ',A11)", {actio.runname, actio.command});
  // I2 pads with a blank, not a zero: day 5, month 3, 2024 prints as " 5/ 3/2024".
  fio::write(u, "(' Started on : ',I2,'/',I2,'/',I4,' at ',I2,' h. ',I2,' min. ',I2,' sec. ')",
             {day, month, year, hour, minute, second});
}

}  // namespace

// Relies on actio.runname, actio.command and mpi.numproc being filled already; name_run in
// options.cpp sets the run name and deals with the print unit before it calls here. There is no
// rank test, so each calling process writes its own banner.
void labrun() {
  int32_t day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0;
  double hours = 0;
  // The clock is read once, before any output, so both copies of the start line agree.
  getdat(day, month, year);
  getime(hour, minute, second, hours);

  const int u = logun.iuprint;
  fio::write_line(u, "1");
  fio::write_line(u, " **********************************************");
  fio::write_line(u, " *                                            *");
  fio::write_line(u, " *            Tarku - 3 D - RT - MHD          *");
  fio::write_line(u, " *              WITH POINT MASSES             *");
  fio::write_line(u, " *                                            *");
  fio::write_line(u, " **********************************************");
  fio::write_line(u, "");
  fio::write(u, "(1X,'Current version : ',A20)", {FText<20>(version)});
  fio::write_free(u, {"                  RUNNING WITH BINARY TREE"});
  fio::write_free(u, {"Compiled using MPI"});
  fio::write(u, "(' Running with ',I5,' MPI processes')", {mpi.numproc});
  run_lines(u, day, month, year, hour, minute, second);
  run_lines(6, day, month, year, hour, minute, second);
}
