// Reading the run-parameter file.  Every process reads the whole file; the
// lines whose condition is false are absent and the next line follows.
#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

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
#include "commons/idim.h"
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
#include "base/error.h"
#include "base/labrun.h"
#include "base/runparams.h"
#include "io/fio.h"

namespace {

using fio::Ref;

int unit() { return logun.iuoptions; }
std::string fname() { return actio.optfile.str(); }

// One record of the file, stopping with a message at its end.
std::string next_record(std::string_view what) {
  std::string rec;
  fio::ReadStatus st = fio::read_line(unit(), rec);
  if (!st.ok())
    fio::fatal("run-parameter file " + fname() + ": " +
               (st.eof() ? std::string("ends before the line of ") + std::string(what)
                         : st.msg));
  return rec;
}

// Free-format read of the values of one line held in text; a read that needs
// more values continues on the following records of the file.
void parse_text(std::string text, std::string_view what,
                const std::function<fio::ReadStatus(std::string_view)>& read) {
  for (;;) {
    fio::ReadStatus st = read(text);
    if (st.ok()) return;
    if (!st.eof())
      fio::fatal("run-parameter file " + fname() + ": cannot read " + std::string(what) + ": " +
                 st.msg);
    text += "\n";
    text += next_record(what);
  }
}

bool contains(std::string_view rec, std::string_view label) {
  return rec.find(label) != std::string_view::npos;
}

// Leading values of a record that read as numbers.
int leading_numbers(std::string_view rec) {
  int n = 0;
  std::size_t i = 0;
  for (;;) {
    while (i < rec.size() && (rec[i] == ' ' || rec[i] == ',' || rec[i] == '\t')) ++i;
    if (i >= rec.size()) return n;
    std::size_t j = i;
    while (j < rec.size() && rec[j] != ' ' && rec[j] != ',' && rec[j] != '\t') ++j;
    std::string tok(rec.substr(i, j - i));
    double x = 0;
    if (!fio::read_free_string(tok, {x}).ok()) return n;
    ++n;
    i = j;
  }
}

// Lines 54 to 58 each hold one value and a label.  A line is taken as the
// one expected when it carries the expected label, or, carrying no label of
// these lines and not being the eight-value boundary line, when the
// reader's condition holds.  A line that is not taken is kept for the next
// read, so that files written under either condition are read in step.
struct Pending {
  std::optional<std::string> rec;
};

void read_labelled(Pending& p, bool cond, int line, double& target) {
  std::string_view label = runparams::accretion_label(line);
  std::string rec = p.rec ? *p.rec : next_record(cond ? label : "the boundary values");
  bool ours = contains(rec, label);
  bool other = false;
  for (int k = 54; k <= 58; ++k)
    if (k != line && contains(rec, runparams::accretion_label(k))) other = true;
  if (!ours && !other && cond) ours = leading_numbers(rec) < 8;
  if (ours) {
    p.rec.reset();
    parse_text(rec, label, [&](std::string_view t) { return fio::read_free_string(t, {target}); });
  } else {
    p.rec = rec;
  }
}

void refuse_name(std::string_view what, std::string_view why, std::string_view name) {
  fail("ERROR - " + std::string(what) + " refused (" + std::string(why) + "):",
       {"'" + std::string(name) + "'"});
}

}  // namespace

