// TEMPORARY: weak stand-ins for the I/O and failure layers until their
// implementations are on the main line.  Delete this file once they are:
// weak definitions here would otherwise keep the real ones out of the link.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <variant>

#include "driver/error.h"
#include "io/fio.h"

namespace {
std::string item_text(const fio::FItem& it) {
  return std::visit(
      [](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::string>) return v;
        else if constexpr (std::is_same_v<T, bool>) return v ? "T" : "F";
        else if constexpr (std::is_same_v<T, double>) {
          char b[64];
          std::snprintf(b, sizeof b, "%.17g", v);
          return b;
        } else return std::to_string(v);
      },
      it.v);
}
}  // namespace

__attribute__((weak)) void abort_job(int status) {
  std::fflush(stdout);
  std::_Exit(status == 0 ? 1 : status);
}
__attribute__((weak)) void quit(int32_t) {
  std::fflush(stdout);
  std::_Exit(0);
}
__attribute__((weak)) void error(std::string_view where, int32_t code) {
  std::printf(" ERROR DETECTED IN ROUTINE : %.*s\n code %d\n", static_cast<int>(where.size()), where.data(), code);
  std::fflush(stdout);
  std::_Exit(1);
}
namespace fio {
__attribute__((weak)) void write_free(int, std::initializer_list<FItem> items) {
  std::string s;
  for (const auto& it : items) s += " " + item_text(it);
  std::printf("%s\n", s.c_str());
}
__attribute__((weak)) void write(int, std::string_view layout, std::initializer_list<FItem> items) {
  std::string s(layout);
  for (const auto& it : items) s += " " + item_text(it);
  std::printf("%s\n", s.c_str());
}
__attribute__((weak)) void flush(int) { std::fflush(stdout); }
__attribute__((weak)) void flush_all() { std::fflush(stdout); }
}  // namespace fio
