// The thermal stage of the "planet" dialogue on its own: the energies of
// the disc from its aspect ratio, with and without a temperature profile,
// the polytropic constant of an answered K, and the answers that would
// leave the disc without a usable state, asked again.
#include <gtest/gtest.h>

#include <cmath>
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
  fio::close(10);
}

// Answers that would leave the disc without a usable state are refused at
// their question and the question is asked again: a polytropic gamma of 1
// or below (the energies divide by gamma - 1), a K taken from the initial
// energy that "planet" leaves at 0, and the radiative letter, whose arrays
// this build does not hold.
TEST(PlanetThermal, AnswersWithoutAUsableDiscAreAskedAgain) {
  testutil::TempDir dir;
  testutil::start_process();
  typef = typef_t{};
  initpt.initialptm = 0;
  newset.uinit = 0;
  planet2.HoverR = 0.05;
  polyk2.rhozero = 1e-3;
  planetl.ltprof = 0;
  part.npart = 2;
  part.xyzmh(1, 1) = 4.0;
  part.xyzmh(2, 1) = 0.0;
  part.xyzmh(1, 2) = 0.0;
  part.xyzmh(2, 2) = 1.0;
  struct Case {
    std::vector<std::string> recs;
    const char* encal;
    double gamma, rk2;
  } cases[] = {
      {{"p", "1.4", "n", "y", "2"}, "p", 1.4, 3.0},          // K of the zero initial energy
      {{"p", "1.4", "y", "0", "y", "-1", "y", "2"}, "p", 1.4, 3.0},  // K of 0, K below 0
      {{"p", "1.0", "0.5", "-2", "1.4", "y", "2"}, "p", 1.4, 3.0},   // gamma 1, 1/2, -2
      {{"r", "a"}, "a", 5.0 / 3.0, 0.0},                    // no radiative arrays
  };
  for (const Case& c : cases) {
    planet::Dialogue d;
    d.igeom = 10;
    answer(c.recs);
    planet::thermal(d);
    EXPECT_EQ(answers::records_read(), static_cast<int64_t>(c.recs.size())) << c.recs[1];
    EXPECT_EQ(cgas.encal, c.encal);
    EXPECT_DOUBLE_EQ(cgas.gamma, c.gamma);
    EXPECT_EQ(polyk2.RK2, c.rk2);
    const double g = c.gamma;
    for (int32_t i = 1; i <= 2; ++i) {
      const double r = std::hypot(part.xyzmh(1, i), part.xyzmh(2, i));
      EXPECT_DOUBLE_EQ(part.vxyzu(4, i), 0.05 * 0.05 / (r * g * (g - 1.0))) << c.recs[1] << " " << i;
    }
  }
  fio::close(10);
}

}  // namespace
