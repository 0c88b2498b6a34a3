// The command "makedust": adds dust particles to a dump between two
// cylindrical radii, each a copy of a randomly chosen gas particle there,
// slightly displaced, together carrying a chosen fraction of the gas mass
// between the radii; free slots are filled first, the rest appended.  The
// new dump and the run-parameter file that names it are written.
#include <cmath>
#include <string>

#include "commons/actio.h"
#include "commons/binary.h"
#include "commons/bodys.h"
#include "commons/densi.h"
#include "commons/files.h"
#include "commons/gtime.h"
#include "commons/idim.h"
#include "commons/inactive.h"
#include "commons/mpi.h"
#include "commons/part.h"
#include "commons/phase.h"
#include "commons/planetesimal.h"
#include "commons/recor.h"
#include "commons/sort.h"
#include "commons/timei.h"
#include "commons/tming.h"
#include "commons/unique.h"
#include "base/error.h"
#include "base/mpiutil.h"
#include "base/runparams.h"
#include "dump/dump.h"
#include "io/fio.h"
#include "setup/answers.h"
#include "base/random.h"
#include "tools/tools.h"

namespace {

constexpr int out_unit = 7;
constexpr int in_unit = 8;
// Draws of the parent search before it is given up: a parent exists (the
// gas count between the radii is positive), so only a broken generator or
// state can reach this.
constexpr int64_t max_parent_draws = 100000000;

constexpr const char* q_in = "Name of binary dump file to add dust to ?";
constexpr const char* q_out = "Name of output binary dump file ?";
constexpr const char* q_ifile = "Name of corresponding ASCII ifile ?";
constexpr const char* q_radii = "Enter the minimum and maximum radii for the dust";
constexpr const char* q_number = "How many dust particles do you want?";
constexpr const char* q_ratio = "Enter desired dust to gas ratio (normally < 1)";

inline double cyl_radius(int32_t j) {
  const double x = part.xyzmh(1, j), y = part.xyzmh(2, j);
  return std::sqrt(x * x + y * y);
}

}  // namespace

