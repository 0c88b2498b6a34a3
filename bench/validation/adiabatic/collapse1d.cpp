// The adiabatic collapse in one dimension: spherical Lagrangian
// hydrodynamics of the same problem as the three-dimensional run (gamma 5/3,
// M = R = G = 1, density 1/r, u = 0.05, at rest), the reference that the
// check script compares the program's energies with.
//
//   collapse1d [shells (2000)] [end time (3)] [output interval (0.01)]
//              [C2 (1)] [C1 (0.1)] [Courant number (0.25)]
//
// Shells of equal mass between the radii r_0 = 0 < r_1 < ... < r_N (for
// density 1/r the enclosed mass is r^2, so r_k = sqrt(k / N) at t = 0).  The
// velocities live on the shell boundaries, density and specific internal
// energy in the shells (the staggered scheme of von Neumann and Richtmyer),
// advanced by midpoint steps; the internal energy follows the work of
// pressure and viscosity on the shell volume, with the pressure at the end of
// the step solved for implicitly (p = (gamma - 1) rho u is linear in u).
// Artificial viscosity: q = rho (C2 du^2 + C1 c |du|) in a compressed shell
// (du the velocity jump across it), zero in an expanding one.  Gravity: the
// enclosed mass, -G M(r_i) / r_i^2 on the boundary i.  The outer boundary
// is free (no pressure beyond it).
//
// Printed every output interval (and at the end): t, kinetic, thermal and
// potential energy, their sum, and the density of the innermost shell.  The
// potential energy is that of the shells as uniform spheres of density,
// -G sum of int M(r) dm / r over each shell, exact for that profile.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::atoi(argv[1]) : 2000;
  const double tend = argc > 2 ? std::atof(argv[2]) : 3.0;
  const double dout = argc > 3 ? std::atof(argv[3]) : 0.01;
  const double gamma = 5.0 / 3.0, u0 = 0.05, G = 1.0, pi = std::acos(-1.0);
  // quadratic and linear viscosity coefficients, Courant number
  const double c2 = argc > 4 ? std::atof(argv[4]) : 1.0, c1 = argc > 5 ? std::atof(argv[5]) : 0.1;
  const double courant = argc > 6 ? std::atof(argv[6]) : 0.25;
  if (n < 10 || !(tend > 0) || !(dout > 0) || !(c2 >= 0) || !(c1 >= 0) || !(courant > 0)) {
    std::fprintf(stderr, "collapse1d: at least 10 shells; times, Courant number above 0; viscosity at least 0\n");
    return 1;
  }
  std::vector<double> r(n + 1), v(n + 1, 0.0), a(n + 1, 0.0), mnode(n + 1), menc(n + 1);
  std::vector<double> dm(n + 2, 0.0), e(n + 2, u0), vol(n + 2, 0.0), rho(n + 2, 0.0), p(n + 2, 0.0),
      q(n + 2, 0.0), r0(n + 1), v0(n + 1), vbar(n + 1, 0.0), e0(n + 2, u0);
  for (int i = 0; i <= n; ++i) r[i] = std::sqrt(double(i) / n);
  for (int k = 1; k <= n; ++k) dm[k] = 1.0 / n;
  menc[0] = 0.0;
  for (int i = 1; i <= n; ++i) menc[i] = menc[i - 1] + dm[i];
  for (int i = 0; i <= n; ++i) mnode[i] = 0.5 * (dm[i] + dm[i + 1]);
  auto volume = [&](int k) { return 4.0 * pi / 3.0 * (r[k] * r[k] * r[k] - r[k - 1] * r[k - 1] * r[k - 1]); };
  for (int k = 1; k <= n; ++k) {
    vol[k] = volume(k);
    rho[k] = dm[k] / vol[k];
    p[k] = (gamma - 1.0) * rho[k] * e[k];
  }
  // Accelerations of the boundaries from the pressures and viscosities of
  // the shells on either side and the enclosed mass.
  auto accelerations = [&]() {
    a[0] = 0.0;
    for (int i = 1; i <= n; ++i) {
      const double pin = p[i] + q[i], pout = i < n ? p[i + 1] + q[i + 1] : 0.0;
      a[i] = -4.0 * pi * r[i] * r[i] * (pout - pin) / mnode[i] - G * menc[i] / (r[i] * r[i]);
    }
  };
  auto energies = [&](double& ek, double& et, double& ep) {
    ek = et = ep = 0.0;
    for (int i = 1; i <= n; ++i) ek += 0.5 * mnode[i] * v[i] * v[i];
    for (int k = 1; k <= n; ++k) {
      et += dm[k] * e[k];
      const double lo = r[k - 1], hi = r[k], rk = rho[k];
      const double inner = menc[k - 1] - 4.0 * pi / 3.0 * rk * lo * lo * lo;
      const double hi2 = hi * hi, lo2 = lo * lo;
      // b^5 - a^5 = (b - a)(b^4 + b^3 a + b^2 a^2 + b a^3 + a^4), without cancellation
      const double d5 = (hi - lo) * (hi2 * hi2 + hi2 * hi * lo + hi2 * lo2 + hi * lo2 * lo + lo2 * lo2);
      ep -= G * 4.0 * pi * rk * (inner * (hi + lo) * (hi - lo) / 2.0 + 4.0 * pi / 3.0 * rk * d5 / 5.0);
    }
  };
  double t = 0.0, dtprev = 0.0, tout = 0.0;
  long steps = 0;
  double ek, et, ep;
  energies(ek, et, ep);
  const double etot0 = ek + et + ep;
  double worst = 0.0;
  accelerations();
  std::printf("# collapse1d: %d shells, C2 = %g, C1 = %g, Courant %g\n", n, c2, c1, courant);
  std::printf("# t E_kin E_therm E_pot E_tot rho_centre\n");
  for (;;) {
    if (t >= tout - 1e-12) {
      energies(ek, et, ep);
      worst = std::max(worst, std::fabs(ek + et + ep - etot0));
      std::printf("%.6f %.8f %.8f %.8f %.8f %.6e\n", t, ek, et, ep, ek + et + ep, rho[1]);
      tout += dout;
      if (t >= tend - 1e-12) break;
    }
    // Step: sound crossing and velocity jump of every shell, no more than
    // a tenth of the free-fall time of the innermost boundary, a growth of
    // at most 10 % per step, and the next output time hit exactly.
    double dt = 1e30;
    for (int k = 1; k <= n; ++k) {
      const double dr = r[k] - r[k - 1], c = std::sqrt(gamma * (gamma - 1.0) * std::max(e[k], 0.0));
      const double du = std::fabs(v[k] - v[k - 1]);
      dt = std::min(dt, courant * dr / (c + 2.0 * (c2 * du + c1 * c) + 1e-30));
    }
    for (int i = 1; i <= n; ++i) dt = std::min(dt, 0.1 * std::sqrt(r[i] / (std::fabs(a[i]) + 1e-30)));
    if (dtprev > 0) dt = std::min(dt, 1.1 * dtprev);
    dt = std::min(dt, std::min(tout, tend) - t);
    if (dt < 1e-12) {
      std::fprintf(stderr, "collapse1d: step %.3e too small at t = %.6f\n", dt, t);
      return 1;
    }
    // Midpoint step: the boundaries drift half a step with their velocities,
    // the shells' energies follow to the half step (pressure work on the
    // volume change), and the forces at the half step kick the velocities
    // over the whole step.  The boundaries then move with the mean of the old
    // and new velocities, and each shell's energy changes by the work that the
    // half-step pressure and viscosity do at those velocities on its two
    // boundaries: exactly what the same forces gave the kinetic energy, so
    // pressure and viscosity exchange energy without loss.
    std::copy(r.begin(), r.end(), r0.begin());
    std::copy(v.begin(), v.end(), v0.begin());
    for (int i = 1; i <= n; ++i) r[i] = r0[i] + 0.5 * dt * v0[i];
    for (int i = 1; i <= n; ++i)
      if (!(r[i] > r[i - 1])) {
        std::fprintf(stderr, "collapse1d: shells %d and %d crossed at t = %.6f\n", i, i + 1, t);
        return 1;
      }
    for (int k = 1; k <= n; ++k) {
      const double du = v0[k] - v0[k - 1];
      const double c = std::sqrt(gamma * (gamma - 1.0) * std::max(e[k], 0.0));
      q[k] = du < 0 ? rho[k] * (c2 * du * du + c1 * c * (-du)) : 0.0;
      e0[k] = e[k];
      const double vhalf = volume(k);
      const double eh = e[k] - (p[k] + q[k]) * (vhalf - vol[k]) / dm[k];
      p[k] = (gamma - 1.0) * std::max(eh, 0.0) * dm[k] / vhalf;
    }
    accelerations();
    for (int i = 1; i <= n; ++i) {
      v[i] = v0[i] + dt * a[i];
      vbar[i] = 0.5 * (v0[i] + v[i]);
    }
    for (int k = 1; k <= n; ++k)
      e[k] = e0[k] - dt * (p[k] + q[k]) * 4.0 * pi *
                         (r[k] * r[k] * vbar[k] - r[k - 1] * r[k - 1] * vbar[k - 1]) / dm[k];
    for (int i = 1; i <= n; ++i) r[i] = r0[i] + dt * vbar[i];
    for (int i = 1; i <= n; ++i)
      if (!(r[i] > r[i - 1])) {
        std::fprintf(stderr, "collapse1d: shells %d and %d crossed at t = %.6f\n", i, i + 1, t);
        return 1;
      }
    for (int k = 1; k <= n; ++k) {
      if (!(e[k] > 0)) {
        std::fprintf(stderr, "collapse1d: energy of shell %d not positive at t = %.6f\n", k, t);
        return 1;
      }
      vol[k] = volume(k);
      rho[k] = dm[k] / vol[k];
      p[k] = (gamma - 1.0) * rho[k] * e[k];
    }
    t += dt;
    dtprev = dt;
    ++steps;
  }
  std::printf("# steps %ld, largest |E - E(0)| %.3e (E(0) = %.8f)\n", steps, worst, etot0);
  return 0;
}
