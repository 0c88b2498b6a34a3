// Pieces of the merge of two tree entries a and b into their parent node,
// shared by the tree build and the tree revision (which differ in where they
// put the centre and how they guard the radius).
#pragma once
#include <cstdint>

#include "commons/treecom_P.h"

// Mass of tree entry e at r (x, y, z, m, h) as the tree counts it: a particle
// slot's mass times its in-tree flag, a node's mass as it stands.
inline double tree_mass(int32_t e, const double* r, int32_t ntreepart) {
  return e <= ntreepart ? r[3] * datums.imassintree(e) : r[3];
}

// Total mass of the pair and the mass fractions of its two members (one half
// each when both are massless).
struct PairWeights {
  double M, fa, fb;
};
inline PairWeights pair_weights(double ma, double mb) {
  const double M = ma + mb;
  if (M == 0.0) return {M, 0.5, 0.5};
  return {M, ma / M, mb / M};
}

// Second moments Sxx Syy Szz Sxy Syz Sxz of the parent, s[1..6], about its
// centre: the pair's own term mu d d (mu = M fa fb, d from a to b) plus the
// moments that node children carry (a particle has none).
inline void merge_moments(float* s, double mu, double dx, double dy, double dz, int32_t a,
                          const float* sa, int32_t b, const float* sb, int32_t ntreepart) {
  s[1] = static_cast<float>(mu * dx * dx);
  s[2] = static_cast<float>(mu * dy * dy);
  s[3] = static_cast<float>(mu * dz * dz);
  s[4] = static_cast<float>(mu * dx * dy);
  s[5] = static_cast<float>(mu * dy * dz);
  s[6] = static_cast<float>(mu * dx * dz);
  if (a > ntreepart)
    for (int k = 1; k < 7; ++k) s[k] += sa[k];
  if (b > ntreepart)
    for (int k = 1; k < 7; ++k) s[k] += sb[k];
}
