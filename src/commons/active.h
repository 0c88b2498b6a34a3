// Block active: the live particles (iphase not negative) of this process.
#pragma once
#include <cstdint>

struct active_t {
  int32_t nactive = 0;
};
inline active_t active;
