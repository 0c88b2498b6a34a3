// Block btree: the opening-angle parameter of the tree walk.
#pragma once

struct btree_t {
  double treeacc = 0.0;  // theta of the opening test (0.5 for a run)
};
inline btree_t btree;
