// Stand-ins, for this test binary only, for services of other subsystems
// that are not yet part of the program: each is a weak definition that a
// real definition replaces as soon as one is linked in.  Failures print their
// line and end the process with status 1, as the real failure path does.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <variant>

#include "commons/eosq.h"
#include "commons/unique.h"
#include "driver/error.h"
#include "io/fio.h"
#include "sph/pending.h"

#define WEAK __attribute__((weak))

namespace {
std::string item_text(const fio::FItem& it) {
  return std::visit(
      [](auto&& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::string>)
          return v;
        else if constexpr (std::is_same_v<T, bool>)
          return v ? "T" : "F";
        else if constexpr (std::is_same_v<T, double>) {
          char b[64];
          std::snprintf(b, sizeof b, "%.17g", v);
          return b;
        } else
          return std::to_string(v);
      },
      it.v);
}
std::string line_of(std::string_view head, std::initializer_list<fio::FItem> values) {
  std::string s = " " + std::string(head);
  for (const auto& v : values) s += " " + item_text(v);
  return s;
}
}  // namespace

namespace fio {
WEAK void write_free(int unit, std::initializer_list<FItem> items) {
  std::string s;
  for (const auto& v : items) s += " " + item_text(v);
  std::printf("%s\n", s.c_str());
  std::fflush(stdout);
}
WEAK void write_free(int unit, const std::vector<FItem>& items) {
  std::string s;
  for (const auto& v : items) s += " " + item_text(v);
  std::printf("%s\n", s.c_str());
  std::fflush(stdout);
}
WEAK void write(int unit, std::string_view layout, std::initializer_list<FItem> items) {
  std::string s(layout);
  for (const auto& v : items) s += " " + item_text(v);
  std::printf("%s\n", s.c_str());
}
WEAK void write_line(int unit, std::string_view line) { std::printf("%.*s\n", (int)line.size(), line.data()); }
}  // namespace fio

WEAK void abort_job(int status) {
  std::fflush(stdout);
  std::_Exit(status == 0 ? 1 : status);
}
WEAK void quit(int32_t) {
  std::fflush(stdout);
  std::_Exit(0);
}
WEAK void fail(std::string_view line, std::initializer_list<fio::FItem> values, bool) {
  std::printf("%s\n", line_of(line, values).c_str());
  abort_job(1);
}
WEAK void report(std::string_view line, std::initializer_list<fio::FItem> values, bool) {
  std::printf("%s\n", line_of(line, values).c_str());
}
WEAK void error(std::string_view where, int32_t code) {
  std::printf(" ERROR DETECTED IN ROUTINE : %.*s %d\n", (int)where.size(), where.data(), code);
  abort_job(1);
}
WEAK void getused(double& t) { t = 0.0; }

// Equation of state for the laws the tests use: isothermal, adiabatic and
// the entropy variable.
WEAK void eospg(int32_t ipart, FArray2<double>& vxyzu, const FArray1<float>& rho,
                FArray1<float>& pr, FArray1<float>& vsound, const FArray2<double>*) {
  const double u = vxyzu(4, ipart), r = rho(ipart), g = cgas.gamma;
  if (u <= 0.0) fail("ERROR - vxyzu(4,ipart).LE.0 ", {u, ipart});
  const char e = cgas.encal.c[0];
  if (e == 'i' || e == 't') {
    pr(ipart) = static_cast<float>(2.0 / 3.0 * u * r);
    vsound(ipart) = std::sqrt(pr(ipart) / rho(ipart));
  } else if (e == 'a' || e == 'c') {
    pr(ipart) = static_cast<float>((g - 1.0) * u * r);
    vsound(ipart) = static_cast<float>(std::sqrt(g * pr(ipart) / r));
  } else {
    pr(ipart) = static_cast<float>(u * std::pow(r, g));
    vsound(ipart) = static_cast<float>(std::sqrt(g * pr(ipart) / r));
  }
}
WEAK double getcv(float, double) { return 1.0; }
WEAK double get1overmu(float, double) { return 1.0; }
WEAK double getkappa(double, double, float) { return 0.0; }
WEAK void planetpotential(double& px, double& py, double& pz, int32_t imigrate, double tmigstop,
                          double pmrate, double r0, double t) {
  const double m = xforce.xmass;
  const double phi = t * std::sqrt(m / (r0 * r0 * r0));
  px = r0 * std::cos(phi);
  py = r0 * std::sin(phi);
  pz = 0.0;
}
WEAK void fexternalb(double, double, double, double, float, double&, double&, double&) {
  fail("unknown/unimplemented iBext in COMMONS/tokamak");
}
