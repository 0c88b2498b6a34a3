// Run-control files: "message" (one-off commands, deleted once carried out),
// "synctcontrol" (a standing rule for the synchronisation interval) and
// "secret" (standing "at" and "tkeep" lines).
#include "driver/runcontrol.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "commons/densi.h"
#include "commons/gtime.h"
#include "commons/init.h"
#include "commons/logun.h"
#include "commons/mpi.h"
#include "commons/part.h"
#include "commons/phase.h"
#include "commons/physcon.h"
#include "commons/secret.h"
#include "commons/stepopt.h"
#include "commons/stop.h"
#include "commons/sync.h"
#include "commons/timeextra.h"
#include "commons/timei.h"
#include "commons/tming.h"
#include "base/error.h"
#include "driver/evol.h"
#include "base/mpiutil.h"
#include "io/fio.h"

namespace runcontrol {

namespace {

constexpr int line_width = 20;

// How the root holds the "message" of the current poll: not at all, moved
// aside under message_taken by this poll, or read under its own name.
enum class Taken { none, aside, in_place };
Taken taken = Taken::none;

// A line on the standard output of this process; with also_root the root
// writes it a second time to its print unit.
void say(std::string_view layout, std::initializer_list<fio::FItem> items, bool also_root = false) {
  fio::write(6, layout, items);
  if (also_root && mpi.iproc == 0) fio::write(logun.iuprint, layout, items);
}
void say_free(std::initializer_list<fio::FItem> items) { fio::write_free(6, items); }

bool keyword(const std::string& line, std::string_view word) { return line.compare(0, word.size(), word) == 0; }

void unexpected(const std::string& line) {
  say("(' unexpected message received : ',/,A20)", {line});
}

// A control line whose value cannot be used: reported with the line, and
// nothing of it is applied.
void refused(int n, const std::string& line, std::string_view why) {
  say("(' message ',I2,' refused, ',A,' : ',/,A20)", {n, std::string(why), line});
}
void refused_rule(const std::string& line, std::string_view why) {
  say("(' synctcontrol refused, ',A,' : ',/,A20)", {std::string(why), line}, true);
}

// Free-format read of a word and one real number from the whole line.
bool word_and_number(const std::string& line, double& value) {
  FText<20> word;
  double v = 0.0;
  fio::ReadStatus st = fio::read_free_string(line, {word, v});
  if (!st.ok() || !std::isfinite(v)) return false;
  value = v;
  return true;
}

// Line n, "at" and a time: true when the time is still to come, so that this
// line and the ones after it wait; a line without a time is refused.
bool waits_for_time(int n, const std::string& line) {
  double t = 0.0;
  if (!word_and_number(line, t)) {
    refused(n, line, "no time after at");
    return false;
  }
  if (t > gtime.gt) {
    say("(' message ',I2,' read. waiting to process.')", {n});
    return true;
  }
  return false;
}

// Line n, "tkeep" and a number: the new value of tkeep, never below least.
void tkeep_line(int n, const std::string& line, double least) {
  double v = 0.0;
  if (!word_and_number(line, v)) {
    refused(n, line, "tkeep not a number");
    return;
  }
  secret.tkeep = std::max(least, v);
  say("(' message ',I2,' read. tkeep changed to : ',1PE12.5)", {n, secret.tkeep});
}

// Fixed-column integer: columns 7 onwards in a field of width w.
bool fixed_integer(const std::string& line, int w, int32_t& value) {
  int64_t v = 0;
  fio::ReadStatus st = fio::read_I(line, 7, w, v);
  if (!st.ok()) return false;
  value = static_cast<int32_t>(v);
  return true;
}

// Free-format numbers from columns 6 to 20.
bool rule_numbers(const std::string& line, double* v, int n) {
  const std::string field = line.substr(5, 15);
  double a = 0.0, b = 0.0;
  fio::ReadStatus st = n == 1 ? fio::read_free_string(field, {a}) : fio::read_free_string(field, {a, b});
  if (!st.ok() || !std::isfinite(a) || (n == 2 && !std::isfinite(b))) return false;
  v[0] = a;
  if (n == 2) v[1] = b;
  return true;
}

bool live(int32_t i) { return phase.iphase(i) != -1; }

// Change of dtmax followed by the re-binning when it was not refused.
bool change_and_rebin(int32_t ipower) {
  if (!change_dtmax(ipower)) return false;
  rebin();
  return true;
}

std::string pad20(std::string s) {
  if (!s.empty() && s.back() == '\r') s.pop_back();
  s.resize(line_width, ' ');
  return s;
}

}  // namespace

std::vector<std::string> read_lines20(const std::string& name, int nmax) {
  std::vector<std::string> lines;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(name, ec)) return lines;
  const int u = logun.iudump2 != 0 ? logun.iudump2 : 12;
  fio::OpenMode mode;
  mode.status = fio::Status::Old;
  mode.action = fio::Action::Read;
  if (fio::open(u, name, mode) != 0) return lines;
  for (int n = 0; n < nmax; ++n) {
    std::string line;
    fio::ReadStatus st = fio::read_line(u, line);
    if (!st.ok()) break;
    lines.push_back(pad20(line));
  }
  fio::close(u);
  return lines;
}

