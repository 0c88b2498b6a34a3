// The grouped walk over one subtree, written once for any register width.
//
// Included by treef.cpp once per instruction set, each time inside its own
// namespace that defines `Lanes` (the register type V of kWidth doubles, its
// mask type M, and set1, load, store, vmax, vsqrt, bits and select), so it
// has no include guard.  Every operation is lane by lane (no fused
// multiply-add, no reassociation), so a lane's arithmetic is the one-lane
// walk's whatever the width.

#include "tree/nodelaw.h"

// Walks the entries q..end-1 (one subtree) for the lanes of the group: the
// summing gravity walk (Gravity), or the candidate-neighbour walk without
// gravity.
template <bool Gravity>
void group_range(GroupWalk& f, int32_t q, const int32_t end) {
  using V = Lanes::V;
  using M = Lanes::M;
  constexpr int W = Lanes::kWidth;
  constexpr int kRegs = kGroupLanes / W;
  constexpr uint32_t kRegMask = (1u << W) - 1u;
  const WalkEntry* const w = f.w;
  const int32_t ntreepart = f.ntreepart;
  const int nr = (f.n + W - 1) / W;
  const V wsup = Lanes::set1(f.wsup), theta2 = Lanes::set1(f.theta2);
  const V tiny = Lanes::set1(1e-20);
  // The group's sums in registers' shape: distant particles (a) and accepted
  // nodes (n), component c of register l.
  V(*const sa)[kRegs] = reinterpret_cast<V(*)[kRegs]>(f.sa);
  V(*const sn)[kRegs] = reinterpret_cast<V(*)[kRegs]>(f.sn);
  V x[kRegs], y[kRegs], z[kRegs], hi[kRegs], r2cur[kRegs];
  for (int l = 0; l < nr; ++l) {
    x[l] = Lanes::load(f.x + W * l);
    y[l] = Lanes::load(f.y + W * l);
    z[l] = Lanes::load(f.z + W * l);
    hi[l] = Lanes::load(f.hi + W * l);
    r2cur[l] = Lanes::load(f.r2cur + W * l);
  }
  // Lanes that accepted an opened node wait for the end of its subtree.
  struct Wait {
    int32_t at;
    uint32_t lanes;
  };
  Wait wait[kGroupWaitMax];
  int nwait = 0;
  uint32_t active = f.lanes;
  while (q < end) {
    while (nwait > 0 && wait[nwait - 1].at == q) active |= wait[--nwait].lanes;
    const WalkEntry& e = w[q];
    const int32_t k = e.idx;
    const V ex = Lanes::set1(e.x), ey = Lanes::set1(e.y), ez = Lanes::set1(e.z);
    V dx[kRegs], dy[kRegs], dz[kRegs], d2[kRegs];
    for (int l = 0; l < nr; ++l) {
      dx[l] = ex - x[l];
      dy[l] = ey - y[l];
      dz[l] = ez - z[l];
      d2[l] = dx[l] * dx[l] + dy[l] * dy[l] + dz[l] * dz[l];
    }
    if (k > ntreepart) {
      __builtin_prefetch(&w[e.skip]);
      const V rkv = Lanes::set1(e.r), hk = Lanes::set1(e.h);
      const V rk2 = rkv * rkv;
      uint32_t open = 0;
      for (int l = 0; l < nr; ++l) {
        const V rker = wsup * Lanes::vmax(hi[l], hk) + rkv;
        if constexpr (Gravity) {
          const M o = (rker * rker > d2[l]) | (rk2 > theta2 * d2[l]);
          open |= Lanes::bits(o) << (W * l);
        } else {
          open |= Lanes::bits(rker * rker > d2[l]) << (W * l);
        }
      }
      open &= active;
      const uint32_t acc = active & ~open;
      if (Gravity && acc) {
        const WalkNodeGrav& gq = f.g[q];
        const V mm = Lanes::set1(gq.m);
        V S[6];
        for (int c = 0; c < 6; ++c) S[c] = Lanes::set1(gq.s[c]);
        for (int l = 0; l < nr; ++l) {
          const uint32_t sel = (acc >> (W * l)) & kRegMask;
          if (!sel) continue;
          V t[4];
          node_law(mm, S, dx[l], dy[l], dz[l], d2[l] + tiny, t);
          for (int c = 0; c < 4; ++c) sn[c][l] += Lanes::select(t[c], sel);
        }
      }
      if (!open) {
        q = e.skip;
        continue;
      }
      if (acc) {
        wait[nwait++] = {e.skip, acc};
        active = open;
      }
      ++q;
      continue;
    }
    const int32_t ql = q++;
    const int8_t phj = f.iph[k];
    const bool jgas = is_gas_or_solid(phj);
    uint32_t direct = active;
    if (jgas) {
      uint32_t nb = 0;
      if (f.iscur[k]) {
        for (int l = 0; l < nr; ++l) nb |= Lanes::bits(d2[l] < r2cur[l]) << (W * l);
      } else {
        const V hjv = Lanes::set1(entry(f.p, k)[4]);
        for (int l = 0; l < nr; ++l) {
          const V rr = wsup * Lanes::vmax(hi[l], hjv);
          nb |= Lanes::bits(d2[l] < rr * rr) << (W * l);
        }
      }
      direct &= ~nb;
      if (!Gravity && (nb & active)) {
        f.outleaf[f.nout] = f.lbeg[ql];
        f.outlanes[f.nout++] = static_cast<uint16_t>(nb & active);
      }
    }
    if (!Gravity || !direct) continue;
    const double mk = e.h;
    if (!is_ptmass(phj)) {
      const V mv = Lanes::set1(mk);
      for (int l = 0; l < nr; ++l) {
        const uint32_t sel = (direct >> (W * l)) & kRegMask;
        if (!sel) continue;
        const V r2 = d2[l] + tiny;
        const V r = Lanes::vsqrt(r2);
        const V F = mv / (r2 * r), P = mv / r;
        sa[3][l] += Lanes::select(P, sel);
        sa[0][l] += Lanes::select(F * dx[l], sel);
        sa[1][l] += Lanes::select(F * dy[l], sel);
        sa[2][l] += Lanes::select(F * dz[l], sel);
      }
    } else {
      const double hk = phj == 5 ? entry(f.p, k)[4] : 0.0;
      for (uint32_t b = direct; b; b &= b - 1) {
        const int ln = __builtin_ctz(b), l = ln / W, s = ln % W;
        const double r2 = d2[l][s] + 1e-20;
        const double r = std::sqrt(r2);
        const PairGrav gr = treegrav::direct_pull(false, f.phi[ln], 0.0, k, phj, mk, hk, r2, r);
        sa[3][l][s] += gr.P;
        sa[0][l][s] += gr.F * dx[l][s];
        sa[1][l][s] += gr.F * dy[l][s];
        sa[2][l][s] += gr.F * dz[l][s];
      }
    }
  }
}
