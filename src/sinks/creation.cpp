// Sink creation: the process holding the agreed creation candidate gathers
// the candidate's neighbours from the other processes, tests whether the gas
// within the outer accretion radius is collapsing and bound, and on success
// turns the candidate into a sink that absorbs those neighbours.  All
// processes then agree on the outcome, and the owners of absorbed copies
// remove their particles.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "commons/acclist.h"
#include "commons/accrem.h"
#include "commons/accurpt.h"
#include "commons/cgas.h"
#include "commons/densi.h"
#include "commons/ener2.h"
#include "commons/ener3.h"
#include "commons/f1.h"
#include "commons/ghost.h"
#include "commons/init.h"
#include "commons/initpt.h"
#include "commons/kerne.h"
#include "commons/logun.h"
#include "commons/mpi.h"
#include "commons/mpiall.h"
#include "commons/nearmpt.h"
#include "commons/nextmpt.h"
#include "commons/nlim.h"
#include "commons/part.h"
#include "commons/phase.h"
#include "commons/ptdump.h"
#include "commons/ptmass.h"
#include "commons/sort.h"
#include "commons/table.h"
#include "commons/timeextra.h"
#include "commons/timei.h"
#include "commons/tlist.h"
#include "commons/unique.h"
#include "commons/varet.h"
#include "base/error.h"
#include "base/mpiutil.h"
#include "io/fio.h"
#include "sinks/pass.h"
#include "tree/tree.h"

