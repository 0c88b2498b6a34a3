// The run header: units, particle totals, free-fall time, options, boundary,
// equation of state, numerical constants, the interstellar cooling model,
// point-mass settings, smoothing-length limits and the input dump.  Totals over processes; the root prints.
#include <cmath>
#include <string>

#include "commons/active.h"
#include "commons/astrcon.h"
#include "commons/binary.h"
#include "commons/bodys.h"
#include "commons/btree.h"
#include "commons/cgas.h"
#include "commons/diskbd.h"
#include "commons/dissi.h"
#include "commons/expan.h"
#include "commons/files.h"
#include "commons/h2.h"
#include "commons/initpt.h"
#include "commons/integ.h"
#include "commons/logun.h"
#include "commons/mpi.h"
#include "commons/mpiall.h"
#include "commons/mpireal.h"
#include "commons/nextmpt.h"
#include "commons/numpa.h"
#include "commons/part.h"
#include "commons/physcon.h"
#include "commons/physeos.h"
#include "commons/planet2.h"
#include "commons/planetesimal.h"
#include "commons/polyk2.h"
#include "commons/presb.h"
#include "commons/ptbin.h"
#include "commons/ptmass.h"
#include "commons/ptsoft.h"
#include "commons/pxpy.h"
#include "commons/rbnd.h"
#include "commons/rotat.h"
#include "commons/typef.h"
#include "commons/units.h"
#include "commons/useles.h"
#include "commons/vargam.h"
#include "commons/varet.h"
#include "commons/xforce.h"
#include "base/error.h"
#include "base/mpiutil.h"
#include "io/fio.h"
#include "report/report.h"
#include "report/report_detail.h"

using report_detail::A;
using report_detail::D;
using report_detail::E;
using report_detail::F;
using report_detail::G;
using report_detail::I;

