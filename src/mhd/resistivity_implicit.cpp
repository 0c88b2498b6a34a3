// Implicit resistivity.  Pair coefficients, for entry particle a and
// neighbour b, with eta_ab = eta_a + eta_b and F the kernel gradient:
//   c_ab  = 0.5 (1/Omega_a) m_b F_a eta_ab / (rho_a rho_b r)
//   c'_ab = 0.5 (1/Omega_a) m_a F_a eta_ab / (rho_a rho_b r)  (b's view of a's half)
//   c_ba  = 0.5 (1/Omega_b) m_b F_b eta_ab / (rho_a rho_b r)
// are made once per call; each iteration forms neighbour sums from the
// previous iterate (Jacobi), returns the sums of imported particles to their
// owners, updates the own particles and sends the new iterate of exported
// particles to the processes that import them.  All MPI calls are made by
// the master thread outside parallel regions.  The resistivity function is
// called with the factor 1, so that eta carries etamhd once.
#include "mhd/resistivity_implicit.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "commons/call.h"
#include "commons/current.h"
#include "commons/dissi.h"
#include "commons/fullstep.h"
#include "commons/ghost.h"
#include "commons/logun.h"
#include "commons/mpi.h"
#include "commons/numpa.h"
#include "commons/phase.h"
#include "commons/timei.h"
#include "commons/typef.h"
#include "base/mpiutil.h"
#include "io/fio.h"
#include "mhd/etafunc.h"
#include "mhd/mhdwork.h"
#include "sph/exchange_transport.h"

namespace {

using mhdwork::work;

constexpr int tag_return = 153, tag_iterate = 154;
constexpr int32_t nel = 7;
constexpr int32_t maxits = 1000;
constexpr double tol = 1e-6;

// A maximum that keeps a value that is not a number: a NaN residual never
// counts as converged.
inline void nanmax(double& m, double v) {
  if (!(v <= m)) m = (std::isnan(v) || std::isnan(m)) ? std::numeric_limits<double>::quiet_NaN() : v;
}

double eta_of(int32_t a, const FArray1<float>& rho, const FArray2<double>& vxyzu) {
  const int32_t ir = std::abs(typef.iresist);
  if (ir >= 2) return etafunc(static_cast<double>(rho(a)), vxyzu(4, a), 1.0, typef.iresist);
  if (ir == 1) return dissi.etamhd;
  return 0.0;
}

bool significant(double eta, int32_t a, double h, const FArray2<double>& Bxyz,
                 const FArray1<float>& rho, const FArray1<float>& vsound,
                 const FArray1<float>& alphaMM) {
  const float cs2 = vsound(a) * vsound(a);
  const double b2 = Bxyz(1, a) * Bxyz(1, a) + Bxyz(2, a) * Bxyz(2, a) + Bxyz(3, a) * Bxyz(3, a);
  const double v = std::sqrt(cs2 + b2 / rho(a));
  const double al = typef.iartvisc >= 6 && a <= alphaMM.size() ? alphaMM(a) : numpa.alphamax;
  return eta / (al * h * v) > 0.01;
}

void free_line(std::initializer_list<fio::FItem> items) { fio::write_free(6, items); }

// Sends the new iterate of exported particles to the processes that import
// them and takes the iterate of imported ones, checking every message.
void exchange_iterate(std::vector<double>& Bimpl, int32_t ntot) {
  const int32_t me = exch::net::me(), np = exch::net::np();
  if (np <= 1) return;
  const int32_t rank = mpi.iproc;
  int32_t nrecv = 0, nblk = 0;
  for (int32_t t = 0; t < np; ++t) {
    if (t == me) {
      if (!mpilog.lexchangeany) continue;
      for (int32_t p = 0; p < np; ++p) {
        if (p == me || !mpilog.lexchange(p)) continue;
        exch::net::send_list(Bimpl.data() + 3, 24, mpiarri.ineighsend.ptr(1, p),
                             mpiarri.nneighsentback(p), p, tag_iterate);
      }
    } else if (nblk < mpiint.inumofreturns && mpiarri.irecvfrom(t) > 0) {
      ++nblk;
      int src = -1;
      const int64_t n = exch::net::probe_count(t, tag_iterate, 8, src);
      const int32_t first = ntot + 1 + nrecv;
      const int64_t room = static_cast<int64_t>(Bimpl.size()) - 3 * static_cast<int64_t>(first);
      const int32_t want = 3 * mpiarri.inumblock(nblk);
      if (n != want || n > room)
        exch::stop_line({rank, ": ERR - inumberindiv ", static_cast<int64_t>(n), want, nblk});
      if (first != mpiarri.istartblock(nblk))
        exch::stop_line({rank, ": ERR - inumbercumm ", first, mpiarri.istartblock(nblk), nblk});
      if (src != mpiarri.iprocblock(nblk))
        exch::stop_line({rank, ": ERR - inumberproc ", src, mpiarri.iprocblock(nblk), nblk});
      exch::net::recv(Bimpl.data() + 3 * static_cast<int64_t>(first), n, 8, t, tag_iterate);
      nrecv += static_cast<int32_t>(n / 3);
    }
  }
  if (nrecv != mhdwork::nimported())
    exch::stop_line({rank, ": inumbertotallocal.NE.inumbertotal ", nrecv, mhdwork::nimported()});
}

// The state of one solve: the neighbour sums (nel per slot), the iterate
// (3 per slot, slot a at 3a, with room for every imported slot) and the
// particles whose own or neighbours' resistivity counts.
struct Solve {
  int32_t npart, ntot, ne, nloc;
  mhdwork::Work& w;
  std::vector<double>& vi;
  std::vector<double> Bimpl;
  std::vector<uint8_t> lresown, lresneigh;

