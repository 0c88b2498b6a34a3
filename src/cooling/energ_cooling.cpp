#include "cooling/energ_cooling.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "commons/cgas.h"
#include "commons/ener1.h"
#include "commons/eosq.h"
#include "commons/expan.h"
#include "commons/h2.h"
#include "commons/physcon.h"
#include "commons/ptmass.h"
#include "commons/typef.h"
#include "commons/units.h"
#include "commons/varet.h"
#include "cooling/cool_func.h"
#include "base/error.h"
#include "io/fio.h"

namespace ism {

double h2_self_shielding(double colh2) {
  const double x = colh2 / 5.0e14;
  const double a = 1.0 + x / 3.0;
  return std::exp(-8.5e-4 * std::sqrt(1.0 + x)) * (0.965 / (a * a) + 0.035 / std::sqrt(1.0 + x));
}

int32_t h2_substeps(double r, double x, double n, double dts, double& tau, double& q) {
  if (r == 0.0) {
    tau = 0.0;
    q = 0.0;
    return 5000;
  }
  tau = x * n / (-r);  // positive while destruction wins
  q = tau > 0.0 ? 0.1 * tau / dts : 10000.0;
  const double k = std::floor(1.0 / q) + 1.0;
  if (!(k <= static_cast<double>(kMaxSubsteps))) return kMaxSubsteps;
  // A step or time scale of the wrong sign gives no count: the least one.
  if (!(k > 201.0)) return 201;
  return static_cast<int32_t>(k);
}

int32_t co_steps(double c, float rho, double delta, double v) {
  double k;
  if (c == 0.0) {
    const float r = rho * 1000.0f;
    k = std::trunc(static_cast<double>(r));
    if (!(k > 0.0)) return 0;
  } else {
    k = std::trunc(10.0 * delta / (-c / v));
    if (!(k > 0.0)) return 1;  // a forming CO fraction takes a single step
  }
  return k < static_cast<double>(kMaxCoSteps) ? static_cast<int32_t>(k) : kMaxCoSteps;
}

}  // namespace ism

void hchem(const double& t, const double& n, const double& nhi, const double& xe, const double& xp, double& r,
           double& ion) {
  const double l = std::log(t / 11604.522474758449);  // temperature in eV
  const double k = std::exp(
      -32.71396786 +
      l * (13.536556 +
           l * (-5.73932875 +
                l * (1.56315498 +
                     l * (-0.2877056 + l * (0.0348255977 + l * (-0.00263197617 + l * (0.000111954395 + l * -2.03914985e-6))))))));
  const double lam = 315614.0 / t;
  const double a = 2.753e-14 * std::pow(lam, 1.5) / std::pow(1.0 + std::pow(115188.0 / t, 0.407), 2.242);
  const double ne = n * xe;
  const double psi = xe < 1.0e-20 ? 1.0e20 : std::exp(-2.5 * 5.348e-22 * nhi) * std::sqrt(t) / ne;
  const double g =
      psi == 0.0 ? 1.225e-13
                 : 1.225e-13 / (1.0 + 8.074e-6 * std::pow(psi, 1.378) *
                                          (1.0 + 508.7 * std::pow(t, 0.01586) *
                                                     std::pow(psi, -0.4723 - 1.102e-5 * std::log(t))));
  r = (a * ne + g * n) * xp * n;
  ion = k * ne + 1.0e-17;  // collisions, plus the cosmic-ray rate
}

