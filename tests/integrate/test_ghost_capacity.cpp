// The ghost slots of a process end at idim: a pass that needs more ends the
// job with the capacity report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commons/ghost.h"
#include "commons/idim.h"
#include "commons/part.h"
#include "commons/planet2.h"
#include "commons/rbnd.h"
#include "commons/xforce.h"
#include "integrate/ghost_builders.h"
#include "integrate/test_ghost_fixture.h"
#include "io/fio.h"

using namespace ghosttest;

namespace {

using Builder = void (*)(int32_t, FArray2<double>&, FArray2<double>&, FArray2<double>*, FArray2<double>*);

// A builder and a particle that gets exactly one image from it.
struct Case {
  const char* name;
  Builder build;
  // Routine name expected in the error report; the builders ghostp11, ghostp100 and ghostp102 also
  // report as ghostp1.
  const char* label;
  void (*geometry)();
  P p;
};

P at(double x, double h) {
  P p;
  p.x = x, p.h = h;
  return p;
}

void cube() {
  rbnd.xmin = rbnd.ymin = rbnd.zmin = -50.0;
  rbnd.xmax = rbnd.ymax = rbnd.zmax = 50.0;
}

// Every particle sits on an axis within 2 h of exactly one boundary. The box particle at -49.5 is
// 0.5 from the wall at -50, within its reach of 2, and far from the other faces.
const Case cases[] = {
    {"box", ghostp1, "ghostp1", cube, at(-49.5, 1.0)},
    {"periodic", ghostp11, "ghostp1", cube, at(-49.0, 1.0)},
    {"cylinder", ghostp2, "ghostp2",
     [] {
       rbnd.rcyl = 10.0;
       rbnd.zmin = -10.0, rbnd.zmax = 10.0;
     },
     at(9.5, 1.0)},
    {"sphere", ghostp3, "ghostp3", [] { rbnd.rmax = 10.0; }, at(9.5, 1.0)},
    {"section", ghostp100, "ghostp1",
     [] {
       // The outer edge lies at 1 + 0.3 = 1.3, and 1.28 + 2 * 0.02 = 1.32 passes it; the inner
       // edge at 0.7 stays out of reach.
       planet2.radvar = 0.3, planet2.phirange = 1.0;
       xforce.xmass = 1.0;
     },
     at(1.28, 0.02)},
    {"disc", ghostp102, "ghostp1",
     [] {
       rbnd.rcyl = 2.0;
       xforce.xmass = 1.0;
     },
     at(1.9, 0.1)},
};

// The geometry has to follow reset(), which clears rbnd and xforce. The n coincident particles
// yield n ghosts, so 2n slots are needed.
void setup(const Case& c, int32_t n) {
  reset();
  c.geometry();
  load(std::vector<P>(static_cast<std::size_t>(n), c.p));
}

TEST(GhostCapacity, ExactlyFillingTheSlotsSucceeds) {
  for (const Case& c : cases) {
    const int32_t n = idim / 2;
    setup(c, n);
    // A marker one slot past the end: if it survives, the builder did not write x beyond idim.
    part.xyzmh(1, idim + 1) = 777.0;
    Print print;
    c.build(part.npart, part.xyzmh, part.vxyzu, nullptr, nullptr);
    // Holds only for an even idim, where n images fill the remaining idim - n slots exactly.
    EXPECT_EQ(ghost.nghost, idim - n) << c.name;
    EXPECT_EQ(ghost.ireal(idim), n) << c.name;
    EXPECT_EQ(part.xyzmh(1, idim + 1), 777.0) << c.name;
  }
}

TEST(GhostCapacity, OneGhostTooManyEndsTheJob) {
  for (const Case& c : cases) {
    // The builder ends its process, so it runs in a child and the parent goes on to the next case.
    const auto r = testutil::run_child([&] {
      setup(c, idim / 2 + 1);
      c.build(part.npart, part.xyzmh, part.vxyzu, nullptr, nullptr);
      fio::write_line(6, "builder returned");
    });
    // For an even idim, idim / 2 + 1 particles with one image each need idim + 2 slots. The
    // expected total is a literal, so it has to change together with idim.
    const std::string head = std::string(" ERROR DETECTED IN ROUTINE : ") + c.label;
    EXPECT_TRUE(testutil::failed_with(r, head + "\n number of particles+ghosts exceeds dimensions!\n"
                                          " dimensions needed at least : 1001002"))
        << c.name;
    EXPECT_EQ(r.out.find("builder returned"), std::string::npos) << c.name;
    EXPECT_EQ(r.out.find("out of bounds"), std::string::npos) << c.name;
  }
}

}  // namespace