std::vector<std::string> shared_lines(const std::string& name, int nmax, bool take) {
  std::vector<std::string> lines;
  if (mpi.iproc == 0) {
    std::string from = name;
    if (take) {
      from.clear();
      taken = Taken::none;
      // Only a regular file of that name is a message: a missing one is no
      // command and nothing is created in its place; a directory, a link or
      // a device of that name is left alone.
      std::error_code ec;
      if (std::filesystem::symlink_status(name, ec).type() == std::filesystem::file_type::regular) {
        // Moved aside by a second name that replaces nothing: a file that
        // already has the taken name is not ours, and then the message is
        // read where it is.
        std::filesystem::create_hard_link(name, message_taken, ec);
        if (!ec && std::remove(name.c_str()) == 0) {
          from = message_taken;
          taken = Taken::aside;
        } else {
          if (!ec) std::remove(message_taken);
          from = name;
          taken = Taken::in_place;
        }
      }
    }
    if (!from.empty()) lines = read_lines20(from, nmax);
  }
  int32_t n = static_cast<int32_t>(lines.size());
  mpiu::bcast(n);
  std::string all;
  if (mpi.iproc == 0)
    for (const auto& l : lines) all += l;
  all.resize(static_cast<std::size_t>(n) * line_width, ' ');
  if (n > 0) mpiu::bcast(all.data(), static_cast<int>(all.size()));
  lines.clear();
  for (int32_t k = 0; k < n; ++k) lines.push_back(all.substr(static_cast<std::size_t>(k) * line_width, line_width));
  return lines;
}

void release_message(bool keep) {
  if (mpi.iproc != 0) return;
  const Taken how = taken;
  taken = Taken::none;
  std::error_code ec;
  if (how == Taken::in_place) {
    // Read where it was: carried out, it goes; kept, it stays.
    if (!keep && std::filesystem::symlink_status(message_file, ec).type() == std::filesystem::file_type::regular)
      std::remove(message_file);
    return;
  }
  // Only the copy this poll made is released.
  if (how != Taken::aside || !std::filesystem::exists(message_taken, ec)) return;
  if (!keep) {
    std::remove(message_taken);
    return;
  }
  // Put the file back without replacing one that the user wrote meanwhile.
  std::filesystem::create_hard_link(message_taken, message_file, ec);
  if (!ec) {
    std::remove(message_taken);
    return;
  }
  if (ec != std::errc::file_exists) {
    std::rename(message_taken, message_file);
    return;
  }
  // A new "message" exists: the kept lines go in front of it.
  const std::string merged = std::string(message_file) + ".merge";
  {
    // Made new, never over a file of that name.
    FILE* out = std::fopen(merged.c_str(), "wbx");
    if (!out) return;  // the kept lines stay under the taken name
    for (const char* part : {message_taken, message_file}) {
      FILE* in = std::fopen(part, "rb");
      if (!in) continue;
      char buf[4096];
      std::size_t got;
      while ((got = std::fread(buf, 1, sizeof buf, in)) > 0) std::fwrite(buf, 1, got, out);
      std::fclose(in);
    }
    std::fclose(out);
  }
  if (std::rename(merged.c_str(), message_file) == 0) std::remove(message_taken);
}