namespace {

// Block h2 as this model uses it: h2div (word 2) is the mass that turns a
// density into a hydrogen-nucleus density, h2add (word 7) the electron
// fraction of the ionised metals, and h2work1 to h2work4 (words 11 to 14) the
// last H2 column, column of hydrogen nuclei, dust attenuation exponent and
// H2 self-shielding factor.

// Fixed abundances of the model per hydrogen nucleus.
constexpr double kOxygen = 4.5e-4, kCarbon = 2e-4, kCplus = 2e-4, kSiplus = 3e-5;

// The last columns, attenuation exponent and shielding of one call, stored
// into block h2 at its end.
struct Columns {
  double colh2 = 0, colh = 0, dustexp = 0, fshield = 0;
};

// The interstellar part of the rate (cooling type 4, own slot): updates the
// chemistry of slot i and returns the energy rate of the net cooling.
double interstellar(int32_t i, double dt, const FArray2<double>& vxyzu, FArray1<double>& h2ratio,
                    FArray1<double>& abhpq, FArray1<double>& abeq, FArray1<double>& abHIq,
                    FArray1<double>& abco, const FArray1<float>& rho) {
  // The unset hydrogen mass would divide the density by zero.
  if (!(h2.h2div > 0.0)) fail("ERROR - h2div.LE.0 in energ_cooling: the interstellar model has no hydrogen mass");
  const bool diag = i == 1;
  const double u = vxyzu(4, i);
  const float rhoi = rho(i);
  double x = h2ratio(i);
  const double mu = 1.4 / (1.1 - x);
  const double t = (2.0 / 3.0) * u * mu * units.uenerg / physcon.rgasconst;
  auto density = [&] { return static_cast<double>(rhoi) * units.udens / h2.h2div * 5.0 / 7.0; };
  double n = density();
  const double dts = units.utime * dt;

  // First rate estimate: the number of sub-steps.
  double nh2 = x * n, nhi = (1.0 - 2.0 * x) * n;
  Columns col;
  col.colh2 = h2.photodist * nh2;
  col.colh = h2.photodist * n;
  col.dustexp = -h2.extcol * col.colh;
  col.fshield = ism::h2_self_shielding(col.colh2);
  if (diag) fio::write_free(6, {"densities", n, nhi, nh2, t, mu});
  const double r0 = h2.Rconst * std::sqrt(t) * nhi * n -
                    nh2 * (h2.crrate + h2.dissrate0 * col.fshield * std::exp(col.dustexp));
  double tau, q;
  const int32_t nsub = ism::h2_substeps(r0, x, n, dts, tau, q);
  const double delta = dts / nsub;
  if (diag) fio::write_free(6, {"nh2", col.dustexp, tau, nsub, delta, q});

  for (int32_t s = 1; s <= nsub; ++s) {
    n = density();
    nh2 = x * n;
    col.colh2 = h2.photodist * nh2;
    col.colh = h2.photodist * n;
    col.fshield = ism::h2_self_shielding(col.colh2);
    nhi = (1.0 - 2.0 * x) * n;
    col.dustexp = -h2.extcol * col.colh;

    const double kdest = h2.dissrate0 * std::exp(col.dustexp) * col.fshield + h2.crrate;
    const double form = h2.Rconst * std::sqrt(t) * nhi * n;
    double m = h2ratio(i) * n + delta * (form - nh2 * kdest);
    m = std::min(std::max(m, 0.0), 0.5 * n);
    x = m / n;
    h2ratio(i) = x;

    // Carbon monoxide: formation on the molecular gas against dissociation.
    double c = abco(i);
    const double gam = h2.codiss * std::exp(-0.267 * h2.extcol * col.colh);
    const double m2 = n * x;
    double v = 0.0;
    if (c != 0.0) {
      const double a = 5.0e-10 * (kOxygen - c);
      const double beta = a / (5.0 * gam / m2 + a);
      v = n * (5.0e-16 * beta * n * std::max(0.0, kCarbon - c) - gam * c);
    }
    const int32_t kco = ism::co_steps(c, rhoi, delta, v);
    for (int32_t j = 1; j <= kco; ++j) {
      const double h = delta / kco;
      if (x == 0.0) {
        c = 0.0;
      } else if (x > 0.0) {
        const double a = 5.0e-10 * (kOxygen - c);
        const double beta = a / (5.0 * gam / m2 + a);
        c = std::max(0.0, c + h * (5.0e-16 * n * n * beta * std::max(0.0, kCarbon - c) - n * c * gam));
      }
      abco(i) = c;
    }
  }

  // Ionisation of the atomic hydrogen over the whole step.
  const double n0 = nhi * abHIq(i);
  const double colhi = h2.hicoldist * n0;
  double rrec, rion;
  hchem(t, n, colhi, abeq(i), abhpq(i), rrec, rion);
  if (diag) fio::write_free(6, {"1", dt, t, n, rrec, abhpq(1)});
  const double n0new = n0 + dts * (rrec - rion * n0);
  const double f = std::min(1.0, n0new / nhi);  // a fully molecular slot (0/0) takes 1
  abHIq(i) = f;
  abhpq(i) = 1.0 - f;
  abeq(i) = h2.h2add + (1.0 - f);

  // Net cooling at the new composition.  The neutral fraction may have gone
  // below 0 over a long step; the cooling function gets it held at 0.
  const double fc = std::max(0.0, f);
  const double atomic = 1.0 - 2.0 * x;
  const double ab[ncool_abund] = {x,      fc * atomic, h2.h2add + atomic * (1.0 - fc), atomic * (1.0 - fc),
                                  kOxygen, 0.0,        kCplus,                              0.0,
                                  kSiplus};
  double lam, terms[ncool_terms];
  cool_func(t, n, h2.heatdist, ab, lam, terms);
  if (diag) {
    std::vector<fio::FItem> line = {"cool", t, n, h2.heatdist, lam};
    for (double v : terms) line.emplace_back(v);
    fio::write_free(6, line);
  }

  // Calls for different particles share the four last-call words.
#pragma omp critical(h2words)
  {
    h2.h2work1 = col.colh2;
    h2.h2work2 = col.colh;
    h2.h2work3 = col.dustexp;
    h2.h2work4 = col.fshield;
  }
  return -lam / (static_cast<double>(rhoi) * units.udens) * units.utime * units.utime * units.utime /
         (units.udist * units.udist);
}

}  // namespace

