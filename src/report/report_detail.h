// Internal helpers of the report routines, shared between their files and
// the tests.
#pragma once
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "io/fio.h"

namespace report_detail {

// Thermal energy of one gas slot of mass m: m u, or with the entropy
// variable m u rho^(gamma-1) / (gamma-1) (1.5 m u when gamma is 1).
double thermal_energy(double m, double u, double rho, bool entropy, double gamma);
// Thermal term of the escape test of one gas slot: m u with the internal
// energy variable, otherwise m P / (rho (gamma-1)) (1.5 m u when gamma is 1).
double escape_thermal_term(double m, double u, double pr, double rho, bool intener, double gamma);
// Values of a debug line, each in exponent form 12 wide with 5 decimals.
std::string debug_values(const std::vector<double>& v);

// Field renderings of the printed reports: exponent form with one digit
// before the point, the D form, fixed, integer, general and text fields.
inline std::string E(double v, int w, int d) { return fio::fmtPE(v, w, d); }
inline std::string D(double v, int w, int d) { return fio::fmtPD(v, w, d); }
inline std::string F(double v, int w, int d) { return fio::fmtF(v, w, d); }
inline std::string I(int64_t v, int w) { return fio::fmtI(v, w); }
inline std::string G(double v, int w, int d) { return fio::fmtG(v, w, d); }
// The first n characters of a text, padded with blanks when it is shorter.
inline std::string A(std::string_view s, int n) {
  std::string t(s.substr(0, std::min<std::size_t>(s.size(), n)));
  t.resize(n, ' ');
  return t;
}

// Temperature of a particle with specific internal energy u and density rho
// for the equation-of-state letter encal: u / cv with the gas-table heat
// capacity for "m" (and for "r", whose radiation-transport values are not
// kept in this build), otherwise the ideal-gas value.
double temperature(char encal, double u, float rho);

// The summary's dump mark: the cycle line of a summary whose pass wrote a
// dump.  nstep below 1 counts as 1.
bool dump_mark(int32_t icountstep, int32_t nstep, int32_t iptdumpflag);
// The cycle line " ------> C Y C L E   N O  : " I4 "/" I2, with or without
// the mark.
std::string cycle_line(int32_t nimage, int32_t icountstep, int32_t nstep, int32_t iptdumpflag);

}  // namespace report_detail