bool change_dtmax(int32_t ipower) {
  if (ipower == 0) return true;
  const int32_t w = int32_t{1} << std::abs(ipower);
  if (ipower < 0) {
    const int32_t v = timei.imax / w;
    stepopt.dtmax /= w;
    init.istepmin = std::min(init.istepmin, v) * w;
    init.istepmax = std::min(init.istepmax, v) * w;
    for (int32_t i = 1; i <= part.npart; ++i) {
      if (!live(i)) continue;
      timei.isteps(i) = std::min(timei.isteps(i), v) * w;
      timei.it1(i) = timei.isteps(i) / 2;
      timeextra.it2(i) = timei.isteps(i);
    }
    return true;
  }
  if (init.istepmin / w < 2) {
    error("mesop", 1);
    stop.istop = 1;
    return false;
  }
  init.istepmin /= w;
  stepopt.dtmax *= w;
  init.istepmax /= w;
  for (int32_t i = 1; i <= part.npart; ++i) {
    if (!live(i)) continue;
    timei.isteps(i) /= w;
    if (timei.isteps(i) < 2) error("mesop", 2);
    timei.it1(i) = timei.isteps(i) / 2;
    timeextra.it2(i) = timei.isteps(i);
  }
  return true;
}

void rebin() {
  for (int32_t b = 1; b <= nbinmax; ++b) {
    timeextra.nlstbins(b) = 0;
    timeextra.it1bin(b) = int32_t{1} << (b - 1);
    timeextra.it2bin(b) = int32_t{1} << b;
  }
  for (int32_t j = 1; j <= part.npart; ++j) {
    if (!live(j)) continue;
    const int32_t s = timei.isteps(j);
    // A step below two clock units has no bin (bin 1 holds steps of 2).
    if (s < 2) fail("ERROR - ibin.LT.1 mes", {j, s}, true);
    const int32_t b = static_cast<int32_t>(std::log10(static_cast<double>(s)) / 0.301029996 + 0.5);
    if (b > nbinmax) fail("ERROR - ibin.GT.nbinmax mes", {}, true);
    if (b < 1) fail("ERROR - ibin.LT.1 mes", {j, s}, true);
    timeextra.nlstbins(b) += 1;
    timeextra.listbins(timeextra.nlstbins(b), b) = j;
    if (timei.iskipcheck == 0 && timeextra.it1bin(b) != timei.it1(j)) fail("ERROR - it1bin mes");
    if (timeextra.it2bin(b) != timeextra.it2(j)) fail("ERROR - it2bin mes");
  }
}

bool logdt_power(int32_t k, int32_t& ipower) {
  if (k < 1) return false;
  const double dtinit = init.dtinit, dtmax = stepopt.dtmax, gt = gtime.gt;
  const double dtlog = std::log10(tming.tstop / dtinit) / k;
  const double dumpi = std::log10(gt / dtinit) / dtlog;
  if (!std::isfinite(dtlog) || dtlog == 0.0 || !std::isfinite(dumpi) || std::fabs(dumpi) > 1.0e9) return false;
  const int64_t m = static_cast<int64_t>(dumpi);
  const double t1 = std::pow(10.0, (m + 1) * dtlog + std::log10(dtinit));
  const double t2 = std::pow(10.0, (m + 2) * dtlog + std::log10(dtinit));
  const double dti = std::max(t2 - t1, std::pow(10.0, dtlog) * dtmax);
  const double x = std::log10(dti / dtmax) / 0.3010299956639812;
  if (!(std::fabs(x) < max_power + 1)) return false;
  ipower = static_cast<int32_t>(x);
  say_free({"time is ", gt, " should be ", t1});
  say_free({"dtlog = ", dtlog, " dumpi = ", dumpi, " dti = ", dti});
  say_free({"current dtmax = ", dtmax, " dti/dtmax = ", dti / dtmax});
  say_free({"ipower = ", ipower});
  return true;
}

