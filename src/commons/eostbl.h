// Blocks tgtbl, utbl and mutbl: the gas tables of the real-gas equation of
// state, all on steps of 0.005 in the logarithms (cgs units):
//   tgtbl(a,b): log10 T at log10 u = (a+1545)*0.005, log10 rho = (b-6001)*0.005
//   utbl(a,b):  log10 u at log10 T = (a-1)*0.005,    log10 rho = (b-6001)*0.005
//   mutbl(a,b): log10 of the inverse mean molecular weight, axes as tgtbl
#pragma once
#include "commons/farray.h"

struct tgtbl_t {
  FArray2<double> tgtbl{1799, 6601};
};
inline tgtbl_t tgtbl;

struct utbl_t {
  FArray2<double> utbl{1801, 6601};
};
inline utbl_t utbl;

struct mutbl_t {
  FArray2<double> mutbl{1798, 6600};
};
inline mutbl_t mutbl;
