// Block curlist: the particles advanced at the current event.
#pragma once
#include "commons/farray.h"
#include "commons/idim.h"

struct curlist_t {
  FArray1<int32_t> listcur{idim2};  // slots advanced now (at most idim used); imported
                                    // slots are appended after nlst by derivi
  int32_t nlst = 0;                 // entries of listcur
  int32_t nlstfull = 0;             // the first nlstfull entries end their step now
};
inline curlist_t curlist;
