// Block kerne: the constants of the smoothing kernel (M4 cubic spline).
#pragma once

struct kerne_t {
  double wnorm = 0.0;      // W = wnorm w(q) / h^3
  double wsupport = 0.0;   // support radius in smoothing lengths (2)
  double wpart1 = 0.0;     // q at the end of the first piece (1)
  double wpart2 = 0.0;     // q at the end of the second piece (2)
  double wself = 0.0;      // w(0), weight of the self contribution to the density
  double wpotc1 = 0.0;     // coefficient of 1/q added to fptab beyond wpart1 (1/15)
  double wpotc2 = 0.0;     // coefficient of 1/q added to fptab beyond wpart2 (0)
  double wnormdust = 0.0;  // normalisation of q^2 w(q) (dust-gas drag sums)
};
inline kerne_t kerne;
