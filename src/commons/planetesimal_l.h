// Block planetesimal_l: explicit planetesimal-gas drag (logical 0/1).
#pragma once
#include <cstdint>

struct planetesimal_l_t {
  int32_t lgasdrag = 0;
};
inline planetesimal_l_t planetesimal_l;
