// Block fracg: this process's escaping (unbound) mass.
#pragma once

struct fracg_t {
  double escap = 0;
};
inline fracg_t fracg;
