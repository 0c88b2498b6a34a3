// The ghost pass runs the builder of the run's boundary code, and the runs
// the integrator may now take are no longer refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commons/ghost.h"
#include "commons/part.h"
#include "commons/planet2.h"
#include "commons/ptmass.h"
#include "commons/rbnd.h"
#include "commons/typef.h"
#include "commons/xforce.h"
#include "integrate/ghost.h"
#include "integrate/test_ghost_fixture.h"

using namespace ghosttest;

namespace {

enum Builder { none, box, cylinder, sphere, periodic, section, disc };

// A particle that the builder gives exactly one image, in a geometry that
// all builders share.
P particle_for(Builder b) {
  P p;
  p.h = 1.0;
  switch (b) {
    case box: p.x = -49.5; break;
    case periodic: p.x = -49.0; break;
    case cylinder:
    case sphere: p.x = 9.5; break;
    case section: p.x = 1.28, p.h = 0.02; break;
    case disc: p.x = 1.9, p.h = 0.1; break;
    case none: p.x = 9.5; break;
  }
  return p;
}

void geometry() {
  rbnd.xmin = rbnd.ymin = rbnd.zmin = -50.0;
  rbnd.xmax = rbnd.ymax = rbnd.zmax = 50.0;
  rbnd.rmax = 10.0;
  planet2.radvar = 0.3, planet2.phirange = 1.0;
  xforce.xmass = 1.0;
}

TEST(GhostDispatch, BuilderOfEachBoundaryCode) {
  struct Case {
    int ibound;
    Builder b;
  } cases[] = {{1, box},      {2, cylinder}, {3, sphere},   {8, sphere},   {90, sphere},
               {95, sphere},  {99, sphere},  {11, periodic}, {100, section}, {102, disc},
               {103, disc},   {0, none},     {4, none},     {5, none},     {6, none},
               {7, none},     {12, none},    {13, none},    {89, none},    {101, none}};
  for (const auto& c : cases) {
    reset();
    geometry();
    typef.ibound = c.ibound;
    // The whole disc and the cylinder read rcyl: 2 for the disc, 10 for the cylinder.
    rbnd.rcyl = c.b == disc ? 2.0 : 10.0;
    load({particle_for(c.b)});
    ghost.nghost = 7;
    Print print;
    int32_t ntot = -1;
    ghostp(ntot, part.npart, part.xyzmh, part.vxyzu, nullptr, nullptr);
    const int want = c.b == none ? 0 : 1;
    EXPECT_EQ(ghost.nghost, want) << c.ibound;
    EXPECT_EQ(ntot, 1 + want) << c.ibound;
    std::vector<std::string> lines;
    if (c.b == sphere)
      lines = {" nghost  1"};
    else if (c.b != none)
      lines = {" npart, nghost 1 1"};
    EXPECT_EQ(print.lines(), lines) << c.ibound;
  }
}

}  // namespace
