// Rewriting the run-parameter file so that it describes the restart.  Only
// the root process writes; the lines are those that options reads, under the
// same conditions.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "commons/actio.h"
#include "commons/binary.h"
#include "commons/cgas.h"
#include "commons/crpart.h"
#include "commons/debug.h"
#include "commons/diskbd.h"
#include "commons/dissi.h"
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
#include "base/runparams.h"
#include "io/fio.h"

namespace {

// An integer field Iw, widened to a blank and all the digits when the value
// does not fit, so that the file can always be read back.
std::string I(int w, int64_t v) {
  int n = static_cast<int>(std::to_string(v).size());
  std::string f(1, 'I');
  f += std::to_string(n <= w ? w : n + 1);
  return f;
}

// A fixed-point field Fw.d, widened in the same way.
std::string F(int w, int d, double v) {
  if (fio::fmtF(v, w, d).find('*') != std::string::npos)
    w = std::snprintf(nullptr, 0, "%.*f", d, v) + 1;
  std::string f(1, 'F');
  f += std::to_string(w);
  f += '.';
  f += std::to_string(d);
  return f;
}

// "(2X,I2,'<label>')" with the field widened as needed.
std::string int_line(int32_t v, const char* label) {
  std::string f = "(2X,";
  f += I(2, v);
  f += ",'";
  f += label;
  f += "')";
  return f;
}

}  // namespace

