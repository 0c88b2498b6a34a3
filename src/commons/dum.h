// Block dum: the predicted state handed to the tree and the derivative
// evaluation.  Entries 1..ntot of dumxyzmh are particle slots, the tree nodes
// follow (ntreepart+1..itreeroot), and imported particle k of a derivative
// evaluation sits at ntot+k+ntot+2.
#pragma once
#include "commons/farray.h"
#include "commons/idim.h"

struct dum_t {
  FArray2<double> dumxyzmh{5, mmax2};   // predicted x, y, z, m, h
  FArray2<double> dumvxyzu{4, idim2};   // predicted vx, vy, vz, u
  // Radiation variables (radiative law only).  Sized for every slot that
  // imports can reach, not only the own slots.
  FArray2<double> dumekcle{5, idim2};
  FArray2<double> dumBevol{3, imhd};    // magnetic variables (not used)
  FArray1<float> dumalpha{idim2};       // predicted viscosity coefficient
};
inline dum_t dum;