namespace runparams {

void check_names(const FText<20>& run_name, const std::string& rest1, const std::string& rest2) {
  const std::string run = run_name.str();
  const std::string dump = files.dumpfile1.str();
  const std::string opt = actio.optfile.str();
  if (rest1.find_first_not_of(' ') != std::string::npos)
    refuse_name("runname", "longer than 20 characters", run + rest1);
  if (auto why = runparams::plain_name_problem(run); !why.empty()) refuse_name("runname", why, run);
  if (rest2.find_first_not_of(' ') != std::string::npos)
    refuse_name("dumpfile1", "longer than 7 characters", dump + rest2);
  if (auto why = runparams::plain_name_problem(dump); !why.empty())
    refuse_name("dumpfile1", why, dump);
  const std::string_view control[] = {"message", "synctcontrol", "secret"};
  for (std::string_view c : control) {
    if (run == c) refuse_name("runname", "name of a run-control file", run);
    if (dump == c) refuse_name("dumpfile1", "name of a run-control file", dump);
  }
  if (dump == opt) refuse_name("dumpfile1", "name of the run-parameter file", dump);
  // The dumps of the run go to the names after the start dump in its
  // series; none of them may be the run-parameter file.
  {
    std::string cur = std::string(files.dumpfile1.view().substr(0, 7));
    std::string later = opt;
    later.resize(7, ' ');
    if (opt.size() <= 7 && runparams::in_dump_series(opt, files.dumpfile1.view()) && later > cur)
      refuse_name("dumpfile1", "its series reaches the name of the run-parameter file", dump);
  }
  // The rewrite of the run-parameter file goes through a temporary copy,
  // which would replace a start dump of that name.
  const std::string tmp = opt + std::string(runparams::temp_suffix);
  if (dump == tmp)
    refuse_name("dumpfile1", "name of the temporary copy of the run-parameter file", dump);
  // The print file has the run name; the point-mass and record files the
  // run name after one letter.
  const std::string_view prefixes[] = {"", "P", "A", "K", "R"};
  for (std::string_view pre : prefixes) {
    std::string f = std::string(pre) + run;
    if (f == opt || f == tmp) refuse_name("runname", "gives the name of the run-parameter file", run);
    if (f == dump || runparams::in_dump_series(f, files.dumpfile1.view()))
      refuse_name("runname", "gives a dump-file name", run);
    for (std::string_view c : control)
      if (f == c) refuse_name("runname", "gives the name of a run-control file", run);
  }
}


void check_encal() {
  if (cgas.encal == "r") fail("ERROR - iradtrans.NE.idim", {}, true);
}

void check_dump_cadence() {
  // No dump of a run with a cadence below 1 would be full, and only full
  // dumps can be read back.
  if (tming.nfullstep < 1) fail("ERROR - nfullstep.LT.1", {tming.nfullstep}, true);
  // The integrator divides the clock length of an interval by nptdumps.
  if (ptdump.nptdumps < 1) fail("ERROR - nptdumps.LT.1", {ptdump.nptdumps}, true);
  if (ptdump.nptdumps > 536870912) fail("ERROR - nptdumps.GT.imax", {ptdump.nptdumps}, true);
}

void check_planetesimal_types() {
  if (planetesimal_c.cplanetesimal != "p") return;
  const int32_t n = planetesimal_i.n_planetesimal_types;
  if (n > nplanetesimal_maxtype) fail("ERROR - n_planetesimal_types.GT.nplanetesimal_maxtype");
  if (n < 1) fail("ERROR - n_planetesimal_types.LT.1");
}

void check_values(const FText<20>& run_name) {
  check_names(run_name, "", "");
  check_encal();
  check_dump_cadence();
  check_planetesimal_types();
  chekopt();
}

std::string_view accretion_label(int line) {
  switch (line) {
    case 54: return "Outer Accretion Radius";
    case 55: return "Inner Accretion Radius";
    case 56: return "Critical Radius";
    case 57: return "Critical Density";
    default: return "Cooling Rate for encal.EQ.c";
  }
}

void read_heating_lines(int u) {
  fio::read_free_or_die(u, {typef.icoriolis});
  fio::read_free_or_die(u, {typef.ishockheat});
  fio::read_free_or_die(u, {typef.ipdvwork});
  fio::read_free_or_die(u, {dissi.damp});
}

void read_tolerances_and_times(int u) {
  fio::read_free_or_die(u, {integ.tolgas, integ.tolptm, integ.tolh});
  fio::read_free_or_die(u, {recor.ifilepos});
  fio::read_free_or_die(u, {tming.tmax});
  fio::read_free_or_die(u, {tming.tstop});
  fio::read_free_or_die(u, {stepopt.dtmax});
  fio::read_free_or_die(u, {init.dtinit});
}

void debug_print(bool with_boundary) {
  const int p = logun.iuprint;
  fio::write_free(p, {typef.ipresgrad, typef.iselfgrav, typef.iartvisc, typef.icoriolis,
                      typef.ishockheat, typef.ipdvwork, typef.ibound, dissi.damp, varet.varet});
  fio::write_free(p, {files.dumpfile1, recor.ifilepos, tming.nstep});
  if (with_boundary && typef.ibound >= 1 && typef.ibound <= 3)
    fio::write_free(p, {diskbd.rmind, rbnd.rmax, rbnd.rcyl, rbnd.xmin, rbnd.xmax, rbnd.ymin,
                        rbnd.ymax, rbnd.zmin, rbnd.zmax});
}

}  // namespace runparams