namespace {

// Lines 1 to 6: the run and dump names, the variables, the energy equation
// (with the radiative-transfer values).
void write_names_and_energy(int u) {
  fio::write(u, "(A20)", {actio.nextrunname});
  fio::write(u, "(A7)", {files.dumpfile1});
  fio::write(u, "(A7)", {varet.varet});
  fio::write(u, "(A4)", {"Brho"});
  fio::write(u, "(A1)", {cgas.encal});
  if (cgas.encal == "r")
    fio::write(u,
               "(2X,4(1PE12.5,1X)," + I(2, rbnd.iopmodel) +
                   ",1X,1PE12.5,' Implicit radiative transfer',"
                   "' tolerance, boundtemp, bounddens, opacity divisor,',"
                   "' opacity model, metallicity')",
               {integ.tolrad, rbnd.boundtemp, rbnd.bounddens, rbnd.opdivisor, rbnd.iopmodel,
                rbnd.metallicity});
}

// Lines 7 to 19: the decomposition, point masses, pressure, gravity,
// viscosity, the magnetic-field line, heating and damping.
void write_physics_switches(int u) {
  fio::write(u,
             "(A1,4(1X,1PE16.9),'  Type of MPI decomposition ',"
             "'(s)phere, (d)isc, (c)artesian with origin')",
             {mpichar.mpitype, mpireal.xcentre, mpireal.ycentre, mpireal.zcentre,
              mpireal.rhocentre});
  fio::write(u, int_line(initpt.initialptm, "  Point Masses Initially"), {initpt.initialptm});
  fio::write(u, "(A1,'  Variable:Roche,Sep/Fixed Accretion Radii (v/s/f)')", {ptbin.accradtype});
  if (ptbin.accradtype == "v" || ptbin.accradtype == "s")
    fio::write(u, "(2X,1PE12.5,'  Fraction of Roche lobe size')", {ptbin.rochefrac});
  fio::write(u, int_line(ptmass.iptcreate, "  Point Mass Creation"), {ptmass.iptcreate});
  fio::write(u, int_line(typef.ipresgrad, "  Pressure"), {typef.ipresgrad});
  fio::write(u, int_line(typef.iselfgrav, "  Gravity"), {typef.iselfgrav});
  fio::write(u,
             "(2X," + I(2, typef.iartvisc) + ",1X," + F(6, 3, numpa.alpha) + ",1X," +
                 F(6, 3, numpa.beta) + ",2(1X,F6.3),' Artificial Viscosity & Resistivity')",
             {typef.iartvisc, numpa.alpha, numpa.beta, 0.0, 0.0});
  fio::write(u,
             "(2X,I2,1X,F6.3,1X,I2,1X,F6.3,'  MHD: DivB-Subcycles,',"
             "' DivB-Overclean, Real Resistivity (1=const,2=func),eta')",
             {0, 1.0, 0, 0.0});
  fio::write(u, int_line(typef.icoriolis, "  Coriolis Forces"), {typef.icoriolis});
  fio::write(u, int_line(typef.ishockheat, "  Heating from Shocks"), {typef.ishockheat});
  fio::write(u, int_line(typef.ipdvwork, "  PdV"), {typef.ipdvwork});
  fio::write(u, "(2X,1PE12.5,'  Damping')", {dissi.damp});
}

// Lines 20 to 33: the kinds of boundary, external force and expansion,
// steps, dumps, tolerances and times, the rotation and the expansion.
void write_integration(int u) {
  // Values held in code units go back to the units of the file, except
  // after a set-up, which holds rad/s and cm/s as given.
  const bool setup = actio.command.starts("initial") || actio.command.matches("planet", 7);
  const double omega = setup ? rotat.omega : rotat.omega / units.utime;
  const double vexpan = setup ? expan.vexpan : expan.vexpan * units.udist / units.utime;
  fio::write(u, "(1X," + I(3, typef.ibound) + ",'  Boundry')", {typef.ibound});
  fio::write(u, int_line(typef.iexf, "  External Forces"), {typef.iexf});
  fio::write(u, int_line(typef.iexpansion, "  Expansion"), {typef.iexpansion});
  fio::write(u, int_line(tming.nstep, "  Binary Dump Every N Max Time Steps"), {tming.nstep});
  fio::write(u, int_line(tming.nfullstep, "  Full Binary Dump Every N Binary Dumps"),
             {tming.nfullstep});
  fio::write(u, "(2X," + I(4, ptdump.nptdumps) + ",'  N Ptmass Dumps Per Max Timestep')",
             {ptdump.nptdumps});
  fio::write(u, "(2X,3(1PE12.5,1X),'Tolerance (Gas, Ptmass, Smooth Len)')",
             {integ.tolgas, integ.tolptm, integ.tolh});
  fio::write(u, "(2X," + I(3, recor.ifilepos) + ",'  File Position')", {recor.ifilepos});
  fio::write(u, "(2X,1PE12.5,'  Max Time (min) (Status Written)')", {tming.tmax});
  fio::write(u, "(2X,1PE12.5,'  Max Dynamic Time')", {tming.tstop});
  fio::write(u, "(2X,1PE14.7,'  Max Timestep')", {stepopt.dtmax});
  fio::write(u, "(2X,1PE12.5,'  Initial Timestep')", {init.dtinit});
  if (typef.icoriolis != 0) fio::write(u, "(2X,1PE12.5,'  Omega')", {omega});
  if (typef.iexpansion != 0) fio::write(u, "(2X,1PE12.5,'  Expansion Velocity')", {vexpan});
}

// Lines 34 to 46: the boundaries.
void write_boundaries(int u) {
  const int ib = typef.ibound;
  if (ib == 7) {
    fio::write(u, "(2X,1PE12.5,'  Maximum h (0 to disable)')", {useles.hmax});
    fio::write(u, "(2X,1PE12.5,'  Const. External Pressure')", {presb.pext});
  }
  if (ib == 8) {
    fio::write(u, "(2X,1PE12.5,'  Dead Particle Boundary')", {binary.deadrad});
    fio::write(u,
               "(2X,2(1PE12.5,1X)," + I(6, binary.nstop) + ",1X," + I(6, binary.nfastdump) +
                   ",'  New Particle Velocities And Nstop')",
               {binary.fractan, binary.fracrad, binary.nstop, binary.nfastdump});
  }
  if (ib >= 90 && ib <= 99) {
    fio::write(u, "(2X,1PE12.5,'  Dead Particle Boundary')", {binary.deadrad});
    fio::write(u,
               "(2X,2(1PE12.5,1X)," + I(6, crpart.Nshell) +
                   ",1X,1PE12.5,'  New Part. Vels., Nshell, and Rshell')",
               {binary.fractan, binary.fracrad, crpart.Nshell, crpart.Rshell});
  }
  if (ib == 100)
    fio::write(u, "(2X,6(1PE12.5,1X),'  Rad variation, Phi, flowrate, sigma, HoverR, partmass')",
               {planet2.radvar, planet2.phirange, planet2.flowrate, planet2.signorm,
                planet2.HoverR, planet2.partmass});
  const bool disc = ib == 102 || ib == 103;
  if (disc) {
    fio::write(u, "(3X,L1,' t-profile switch')", {planetl.ltprof != 0});
    if (planetl.ltprof != 0) fio::write(u, "(2X,1PE12.5,'  Temperature profile')", {planet2.tprof});
    fio::write(u, "(2X,3(1PE12.5,1X),'  sigma, HoverR, partmass')",
               {planet2.signorm, planet2.HoverR, planet2.partmass});
    fio::write(u, "(2X," + I(2, pxpy.imigrate) + ",' prescribed migration')", {pxpy.imigrate});
    if (pxpy.imigrate == 1) {
      fio::write(u, "(2X,1PE12.5,' applied migration rate (AU/Myr)')",
                 {pxpy.pmrate * units.udist / units.utime / 0.47437214611872147});
      fio::write(u, "(2X,1PE12.5,' stopping radius (code units)')",
                 {pxpy.rorbit_orig + pxpy.pmrate * pxpy.tmigstop});
    }
  }
}

// Lines 47 to 53: external forces and the planet.
void write_external_forces(int u) {
  const bool disc = typef.ibound == 102 || typef.ibound == 103;
  const int ix = typef.iexf;
  if (ix == 5 || ix == 6 || ix == 7) fio::write(u, "(2X,1PE12.5,'  External Forces Mass')", {xforce.xmass});
  if (ix == 7 || (disc && initpt.initialptm == 0)) {
    fio::write(u, "(2X,1PE15.8,'  Planet Mass')", {xforce.planetmass});
    fio::write(u, "(2X,1PE12.5,'  Planet Radius')", {planet2.planetradius});
  }
  if (ix == 7) {
    fio::write(u, int_line(typef.iplanheat, "  Include planetesimal heating"), {typef.iplanheat});
    fio::write(u, "(2X,1PE12.5,'  Planetesimal eccentricity max')", {planetesimal.eccmax});
    fio::write(u, "(2X,1PE12.5,'  Planetesimal inclination max')", {planetesimal.incmax});
  }
  if (disc && initpt.initialptm == 5)
    fio::write(u, "(2X,1PE12.5,'  Uniform Timestep radius')", {planet2.uniformtsrad});
}

// Lines 54 to 59: accretion radii, creation thresholds, cooling rate and
// the boundary values.
void write_accretion_and_boundary_values(int u) {
  const int ib = typef.ibound;
  // Lines 54 to 57 under the conditions by which options reads them.
  if (initpt.initialptm != 0 || ptmass.iptcreate != 0) {
    fio::write(u, "(2X,1PE12.5,'  Outer Accretion Radius')", {ptmass.raccout});
    fio::write(u, "(2X,1PE12.5,'  Inner Accretion Radius')", {ptmass.raccin});
  }
  if (ptmass.iptcreate != 0) {
    fio::write(u, "(2X,1PE12.5,'  Critical Radius')", {ptmass.critrad});
    fio::write(u, "(2X,1PE12.5,'  Critical Density')", {ptmass.critdens});
  }
  if (cgas.encal == "c") fio::write(u, "(2X,1PE12.5,'  Cooling Rate for encal.EQ.c')", {cgas.coolrate});

  // Line 59: the boundary values.
  double v1, v2;
  if (ib == 1 || ib == 3 || ib == 8 || (ib >= 90 && ib <= 99)) {
    v1 = diskbd.rmind;
    v2 = rbnd.rmax;
  } else if (ib == 2) {
    v1 = diskbd.rmind;
    v2 = rbnd.rcyl;
  } else if (rbnd.rmax == rbnd.rcyl) {
    v1 = -1.0;
    v2 = rbnd.rmax;
  } else {
    v1 = diskbd.rmind;
    v2 = rbnd.rcyl;
  }
  fio::write(u, "(8(1X,1PE12.5))",
             {v1, v2, rbnd.xmin, rbnd.xmax, rbnd.ymin, rbnd.ymax, rbnd.zmin, rbnd.zmax});
}

// Lines 60 to 65: the planetesimal section.
void write_planetesimals(int u) {
  if (planetesimal_c.cplanetesimal == "p") {
    const int32_t n = planetesimal_i.n_planetesimal_types;
    fio::write(u, "(A1)", {planetesimal_c.cplanetesimal});
    fio::write(u, "(3X," + I(2, n) + ",' Number of planetesimal types')", {n});
    for (int k = 1; k <= n && k <= nplanetesimal_maxtype; ++k)
      fio::write(u, "(4X,2(1X,1PE12.5),' planetesimal radius (cm), density (g/cm^3)')",
                 {planetesimal.prad(k) * units.udist, planetesimal.prho(k) * units.udens});
    fio::write(u, "(3X,L1,' Explicit planetesimal-gas drag')", {planetesimal_l.lgasdrag != 0});
    fio::write(u, "(3X,L1,' PR-drag & rad. pres. switch')", {prdrag.rordrag != 0});
    if (prdrag.rordrag != 0)
      fio::write(u, "(2X,1PE12.5,' grain beta (Burns et al. 1979)')", {prdrag.grainbeta});
  }
}

// Puts the written file in the place of the old one.
void replace_file(const std::string& temp, const std::string& target) {
  // On the disk before it replaces the old file.
  if (int fd = ::open(temp.c_str(), O_RDONLY); fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
  // The new file replaces the old one in one step: a run stopped at any
  // moment leaves either the old or the new file, never a part of one.
  if (std::rename(temp.c_str(), target.c_str()) != 0)
    fio::fatal("cannot rename " + temp + " to " + target);
}

}  // namespace

void wrinsph() {
  if (mpi.iproc != 0) return;
  if (debug.debugmode == "all") fio::write_free(logun.iuprint, {" entry subroutine wrinsph"});
  // Values that the reader would refuse are refused before anything is
  // written, so that the file on disk keeps describing the last restart
  // that can be read.
  runparams::check_values(actio.nextrunname);

  const std::string target = actio.optfile.str();
  const std::string temp = target + std::string(runparams::temp_suffix);
  const int u = logun.iuoptions;
  fio::open_or_die(u, temp,
                   {fio::Status::Replace, fio::Form::Formatted, fio::Position::Rewind,
                    fio::Action::Write});

  write_names_and_energy(u);
  write_physics_switches(u);
  write_integration(u);
  write_boundaries(u);
  write_external_forces(u);
  write_accretion_and_boundary_values(u);
  write_planetesimals(u);

  if (debug.debugname == "wrinsph") runparams::debug_print(false);
  fio::close(u);
  replace_file(temp, target);
}
