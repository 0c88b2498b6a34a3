// Block expan: the homologous expansion velocity (code units).
#pragma once

struct expan_t {
  double vexpan = 0;
};
inline expan_t expan;