void makedust() {
  answers::attach(5, "standard input");
  // The dust is placed among the particles of one particle set; the dump
  // of a run on several processes is first merged by running this on one.
  if (mpi.numproc > 1)
    answers::refuse("\"makedust\" runs on one process only (" + std::to_string(mpi.numproc) + " were started)");
  tools::say_free({q_in});
  const std::string inname = tools::plain_name(answers::text(q_in, 40, true), "input dump name", 40);
  tools::say_free({q_out});
  const std::string outname = tools::run_dump_name(answers::text(q_out, 40, true), "output dump name");
  if (outname == inname) answers::refuse("output dump name '" + outname + "' refused: it is the input dump");
  fio::open_or_die(out_unit, outname,
                   {fio::Status::Replace, fio::Form::Unformatted, fio::Position::Rewind, fio::Action::Write});
  tools::say_free({q_ifile});
  actio.optfile = tools::plain_name(answers::text(q_ifile, 11, true), "run-parameter file name", 11);
  if (actio.optfile.str() == outname || actio.optfile.str() == inname)
    answers::refuse("run-parameter file name '" + actio.optfile.str() + "' refused: it names a dump");

  timei.imaxstep = 1 << 30;
  timei.imax = 1 << 29;
  for (int32_t i = 1; i <= idim; ++i) sort.idumpslot(i) = sort.idumporder(i) = i;
  tools::open_input_dump(in_unit, inname);
  std::string in40 = inname;
  in40.resize(40, ' ');
  tools::say_free({"reading file ", in40});
  options();
  files.dumpfile1 = outname;
  tools::say_free({"Name0=", files.dumpfile1});
  int32_t ierr = 0;
  rdump_wrapper(in_unit, ierr, 1);
  if (ierr == 1) fail("ERROR READING DUMP FILE " + inname);

  const int32_t npart0 = part.npart;
  int32_t live = 0;
  for (int32_t i = 1; i <= npart0; ++i)
    if (phase.iphase(i) >= 0) ++live;

  planetesimal.min_rplan = 1.0;
  planetesimal.max_rplan = 3.0;
  tools::say_free({q_radii, " (e.g. ", 1.0, 3.0, " )"});
  answers::numbers(q_radii, {planetesimal.min_rplan, planetesimal.max_rplan});
  const double rmin = planetesimal.min_rplan, rmax = planetesimal.max_rplan;

  double gasmass = 0;
  int32_t ngas = 0;
  for (int32_t i = 1; i <= npart0; ++i) {
    if (phase.iphase(i) != 0) continue;
    const double R = cyl_radius(i);
    if (rmin < R && R < rmax) {
      gasmass += part.xyzmh(4, i);
      ++ngas;
    }
  }
  tools::say("");
  tools::say_free({"Total gas mass inside dust radii ", gasmass});
  tools::say_free({"Total gas particles inside dust radii ", ngas});
  tools::say("");
  tools::say_free({"There are ", live, " active particles ", "out of ", npart0, " total"});
  if (ngas == 0)
    answers::refuse("no gas particle lies between the dust radii " + fio::free_real(rmin) + " and " +
                    fio::free_real(rmax));

  int32_t number = 0;
  for (;;) {
    tools::say_free({q_number});
    answers::numbers(q_number, {number});
    if (number < 1) {
      tools::say_free({"ERROR - number must be at least 1"});
      continue;
    }
    if (static_cast<int64_t>(live) + number <= idim) break;
    tools::say_free({"ERROR - number must be <= to ", idim - live});
  }
  tools::say_free({q_ratio});
  double ratio = 0;
  answers::numbers(q_ratio, {ratio});
  const double dustmass = gasmass * ratio / number;
  tools::say_free({"Gas particle mass, Dust particle mass ", gasmass / ngas, dustmass});

  int32_t made = 0;
  int32_t s = 0;
  while (made < number) {
    if (++s > idim) {
      fail("FAILED -- only managed to create ", {made, " particles ", "before running out of space"});
    }
    if (!(phase.iphase(s) == -1 || s > npart0)) continue;
    int32_t j = 0;
    for (int64_t draws = 0;; ++draws) {
      if (draws >= max_parent_draws) fail("ERROR - makedust found no parent gas particle between the radii");
      j = static_cast<int32_t>(ran1(1) * npart0) + 1;
      if (j > npart0) j = npart0;
      if (phase.iphase(j) != 0) continue;
      const double R = cyl_radius(j);
      if (rmin <= R && R <= rmax) break;
    }
    const double ux = ran1(1), uy = ran1(1), uz = ran1(1);
    const double hj = part.xyzmh(5, j);
    part.xyzmh(1, s) = part.xyzmh(1, j) + 0.01 * hj * (2 * ux - 1);
    part.xyzmh(2, s) = part.xyzmh(2, j) + 0.01 * hj * (2 * uy - 1);
    part.xyzmh(3, s) = part.xyzmh(3, j) + 0.01 * hj * (2 * uz - 1);
    for (int k = 1; k <= 4; ++k) part.vxyzu(k, s) = part.vxyzu(k, j);
    phase.iphase(s) = 11;
    part.xyzmh(4, s) = dustmass;
    part.xyzmh(5, s) = hj;
    densi.rho(s) = static_cast<float>(densi.rho(j) * ratio);
    timei.isteps(s) = timei.isteps(j);
    // A new particle has an identity of its own: the slot's old one belongs
    // to a particle that is gone.
    // (Identities are held by dump position; a slot beyond those read is
    // the next position.)
    if (s > npart0) sort.idumpslot(s) = sort.idumporder(s) = s;
    unique.iunique(sort.idumpslot(s)) = ++unique.iuniquemax;
    ++made;
  }
  part.npart = std::max(npart0, s);

  inactive.nlistinactive = 0;
  binary.nkill = 0;
  bodys.n1 = 0;
  int32_t nlive = 0;
  for (int32_t i = 1; i <= part.npart; ++i) {
    if (phase.iphase(i) == -1) {
      inactive.listinactive(++inactive.nlistinactive) = i;
    } else {
      ++nlive;
      bodys.n1 = i;
    }
  }
  tools::say_free({"Final Numbers ", part.npart, nlive, bodys.n1});
  gtime.gt = 1.0e-20;
  tools::write_new_dump(out_unit, outname);
  fio::close(in_unit);
  tools::say(tools::created_line(outname));
  fio::flush_all();
}
