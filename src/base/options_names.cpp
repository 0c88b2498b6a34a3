// Run names, dump-cadence rounding and the checks of file names read from the
// run-parameter file.
#include <cctype>
#include <cmath>
#include <string>

#include "base/runparams.h"

namespace runparams {

FText<20> next_run_name(const FText<20>& name) {
  FText<20> next = name;
  int i = 19;
  while (i >= 0 && next[i] == ' ') --i;
  // A trailing 9 becomes 0 and carries into the digit before it; the carry
  // stops at the first character that is not a digit.
  while (i >= 0 && std::isdigit(static_cast<unsigned char>(next[i]))) {
    if (next[i] != '9') {
      ++next[i];
      break;
    }
    next[i] = '0';
    --i;
  }
  return next;
}

int32_t power_of_two_dumps(int32_t n) {
  // 0.30104 instead of log10(2) = 0.30103 keeps exact powers of two.
  int e = static_cast<int>(std::log10(static_cast<double>(n)) / 0.30104) + 1;
  return static_cast<int32_t>(int64_t{1} << e);
}

std::string plain_name_problem(std::string_view name) {
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  if (name.empty()) return "empty name";
  if (name == "." || name == "..") return "not a file name";
  if (name.find('/') != std::string_view::npos) return "contains '/'";
  for (char c : name)
    if (static_cast<unsigned char>(c) < 32 || c == 127) return "contains a control character";
  return "";
}

bool in_dump_series(std::string_view name, std::string_view dumpfile) {
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  if (dumpfile.size() < 7 || name.size() != 7) return false;
  auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
  // The stem of the series: characters 4 and 5 of the dump name decide
  // where the number starts.
  std::size_t stem = !digit(dumpfile[4]) ? 5 : (digit(dumpfile[3]) ? 3 : 4);
  if (name.substr(0, stem) != dumpfile.substr(0, stem)) return false;
  for (std::size_t i = stem; i < 7; ++i)
    if (!digit(name[i]) && name[i] != ' ') return false;
  return true;
}

}  // namespace runparams