void keep_print_files() {
  const int p = logun.iuprint;
  if (p == 6) return;
  fio::keep_held(p, mpi.iproc == 0 ? actio.runname.str() : fio::default_name(p));
}

namespace {

// Lines 1 and 2: the run name and the dump name, checked before any file
// is opened under them.
void name_run() {
  std::string rec1 = next_record("the run name");
  actio.runname = fio::read_A(rec1, 1, 20);
  std::string rec2 = next_record("the dump name");
  files.dumpfile1 = fio::read_A(rec2, 1, 7);
  runparams::check_names(actio.runname, rec1.size() > 20 ? rec1.substr(20) : "",
                         rec2.size() > 7 ? rec2.substr(7) : "");
  actio.nextrunname = runparams::next_run_name(actio.runname);

  // The print files of a run (the run name's on the root, "fort.<unit>" on
  // the others) hold their lines until the start checks have passed
  // (keep_print_files), so that a start that fails cuts short no print file
  // of an earlier run segment.
  if (logun.iuprint != 6 && actio.command.starts("evolution"))
    fio::open_held(logun.iuprint);
  else if (mpi.iproc == 0 && logun.iuprint != 6)
    fio::open_or_die(logun.iuprint, actio.runname.str(),
                     {fio::Status::Replace, fio::Form::Formatted, fio::Position::Rewind,
                      fio::Action::Write});
  // The trace goes into the print file once it is open.
  if (debug.debugmode == "all") fio::write_free(logun.iuprint, {" entry subroutine options"});
  labrun();
}

// Lines 3 to 5: the variables, line 4 and the energy equation.
void read_variables_and_energy() {
  varet.varet = fio::read_A(next_record("varet"), 1, 7);
  next_record("line 4");
  cgas.encal = fio::read_A(next_record("encal"), 1, 1);
  runparams::check_encal();
  fio::write_free(6, {"Opacity model ", rbnd.iopmodel});
}

// Line 7: the decomposition letter and centre.  A blank letter leaves the
// four numbers at the start of the values.
void read_decomposition() {
  std::string rec = next_record("the MPI decomposition");
  double& x = mpireal.xcentre;
  double& y = mpireal.ycentre;
  double& z = mpireal.zcentre;
  double& r = mpireal.rhocentre;
  if (!rec.empty() && rec[0] == ' ' && leading_numbers(rec) >= 1) {
    mpichar.mpitype = " ";
    parse_text(rec, "the MPI decomposition",
               [&](std::string_view t) { return fio::read_free_string(t, {x, y, z, r}); });
  } else {
    parse_text(rec, "the MPI decomposition", [&](std::string_view t) {
      return fio::read_free_string(t, {mpichar.mpitype, x, y, z, r});
    });
  }
  fio::write_free(6, {mpireal.xcentre, mpireal.ycentre, mpireal.zcentre, mpireal.rhocentre});
}

// Lines 8 to 15: point masses, pressure, self-gravity and viscosity.
void read_sinks_and_forces(int u) {
  fio::read_free_or_die(u, {initpt.initialptm});
  ptbin.accradtype = fio::read_A(next_record("accradtype"), 1, 1);
  if (ptbin.accradtype == "v" || ptbin.accradtype == "s") fio::read_free_or_die(u, {ptbin.rochefrac});
  fio::read_free_or_die(u, {ptmass.iptcreate});
  fio::read_free_or_die(u, {typef.ipresgrad});
  fio::read_free_or_die(u, {typef.iselfgrav});
  fio::read_free_or_die(u, {typef.iartvisc, numpa.alpha, numpa.beta});
  numpa.alphamin = numpa.alpha;
  numpa.alphamax = numpa.beta;
  divbcontrol.nsubcycle = 0;
  divbcontrol.overclean_fac = 1.0;
  next_record("line 15");
}

// Lines 16 to 31: heating, the kinds of boundary, external force and
// expansion, steps, dumps, tolerances and times.
void read_integration(int u) {
  runparams::read_heating_lines(u);
  fio::read_free_or_die(u, {typef.ibound});
  fio::read_free_or_die(u, {typef.iexf});
  fio::read_free_or_die(u, {typef.iexpansion});
  fio::read_free_or_die(u, {tming.nstep});
  if (tming.nstep < 1) tming.nstep = 1;
  fio::read_free_or_die(u, {tming.nfullstep});
  fio::read_free_or_die(u, {ptdump.nptdumps});
  runparams::check_dump_cadence();
  ptdump.nptdumps = runparams::power_of_two_dumps(ptdump.nptdumps);
  runparams::read_tolerances_and_times(u);
}

// Lines 32 and 33: given in rad/s and cm/s.
void read_frame_motion(int u) {
  rotat.omega = 0;
  if (typef.icoriolis != 0) {
    fio::read_free_or_die(u, {rotat.omega});
    rotat.omega *= units.utime;
  }
  expan.vexpan = 0;
  if (typef.iexpansion != 0) {
    fio::read_free_or_die(u, {expan.vexpan});
    expan.vexpan *= units.utime / units.udist;
  }
}

// Lines 34 to 46: the boundaries.
void read_boundaries(int u) {
  presb.pext = 0;
  useles.hmax = 0;
  const int ib = typef.ibound;
  if (ib == 7) {
    fio::read_free_or_die(u, {useles.hmax});
    fio::read_free_or_die(u, {presb.pext});
  }
  if (ib == 8) {
    fio::read_free_or_die(u, {binary.deadrad});
    fio::read_free_or_die(u, {binary.fractan, binary.fracrad, binary.nstop, binary.nfastdump});
  }
  if (ib >= 90 && ib <= 99) {
    fio::read_free_or_die(u, {binary.deadrad});
    fio::read_free_or_die(u, {binary.fractan, binary.fracrad, crpart.Nshell, crpart.Rshell});
  }
  pxpy.imigrate = 0;
  planetl.ltprof = 0;
  if (ib == 100)
    fio::read_free_or_die(u, {planet2.radvar, planet2.phirange, planet2.flowrate, planet2.signorm,
                              planet2.HoverR, planet2.partmass});
  const bool disc = ib == 102 || ib == 103;
  if (disc) {
    fio::read_free_or_die(u, {Ref::logical(planetl.ltprof)});
    if (planetl.ltprof != 0) fio::read_free_or_die(u, {planet2.tprof});
    fio::read_free_or_die(u, {planet2.signorm, planet2.HoverR, planet2.partmass});
    fio::read_free_or_die(u, {pxpy.imigrate});
    if (pxpy.imigrate == 1) {
      fio::read_free_or_die(u, {pxpy.pmrate});
      pxpy.pmrate *= 0.47437214611872147 * units.utime / units.udist;
      fio::write_free(6, {"pmrate in options = ", pxpy.pmrate});
      // A radius until the dump reader turns it into the stopping time.
      fio::read_free_or_die(u, {pxpy.tmigstop});
    }
  }
}

// Lines 47 to 53: external forces and the planet.
void read_external_forces(int u) {
  const bool disc = typef.ibound == 102 || typef.ibound == 103;
  xforce.xmass = 0;
  typef.iplanheat = 0;
  const int ix = typef.iexf;
  if (ix == 5 || ix == 6 || ix == 7) fio::read_free_or_die(u, {xforce.xmass});
  if (ix == 7 || (disc && initpt.initialptm == 0)) {
    fio::read_free_or_die(u, {xforce.planetmass});
    fio::read_free_or_die(u, {planet2.planetradius});
  }
  if (ix == 7) {
    fio::read_free_or_die(u, {typef.iplanheat});
    fio::read_free_or_die(u, {planetesimal.eccmax});
    fio::read_free_or_die(u, {planetesimal.incmax});
  }
  if (disc && initpt.initialptm == 5) fio::read_free_or_die(u, {planet2.uniformtsrad});
  planet2.uniformtsrad2 = planet2.uniformtsrad * planet2.uniformtsrad;
}

// Lines 54 to 58: accretion radii, creation thresholds, cooling rate.
void read_accretion_and_boundary_values(int u) {
  const int ib = typef.ibound;
  Pending pend;
  const bool accr = initpt.initialptm != 0 || ptmass.iptcreate != 0;
  read_labelled(pend, accr, 54, ptmass.raccout);
  read_labelled(pend, accr, 55, ptmass.raccin);
  read_labelled(pend, ptmass.iptcreate != 0, 56, ptmass.critrad);
  read_labelled(pend, ptmass.iptcreate != 0, 57, ptmass.critdens);
  auto read_one = [&](std::string_view what, const std::function<fio::ReadStatus(std::string_view)>& rd) {
    std::string rec = pend.rec ? *pend.rec : next_record(what);
    pend.rec.reset();
    parse_text(rec, what, rd);
  };
  if (cgas.encal == "c")
    read_one("coolrate", [&](std::string_view t) { return fio::read_free_string(t, {cgas.coolrate}); });

  // Line 59: the boundary values.
  rbnd.rmax = 0;
  rbnd.rcyl = 0;
  diskbd.rmind = 0;
  {
    double v1 = 0, v2 = 0;
    read_one("the boundary values", [&](std::string_view t) {
      return fio::read_free_string(t, {v1, v2, rbnd.xmin, rbnd.xmax, rbnd.ymin, rbnd.ymax,
                                       rbnd.zmin, rbnd.zmax});
    });
    if (ib == 1 || ib == 3 || ib == 8 || (ib >= 90 && ib <= 99)) {
      diskbd.rmind = v1;
      rbnd.rmax = v2;
    } else if (ib == 2) {
      diskbd.rmind = v1;
      rbnd.rcyl = v2;
    } else if (v1 >= 0) {
      diskbd.rmind = v1;
      rbnd.rcyl = v2;
    } else {
      rbnd.rmax = v2;
    }
  }
}

// Lines 60 to 65: the planetesimal section, which may end with the file.
void read_planetesimals(int u) {
  planetesimal_i.n_planetesimal_types = 0;
  for (int k = 1; k <= nplanetesimal_maxtype; ++k) {
    planetesimal.prad(k) = 0;
    planetesimal.prho(k) = 0;
  }
  const char* note1 = "NOTE: No planetesimal information has been given";
  const char* note2 = "NOTE: Explicit gasdrag is assumed to be FALSE";
  const char* note3 = "NOTE: Poynting-Robertson is assumed to be OFF";
  std::string rec60;
  fio::ReadStatus st = fio::read_line(u, rec60);
  if (st.eof()) {
    fio::write_free(6, {note1});
    fio::write_free(6, {note2});
    fio::write_free(6, {note3});
  } else if (!st.ok()) {
    fio::fatal("run-parameter file " + fname() + ": " + st.msg);
  } else {
    planetesimal_c.cplanetesimal = fio::read_A(rec60, 1, 1);
    if (planetesimal_c.cplanetesimal == "p") {
      int32_t& n = planetesimal_i.n_planetesimal_types;
      fio::read_free_or_die(u, {n});
      runparams::check_planetesimal_types();
      for (int k = 1; k <= n; ++k) {
        fio::read_free_or_die(u, {planetesimal.prad(k), planetesimal.prho(k)});
        planetesimal.prad(k) /= units.udist;
        planetesimal.prho(k) /= units.udens;
      }
      planetesimal_l.lgasdrag = 0;
      prdrag.rordrag = 0;
      auto read_logical = [&](int32_t& flag) {
        fio::ReadStatus s = fio::read_free(u, {Ref::logical(flag)});
        if (!s.ok() && !s.eof()) fio::fatal("run-parameter file " + fname() + ": " + s.msg);
        return s.ok();
      };
      if (!read_logical(planetesimal_l.lgasdrag)) {
        fio::write_free(6, {note2});
        fio::write_free(6, {note3});
      } else if (!read_logical(prdrag.rordrag)) {
        fio::write_free(6, {note3});
      } else if (prdrag.rordrag != 0) {
        fio::read_free_or_die(u, {prdrag.grainbeta});
      }
    }
  }
}

}  // namespace

void options() {
  const int u = unit();
  fio::open_or_die(u, fname(),
                   {fio::Status::Old, fio::Form::Formatted, fio::Position::Rewind, fio::Action::Read});
  name_run();
  read_variables_and_energy();
  read_decomposition();
  read_sinks_and_forces(u);
  read_integration(u);
  read_frame_motion(u);
  read_boundaries(u);
  read_external_forces(u);
  read_accretion_and_boundary_values(u);
  read_planetesimals(u);
  if (debug.debugname == "options") runparams::debug_print(true);
  chekopt();
  fio::close(u);
}
