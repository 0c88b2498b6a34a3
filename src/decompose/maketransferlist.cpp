// Fitting the decomposition to the particles after an interval, and the
// owner of every slot.  Process 0 drives the bisections of the cartesian and
// binary types on counts summed over all processes; every process takes part
// in the same sequence of reductions, broadcasts and messages.
#include <cmath>
#include <cstdint>
#include <vector>

#include "commons/active.h"
#include "commons/densi.h"
#include "commons/mpi.h"
#include "commons/mpiall.h"
#include "commons/mpiarrr.h"
#include "commons/mpichar.h"
#include "commons/mpireal.h"
#include "decompose/decompose.h"
#include "decompose/internal.h"
#include "base/error.h"
#include "base/mpiutil.h"
#include "io/fio.h"

namespace {

constexpr int tagcount = 161;  // bisection counts sent to process 0

// True until the first call has returned: the cartesian boundaries then
// start from a uniform guess.
bool firstcall = true;

void line(const std::vector<fio::FItem>& items) {
  std::vector<fio::FItem> all;
  all.reserve(items.size() + 1);
  all.emplace_back(mpi.iproc);
  for (const auto& it : items) all.push_back(it);
  fio::write_free(6, all);
}

// Index of boundary j of axis a (1-based) in splitpos.
int32_t cart(int32_t a, int32_t j) { return 31 * (a - 1) + j; }
int32_t node_entry(int32_t node) { return nsplitcart + node; }

// The box round every slot of every process (removed slots included).  The
// start values put zero inside the box on every axis.
void bounding_box(int32_t npart, const FArray2<double>& xyzmh) {
  for (int a = 1; a <= 3; ++a) {
    mpiarrr.boxmax(a) = -1e-30;
    mpiarrr.boxmin(a) = 1e-30;
  }
  for (int32_t i = 1; i <= npart; ++i)
    for (int a = 1; a <= 3; ++a) {
      const double c = xyzmh(a, i);
      if (c > mpiarrr.boxmax(a)) mpiarrr.boxmax(a) = c;
      if (c < mpiarrr.boxmin(a)) mpiarrr.boxmin(a) = c;
    }
  for (int a = 1; a <= 3; ++a) {
    mpiarrr.boxmax(a) = mpiu::max_all(mpiarrr.boxmax(a));
    mpiarrr.boxmin(a) = mpiu::min_all(mpiarrr.boxmin(a));
  }
}

// The global total of one bisection pass: every other process sends its
// count to process 0, which adds them in any order.
int32_t gather_count(int32_t nfound) {
  ++decomp::balance_stats().passes;
  if (mpi.numproc <= 1) return nfound;
  if (mpi.iproc != 0) {
    mpiu::send_bytes(&nfound, sizeof nfound, 0, tagcount);
    return nfound;
  }
  int32_t total = nfound;
  for (int32_t p = 1; p < mpi.numproc; ++p) {
    int64_t nbytes = 0;
    const int src = mpiu::probe(mpiu::any_source, tagcount, nbytes);
    if (nbytes != static_cast<int64_t>(sizeof(int32_t)))
      fail("ERROR - balance bisection count message ", {static_cast<long long>(nbytes), src});
    int32_t v = 0;
    mpiu::recv_exact(&v, nbytes, src, tagcount);
    total += v;
  }
  return total;
}

// Step 2: the disc centre moves to the densest gas particle when it is
// denser than rhocentre.  A process without gas of positive density offers
// 0, shows its current centre, and never wins.
void recentre(int32_t npart, const FArray2<double>& xyzmh, const FArray1<int8_t>& iphase) {
  float rhomax = 0.0f;
  int32_t ifound = 0;
  for (int32_t i = 1; i <= npart; ++i)
    if (iphase(i) == 0 && densi.rho(i) > rhomax) {
      rhomax = densi.rho(i);
      ifound = i;
    }
  line({": BAL found ", ifound, rhomax});
  if (ifound > 0)
    line({": BAL loc ", xyzmh(1, ifound), xyzmh(2, ifound), xyzmh(3, ifound)});
  else
    line({": BAL loc ", mpireal.xcentre, mpireal.ycentre, mpireal.zcentre});
  const float rhoglobal = mpiu::max_all(rhomax);
  if (!(static_cast<double>(rhoglobal) > mpireal.rhocentre) || !(rhoglobal > 0.0f)) {
    line({": BALANCE: location unchanged"});
    return;
  }
  const int32_t inum = (ifound > 0 && rhomax == rhoglobal) ? mpi.iproc + 1 : 0;
  line({": BAL inum ", inum, rhoglobal});
  const int32_t inumkeep = mpiu::max_all(inum) - 1;
  line({": BAL inumkeep ", inumkeep});
  if (inumkeep < 0 || inumkeep >= mpi.numproc) fail("ERROR - Balance: Invalid inumkeep ", {inumkeep});
  if (mpi.iproc == inumkeep) {
    mpireal.xcentre = xyzmh(1, ifound);
    mpireal.ycentre = xyzmh(2, ifound);
    mpireal.zcentre = xyzmh(3, ifound);
  }
  mpiu::bcast(&mpireal.xcentre, 1, inumkeep);
  mpiu::bcast(&mpireal.ycentre, 1, inumkeep);
  mpiu::bcast(&mpireal.zcentre, 1, inumkeep);
  line({": BALANCE location ", mpireal.xcentre, mpireal.ycentre, mpireal.zcentre});
}

void total_active() {
  mpiint.nactivetot = mpiu::sum_all(active.nactive);
  line({" BAL nactivetot ", mpiint.nactivetot});
}

std::vector<fio::FItem> cart_coords(const char* text) {
  std::vector<fio::FItem> items = {text};
  for (int32_t a = 1; a <= 3; ++a)
    for (int32_t j = 1; j <= mpiarri.nsplit(a); ++j) items.emplace_back(mpiarrr.splitpos(cart(a, j)));
  return items;
}

// Step 3: the slab boundaries of each axis, one bisection per boundary.
void fit_cartesian(int32_t npart, const FArray2<double>& xyzmh, const FArray1<int8_t>& iphase) {
  line({" BAL entered mpitype.EQ.c"});
  decomp::power_of_two_levels();
  // The slab counts of fewer than 4 processes give no cell (and one process
  // would take the root of a negative number).
  if (mpi.numproc < 4) fail("ERROR - mpitype c needs at least 4 processes ", {mpi.numproc});
  total_active();
  const int32_t p = mpi.numproc;
  int32_t n1 = 2 * static_cast<int32_t>(0.5 * std::cbrt(p - 0.1)) + 2;
  const int32_t q = p / n1;
  int32_t n2 = 2 * static_cast<int32_t>(0.5 * std::sqrt(q - 0.1)) + 2;
  int32_t n3 = q / n2;
  line({" BAL nsplit ", n1, n2, n3});
  mpiu::bcast(&n1, 1, 0);
  mpiu::bcast(&n2, 1, 0);
  mpiu::bcast(&n3, 1, 0);
  mpiarri.nsplit(1) = n1;
  mpiarri.nsplit(2) = n2;
  mpiarri.nsplit(3) = n3;

  bounding_box(npart, xyzmh);
  for (int32_t a = 1; a <= 3; ++a) mpiarrr.splitpos(cart(a, mpiarri.nsplit(a))) = mpiarrr.boxmax(a);
  if (firstcall) {
    for (int32_t a = 1; a <= 3; ++a) {
      const int32_t n = mpiarri.nsplit(a);
      for (int32_t j = 1; j <= n - 1; ++j)
        mpiarrr.splitpos(cart(a, j)) = mpiarrr.boxmin(a) + j * (mpiarrr.boxmax(a) - mpiarrr.boxmin(a)) / n;
    }
    line(cart_coords(" BAL: Guess coords "));
  }

  for (int32_t a = 1; a <= 3; ++a) {
    const int32_t n = mpiarri.nsplit(a);
    for (int32_t j = 1; j <= n - 1; ++j) {
      const int32_t ntarget = mpiint.nactivetot / n;
      double& boundary = mpiarrr.splitpos(cart(a, j));
      double trial = boundary;
      const double lower = j == 1 ? mpiarrr.boxmin(a) : mpiarrr.splitpos(cart(a, j - 1));
      double step = 0.5 * (trial - lower);
      int32_t prevtotal = 0;
      int32_t istop = 0;
      const bool last = j == n - 1 && j > 1;
      for (;;) {
        mpiu::bcast(&trial, 1, 0);
        boundary = trial;
        if (istop) break;
        int32_t nfound = 0;
        for (int32_t i = 1; i <= npart; ++i) {
          if (iphase(i) < 0) continue;
          const double c = xyzmh(a, i);
          if (j == 1)
            nfound += c < trial;
          else if (j == n - 1)
            nfound += c >= trial;
          else
            nfound += lower <= c && c < trial;
        }
        line({" BAL found ", nfound, " for ", j, a});
        const int32_t total = gather_count(nfound);
        if (mpi.iproc == 0) {
          line({" BAL nfound tot ", total, prevtotal, step});
          const bool more = total > ntarget;
          if (last)
            trial += more ? step : -step;
          else
            trial += more ? -step : step;
          step *= 0.5;
          if (total == prevtotal) istop = 1;
          prevtotal = total;
          line({" BAL new ", trial, j, a});
        }
        mpiu::bcast(&istop, 1, 0);
      }
    }
  }
  line(cart_coords(" BAL: New coords "));
}

// Step 4: the cut of every node of the binary tree, level by level, each
// from the midpoint of its node's box.
void fit_binary(int32_t npart, const FArray2<double>& xyzmh, const FArray1<int8_t>& iphase) {
  line({" BAL entered mpitype.EQ.b"});
  const int32_t nlev = decomp::power_of_two_levels();
  line({": BAL number of splits is ", nlev});
  total_active();
  bounding_box(npart, xyzmh);
  // nodebox: upper corner in 1..3, lower corner in 4..6.
  auto upper = [](int ax) -> double& { return mpiarrr.nodebox(ax + 1); };
  auto lower = [](int ax) -> double& { return mpiarrr.nodebox(ax + 4); };
  for (int32_t lev = 0; lev < nlev; ++lev) {
    const int32_t width = 1 << lev;
    for (int32_t k = 0; k < width; ++k) {
      const int32_t node = width + k;
      for (int ax = 0; ax < 3; ++ax) {
        upper(ax) = mpiarrr.boxmax(ax + 1);
        lower(ax) = mpiarrr.boxmin(ax + 1);
      }
      for (int32_t c = 0; c < lev; ++c) {
        const int32_t anc = (1 << c) + (k % (1 << c));
        const double cut = mpiarrr.splitpos(node_entry(anc));
        if (((k >> c) & 1) == 0)
          upper(c % 3) = cut;
        else
          lower(c % 3) = cut;
      }
      const int ax = lev % 3;
      int32_t ntarget = 0;
      double trial = 0.0, step = 0.0;
      if (mpi.iproc == 0) {
        ntarget = mpiint.nactivetot / (2 * width);
        trial = lower(ax) + 0.5 * (upper(ax) - lower(ax));
        step = 0.25 * (upper(ax) - lower(ax));
        line({" BAL ntarget ", ntarget, ax + 1, step, upper(ax), lower(ax)});
        lower(ax) = trial;
      }
      int32_t istop = 0;
      int32_t prevtotal = 0;
      for (;;) {
        mpiu::bcast(&trial, 1, 0);
        mpiarrr.splitpos(node_entry(node)) = trial;
        lower(ax) = trial;
        if (mpi.iproc == 0) {
          line({" BAL splitpos ", trial});
          line({" BAL search ", lower(0), upper(0), lower(1), upper(1), lower(2), upper(2)});
        }
        if (istop) break;
        int32_t nfound = 0;
        int32_t lastaxis = 0;  // where the box test of the last slot ended (4: inside)
        for (int32_t i = 1; i <= npart; ++i) {
          if (iphase(i) < 0) continue;
          int32_t a = 0;
          while (a < 3 && xyzmh(a + 1, i) >= lower(a) && xyzmh(a + 1, i) < upper(a)) ++a;
          lastaxis = a + 1;
          if (a == 3) ++nfound;
        }
        line({" BAL found ", nfound, " for ", k + 1, lastaxis});
        const int32_t total = gather_count(nfound);
        if (mpi.iproc == 0) {
          line({" BAL nfound tot ", total, prevtotal, step});
          // A trial that leaves exactly the target count above it is the
          // cut: moving it once more, as the search does after every other
          // count, would throw away the balance just found (at the node's
          // midpoint by a quarter of the node, on a symmetric lattice).
          if (total == ntarget) {
            istop = 1;
          } else {
            trial += total > ntarget ? step : -step;
            step *= 0.5;
            if (step < 1e-10) istop = 1;
          }
          prevtotal = total;
          line({" BAL new", trial, ax + 1});
        }
        mpiu::bcast(&istop, 1, 0);
      }
    }
  }
  std::vector<fio::FItem> items = {" BAL: New coords "};
  for (int32_t node = 1; node <= mpi.numproc - 1; ++node) items.emplace_back(mpiarrr.splitpos(node_entry(node)));
  line(items);
}

}  // namespace

void reset_decomposition_fit() { firstcall = true; }

void maketransferlist(int32_t npart, decomp::RankCounts& numsend, FArray1<int32_t>& iprocsend,
                      FArray2<double>& xyzmh, FArray1<int8_t>& iphase) {
  for (int32_t r = 1; r <= mpi.numproc; ++r) numsend(r) = 0;
  const char type = mpichar.mpitype[0];
  if (type == 'r') recentre(npart, xyzmh, iphase);
  if (type == 'c') fit_cartesian(npart, xyzmh, iphase);
  if (type == 'b') fit_binary(npart, xyzmh, iphase);
  for (int32_t i = 1; i <= npart; ++i) {
    if (iphase(i) < 0) {
      iprocsend(i) = -1;
      continue;
    }
    const int32_t r = classify(type, xyzmh(1, i), xyzmh(2, i), xyzmh(3, i));
    iprocsend(i) = r;
    ++numsend(r + 1);
  }
  firstcall = false;
}