  double& V(int c, int32_t a) { return vi[nel * (a - 1) + c - 1]; }
  double& BI(int c, int32_t a) { return Bimpl[3 * a + c - 1]; }
};

// The residual history of the stall test: the last ten residuals of each
// kind and the residuals already seen to repeat.
struct StallHistory {
  double H1[11] = {0}, H2[11] = {0}, N1[11] = {0}, N2[11] = {0};
  int32_t q = 0;
};

// Preparation: the first iterate, the flags, the pair coefficients and the
// step and density of each entry.  Returns whether ghosts must follow their
// real particles in each iteration.
bool prepare(Solve& S, double dt, double dt0, const FArray2<double>& Bxyz, const FArray2<double>& xyzmh,
             const FArray2<double>& vxyzu, const FArray1<float>& rho, const FArray1<float>& vsound,
             const FArray1<float>& alphaMM) {
  const int32_t ne = S.ne, nloc = S.nloc, npart = S.npart, ntot = S.ntot;
  auto& w = S.w;
  auto& lresown = S.lresown;
  auto& lresneigh = S.lresneigh;
  auto BI = [&](int c, int32_t a) -> double& { return S.BI(c, a); };
  int32_t nwithghost = 0;
#pragma omp parallel for schedule(runtime) reduction(+ : nwithghost)
  for (int32_t i = 1; i <= ne; ++i) {
    const int32_t a = compact.compentry(3, i);
    if (phase.iphase(a) != 0) continue;
    for (int c = 1; c <= 3; ++c) BI(c, a) = Bxyz(c, a);
    double step = 0.0;
    if (i <= nloc) {
      if (a <= npart && ghost.hasghost(a)) ++nwithghost;
      if (call.icall == 1)
        step = timei.isteps(a) == 0 ? dt * 1e-12 : timei.isteps(a) * dt0 * 1e-12;
      else
        step = fullstep.isfullstep(a) ? timei.isteps(a) * dt0 : 0.5 * timei.isteps(a) * dt0;
    }
    const int64_t pa = mhdwork::posindex(a, ntot);
    const double ha = xyzmh(5, pa), ma = xyzmh(4, pa), rhoa = rho(a);
    const double etaa = eta_of(a, rho, vxyzu);
    if (significant(etaa, a, ha, Bxyz, rho, vsound, alphaMM)) lresown[a] = 1;
    const int32_t off = compact.compentry(2, i), nn = compact.compentry(1, i);
    for (int32_t k = off + 1; k <= off + nn; ++k) {
      const int32_t b = compact.compneigh(k);
      for (int c = 1; c <= 3; ++c) BI(c, b) = Bxyz(c, b);
      const double hb = xyzmh(5, b), rhob = rho(b);
      const double etab = eta_of(b, rho, vxyzu);
      if (significant(etab, b, hb, Bxyz, rho, vsound, alphaMM)) lresneigh[a] = 1;
      const double dx = xyzmh(1, pa) - xyzmh(1, b), dy = xyzmh(2, pa) - xyzmh(2, b),
                   dz = xyzmh(3, pa) - xyzmh(3, b);
      const double r2 = dx * dx + dy * dy + dz * dz + 1e-20, r = std::sqrt(r2);
      const double Fa = mhdwork::kgrad(r2, ha), Fb = mhdwork::kgrad(r2, hb);
      const double base = 0.5 * (etaa + etab) / (rhoa * rhob * r);
      float* pr = &w.pairfac[4 * k];
      pr[0] = static_cast<float>(rhob);
      pr[1] = static_cast<float>(gradhterms.gradhs(1, a) * xyzmh(4, b) * Fa * base);
      pr[2] = static_cast<float>(gradhterms.gradhs(1, a) * ma * Fa * base);
      pr[3] = static_cast<float>(gradhterms.gradhs(1, b) * xyzmh(4, b) * Fb * base);
    }
    w.entry[2 * (i - 1)] = step;
    w.entry[2 * (i - 1) + 1] = rhoa;
  }
  return nwithghost > 0;
}

// Sums from the previous iterate.
void neighbour_sums(Solve& S, bool refresh, const FArray2<double>& Bxyz) {
  const int32_t ne = S.ne, npart = S.npart;
  auto& w = S.w;
  auto& lresown = S.lresown;
  auto& lresneigh = S.lresneigh;
  auto V = [&](int c, int32_t a) -> double& { return S.V(c, a); };
  auto BI = [&](int c, int32_t a) -> double& { return S.BI(c, a); };
#pragma omp parallel
  {
#pragma omp for schedule(runtime)
    for (int32_t i = 1; i <= ne; ++i) {
      const int32_t a = compact.compentry(3, i);
      for (int c = 1; c <= nel; ++c) V(c, a) = 0.0;
    }
    if (refresh) {
#pragma omp for schedule(runtime)
      for (int32_t g = npart + 1; g <= npart + ghost.nghost; ++g) {
        const int32_t r = ghost.ireal(g);  // the real particle that ghost slot g copies
        for (int c = 1; c <= 3; ++c) BI(c, g) = BI(c, r);
      }
    }
#pragma omp for schedule(runtime)
    for (int32_t i = 1; i <= ne; ++i) {
      const int32_t a = compact.compentry(3, i);
      if (phase.iphase(a) != 0 || !(lresown[a] || lresneigh[a])) continue;
      double s[7] = {0, 0, 0, 0, 0, 0, 0};
      const int32_t off = compact.compentry(2, i), nn = compact.compentry(1, i);
      for (int32_t k = off + 1; k <= off + nn; ++k) {
        const int32_t b = compact.compneigh(k);
        const float* pr = &w.pairfac[4 * k];
        const double cab = pr[1];
        for (int c = 1; c <= 3; ++c) {
          s[c - 1] += cab * BI(c, b);
          s[c + 2] += cab * Bxyz(c, b);
        }
        s[6] += cab;
        if (!current.iscurrent(b) || !lresown[b]) {
          const double cba = pr[3];
          for (int c = 1; c <= 3; ++c) {
            s[c - 1] += cba * BI(c, b);
            s[c + 2] += cba * Bxyz(c, b);
          }
          s[6] += cba;
        } else {
          const double cp = pr[2];
          for (int c = 1; c <= 3; ++c) {
            const double x1 = cp * BI(c, a), x2 = cp * Bxyz(c, a);
#pragma omp atomic
            V(c, b) += x1;
#pragma omp atomic
            V(c + 3, b) += x2;
          }
#pragma omp atomic
          V(7, b) += cp;
        }
      }
      for (int c = 1; c <= 7; ++c) {
#pragma omp atomic
        V(c, a) += s[c - 1];
      }
    }
  }
}

// Update of the own particles; r1, r2 := the largest residuals on this process.
void update_own(Solve& S, const FArray2<double>& Bxyz, double& r1, double& r2) {
  const int32_t nloc = S.nloc;
  auto& w = S.w;
  auto& lresown = S.lresown;
  auto V = [&](int c, int32_t a) -> double& { return S.V(c, a); };
  auto BI = [&](int c, int32_t a) -> double& { return S.BI(c, a); };
#pragma omp parallel
  {
    double t1 = -DBL_MAX, t2 = -DBL_MAX;
#pragma omp for schedule(runtime)
    for (int32_t i = 1; i <= nloc; ++i) {
      const int32_t a = compact.compentry(3, i);
      if (phase.iphase(a) != 0 || !lresown[a]) continue;
      const double sig = w.entry[2 * (i - 1)] * w.entry[2 * (i - 1) + 1];
      const double d = 1.0 - sig * V(7, a);
      for (int c = 1; c <= 3; ++c) {
        const double nw = (Bxyz(c, a) - sig * V(c, a)) / d;
        nanmax(t1, (Bxyz(c, a) - BI(c, a) - sig * V(c, a)) + sig * V(7, a) * nw);
        nanmax(t2, std::abs(BI(c, a) - nw));
        BI(c, a) = nw;
      }
    }
#pragma omp critical(mhd_resid)
    {
      nanmax(r1, t1);
      nanmax(r2, t2);
    }
  }
}

// Stall test against the residuals of the last ten iterations; returns
// whether the iteration has stalled, else enters the residuals in the history.
bool stalled(StallHistory& hs, int32_t it, double resid1, double resid2) {
  double* H1 = hs.H1;
  double* H2 = hs.H2;
  double* N1 = hs.N1;
  double* N2 = hs.N2;
  int32_t& q = hs.q;
  bool failed = false;
  if (it >= 11) {
    auto near = [](double v, double ref) { return 0.99999 * ref < v && v < 1.00001 * ref; };
    auto hist = [](const double* H) {
      std::vector<fio::FItem> v;
      for (int k = 1; k <= 10; ++k) v.emplace_back(H[k]);
      return v;
    };
    for (int k = 10; k >= 1 && !failed; --k) {
      const double* R[2] = {&resid1, &resid2};
      double* Hs[2] = {H1, H2};
      double* Ns[2] = {N1, N2};
      const char* stalltext[2] = {"GSIMPL: Non-convergence1 ", "GSIMPL: Non-convergence1-2 "};
      for (int p = 0; p < 2 && !failed; ++p) {
        const double r = *R[p];
        if (!near(r, Hs[p][k])) continue;
        int found = 0;
        for (int m = 1; m <= q; ++m)
          if (near(r, Ns[p][m])) {
            found = m;
            break;
          }
        if (found) {
          std::vector<fio::FItem> items{fio::FItem(stalltext[p]), fio::FItem(r), fio::FItem(Ns[p][found])};
          for (auto& x : hist(Hs[p])) items.push_back(x);
          fio::write_free(6, items);
          failed = true;
        } else {
          q = (q + 1) % 11;
          if (q == 0) q = 1;
          Ns[p][q] = r;
          std::vector<fio::FItem> items{fio::FItem("GSIMPL: Almost Non-convergence "), fio::FItem(r)};
          for (auto& x : hist(Hs[p])) items.push_back(x);
          fio::write_free(6, items);
        }
      }
    }
  }
  if (!failed) {
    for (int k = 10; k >= 2; --k) {
      H1[k] = H1[k - 1];
      H2[k] = H2[k - 1];
    }
    H1[1] = resid1;
    H2[1] = resid2;
  }
  return failed;
}

}  // namespace

