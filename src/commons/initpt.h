// Block initpt: type of the point masses placed at set-up (0 none).
#pragma once
#include <cstdint>

struct initpt_t {
  int32_t initialptm = 0;
};
inline initpt_t initpt;