bool apply_message_lines(const std::vector<std::string>& lines) {
  bool keep = false;
  int n = 0;
  for (const std::string& line : lines) {
    ++n;
    if (keyword(line, "at")) {
      if (waits_for_time(n, line)) {
        keep = true;
        break;
      }
    } else if (keyword(line, "stop")) {
      stop.istop = 1;
      say("(' message ',I2,' read. please wait for stop.')", {n});
    } else if (keyword(line, "nstep")) {
      int32_t v = 0;
      if (!fixed_integer(line, 2, v)) {
        refused(n, line, "nstep not an integer");
        continue;
      }
      tming.nstep = v;
      say("(' message ',I2,' read. nstep set to : ',I2)", {n, tming.nstep});
    } else if (keyword(line, "synct")) {
      int32_t k = 0;
      if (!fixed_integer(line, 3, k)) {
        refused(n, line, "synct not an integer");
        continue;
      }
      if (std::abs(k) > max_power) {
        refused(n, line, "synct beyond 29 either way");
        continue;
      }
      say("(' message ',I2,' read. synct changed by : ',I3)", {n, k});
      change_and_rebin(k);
    } else if (keyword(line, "logdt")) {
      int32_t k = 0;
      if (!fixed_integer(line, 3, k)) {
        refused(n, line, "logdt not an integer");
        continue;
      }
      if (k < 1) {
        refused(n, line, "logdt count below 1");
        continue;
      }
      say("(' message ',I2,' read. synct changed by : ',I3)", {n, k});
      int32_t ipower = 0;
      if (!logdt_power(k, ipower)) {
        refused(n, line, "no logarithmic dump spacing from it");
        continue;
      }
      keep = true;
      change_and_rebin(ipower);
    } else if (keyword(line, "tkeep")) {
      tkeep_line(n, line, -std::numeric_limits<double>::infinity());
    } else {
      unexpected(line);
    }
  }
  return keep;
}