namespace {

// The holder sends tag_cand first and gets tag_xyzmh back, followed by the velocity, acceleration
// and density messages when there are neighbours; tag_marks travels from the holder to the owners
// at the end, in agree.
constexpr int tag_cand = 70, tag_xyzmh = 71, tag_vxyzu = 72, tag_f1 = 73, tag_rho = 74, tag_marks = 75;

[[noreturn]] void stop_print(std::initializer_list<fio::FItem> items) {
  fio::write_free(logun.iuprint, items);
  if (logun.iuprint != 6) fio::write_free(6, items);
  abort_job(1);
}
// Unlike stop_print, this writes to unit 6 alone and leaves the run's print unit out.
[[noreturn]] void stop_stdout(std::initializer_list<fio::FItem> items) {
  fio::write_free(6, items);
  abort_job(1);
}

// Thermal energy of particle j for the run's energy variable.
double thermal(int32_t j) {
  const double m = part.xyzmh(4, j), u = part.vxyzu(4, j);
  // In an entropy run the fourth velocity slot holds the entropic variable, so the energy is m u
  // rho^(g-1) / (g-1). That form divides by zero at gamma 1, where 1.5 m u is used instead.
  if (varet.varet == "entropy") {
    const double g = cgas.gamma;
    if (g != 1.0) return m * u * std::pow(static_cast<double>(densi.rho(j)), g - 1.0) / (g - 1.0);
    return 1.5 * m * u;
  }
  return m * u;
}

// Kernel gradient and softened potential of a pair at squared separation
// q2 = (r / hbar)^2 in units of the mean smoothing length hbar, r the
// separation.  Beyond the kernel's support the potential is -1/r.
struct KernelPair {
  // g carries a factor 1 / hbar^4 and phi a factor 1 / hbar from the table scaling; phi is per
  // unit of both masses, so callers multiply it by the product of the pair's masses.
  double g, phi;
};
inline KernelPair kernel_pair(double q2, double r, double hbar) {
  const double ws = kerne.wsupport;
  if (q2 >= ws * ws) return {0.0, -1.0 / r};
  // The tables are indexed by q2, not q, which avoids a square root. The upper neighbour is held
  // at entry 40000 so that interpolation at the end of the table stays inside it.
  const int32_t i = static_cast<int32_t>(q2 * table.rdq2tab);
  const int32_t i1 = std::min(i + 1, 40000);
  const double s = q2 - i * table.dq2tab;
  const double h2 = hbar * hbar;
  const double g = (table.gwtab(i) + (table.gwtab(i1) - table.gwtab(i)) * s * table.rdq2tab) / (h2 * h2);
  double phi = (table.fptab(i) + (table.fptab(i1) - table.fptab(i)) * s * table.rdq2tab) / hbar;
  // The outer range is tested first because a separation beyond wpart2 also lies beyond wpart1,
  // and just one of the two 1/r terms may be added.
  if (q2 > kerne.wpart2 * kerne.wpart2) phi += kerne.wpotc2 / r;
  else if (q2 > kerne.wpart1 * kerne.wpart1) phi += kerne.wpotc1 / r;
  return {g, phi};
}

// Displacements (slot - 1) of a list, for the indexed messages.
int32_t* displs_of(const int32_t* list, int32_t n) {
  // The buffer is shared by all calls, so a returned pointer holds its list just until the next
  // call. Slot 7 becomes displacement 6. The list may not be longer than nbruteneigh.
  static FArray1<int32_t> d{nbruteneigh};
  for (int32_t k = 0; k < n; ++k) d(k + 1) = list[k] - 1;
  return d.data();
}

// Neighbours received from each process by the holder.
FSmall<int32_t, nummaxproc, 0> ngot{};

// A. The candidate's neighbours held by other processes.
void gather_neighbours(int32_t ntot) {
  auto& pass = sinkpass::pass;
  const int32_t me = mpi.iproc, np = mpi.numproc;
  const int32_t holder = mpiint.iproccand;
  if (me == holder) {
    // The holder serves the exchanging processes one after the other, finishing all messages of
    // one before turning to the next.
    if (!mpilog.lexchangeany) return;
    const int32_t c = nextmpt.irhonex;
    for (int32_t p = 0; p < np; ++p) {
      ngot(p) = 0;
      if (p == me || !mpilog.lexchange(p)) continue;
      // 40 bytes are the five doubles of one particle in xyzmh: position, mass and smoothing
      // length, which is all the other process needs for its neighbour search.
      mpiu::send_bytes(part.xyzmh.ptr(1, c), 40, p, tag_cand);
      int64_t nb = 0;
      mpiu::probe(p, tag_xyzmh, nb);
      // The reply's size gives the neighbour count, since the holder can't know it beforehand: 200
      // bytes mean 5 particles. A reply of 0 bytes is valid and means none.
      const int32_t n = static_cast<int32_t>(nb / 40);
      // Imported copies are stacked above ntot without gaps, in process order. With ntot 1000 and
      // 12 copies already there, 5 more fill slots 1013 to 1017. Both limits are tested before the
      // receive writes anything.
      const int32_t at = ntot + pass.nimportcand;
      if (static_cast<int64_t>(at) + n > idim) stop_stdout({"ERROR - ntot+igotnumber.GT.idim"});
      if (pass.nimportcand + n > nbruteneigh)
        stop_print({"ERROR - imported neighbours exceed the neighbour list ", pass.nimportcand, n, nbruteneigh});
      mpiu::recv_exact(part.xyzmh.ptr(1, at + 1), nb, p, tag_xyzmh);
      if (n > 0) {
        // Each further array must describe the same n particles as the positions did, so its byte
        // count is checked before it is received into the matching slots. The owner sends these
        // arrays only when n is above 0, hence the test around them.
        auto take = [&](void* dst, int32_t elem, int tag, const char* what) {
          int64_t m = 0;
          mpiu::probe(p, tag, m);
          if (m != static_cast<int64_t>(n) * elem) stop_print({what, m / (elem == 4 ? 4 : 8), n});
          mpiu::recv_exact(dst, m, p, tag);
        };
        take(part.vxyzu.ptr(1, at + 1), 32, tag_vxyzu, "ERROR - Sink form1 ");
        take(f1.f1vxyzu.ptr(1, at + 1), 32, tag_f1, "ERROR - Sink form2 ");
        take(densi.rho.ptr(at + 1), 4, tag_rho, "ERROR - Sink form3 ");
      }
      // agree cuts the marks into slices of these lengths, in the same process order, to return
      // them to the owners.
      ngot(p) = n;
      pass.nimportcand += n;
    }
    // The imported copies take list entries 1 to nimportcand, ahead of the holder's own particles;
    // create_sink tells the two kinds apart by this position. The mark 0 makes a copy eligible for
    // the tests and for absorption.
    for (int32_t k = 1; k <= pass.nimportcand; ++k) {
      tlist.listtemp(k) = ntot + k;
      accrem.iremove(ntot + k) = 0;
    }
  } else if (mpiarri.irecvfrom(holder) > 0) {
    // The foreign candidate is put in the scratch slot just above ntot, so that getneigh can
    // search around it as around a particle of this process.
    const int32_t s = ntot + 1;
    if (s > idim) stop_stdout({"ERROR - ntot+igotnumber.GT.idim"});
    int64_t nb = 0;
    mpiu::probe(holder, tag_cand, nb);
    if (nb != 40) stop_print({"ERROR - Particle test ", nb / 8});
    mpiu::recv_exact(part.xyzmh.ptr(1, s), nb, holder, tag_cand);
    tlist.nlisttemp = 0;
    getneigh(s, part.npart, part.xyzmh(5, s), part.xyzmh, tlist.nlisttemp, nbruteneigh, tlist.listtemp.data());
    // The list in tlist must stay untouched until agree: the marks that come back are matched to
    // it entry by entry.
    const int32_t n = tlist.nlisttemp;
    const int32_t* d = displs_of(tlist.listtemp.data(), n);
    // The positions are sent even when the list is empty, because the holder probes for this
    // message in any case and reads the count from its size.
    mpiu::send_indexed(part.xyzmh.data(), 40, d, n, holder, tag_xyzmh);
    if (n > 0) {
      mpiu::send_indexed(part.vxyzu.data(), 32, d, n, holder, tag_vxyzu);
      mpiu::send_indexed(f1.f1vxyzu.data(), 32, d, n, holder, tag_f1);
      mpiu::send_indexed(densi.rho.data(), 4, d, n, holder, tag_rho);
    }
  }
}

// The three energies are taken from ener2, so this may be called only after creation_tests has
// halved the kinetic sum and added the pair potentials.
void energy_block(double e, double j, double alpha, double beta, double hc) {
  const int32_t u = logun.iuprint;
  const int32_t c = nextmpt.irhonex;
  auto line = [u](const char* label, double v) { fio::write_line(u, std::string(label) + fio::fmtPE(v, 14, 5)); };
  line(" total energy                   :", e);
  line(" thermal energy                 :", ener2.tterm);
  line(" gravitational potential energy :", ener2.tgrav);
  line(" kinetic energy                 :", ener2.tkin);
  line(" Jeans no.                      :", j);
  line(" alpha                          :", alpha);
  line(" beta total                     :", beta);
  line(" rho(irhonex)                   :", static_cast<double>(densi.rho(c)));
  line(" h(irhonex)                     :", hc);
  fio::write_line(u, std::string(" irhonex                        :") + fio::fmtI(sort.idumpslot(c), 8));
}

// B. The tests on the holder; true when the candidate may become a sink.
bool creation_tests() {
  auto& pass = sinkpass::pass;
  const int32_t u = logun.iuprint;
  const int32_t c = nextmpt.irhonex;
  const double xc = part.xyzmh(1, c), yc = part.xyzmh(2, c), zc = part.xyzmh(3, c);
  const double mc = part.xyzmh(4, c), hc = part.xyzmh(5, c);
  const double vxc = part.vxyzu(1, c), vyc = part.vxyzu(2, c), vzc = part.vxyzu(3, c);
  const double axc = f1.f1vxyzu(1, c), ayc = f1.f1vxyzu(2, c), azc = f1.f1vxyzu(3, c);
  const double racc2 = ptmass.raccout * ptmass.raccout;

  // Velocities are measured relative to the candidate, so it adds nothing to the kinetic and
  // rotational sums; its thermal energy has to be entered separately as the starting value.
  ener2.trotz = ener2.trotx = ener2.tkin = ener2.tgrav = 0.0;
  double troty = 0.0, divsum = 0.0;
  ener2.tterm = thermal(c);

  fio::write_free(u, {"getneigh initialisation ", pass.nimportcand});
  // The count starts at the number of imported copies, not at 0, so that the holder's own
  // neighbours are listed behind them.
  tlist.nlisttemp = pass.nimportcand;
  getneigh(c, part.npart, hc, part.xyzmh, tlist.nlisttemp, nbruteneigh, tlist.listtemp.data());
  fio::write_free(u, {"getneigh ", sort.idumpslot(c), part.npart, hc, tlist.nlisttemp});
  // This is the column of the sink that may follow: create_sink raises nptmass by one and then
  // reads the neighbours from the same column.
  const int32_t col = ptmass.nptmass + 1;
  nearmpt.iptneigh(col) = tlist.nlisttemp;

  int32_t nvalid = 0;
  for (int32_t k = 1; k <= tlist.nlisttemp; ++k) {
    const int32_t j = tlist.listtemp(k);
    nearmpt.listnearpt(k, col) = j;
    const double dx = part.xyzmh(1, j) - xc, dy = part.xyzmh(2, j) - yc, dz = part.xyzmh(3, j) - zc;
    // The tiny addend keeps r above zero, so that the divisions by r below stay finite for a
    // particle at the candidate's position.
    const double r2 = 1e-20 + dx * dx + dy * dy + dz * dz;
    fio::write_free(u, {k, j, accrem.iremove(j), r2});
    if (!(accrem.iremove(j) == 0 && r2 < racc2)) continue;
    ++nvalid;
    const double mj = part.xyzmh(4, j);
    const double dvx = part.vxyzu(1, j) - vxc, dvy = part.vxyzu(2, j) - vyc, dvz = part.vxyzu(3, j) - vzc;
    const double dax = f1.f1vxyzu(1, j) - axc, day = f1.f1vxyzu(2, j) - ayc, daz = f1.f1vxyzu(3, j) - azc;
    ener2.tkin += mj * (dvx * dvx + dvy * dvy + dvz * dvz);
    // Returns twice the energy of rotation about the axis normal to the plane (a, b); the factor
    // 0.5 is applied after the loop. With mj 2, (a, b) = (3, 4) and velocity (-4, 3), l is 25 and
    // the result 2 * 625 / 25 = 50, hence an energy of 25. A particle on the axis has no defined
    // rotation and counts as 0.
    auto rot = [mj](double a, double b, double va, double vb) {
      const double den = a * a + b * b;
      if (den == 0.0) return 0.0;
      const double l = a * vb - b * va;
      return mj * l * l / den;
    };
    ener2.trotx += rot(dy, dz, dvy, dvz);
    troty += rot(dz, dx, dvz, dvx);
    ener2.trotz += rot(dx, dy, dvx, dvy);
    const double r = std::sqrt(r2);
    const double hbar = 0.5 * (part.xyzmh(5, j) + hc);
    const double q = r / hbar;
    // q is compared with the constants themselves here
    KernelPair kp{0.0, -1.0 / r};
    if (q < kerne.wsupport) {
      const double q2 = q * q;
      // The table step is 1e-4 in q squared: q = 0.5 gives q2 = 0.25 and entry 2500, and s is what
      // remains of q2 beyond that entry.
      const int32_t i = static_cast<int32_t>(q2 * 1e4);
      const int32_t i1 = std::min(i + 1, 40000);
      const double s = q2 - i * 1e-4;
      const double h2 = hbar * hbar;
      kp.g = (table.gwtab(i) + (table.gwtab(i1) - table.gwtab(i)) * s * 1e4) / (h2 * h2);
      kp.phi = (table.fptab(i) + (table.fptab(i1) - table.fptab(i)) * s * 1e4) / hbar;
      if (q > kerne.wpart2) kp.phi += kerne.wpotc2 / r;
      else if (q > kerne.wpart1) kp.phi += kerne.wpotc1 / r;
    }
    // Projects the relative acceleration on the separation and weights it with the kernel
    // gradient; the sum serves as a divergence of the acceleration at the candidate.
    divsum -= mj * (dx * dax + dy * day + dz * daz) * kp.g / r;
    // These are the pairs of the candidate with its neighbours; the pairs among the neighbours are
    // added further down, once the divergence test has passed.
    ener2.tgrav += mj * mc * kp.phi;
    ener2.tterm += thermal(j);
  }
  fio::write_free(u, {"Ptmass nvalid, nlist ", nvalid, tlist.nlisttemp, sort.idumpslot(c), hc, densi.rho(c),
                      phase.iphase(c), nlim.nneigh(c)});

  const double divai = kerne.wnorm * divsum;
  // A negative value means that the surrounding gas is being accelerated towards the candidate.
  // With no valid neighbour the sum is 0 and creation ends here, before the ratios below divide by
  // tgrav.
  if (divai >= 0.0) {
    fio::write_free(u, {"Divai +ve => no pt mass creation yet ", divai});
    return false;
  }

  ener2.tkin *= 0.5;
  ener2.trotx *= 0.5;
  troty *= 0.5;
  ener2.trotz *= 0.5;
  // Selects the particles for the pair sum by removal mark and distance from the candidate, as the
  // first loop did for the other sums.
  auto valid = [&](int32_t j) {
    const double dx = part.xyzmh(1, j) - xc, dy = part.xyzmh(2, j) - yc, dz = part.xyzmh(3, j) - zc;
    return accrem.iremove(j) == 0 && dx * dx + dy * dy + dz * dz < racc2;
  };
  for (int32_t k = 1; k <= tlist.nlisttemp; ++k) {
    const int32_t jk = tlist.listtemp(k);
    if (!valid(jk)) continue;
    // Starting at k + 1 counts each pair once and leaves out a particle with itself: three valid
    // neighbours give the pairs 1-2, 1-3 and 2-3. The work grows with the square of the list
    // length.
    for (int32_t l = k + 1; l <= tlist.nlisttemp; ++l) {
      const int32_t jl = tlist.listtemp(l);
      if (!valid(jl)) continue;
      const double dx = part.xyzmh(1, jk) - part.xyzmh(1, jl), dy = part.xyzmh(2, jk) - part.xyzmh(2, jl),
                   dz = part.xyzmh(3, jk) - part.xyzmh(3, jl);
      const double r2 = dx * dx + dy * dy + dz * dz + 1e-20;
      const double hbar = 0.5 * (part.xyzmh(5, jk) + part.xyzmh(5, jl));
      const KernelPair kp = kernel_pair(r2 / (hbar * hbar), std::sqrt(r2), hbar);
      ener2.tgrav += part.xyzmh(4, jk) * part.xyzmh(4, jl) * kp.phi;
    }
  }

  // With tgrav -10, tterm 4, tkin 5 and a rotational norm of 5, J is 2.5, alpha 0.4, beta 0.5 and
  // E -1, which passes all three limits. The absolute values are needed because tgrav is negative
  // for bound gas.
  const double J = std::fabs(ener2.tgrav / ener2.tterm);
  const double alpha = 1.0 / J;
  const double beta = std::fabs(std::sqrt(troty * troty + ener2.trotx * ener2.trotx + ener2.trotz * ener2.trotz) /
                                ener2.tgrav);
  const double E = ener2.tkin + ener2.tgrav + ener2.tterm;
  std::vector<fio::FItem> why;
  // An energy variable of "r" skips the three limits, though not the divergence test above. An
  // empty reason list after the switch stands for success.
  switch (sinkpass::creation_verdict(alpha, beta, E, cgas.encal == "r")) {
    case 1: why = {"Ptmass failed on alpha = ", alpha}; break;
    case 2: why = {"Ptmass failed on alpha + beta = ", alpha, beta}; break;
    case 3: why = {"Ptmass failed on total energy (pos) = ", E}; break;
    default: break;
  }
  if (!why.empty()) {
    fio::write_line(u, " PROTOSTAR FORMATION UNSUCCESSFUL !!!");
    fio::write_free(u, why);
    energy_block(E, J, alpha, beta, hc);
    fio::flush(u);
    return false;
  }
  fio::write_line(u, " PROTOSTAR FORMATION SUCCESSFUL !!!");
  energy_block(E, J, alpha, beta, hc);
  fio::flush(u);
  return true;
}

// C. The candidate becomes sink n, absorbing its neighbours inside the outer
// accretion radius of the running centre of mass.
void create_sink(double tnow) {
  auto& pass = sinkpass::pass;
  auto& iaccsink = sinkpass::iaccsink();
  const int32_t u = logun.iuprint;
  const int32_t c = nextmpt.irhonex;
  // The raised count is the new sink's number and has to equal the column that creation_tests
  // filled with neighbours.
  const int32_t n = ++ptmass.nptmass;
  ptdump.iptdumpflag = 1;
  if (n >= iptdim) error("accrete", 3);
  pass.nacc_local(n) = 0;
  pass.macc_local(n) = 0.0f;
  // xs, vs, us and ms are the running state of the growing sink; the candidate's particle slot is
  // not overwritten until the loop is done.
  double xs[3] = {part.xyzmh(1, c), part.xyzmh(2, c), part.xyzmh(3, c)};
  double vs[3] = {part.vxyzu(1, c), part.vxyzu(2, c), part.vxyzu(3, c)};
  double us = part.vxyzu(4, c), ms = part.xyzmh(4, c);
  double L[3] = {0, 0, 0};
  const double racc2 = ptmass.raccout * ptmass.raccout;
  for (int32_t k = 1; k <= nearmpt.iptneigh(n); ++k) {
    const int32_t j = nearmpt.listnearpt(k, n);
    iaccsink(j) = 0;
    double dx[3], dv[3];
    for (int a = 0; a < 3; ++a) {
      // Distance and velocity are taken from the running centre of mass, which moves with each
      // absorbed particle. Whether a particle near the edge is taken can therefore depend on the
      // order of the list.
      dx[a] = part.xyzmh(a + 1, j) - xs[a];
      dv[a] = part.vxyzu(a + 1, j) - vs[a];
    }
    const double d2 = dx[0] * dx[0] + dx[1] * dx[1] + dx[2] * dx[2];
    if (!(d2 < racc2 && accrem.iremove(j) == 0)) continue;
    accrem.iremove(j) = 1;
    phase.iphase(j) = -1;
    iaccsink(j) = n;
    // Only the holder's own particles enter its accretion list. Imported copies are just marked
    // here, and their owners enter them in agree.
    if (k > pass.nimportcand) {
      nextmpt.iptnew = 1;
      if (++acclist.nlstacc > nlstaccmax) stop_print({"ERROR nlstacc ", acclist.nlstacc});
      acclist.listacc(acclist.nlstacc) = j;
      pass.naccthis += 1;
    }
    const double mj = part.xyzmh(4, j);
    // The reduced mass turns the relative motion into the pair's angular momentum about its common
    // centre, which goes into spin because the merged body keeps only the centre's motion. With mj
    // 1 and ms 3, M is 4 and mu 0.75.
    const double M = mj + ms, mu = mj * ms / M;
    L[0] += mu * (dx[1] * dv[2] - dx[2] * dv[1]);
    L[1] += mu * (dx[2] * dv[0] - dx[0] * dv[2]);
    L[2] += mu * (dx[0] * dv[1] - dx[1] * dv[0]);
    for (int a = 0; a < 3; ++a) {
      // The averages need the sink mass from before this particle, so ms is raised to M only at
      // the end of the step.
      vs[a] = (ms * vs[a] + mj * part.vxyzu(a + 1, j)) / M;
      xs[a] = (ms * xs[a] + mj * part.xyzmh(a + 1, j)) / M;
    }
    us = (ms * us + mj * part.vxyzu(4, j)) / M;
    pass.macc_local(n) += static_cast<float>(mj);
    pass.nacc_local(n) += 1;
    fio::write_free(u, {"add = ", k, d2, ms});
    ms = M;
  }
  fio::write(u, "('PROTOSTAR CREATION, mass = ',1PE12.5,' time = ',1PE14.7)", {ms, tnow});
  fio::write(u, "('   accretion radius = ',1PE12.5)", {ptmass.raccout});

  // From here on the smoothing length slot of this particle holds the sink's accretion radius.
  part.xyzmh(5, c) = ptmass.raccout;
  for (int a = 0; a < 3; ++a) {
    part.xyzmh(a + 1, c) = xs[a];
    part.vxyzu(a + 1, c) = vs[a];
  }
  part.xyzmh(4, c) = ms;
  part.vxyzu(4, c) = us;
  ener3.potenadd(c) = 0.0f;

  ptmass.spinx(n) = ptmass.spinadx(n) = L[0];
  ptmass.spiny(n) = ptmass.spinady(n) = L[1];
  ptmass.spinz(n) = ptmass.spinadz(n) = L[2];
  ptmass.angaddx(n) = ptmass.angaddy(n) = ptmass.angaddz(n) = 0.0;
  // The sink's mass and momentum are kept as a base value plus an increment. The base takes the
  // full values at birth and the increments start at zero, so that their sum is right from the
  // start.
  accurpt.xmassacc(n) = ms;
  accurpt.dmassacc(n) = 0.0;
  accurpt.xmomaccx(n) = ms * vs[0];
  accurpt.xmomaccy(n) = ms * vs[1];
  accurpt.xmomaccz(n) = ms * vs[2];
  accurpt.dmomaccx(n) = accurpt.dmomaccy(n) = accurpt.dmomaccz(n) = 0.0;

  // A step longer than istepmin is cut to it, with it1 at the half step and it2 at the end. With
  // it0 1024 and istepmin 8 they become 1028 and 1032. A step that is already shorter is kept.
  if (init.istepmin < timei.isteps(c)) {
    timei.it1(c) = timei.it0(c) + init.istepmin / 2;
    timeextra.it2(c) = timei.it0(c) + init.istepmin;
    timei.isteps(c) = init.istepmin;
  }

  // Replaces the column used for absorption by a new search around the sink's final position. It
  // starts from 0, so the imported copies drop out, and it passes half of raccout where the other
  // searches pass a smoothing length.
  tlist.nlisttemp = 0;
  getneigh(c, part.npart, 0.5 * ptmass.raccout, part.xyzmh, tlist.nlisttemp, nbruteneigh, tlist.listtemp.data());
  nearmpt.iptneigh(n) = tlist.nlisttemp;
  for (int32_t k = 1; k <= tlist.nlisttemp; ++k) nearmpt.listnearpt(k, n) = tlist.listtemp(k);

  phase.iphase(c) = static_cast<int8_t>(ptmass.iptcreate);
  // Accretion takes only particles marked 0, so -1 keeps the sink itself from being absorbed.
  accrem.iremove(c) = -1;
  if (initpt.initialptm == 0) initpt.initialptm = ptmass.iptcreate;
  // The two entries link slot and sink number in both directions and must agree: iptpart leads
  // from the particle to the sink, listpm back to the particle.
  ptmass.iptpart(c) = static_cast<int16_t>(n);
  ptmass.listpm(n) = c;
  ghost.hasghost(c) = 0;
}

// The density pass keeps candidates away from this process's own sinks only;
// a candidate closer than critrad to a sink of another process would make a
// second sink beside it.  Every process shares its sinks' positions (when
// the run has sinks) and the holder tests its candidate against them.
bool near_a_sink_elsewhere() {
  // Both values are common to all processes, so they all leave here or all go on to the sums
  // below. A condition that differs between processes may not come before those calls.
  if (mpi.numproc <= 1 || ptmass.nptmasstot == 0) return false;
  const int32_t np = mpi.numproc, me = mpi.iproc;
  static FArray1<double> pos{3 * iptdim * nummaxproc};
  const int32_t n = 3 * iptdim * np;
  // The static buffers still hold the summed values of the last call and must be cleared. Each
  // process then fills just its own block, so that adding the blocks of all processes amounts to
  // collecting them.
  for (int32_t k = 1; k <= n; ++k) pos(k) = 0.0;
  static FSmall<int32_t, nummaxproc, 0> count{};
  for (int32_t p = 0; p < np; ++p) count(p) = 0;
  count(me) = ptmass.nptmass;
  // Process p owns the iptdim places from iptdim * p on. With iptdim 10, sink 2 of process 1 goes
  // to entries 34 to 36.
  for (int32_t k = 1; k <= ptmass.nptmass; ++k)
    for (int c = 1; c <= 3; ++c) pos(3 * (iptdim * me + k - 1) + c) = part.xyzmh(c, ptmass.listpm(k));
  mpiu::sum_all(pos.data(), n);
  mpiu::sum_all(count.data(), np);
  // Processes without a candidate leave only now, after they have taken part in both sums.
  if (nextmpt.icandlocal != 1) return false;
  const int32_t c = nextmpt.irhonex;
  const double r2 = ptmass.critrad * ptmass.critrad;
  for (int32_t p = 0; p < np; ++p) {
    if (p == me) continue;
    for (int32_t k = 1; k <= count(p); ++k) {
      double d2 = 0;
      for (int a = 1; a <= 3; ++a) {
        const double d = part.xyzmh(a, c) - pos(3 * (iptdim * p + k - 1) + a);
        d2 += d * d;
      }
      if (d2 < r2) return true;
    }
  }
  return false;
}

// D. Agreement, and the removal of absorbed copies by their owners.
void agree(int32_t ntot) {
  auto& pass = sinkpass::pass;
  const int32_t me = mpi.iproc, np = mpi.numproc;
  const int32_t holder = mpiint.iproccand;
  // All processes must come here, with or without a candidate, since the sum waits for each of
  // them.
  nextmpt.icandtot = mpiu::sum_all(nextmpt.icandlocal);
  // The identity of the new sink (its candidate's), for the records of the
  // copies it absorbed, which their owners write.
  if (nextmpt.icandtot == 1) {
    if (me == holder) pass.newsink = unique.iunique(sort.idumpslot(nextmpt.irhonex));
    if (np > 1) mpiu::bcast(pass.newsink, holder);
  }
  if (me == holder) {
    if (nextmpt.icandtot == 1 && mpilog.lexchangeany) {
      // Walks over the processes in the order used by gather_neighbours, so that each owner
      // receives the marks of exactly the particles it sent. An owner that sent none still gets
      // its empty message.
      int32_t sent = 0, at = ntot;
      for (int32_t p = 0; p < np; ++p) {
        if (p == me || !mpilog.lexchange(p)) continue;
        mpiu::send_bytes(accrem.iremove.ptr(at + 1), ngot(p), p, tag_marks);
        at += ngot(p);
        sent += ngot(p);
      }
      if (sent != pass.nimportcand)
        stop_print({"ERROR - inumber.NE.inumbertotal ", sent, pass.nimportcand});
    }
    // The scratch marks are reset whether or not a sink was made, since gather_neighbours set them
    // to 0 in either case.
    for (int32_t k = 1; k <= pass.nimportcand; ++k) accrem.iremove(ntot + k) = -1;
  } else if (mpiarri.irecvfrom(holder) > 0 && nextmpt.icandtot == 1) {
    int64_t nb = 0;
    mpiu::probe(holder, tag_marks, nb);
    // Mark k belongs to entry k of the list built in gather_neighbours, hence the two lengths have
    // to be equal.
    if (nb != tlist.nlisttemp) stop_stdout({"ERROR - nlist.NE.inumber ", me, holder, tlist.nlisttemp, nb});
    if (ntot + nb > idim) stop_stdout({"ERROR - ntot+inumber.GT.idim"});
    mpiu::recv_exact(accrem.iremove.ptr(ntot + 1), nb, holder, tag_marks);
    int32_t ntaken = 0;
    for (int32_t k = 1; k <= nb; ++k) {
      // Every received mark is spent here: the slots above ntot are scratch
      // and must read "not marked" (-1) for the particles that come there.
      const int8_t mark = accrem.iremove(ntot + k);
      accrem.iremove(ntot + k) = -1;
      if (mark != 1) continue;
      const int32_t j = tlist.listtemp(k);
      phase.iphase(j) = -1;
      accrem.iremove(j) = 1;
      if (++acclist.nlstacc > nlstaccmax) stop_print({"ERROR nlstacc 2 ", acclist.nlstacc});
      acclist.listacc(acclist.nlstacc) = j;
      // A value of -1 tells that the particle went to a sink on another process; the process's own
      // sinks are entered by their positive number.
      sinkpass::iaccsink()(j) = -1;
      ++ntaken;
    }
    pass.naccthis += ntaken;
    if (ntaken > 0) nextmpt.iptnew = 1;
  }
  ptmass.nptmasstot = mpiu::sum_all(ptmass.nptmass);
  // Processes that have made no sink hold 0 here, so the maximum hands them the type set where one
  // was made.
  initpt.initialptm = mpiu::max_all(initpt.initialptm);
}

}  // namespace

