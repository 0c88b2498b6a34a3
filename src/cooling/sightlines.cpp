/*
 * Loads the table of sight directions into block sightlines, and sets how long each slot may wait
 * before its next column update. The interval logic compares two extinction words with the values
 * stored at the slot's previous call, then stores the new interval, the next due time and fresh
 * reference values. Those references must be positive before a call at nonzero itime.
 */
#include "cooling/sightlines.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "commons/extinc.h"
#include "commons/sightlines.h"
#include "commons/timei.h"
#include "base/error.h"
#include "io/fio.h"
#include "base/tables.h"

namespace {
constexpr int kSightUnit = 8;

// Closes the unit first, since fail does not return.
[[noreturn]] void sight_fail(const std::string& line, const std::string& path) {
  fio::close(kSightUnit);
  fail(line, {"in file", path});
}
}  // namespace

void buildsightlines() {
  const std::string path = table_path("tables/healpixtbl_48");
  fio::OpenMode mode;
  mode.status = fio::Status::Old;
  mode.action = fio::Action::Read;
  std::string msg;
  if (fio::open(kSightUnit, path, mode, &msg) != 0)
    fail("ERROR - table " + path + ": cannot be opened for reading (" + msg + ")");

  int32_t count = 0;
  fio::ReadStatus st = fio::read_free(kSightUnit, {count});
  if (st.eof()) sight_fail("ERROR - buildsightlines end of file", path);
  if (!st.ok()) sight_fail("ERROR - buildsightlines bad count: " + st.msg, path);
  // Checked before the loop so that no direction is written past the block's capacity; a count of
  // zero passes.
  if (count > nsightlinesmax) sight_fail("ERROR - nsightlines.GT.nsightlinesmax", path);
  if (count < 0) sight_fail("ERROR - nsightlines.LT.0", path);

  for (int32_t k = 1; k <= count; ++k) {
    double v[3] = {0.0, 0.0, 0.0};
    st = fio::read_free(kSightUnit, {v[0], v[1], v[2]});
    if (st.eof()) sight_fail("ERROR - buildsightlines end of file", path);
    if (!st.ok()) sight_fail("ERROR - buildsightlines bad direction " + std::to_string(k) + ": " + st.msg, path);
    for (int c = 0; c < 3; ++c) {
      if (!std::isfinite(v[c]))
        sight_fail("ERROR - buildsightlines direction " + std::to_string(k) + " is not finite", path);
      sightlines.sightline(c + 1, k) = v[c];
    }
  }
  // Set last, so the count covers only directions that were read and found finite.
  sightlines.nsightlines = count;
  fio::close(kSightUnit);
}

void optimise_column_density(const int32_t& m, const int32_t& itime, const int32_t& ntot) {
  fail("ERROR - idustRT.NE.1 .OR. ioptimise_column.NE.1");
}

void column_interval_update(const int32_t& m, const int32_t& itime, const int32_t& ntot) {
  if (m > ntot) fail("ERROR - m.GT.ntot");
  // The extinction blocks hold iextinc slots in this build.
  if (m < 1 || m > iextinc) fail("ERROR - slot outside the extinction blocks", {m, iextinc});
  const int32_t imax = timei.imax;
  int32_t g;
  if (itime == 0) {
    g = timei.isteps(m);
  } else {
    if (extinc2.heatingISRold(1, m) <= 0.0f || extinc2.heatingISRold(2, m) <= 0.0f)
      fail("ERROR - heatingISRold(1 or 2,m)=0 ", {itime, m});
    const float q1 = extinc.extinc(1, m) / extinc2.heatingISRold(1, m);
    const float q2 = extinc.extinc(4, m) / extinc2.heatingISRold(2, m);
    const float change = std::max(std::fabs(q1 - 1.0f), std::fabs(q2 - 1.0f));
    g = extinc2.icolumnstep(m);
    if (change < 0.02) {
      // Doubles only if the longer interval still divides the time left to imax: with imax 16 and
      // g 4, itime 8 gives 8, but itime 12 keeps 4.
      if (g > 0 && (imax - itime) % (2 * g) == 0) g *= 2;
    } else if (change > 0.05) {
      g /= 2;
    }
  }
  // The slot's own step is the floor, and imax caps even that.
  g = std::min(std::max(g, timei.isteps(m)), imax);
  extinc2.icolumnstep(m) = g;
  int32_t t = itime + g;
  // Times past imax wrap into the next cycle; a remainder of 0 is stored as imax.
  if (t > imax) t %= imax;
  extinc2.icolumnnext(m) = t == 0 ? imax : t;
  extinc2.heatingISRold(1, m) = extinc.extinc(1, m);
  extinc2.heatingISRold(2, m) = extinc.extinc(4, m);
}