namespace {

void free_fall_rule(const std::string& line) {
  double fffac = 0.0;
  if (!rule_numbers(line, &fffac, 1)) return refused_rule(line, "auto needs one number");
  if (!(fffac > 0.0)) return refused_rule(line, "free-fall factor not above 0");
  say("(' Synctcontrol : ',1PE12.5)", {fffac}, true);
  float rhomax = 0.0f;
  for (int32_t i = 1; i <= part.npart; ++i) rhomax = std::max(rhomax, densi.rho(i));
  rhomax = mpiu::max_all(rhomax);
  const float r32 = 32.0f * rhomax;
  const double tff = std::sqrt(3.0 * physcon.pi / static_cast<double>(r32));
  if (stepopt.dtmax <= fffac * tff) return;
  const double x = std::log10(stepopt.dtmax / (fffac * tff)) / 0.30103;
  if (!(x < max_power)) return refused_rule(line, "interval change beyond 29 halvings");
  const int32_t ipower = -1 - static_cast<int32_t>(x);
  say("(' Synct autochange : ',I2,' fffac ',1PE12.5,' free-fall ',1PE12.5,' rhomax ',1PE12.5)",
      {ipower, fffac, tff, rhomax}, true);
  change_and_rebin(ipower);
}

void density_rule(const std::string& line) {
  double v[2] = {0.0, 0.0};
  if (!rule_numbers(line, v, 2)) return refused_rule(line, "dens needs two numbers");
  const double contrast = v[0], dtmaxsync = v[1];
  if (!(contrast > 1.0)) return refused_rule(line, "contrast not above 1");
  const float old = mpiu::max_all(syncblk.rhosync);
  float now = 0.0f;
  for (int32_t i = 1; i <= part.npart; ++i)
    if (phase.iphase(i) == 0) now = std::max(now, densi.rho(i));
  now = mpiu::max_all(now);
  if (!(old > 0.0f) || !(now > 0.0f)) return refused_rule(line, "no gas density to compare");
  const float ratio = now / old;
  const double q = static_cast<double>(std::log10(ratio)) / std::log10(contrast);
  if (!(std::fabs(q) < max_power + 1)) return refused_rule(line, "interval change beyond 29 halvings");
  syncblk.rhosync = now;
  int32_t ipower = -std::abs(static_cast<int32_t>(q));
  if (std::fabs(q) < 0.5) ipower = 1;
  ipower = std::min(ipower, 5);
  say("(' Dtmaxsync : ',1PE12.5,' contrast ',1PE12.5,' ratio ',1PE12.5,' ipower ',I2)",
      {dtmaxsync, contrast, ratio, ipower}, true);

  // The wall-time limits are decided on the root's interval, for all alike.
  double tinterval = tming.tinterval;
  mpiu::bcast(tinterval);
  const double w = tinterval / 60.0;
  if (ipower < 0) {
    say("('  Synct autochange : ',I2)", {ipower}, true);
    change_and_rebin(ipower);
  } else if (w > 720.0) {
    say("('  Synct autochange since time ',1PE12.5)", {w}, true);
    say("('  Synct autochange : ',I2)", {-1}, true);
    change_and_rebin(-1);
  } else if (ipower == 0) {
    // Nothing to change.
  } else {
    const double x = gtime.gt / (2.0 * stepopt.dtmax);
    const double f = x - std::floor(x);
    if (f > 0.25 && f < 0.75) {
      say("('  Synct autochange attempt, but sync ',1PE12.5)", {f}, true);
    } else if (2.0 * stepopt.dtmax <= dtmaxsync && 2.0 * w <= 720.0) {
      if (init.istepmin / 2 < 2) {
        change_dtmax(1);  // refused: error line and the stop request
        return;
      }
      say("('  Synct autochange : ',I2)", {1}, true);
      change_and_rebin(1);
    } else if (2.0 * stepopt.dtmax > dtmaxsync) {
      say("('  Synct autochange attempt, but dtmaxsync reached')", {}, true);
      rebin();
    } else {
      say("('  Synct autochange attempt, but tstepmax reached')", {}, true);
      rebin();
    }
  }
}

}  // namespace

void apply_synctcontrol_line(const std::string& line) {
  if (keyword(line, "auto")) free_fall_rule(line);
  else if (keyword(line, "dens")) density_rule(line);
}

void apply_secret_lines(const std::vector<std::string>& lines) {
  int n = 0;
  for (const std::string& line : lines) {
    ++n;
    if (keyword(line, "at")) {
      if (waits_for_time(n, line)) break;
    } else if (keyword(line, "tkeep")) {
      tkeep_line(n, line, 3.0);
    } else {
      unexpected(line);
    }
  }
}

}  // namespace runcontrol

void mesop() {
  using namespace runcontrol;
  const std::vector<std::string> lines = shared_lines(message_file, 10, true);
  const bool keep = apply_message_lines(lines);
  release_message(keep);

  const std::vector<std::string> rule = shared_lines(synctcontrol_file, 1);
  if (!rule.empty()) apply_synctcontrol_line(rule.front());
}

void secmes() {
  using namespace runcontrol;
  apply_secret_lines(shared_lines(secret_file, 10));
}
