// Block mdbound: the side lengths of the box of the boundary (block rbnd).
#pragma once

struct mdbound_t {
  double boxlx = 0, boxly = 0, boxlz = 0;
};
inline mdbound_t mdbound;
