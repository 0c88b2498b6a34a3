// The thermal stage of the "planet" dialogue on its own: the energies of
// the disc from its aspect ratio, with and without a temperature profile,
// and the polytropic constant of an answered K.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commons/cgas.h"
#include "commons/initpt.h"
#include "commons/new.h"
#include "commons/part.h"
#include "commons/planet2.h"
#include "commons/planetl.h"
#include "commons/polyk2.h"
#include "commons/typef.h"
#include "io/fio.h"
#include "setup/planet_setup.h"
#include "setup/answers.h"
#include "support/testutil.h"

namespace {

void answer(const std::vector<std::string>& recs) {
  std::string s;
  for (const auto& r : recs) s += r + "\n";
  testutil::write_file("answers", s);
  fio::close(10);
  fio::open_or_die(10, "answers", {fio::Status::Old, fio::Form::Formatted, fio::Position::Rewind, fio::Action::Read});
  answers::attach(10, "answers");
}

TEST(PlanetThermal, DiscEnergiesFollowTheAspectRatioAndTheTemperatureProfile) {
  testutil::TempDir dir;
  testutil::start_process();
  typef = typef_t{};
  initpt.initialptm = 0;
  newset.uinit = 0;
  planet2.HoverR = 0.05;
  polyk2.rhozero = 1e-3;
  part.npart = 1;
  part.xyzmh(1, 1) = 4.0;
  part.xyzmh(2, 1) = 0.0;
  struct Case {
    int ltprof;
    double tprof, u;
  };
  for (const Case& c : {Case{0, 0.0, 5.625e-4}, Case{1, -1.0, 5.625e-4}, Case{1, -0.5, 1.125e-3}}) {
    planet::Dialogue d;
    d.igeom = 10;
    planetl.ltprof = c.ltprof;
    planet2.tprof = c.tprof;
    answer({"z", "i"});
    planet::thermal(d);
    EXPECT_EQ(cgas.encal, "i");
    EXPECT_DOUBLE_EQ(cgas.gamma, 5.0 / 3.0);
    EXPECT_NEAR(part.vxyzu(4, 1), c.u, 1e-15) << c.ltprof << " " << c.tprof;
  }
  planet::Dialogue d;
  answer({"p", "1.4", "y", "2"});
  planet::thermal(d);
  EXPECT_EQ(polyk2.RK2, 3.0);
  answer({"p", "1.4", "n"});
  planet::thermal(d);
  EXPECT_EQ(polyk2.RK2, 0.0);
  fio::close(10);
}

}  // namespace