namespace {

// Every line of the header goes through here to the print unit.
void out(const std::string& line) { fio::write_line(logun.iuprint, line); }
void blank(int n = 1) {
  for (int k = 0; k < n; ++k) out("");
}

void units_section() {
  blank(2);
  out(" The computations are done in the following units");
  out(" units of :  mass       :" + D(units.umass, 12, 4) + "   distance    :" + E(units.udist, 12, 4));
  out("             density    :" + E(units.udens, 12, 4) + "   time        :" + E(units.utime, 12, 4));
  // The units without a stored value of their own are formed from mass, length and time: velocity
  // is udist / utime, and angular momentum is umass * udist^2 / utime.
  out("             velocity   :" + E(units.udist / units.utime, 12, 4) + "   energy/mass :" +
      E(units.uenerg, 12, 4));
  out("             ang. mom.  :" + E(units.umass * units.udist * units.udist / units.utime, 12, 4) +
      "   mag field   :" + E(units.umagfd, 12, 4));
  blank(2);
}

void particles_section() {
  // Any value other than "entropy" is reported as internal energy.
  const char* var = varet.varet == "entropy" ? "specific entropy" : "specific internal energy";
  out(" Variable of state used : density and " + A(var, 35));
  blank();
  blank();
  // The totals here and the object masses below were summed by header onto the root, so they must
  // be ready before this section runs.
  out(" Total number of particles used : " + I(mpiint.nparttot, 10));
  out(" Number of active particles     : " + I(mpiint.nactivetot, 10));
  out(" Total mass                     :" + E(mpireal.totmass1 + mpireal.totmass2, 12, 4));
  // n1 and n2 are printed as stored in bodys. Only the masses beside them are sums over processes.
  out(" Distribution : object 1 :  number of particles : " + I(bodys.n1, 10));
  out("                            mass of object      : " + E(mpireal.totmass1, 12, 4));
  out("                object 2 :  number of particles : " + I(bodys.n2, 10));
  out("                            mass of object      : " + E(mpireal.totmass2, 12, 4));
  blank();
  // The formula has no gravitational constant, which makes it valid in units where G = 1. For
  // rhozero = 1 it gives sqrt(9.425 / 32) = 0.543 code units, and the product with utime turns
  // that into physical time.
  const double tff = std::sqrt(3.0 * physcon.pi / (32.0 * polyk2.rhozero));
  blank();
  out(" The free fall time is : " + E(tff * units.utime, 14, 7));
  out(" in computational units: " + E(tff, 14, 7));
}

// Options are printed as their raw code numbers, and the sections that follow spell out the ones
// that carry further settings. The boundary type gets three digits because its codes reach 103.
void options_section() {
  blank();
  out(" The following options were set :");
  out(" energy calculation     : " + A(cgas.encal.view(), 1));
  out(" pressure gradients     : " + I(typef.ipresgrad, 2) + "   self-gravity     : " + I(typef.iselfgrav, 2));
  out(" artificial viscosity   : " + I(typef.iartvisc, 2) + "   coriolis         : " + I(typef.icoriolis, 2));
  out(" boundary type          : " + I(typef.ibound, 3) + "   external force   : " + I(typef.iexf, 2));
  out(" energy conservation    : " + I(typef.ipdvwork, 2) + "   shock heating    : " + I(typef.ishockheat, 2));
  out(" homologous exp.        : " + I(typef.iexpansion, 2) + "   general damping  : " + F(dissi.damp, 3, 1));
  blank();

  if (typef.iselfgrav == 1) {
    out(" Gravity calculated using: Binary Tree");
    out("                           Kernel Softening");
    out(" Partial tree revision: " + I(1, 1));
    blank();
  }
  if (typef.iexpansion != 0) {
    blank();
    // A velocity in code units times udist / utime is in cm/s.
    out(" Calculations done in a frame homologously expanding at " +
        E(expan.vexpan * units.udist / units.utime, 12, 5) + " cm/s");
    blank();
  }
  if (typef.icoriolis > 0) {
    blank();
    // A rotation rate is an inverse time, so it is divided by utime where a time would be
    // multiplied by it.
    out(" Calculations done in a frame in uniform rotation at " + E(rotat.omega / units.utime, 12, 5) + " /s ");
    blank();
  }
}

// Lengths in F7.3, every other value in E12.4.
std::string L(double v) { return F(v, 7, 3); }
// The exponent form suits masses, rates and densities, which span many decades. The seven columns
// and three decimals of L have room for lengths up to 999.999.
std::string V(double v) { return E(v, 12, 4); }

// One branch is taken by boundary code, and a code without a branch, such as 101, prints nothing.
// Values appear in code units except the migration figures at the end, which are converted.
void boundary_section() {
  const int32_t ib = typef.ibound;
  if (ib == 1) {
    blank();
    out(" Boundary type : reflective ");
    out(" position :  cartesian    :  xmin : " + L(rbnd.xmin) + "  xmax :" + L(rbnd.xmax));
    out("                             ymin : " + L(rbnd.ymin) + "  ymax :" + L(rbnd.ymax));
    out("                             zmin : " + L(rbnd.zmin) + "  zmax :" + L(rbnd.zmax));
    blank();
  } else if (ib == 2) {
    blank();
    out(" Boundary type : cylindrical reflective ");
    out("           rcyl : " + L(rbnd.rcyl));
    out("           zmin : " + L(rbnd.zmin));
    out("           zmax : " + L(rbnd.zmax));
    blank();
    // An inner radius of zero means that the cylinder has no inner disc boundary to report.
    if (diskbd.rmind != 0.0) {
      blank();
      out(" accretion disk inner boundary :" + L(diskbd.rmind));
      blank();
    }
  } else if (ib == 3) {
    blank();
    out(" Boundary type : spherical reflective ");
    out("          rmax : " + L(rbnd.rmax));
    blank();
  } else if (ib == 7) {
    blank();
    out(" Boundary type: constant pressure");
    out("          pressure: " + V(presb.pext));
    blank();
  } else if (ib == 8 || ib / 10 == 9) {
    blank();
    out(" Boundary type: dead particle");
    out("            radius: " + L(binary.deadrad));
    out("   spec. ang. mom.: " + V(binary.specang));
    out("  frac. tangential: " + V(binary.fractan));
    out("  frac. radial    : " + V(binary.fracrad));
    blank();
  } else if (ib == 100) {
    blank();
    out(" Boundary type: planet/disc  ");
    out("  radius variation: " + L(planet2.radvar));
    out("  phi boundary    : " + V(planet2.phirange));
    out("  flowrate        : " + V(planet2.flowrate));
    out("  sigma normal.   : " + V(planet2.signorm));
    out("  disc H/R        : " + V(planet2.HoverR));
    out("  planet mass     : " + V(xforce.planetmass));
    out("  planet radius   : " + L(planet2.planetradius));
    blank();
  } else if (ib == 102 || ib == 103) {
    const bool sinks = ptmass.nptmass >= 1;
    // The disc block appears when point masses exist or when initialptm is 0. With no point mass
    // and a nonzero initialptm it is left out, though the migration lines below can still follow.
    if (sinks || initpt.initialptm == 0) {
      blank();
      out(" Boundary type: whole disc  ");
      out("  outer radius           : " + L(rbnd.rcyl));
      out("  inner radius           : " + L(diskbd.rmind));
      out(std::string(sinks ? "  sigma normal           : " : "  sigma normal.          : ") + V(planet2.signorm));
      out("  disc density profile   : " + V(planet2.sdprof));
      out("  disc temp profile      : " + V(planet2.tprof));
      out("  disc H/R               : " + V(planet2.HoverR));
      // Without point masses the planet is described by the stored planet mass and radius. With
      // them, each one is listed from its own particle entry in the loop below.
      if (!sinks) {
        out("  planet mass            : " + V(xforce.planetmass));
        out("  planet radius          : " + L(planet2.planetradius));
      }
      blank();
    }
    if (sinks) {
      for (int32_t k = 1; k <= ptmass.nptmass; ++k) {
        // listpm turns the point-mass number k into a particle index. Column 4 of xyzmh holds the
        // mass and column 5 the value printed as the radius.
        const int32_t i = ptmass.listpm(k);
        blank();
        out("  planet (" + I(k, 2) + ") mass     : " + V(part.xyzmh(4, i)));
        out("  planet (" + I(k, 2) + ") radius   : " + L(part.xyzmh(5, i)));
        blank();
      }
      // Only point masses of type 5 have this radius reported.
      if (initpt.initialptm == 5) {
        blank();
        out(" uniform ts rad  : " + V(planet2.uniformtsrad));
        blank();
      }
    }
    if (pxpy.imigrate == 1) {
      // cm/s to au per million years: 1 au = 1.496e13 cm, 1 Myr = 3.1536e13 s.
      const double rate = pxpy.pmrate * units.udist / units.utime / 0.47437214611872147;
      // tmigstop * utime / 3.1536e13 is the migration time in millions of years. A rate of 1 cm/s
      // is 2.108 au per million years, so two million years of it move the planet 4.216 au.
      const double distance = rate * pxpy.tmigstop * units.utime / 3.1536e13;
      out("Imposed migration rate (AU/Myr)  :" + V(rate));
      out("Total migration distance (AU)    :" + V(distance));
      blank();
    }
  }
}

void material_section() {
  if (typef.iplanetesimals > 0) {
    // udist converts code length to centimetres and 1e5 converts those to kilometres. Only the
    // first entries of prad and prho are shown.
    out(" Planetesimal radius (km) : " + V(planetesimal.prad(1) * units.udist / 1e5));
    out(" Planetesimal density (g/cm^3) : " + V(planetesimal.prho(1) * units.udens));
    blank();
  }
  out(" gamma                : " + E(cgas.gamma, 12, 3));
  blank();
  out(" Mean molecular weight: " + E(astrcon.molweight, 12, 3));
  blank();

  // Prints three steps of gamma, where r[k] is the density at which gamma changes to g[k]. The
  // steps form a chain: each line starts from the gamma the line above ended on, and the first
  // starts from a fixed 1.00. Both arrays must therefore be given in the order in which the
  // changes follow one another.
  auto changes = [](const char* title, const double g[3], const double r[3]) {
    blank();
    out(title);
    // The densities are passed in code units and turned into physical ones only here.
    out("           from 1.00    to " + G(g[0], 8, 3) + ": " + E(r[0] * units.udens, 12, 3));
    out("           from " + G(g[0], 8, 3) + "to " + G(g[1], 8, 3) + ": " + E(r[1] * units.udens, 12, 3));
    out("           from " + G(g[1], 8, 3) + "to " + G(g[2], 8, 3) + ": " + E(r[2] * units.udens, 12, 3));
    blank(2);
  };
  // Only the energy types "v" and "x" have a varying gamma to list. Others show just the single
  // value above.
  if (cgas.encal == "v") {
    const double g[3] = {vargam.vargam(1), vargam.vargam(2), vargam.vargam(3)};
    const double r[3] = {polyk2.rhogam1, polyk2.rhogam2, polyk2.rhogam3};
    changes(" Critical densities for changing gamma ", g, r);
  } else if (cgas.encal == "x") {
    const double g[3] = {physeos.gamphys1, physeos.gamphys2, physeos.gamphys3};
    // Densities pair with gammas by position, not by the number in their names: rhophys6 goes with
    // gamphys1, rhophys4 with gamphys2 and rhophys5 with gamphys3.
    const double r[3] = {physeos.rhophys6, physeos.rhophys4, physeos.rhophys5};
    changes(" Physical equation of state ", g, r);
  }

  blank();
  out(" Numerical constants used in this run :");
  out(" artificial viscosity  alpha     : " + E(numpa.alpha, 12, 3));
  out("                       beta      : " + E(numpa.beta, 12, 3));
  // preset sets this to 0.5 for every run it prepares.
  out(" binary tree accuracy param.     : " + E(btree.treeacc, 12, 3));
  out(" RK2 tolerance - gas             : " + E(integ.tolgas, 12, 3));
  out("               - point masses    : " + E(integ.tolptm, 12, 3));
  out("               - smoothing length: " + E(integ.tolh, 12, 3));
  blank();

  if (cgas.encal == "r") {
    out(" Radiative transfer tolerance    : " + E(integ.tolrad, 12, 3));
    blank();
    // getkappa uses the divisor and the metallicity as one ratio: a divisor of 10 with a
    // metallicity of 0.1 gives 100, by which dust opacities are divided. A ratio of 1 leaves the
    // table values as they are.
    out(" Opacity Denominator             : " + E(rbnd.opdivisor, 12, 3));
    // getkappa takes the tens digit as the choice of tables: 1, as in model 10, adds the
    // metallicity-dependent grid above 1000 K, and 0 uses the low-temperature table alone.
    out(" Opacity model                   :   " + I(rbnd.iopmodel, 3));
    out(" Metallicity                     : " + E(rbnd.metallicity, 12, 3));
    blank();
    out(" Diffuse ISM model not used");
    blank(2);
  } else if (cgas.encal == "c") {
    out(" Cooling Rate                    : " + E(cgas.coolrate, 12, 3));
    blank(2);
  } else {
    blank();
  }
}

// The interstellar heating, cooling and molecular-hydrogen model of cooling
// type 4: its three column lengths in parsecs and its rate parameters.
void molecular_section() {
  // Any other ipdvwork leaves the section out completely, without even a blank line.
  if (typef.ipdvwork != 4) return;
  out("Heating/cooling and H2 formation is ON");
  // The three lengths are held in the same unit as astrcon.parsec, so the division alone gives
  // parsecs and no code unit enters.
  out(" photoionisation distance (pc)       : " + E(h2.photodist / astrcon.parsec, 12, 3));
  out(" dist. for heating/cooling (pc)      : " + E(h2.heatdist / astrcon.parsec, 12, 3));
  out(" dist. for HI col. density (pc)      : " + E(h2.hicoldist / astrcon.parsec, 12, 3));
  out(" Rconst, rate of formation parameter : " + E(h2.Rconst, 12, 3));
  out(" extinction (cm-2)                   : " + E(h2.extcol, 12, 3));
  out(" unshielded dissociation rate        : " + E(h2.dissrate0, 12, 3));
  out(" cosmic ray rate                     : " + E(h2.crrate, 12, 3));
  out(" dissociation parameter for CO       : " + E(h2.codiss, 12, 3));
  blank(2);
}

void point_mass_section() {
  // This concerns the creation of new point masses only. Existing ones are still described by the
  // second block below.
  if (ptmass.iptcreate == 0) {
    out(" Point mass creation NOT ALLOWED");
  } else {
    out(" Point mass creation ALLOWED, type " + I(ptmass.iptcreate, 2));
    out("  minimum creation radius      : " + E(ptmass.critrad, 12, 3));
    out("  creation density (in rhozero): " + E(ptmass.critdens, 12, 3));
    // critdenscode is rhozero * critdens, formed in preset, so preset has to run before this line
    // means anything. With rhozero = 0.002 and critdens = 1e6 it is 2000 in code units, and the
    // next line multiplies it by udens.
    out("                (in code units): " + E(nextmpt.critdenscode, 12, 3));
    out("            (in physical units): " + E(nextmpt.critdenscode * units.udens, 12, 3));
    blank();
  }
  // Creation alone is enough to print the accretion and softening settings, since they will apply
  // to point masses that do not exist yet.
  if (ptmass.iptcreate != 0 || ptmass.nptmass != 0) {
    out(" Point masses done in GFORSPT/TREE");
    // This is the total over all processes, while the test above looks at the root's own count.
    out(" Number of point masses        : " + I(ptmass.nptmasstot, 4));
    // The two variable kinds print the same rochefrac under different labels. Any other letter is
    // reported as fixed.
    if (ptbin.accradtype == "v")
      out("  Accretion radii: VARIABLE ROCHE " + E(ptbin.rochefrac, 12, 5));
    else if (ptbin.accradtype == "s")
      out("  Accretion radii: VARIABLE SEPARATION " + E(ptbin.rochefrac, 12, 5));
    else
      out("  Accretion radii: FIXED ");
    // Written as a negated comparison so that a NaN is caught together with zero and negative
    // radii.
    if (!(ptmass.raccout > 0.0)) error("header ", 1);
    out("  Outer accretion radius       : " + E(ptmass.raccout, 12, 3));
    if (!(ptmass.raccin > 0.0)) error("header ", 2);
    out("  Inner accretion radius       : " + E(ptmass.raccin, 12, 3));
    out("  Gravity ptmass softening     : " + I(ptsoft.iptsoft, 2));
    // The softening length has no use when iptsoft is 0 and is then left out.
    if (ptsoft.iptsoft != 0) out("  Softening ptmass parameter   : " + E(ptsoft.psoft, 12, 3));
  }
}

void closing_section() {
  // Zero stands for no limit, and preset sets hmin to zero, so this line appears only if a value
  // was given afterwards.
  if (useles.hmin != 0.0) {
    blank();
    out(" MINIMUM SMOOTHING LENGTH = " + E(useles.hmin, 12, 3));
    blank(2);
  }
  if (useles.hmax != 0.0) {
    blank();
    out(" MAXIMUM SMOOTHING LENGTH = " + E(useles.hmax, 12, 3));
    blank(2);
  }
  blank(2);
  // Only the first seven characters of the name are printed.
  out(" Name of input file : " + files.dumpfile1.full().substr(0, 7));
  blank(2);
}

}  // namespace

void header(const FText<7>& where) {
  // Totals over processes: counts and object masses on the root, the number
  // of point masses everywhere.  The other processes keep their own values.
  mpiint.nparttot = mpiu::sum_root(part.npart);
  // The sums are collective, so every process has to call header and reach each of them in this
  // same order. If one process skipped a sum, the others could wait for it without end.
  mpiint.nactivetot = mpiu::sum_root(active.nactive);
  mpireal.totmass1 = mpiu::sum_root(bodys.bmass1);
  mpireal.totmass2 = mpiu::sum_root(bodys.bmass2);
  ptmass.nptmasstot = mpiu::sum_all(ptmass.nptmass);
  // The other processes may leave only after the last sum, since the root needs their
  // contributions.
  if (mpi.iproc != 0) return;

  // A call from "newrun" gets the short form with units, particle totals and closing lines. Other
  // callers also get the options, boundary, material, molecular and point-mass sections.
  const bool full = !where.starts("newrun");
  units_section();
  particles_section();
  if (full) {
    options_section();
    boundary_section();
    material_section();
    molecular_section();
    point_mass_section();
  }
  closing_section();
  // Hands the finished header over at once, so that it is not left in a buffer if the run stops
  // early.
  fio::flush(logun.iuprint);
}