namespace sinkpass {

int creation_verdict(double alpha, double beta, double E, bool skip) {
  if (skip) return 0;
  if (alpha > 0.5) return 1;
  if (alpha + beta > 1.0) return 2;
  if (!(E < 0.0)) return 3;
  return 0;
}

// All processes must call this together with the same candidate holder agreed, because the
// gathering, the test against distant sinks and the agreement exchange messages even where no
// candidate is held.
void creation(double tnow, int32_t ntot) {
  pass.nimportcand = 0;
  if (mpi.numproc > 1) gather_neighbours(ntot);
  const bool near = near_a_sink_elsewhere();
  if (nextmpt.icandlocal == 1 && accrem.iremove(nextmpt.irhonex) == 0) {
    // Room for one more sink: at most 10 in the run, 9 on one process.
    if (near) {
      fio::write_free(logun.iuprint, {"Ptmass creation refused: a sink of another process within critrad ",
                                      ptmass.critrad});
      // Each refusal clears icandlocal before agree sums it, which is how the other processes
      // learn that no particles were taken.
      nextmpt.icandlocal = 0;
    } else if (ptmass.nptmasstot >= iptdim || ptmass.nptmass >= iptdim - 1) {
      fio::write_free(logun.iuprint, {"WARNING - no room for another sink, creation refused: ", ptmass.nptmass,
                                      ptmass.nptmasstot, iptdim});
      if (logun.iuprint != 6)
        fio::write_free(6, {"WARNING - no room for another sink, creation refused: ", ptmass.nptmass,
                            ptmass.nptmasstot, iptdim});
      nextmpt.icandlocal = 0;
    } else if (creation_tests()) {
      create_sink(tnow);
    } else {
      nextmpt.icandlocal = 0;
    }
  }
  agree(ntot);
}

}  // namespace sinkpass
