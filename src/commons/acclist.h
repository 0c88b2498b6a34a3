// Block acclist: particles removed (accreted or killed) since the list was
// last cleared.
#pragma once
#include "commons/farray.h"
#include "commons/idim.h"

struct acclist_t {
  FArray1<int32_t> listacc{nlstaccmax};
  int32_t nlstacc = 0;
};
inline acclist_t acclist;