void energ_cooling(const int32_t& ipart, const int32_t& unused, const int32_t& npart, const double& time,
                   const FArray2<double>& vxyzu, FArray2<double>& dvxyzu, const FArray2<double>& xyzmh,
                   FArray1<double>& h2ratio, const double& dt, FArray1<double>& abhpq, FArray1<double>& abeq,
                   FArray1<double>& abHIq, FArray1<double>& abco, const FArray1<float>& rho) {
  const int32_t i = ipart;
  const bool own = i <= npart;
  const double w = own ? 1.0 : 0.0;
  const double gamma = cgas.gamma;
  const double u = vxyzu(4, i);
  const float rhoi = rho(i);
  const double p = eosq.pr(i);
  const double dqi = ener1.dq(i);

  const double work = dvxyzu(4, i);
  dvxyzu(4, i) = 0.0;

  if (typef.ipdvwork == 4 && own) {
    dvxyzu(4, i) = interstellar(i, dt, vxyzu, h2ratio, abhpq, abeq, abHIq, abco, rho);
    if (i == 1) fio::write_free(6, {"dvxyzu", dvxyzu(4, 1)});
  }

  const double e = (4.0 - 3.0 * gamma) * expan.vexpan / (1.0 + expan.vexpan * time);
  if (varet.varet == "entropy") {
    if (typef.ishockheat != 0) dvxyzu(4, i) = 0.5 * (gamma - 1.0) * u * dqi * rhoi / p - w * e * p;
  } else if (typef.ipdvwork == 2) {
    double r = 15.0 * (1.0 - rhoi / 0.003);
    if (u >= 1.5) r = std::min(0.0, r);
    if (u <= 0.15) r = std::max(0.0, r);
    dvxyzu(4, i) = r;
  } else if (typef.ipdvwork == 1 || typef.ipdvwork == 3 || typef.ipdvwork == 4) {
    const float rho2 = rhoi * rhoi;
    double du = work * p / static_cast<double>(rho2) + dvxyzu(4, i);
    if (typef.iexpansion != 0) du -= w * e * u;
    if (typef.ishockheat != 0) du += 0.5 * dqi;
    if (cgas.encal == "c" && own) {
      const double x = xyzmh(1, i), y = xyzmh(2, i), z = xyzmh(3, i);
      const double d = std::sqrt(x * x + y * y + z * z);
      const double mass = xyzmh(4, ptmass.listpm(1));
      const double om = std::sqrt(mass / (d * d * d));
      du -= u / (cgas.coolrate / om);
    }
    dvxyzu(4, i) = du;
  }
  if (i == 1) fio::write_free(6, {"dvxyzu2", dvxyzu(4, 1)});
}
