// Block btree: the opening-angle parameter of the tree walk.
#pragma once

struct btree_t {
  double treeacc = 0.0;
};
inline btree_t btree;
