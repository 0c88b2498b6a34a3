// Block recor: the dump bookkeeping: images written into the dump file now
// open, the image a run restarts from (9999 the last), dumps written by this
// run and dumps since the last full dump.
#pragma once
#include <cstdint>

struct recor_t {
  int32_t nimage = 0;      // images in the dump file now open
  int32_t ifilepos = 0;    // image to restart from; 9999 selects the last
  int32_t ndumprun = 0;    // dumps written by this run
  int32_t nsincefull = 0;  // dumps since the last full dump (0 right after one)
};
inline recor_t recor;
