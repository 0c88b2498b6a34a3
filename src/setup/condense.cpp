// Central condensation of a uniform sphere: every gas particle keeps its
// direction from the centre and moves to the radius at which the chosen
// profile encloses the mass fraction that the uniform sphere enclosed at its
// old radius.  The profiles are a Gaussian (enclosed-mass table from the data
// directory), r^-1, r^-2 and a Bonnor-Ebert sphere integrated here.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "commons/bonnortbl.h"
#include "commons/debug.h"
#include "commons/logun.h"
#include "commons/mpi.h"
#include "commons/part.h"
#include "commons/physcon.h"
#include "commons/ptmass.h"
#include "commons/rbnd.h"
#include "commons/sort.h"
#include "base/error.h"
#include "base/mpiutil.h"
#include "io/fio.h"
#include "base/tables.h"
#include "setup/answers.h"
#include "setup/dialogue.h"
#include "setup/variations.h"

namespace {

constexpr int gauss_unit = 47;
constexpr int bonnor_unit = 48;
constexpr int ngauss = 1001;

// The Gaussian enclosed-mass fractions G(1) ... G(1001), read by the root
// and shared: G(k) belongs to the radius (k - 1) rmax / 1000.
std::vector<double> read_gaussian_table() {
  const std::string path = gaussian_data_path();
  std::vector<double> g(ngauss + 1, 0.0);
  int32_t status = 0;  // 0 read, 1 missing, 2 short, 3 unreadable, 4 not increasing
  std::string detail;
  if (mpi.iproc == 0) {
    std::string msg;
    if (fio::open(gauss_unit, path, {fio::Status::Old, fio::Form::Formatted, fio::Position::Rewind, fio::Action::Read},
                  &msg) != 0) {
      status = 1;
      detail = msg;
    } else {
      for (int k = 1; k <= ngauss && status == 0; ++k) {
        double a = 0, b = 0;
        fio::ReadStatus st = fio::read_free(gauss_unit, {a, b, g[k]});
        if (st.eof()) status = 2;
        else if (!st.ok()) {
          status = 3;
          detail = "record " + std::to_string(k) + ": " + st.msg;
        } else if (!std::isfinite(g[k]) || (k > 1 && !(g[k] > g[k - 1]))) {
          status = 4;
          detail = "record " + std::to_string(k);
        }
      }
      fio::close(gauss_unit);
    }
  }
  mpiu::bcast(&status, 1);
  mpiu::bcast(detail);
  if (status == 1) answers::refuse("cannot open the Gaussian data file " + path + ": " + detail);
  if (status == 2) answers::stop("ERROR - Gaussian_Data");
  if (status == 3) answers::refuse("the Gaussian data file " + path + " cannot be read at " + detail);
  if (status == 4)
    answers::refuse("the Gaussian data file " + path + " has an enclosed-mass fraction that is not finite or not "
                    "increasing at " + detail);
  mpiu::bcast(g.data(), ngauss + 1);
  return g;
}

// Radius fraction of the Gaussian profile enclosing the fraction q.
double gaussian_radius(const std::vector<double>& g, double q) {
  int k = 1;
  while (k <= 1000 && !(q < g[k])) ++k;
  // q at or beyond the last entry takes the last interval; the first entry
  // has no interval below it.
  if (k < 2) k = 2;
  return (k - 1) - (g[k] - q) / (g[k] - g[k - 1]);
}

// Radius fraction of the Bonnor-Ebert sphere enclosing the fraction q.
double bonnor_radius(double q) {
  const auto& t = bonnortbl.bonnortab;
  int32_t lo = 1, hi = bonnortbl.nbonnor;
  while (hi - lo > 1) {
    const int32_t mid = (lo + hi) / 2;
    if (t(2, mid) > q) hi = mid;
    else lo = mid;
  }
  const double xh = t(1, hi), xl = t(1, lo), mh = t(2, hi), ml = t(2, lo);
  return xh - (xh - xl) * (mh - q) / (mh - ml);
}

}  // namespace

std::string gaussian_data_path() { return table_path("Important/Gaussian_Data"); }

void bonnorebert(double xi) {
  fio::write_free(6, {"Generating Bonnor-Ebert density profile..."});
  constexpr int32_t nmax = 300000;
  constexpr int64_t nsteps = 100000000;
  static std::vector<float> dens;  // density ratio of each entry
  dens.assign(nmax + 1, 0.0f);
  auto& t = bonnortbl.bonnortab;
  t(1, 1) = 0.0f;
  t(2, 1) = 0.0f;
  dens[1] = 1.0f;
  int32_t idx = 2;
  double dpsi = 0, psi = 0, m = 0, delta = -1e-5, thresh = 0.001, x = 0, e = 1;
  const double pi = physcon.pi;
  // The enclosed mass grows about as 8 pi x far out: a large xi (or none)
  // fills the table of 300000 mass steps near x = 9.5, after about a
  // million steps, long before the integration's end at x = 1000.
  bool ended = false;
  for (int64_t j = 1; j <= nsteps; ++j) {
    dpsi += delta;
    x = static_cast<double>(j) * 1e-5;
    psi += 1e-5 * dpsi;
    e = std::exp(psi);
    delta = (-e - 2.0 * dpsi / x) * 1e-5;
    m += pi * 4e-5 * x * x * e;
    if (m >= thresh) {
      t(1, idx) = static_cast<float>(x);
      t(2, idx) = static_cast<float>(m);
      dens[idx] = static_cast<float>(e);
      if (x > xi) {
        ended = true;
        break;
      }
      ++idx;
      thresh += 0.001;
      if (idx > nmax) answers::stop("ERROR - Bonnor Ebert table too small");
    }
  }
  if (!ended) answers::stop(fio::free_text({"ERROR: xi is too large for loop ", x, nsteps, xi}).substr(1));
  const int32_t nb = idx - 1;
  bonnortbl.nbonnor = nb;
  fio::write_free(6, {"Ratio rho_central/rho_out (critical value 14.1)", 1.0 / e});
  fio::write_free(6, {"Sphere extends to xi = ", x, " table ", nb});
  // Too small a sphere holds no interval to interpolate in.
  if (nb < 2)
    answers::refuse("the concentration parameter xi = " + fio::free_real(xi) +
                    " is too small: the Bonnor-Ebert table needs at least two entries");
  const double f = 1.0 / static_cast<double>(t(1, nb));
  const double mlast = t(2, nb);
  for (int32_t k = 1; k <= nb; ++k) {
    t(1, k) = static_cast<float>(static_cast<double>(t(1, k)) * f);
    t(2, k) = static_cast<float>(static_cast<double>(t(2, k)) / mlast);
  }
  // Every process holds the same table; one of them writes it.
  if (mpi.iproc == 0) {
    fio::open_or_die(bonnor_unit, "BonnorEbert.txt",
                     {fio::Status::Replace, fio::Form::Formatted, fio::Position::Rewind, fio::Action::Write});
    for (int32_t k = 1; k <= nb; ++k)
      fio::write_line(bonnor_unit, fio::fmtPE(t(1, k), 12, 5) + " " + fio::fmtPE(t(2, k), 12, 5) + " " +
                                       fio::fmtPE(dens[k], 12, 5) + " ");
    fio::close(bonnor_unit);
  }
}

