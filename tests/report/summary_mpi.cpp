// The summary of a hand-made state of two objects spread over two
// processes: totals, mass-weighted centres, count-weighted means, global
// extrema and the central values averaged over the processes.
#include <gtest/gtest.h>

#include "base/mpiutil.h"
#include "report/report.h"
#include "report/reportfix.h"
#include "support/shareddir.h"

using reporttest::P;
using reporttest::put;

namespace {

using Lines = std::vector<std::string>;

// Rank 0 holds identities 1 and 2 (object 1), rank 1 identity 3 (object 1)
// and identity 4 (object 2).  Units make the ideal-gas temperature equal u.
void make_state() {
  testutil::start_process();
  reporttest::reset_state();
  mpi.iproc = mpiu::rank();
  mpi.numproc = mpiu::size();
  // With gamma = 5/3 the factor 1 / (gamma - 1) is 1.5, which cancels here together with the gas
  // constant and the molecular weight. The mean temperature of object 1 is then simply (0.3 + 0.6
  // + 0.4) / 3 = 0.43333.
  units.uenerg = physcon.rgasconst * 1.5 / astrcon.molweight;
  cgas.encal = "a";
  cgas.gamma = 5.0 / 3.0;
  // For a gravitational constant of 1 the free-fall time is sqrt(3 pi / (32 rho)). This density
  // makes it 1, so both time lines print 0.5.
  polyk2.rhozero = 3.0 * physcon.pi / 32.0;  // free-fall time 1
  gtime.gt = 0.5;
  // Identities up to n1 belong to object 1 and the next n2 to object 2, whichever process holds
  // them.
  bodys.n1 = 3;
  bodys.n2 = 1;
  recor.nimage = 3;
  tming.nstep = 2;
  tming.icountstep = 1;
  if (mpi.iproc == 0) {
    P a, b;
    a.x = 1;
    a.vy = 1;
    a.h = 0.1;
    a.rho = 2;
    a.u = 0.3;
    a.alpha = 0.5f;
    a.poten = -1.0f;
    a.id = 1;
    b.x = -1;
    b.vy = -1;
    b.h = 0.2;
    b.rho = 4;
    b.u = 0.6;
    b.alpha = 1.0f;
    b.poten = -1.0f;
    b.id = 2;
    put(1, a);
    put(2, b);
  } else {
    P c, d;
    c.y = 2;
    c.vx = -1;
    // The unequal mass separates the two kinds of mean. The centre of object 1 lies at y = 2 * 2 /
    // 4 = 1, where a plain average would give 2/3; its mean temperature stays count-weighted, as a
    // mass weight would give 0.425.
    c.m = 2;
    c.h = 0.3;
    c.rho = 3;
    c.u = 0.4;
    c.alpha = 0.75f;
    c.poten = -0.5f;
    c.id = 3;
    d.z = 3;
    d.h = 0.4;
    d.rho = 1;
    d.u = 0.1;
    d.alpha = 0.25f;
    d.poten = -2.0f;
    d.id = 4;
    put(1, c);
    put(2, d);
  }
  // Each process counts its own two particles; the root prints the sum, 4.
  active.nactive = 2;
}

// The energies follow by hand. Kinetic: 0.5 + 0.5 + 1 = 2. Potential: half the sum of m * poten,
// (-1 - 1 - 1 - 2) / 2 = -2.5. Internal: 0.3 + 0.6 + 2 * 0.4 + 0.1 = 1.8. They add up to 1.3.
// Alpha is 1.8 / 2.5 = 0.72, beta 2 / 2.5 = 0.8, and the Jeans number 1 / 0.72.
Lines expected(bool mark) {
  // The escaping mass of 3 is that of identities 2 and 3, whose v^2 / 2 + u + poten is positive
  // (0.1 and 0.4). The central density of object 1 is the mean of 2 on rank 0 and 3 on rank 1.
  // Object 2 has no particle on rank 0, which adds 0, so its value is 1 / 2 = 0.5.
  return {
      "",
      "",
      mark ? " ------> C Y C L E   N O  :    3/ 2  W R I T T E N   O N   D I S K <------"
           : " ------> C Y C L E   N O  :    3/ 2 <------",
      "",
      " TIME  : 5.0000000000E-01",
      " Free Fall Time  : 5.0000000000E-01",
      " General properties of system : ",
      " total energy                       :    1.30000E+00",
      " kinetic energy                     :    2.00000E+00",
      " rotational energy around z         :    2.00000E+00",
      " rotational energy around x         :    0.00000E+00",
      " potential energy                   :   -2.50000E+00",
      " internal energy                    :    1.80000E+00",
      " magnetic energy                    :    0.00000E+00",
      " radiation energy                   :    0.00000E+00",
      " total angular momentum             :    6.00000E+00",
      " total linear momentum              :    2.00000E+00",
      " evolutionary energy parmeters : ",
      "                        alpha  :    7.20000E-01",
      "       (z)       beta parallel :    8.00000E-01",
      "       (x)       beta perpend  :    0.00000E+00",
      "                 Jeans number  :    1.38889E+00",
      " escapors (total mass)         :    3.00000E+00",
      " number of active particles    :        4       0",
      "",
      " Object number 1 (       3 particles ) : ",
      " center of mass  x :   0.00000E+00  y :   1.00000E+00  z :   0.00000E+00",
      " velocity cm    vx :  -5.00000E-01 vy :   0.00000E+00 vz :   0.00000E+00",
      " smoothing l.  min :   1.00000E-01 max:   3.00000E-01",
      " max. dist. cm   r :   2.00000E+00  z :   0.00000E+00",
      " density      mean :   3.00000E+00 max:   4.00000E+00 cen:   2.50000E+00",
      " visc. switch  min :   5.00000E-01 max:   1.00000E+00",
      " temperature  mean :   4.33333E-01 max:   6.00000E-01 cen:   0.00000E+00",
      "",
      " Object number 2 (       1 particles ) : ",
      " center of mass  x :   0.00000E+00  y :   0.00000E+00  z :   3.00000E+00",
      " velocity cm    vx :   0.00000E+00 vy :   0.00000E+00 vz :   0.00000E+00",
      " smoothing l.  min :   4.00000E-01 max:   4.00000E-01",
      " max. dist. cm   r :   3.00000E+00  z :   3.00000E+00",
      " density      mean :   1.00000E+00 max:   1.00000E+00 cen:   5.00000E-01",
      " visc. switch  min :   2.50000E-01 max:   2.50000E-01",
      " temperature  mean :   1.00000E-01 max:   1.00000E-01 cen:   0.00000E+00",
      "",
  };
}

TEST(Summary, TwoObjectsOnTwoProcesses) {
  ASSERT_EQ(mpiu::size(), 2);
  testutil::SharedDir dir;
  make_state();
  // Both processes work in one directory, so each needs its own file name; otherwise one would
  // replace the other's output.
  const std::string name = "print" + std::to_string(mpi.iproc) + ".txt";
  // The second pass reuses the same state. Unchanged totals show that the summary computes its
  // sums afresh and does not add to those of the first pass.
  for (bool mark : {false, true}) {
    fio::open_or_die(reporttest::print_unit, name, fio::OpenMode{fio::Status::Replace});
    logun.iuprint = reporttest::print_unit;
    ptdump.iptdumpflag = mark ? 1 : 0;
    FText<7> where("newrun ");
    // Both processes must make this call, since the totals combine their particles, although only
    // one of them prints.
    inform(where);
    fio::close(reporttest::print_unit);
    const Lines got = testutil::read_lines(name);
    if (mpi.iproc == 0) {
      const Lines want = expected(mark);
      ASSERT_EQ(got.size(), want.size()) << "mark " << mark;
      for (std::size_t k = 0; k < want.size(); ++k) EXPECT_EQ(got[k], want[k]) << "line " << k + 1;
      EXPECT_EQ(mpiint.nparttot, 4);
      EXPECT_EQ(mpireal.totmass1, 4.0);
      EXPECT_EQ(mpireal.totmass2, 1.0);
    } else {
      EXPECT_TRUE(got.empty());  // only the root prints
      // Off the root the total still equals the local count of 2, so code on other ranks must not
      // take it for the global 4.
      EXPECT_EQ(mpiint.nactivetot, 2);
    }
    EXPECT_EQ(ptmass.nptmasstot, 0);
  }
}

}  // namespace