void resistivity_implicit(int32_t, int32_t nreport1, int32_t, double dt, int32_t nreport2,
                          int32_t npart, int32_t ntot, FArray2<double>& Bxyz,
                          const FArray2<double>& xyzmh, const FArray2<double>& vxyzu,
                          const FArray1<float>& rho, const FArray1<float>& vsound,
                          const FArray1<float>& alphaMM, int32_t& iterres, double& resmax) {
  const int32_t ne = compact.ncompact, nloc = compact.ncompactlocal;
  free_line({"Entered Resistivity_Implicit ", nreport1, ne});
  free_line({" ENTERED resistivity_implicit ", nreport2});
  const double dt0 = dt / timei.imax;
  mhdwork::size_work(ntot, nel, 2, 0);
  auto& w = work();
  const int32_t nslots = w.nslots;
  Solve S{npart,
          ntot,
          ne,
          nloc,
          w,
          w.varinw,
          std::vector<double>(static_cast<std::size_t>(3) * (nslots + 1), 0.0),
          std::vector<uint8_t>(nslots + 1, 0),
          std::vector<uint8_t>(nslots + 1, 0)};
  StallHistory hs;
  bool failed = false;

  const bool refresh = prepare(S, dt, dt0, Bxyz, xyzmh, vxyzu, rho, vsound, alphaMM);

  int32_t it = 1;
  double resid1 = -DBL_MAX, resid2 = -DBL_MAX;
  for (;;) {
    neighbour_sums(S, refresh, Bxyz);
    // Return of the sums of imported particles (master thread, outside the region).
    mhdwork::return_sums(S.vi, nel, ntot, tag_return, "ERROR - ireturned.NE.7*nnsentback varinw");
    double r1 = -DBL_MAX, r2 = -DBL_MAX;
    update_own(S, Bxyz, r1, r2);
    resid1 = mpiu::max_all(r1);
    resid2 = mpiu::max_all(r2);
    if (std::isnan(r1) || std::isnan(r2)) {  // carried across processes as well
      const double n = std::numeric_limits<double>::quiet_NaN();
      resid1 = std::isnan(r1) ? n : resid1;
      resid2 = std::isnan(r2) ? n : resid2;
    }
    if (mpi.iproc == 0)
      fio::write_line(6, "GSIMPL: Finished iteration " + fio::fmtI(it, 4) + " of " +
                             fio::fmtI(maxits, 4) + " (" + fio::fmtPE(resid1, 12, 5) +
                             fio::fmtPE(resid2, 12, 5) + ")");
    if (resid1 <= tol && resid2 <= tol) {
      free_line({"Complete with ", it, " iterations"});
      if (mpi.iproc == 0) free_line({"Succeeded with ", it, " iterations ", resid1, resid2});
      break;
    }
    failed = stalled(hs, it, resid1, resid2);
    if (mpiu::max_all(static_cast<int32_t>(failed)) != 0) {
      failed = true;
      break;
    }
    exchange_iterate(S.Bimpl, ntot);
    ++it;
    if (it > maxits) {
      fio::write_line(logun.iuprint, "RES-IMPL: Warning. Maximum iterations reached " +
                                         fio::fmtI(maxits, 5) + " " + fio::fmtPE(resid1, 12, 5) +
                                         " " + fio::fmtPE(resid2, 12, 5));
      free_line({"GSIMPL: Warning. Maximum iterations reached"});
      failed = true;
      break;
    }
  }
  iterres = it;
  resmax = std::max(resid1, resid2);
  if (std::isnan(resid1) || std::isnan(resid2)) resmax = std::numeric_limits<double>::quiet_NaN();
#pragma omp parallel for schedule(runtime)
  for (int32_t i = 1; i <= nloc; ++i) {
    const int32_t a = compact.compentry(3, i);
    if (phase.iphase(a) != 0 || !S.lresown[a]) continue;
    for (int c = 1; c <= 3; ++c) Bxyz(c, a) = S.BI(c, a);
  }
  free_line({"Exiting Resistivity_Implicit ", nreport1, ne});
}