double c_func(int32_t k) {
  constexpr int32_t kmax = 1000000;
  static std::vector<double> cdummy;  // kept from call to call
  if (k < 0 || k > kmax) fail("ERROR - c_func: k out of range 0 ... 1000000:", {k});
  if (cdummy.empty()) cdummy.assign(kmax + 1, 0.0);
  cdummy[k] = 0.0;
  cdummy[0] = 1.0;
  if (k <= 0) return cdummy[k];
  for (int32_t m = 0; m <= k - 1; ++m)
    cdummy[k] += cdummy[m] * cdummy[k - 1 - m] / (m + 1.0) / (2.0 * m + 1.0);
  return cdummy[k];
}

void condense() {
  if (debug.debugmode == "all") fio::write_free(logun.iuprint, {" entry subroutine condense "});
  const std::string q = "Do you want exp[-3 x^2], r^-1, or r^-2, or Bonnor-Ebert sphere (0, 1, 2 or 3)?";
  fio::write_free(6, {"Do you want exp[-3 x^2], r^-1, or r^-2, or ", "Bonnor-Ebert sphere (0, 1, 2 or 3)?"});
  int32_t prof = -1;
  answers::numbers(q, {prof});
  char mflag = 'n';
  std::vector<double> g;
  switch (prof) {
    case 0: g = read_gaussian_table(); break;
    case 1:
    case 2:
      fio::write_free(6, {"Change particle masses to be uniform density?"});
      mflag = answers::letter("Change particle masses to be uniform density?");
      break;
    case 3: {
      fio::write_free(6, {"Enter concentration parameter, xi"});
      double xi = 0;
      answers::numbers("Enter concentration parameter, xi", {xi});
      bonnorebert(xi);
      break;
    }
    default: answers::stop("ERROR - Invalid choice");
  }
  const double rmax = rbnd.rmax;
  bool at_centre = false;
  double sum = 0;
  for (int32_t i = ptmass.nptmass + 1; i <= part.npart; ++i) {
    if (i % 100000 == 0) fio::write_free(6, {"Done ", i, " particles"});
    const double x = part.xyzmh(1, i), y = part.xyzmh(2, i), z = part.xyzmh(3, i);
    const double r = std::sqrt(x * x + y * y + z * z);
    double f = 1.0;
    if (r == 0.0) {
      // No direction to move along: refused below, on every process alike.
      at_centre = true;
    } else {
      const double xh = r / rmax, qq = xh * xh * xh;
      double rn;
      switch (prof) {
        case 0: rn = gaussian_radius(g, qq) * rmax / 1000.0; break;
        case 1: rn = rmax * std::pow(xh, 1.5); break;
        case 2: rn = rmax * qq; break;
        default: rn = rmax * bonnor_radius(qq); break;
      }
      const double s = rn / r;
      part.xyzmh(1, i) = x * rn / r;
      part.xyzmh(2, i) = y * rn / r;
      part.xyzmh(3, i) = z * rn / r;
      part.xyzmh(5, i) *= s;
      if (s < 0.001) fio::write_free(6, {"ERROR in condense - particle too near the origin"});
      if (s < 1e-5) fio::write_free(6, {"ERROR in condense - particle at r=0 "});
      if (mflag == 'y') {
        if (prof == 1) f = std::sqrt(s) * s;
        if (prof == 2) f = s * s * s;
      }
    }
    sort.sortkey(i) = f;
    sum += f;
  }
  answers::stop_where(at_centre, "ERROR - condense: a gas particle lies exactly at the centre, which gives it no "
                                 "direction to move along");
  const double stot = mpiu::sum_all(sum);
  const int64_t n = mpiu::sum_all(static_cast<int64_t>(part.npart > ptmass.nptmass ? part.npart - ptmass.nptmass : 0));
  const double fractot = n > 0 ? stot / static_cast<double>(n) : 0.0;
  fio::write_free(6, {"fractot=", fractot});
  if (!(fractot > 0.0)) return;
  for (int32_t i = ptmass.nptmass + 1; i <= part.npart; ++i) sort.sortkey(i) /= fractot;
}
