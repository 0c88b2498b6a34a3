// A copy of the tree laid out in walk order, so that the walk streams through
// memory instead of jumping between node entries.
//
// Entries are in depth-first order with the second daughter first, which is
// the order in which the walk's stack visits them: a node is followed by the
// subtree of its second daughter, then that of its first daughter.  An
// opened node continues at the next entry; an accepted node skips to the end
// of its subtree.  For each entry, pend counts the ancestors whose second
// daughter's subtree holds it: the number of entries the stack walk would
// hold when it reaches the entry is pend minus pend of the walk's start, so
// the walk keeps the stack's limit and message exactly.
//
// Node entries copy the node's centre, largest h and radius; they are
// refreshed by every build and every node recomputation of a revision.
// Particles (leaves) are read from the caller's position array as it stands,
// or from their entries while walk_layout_leaves holds.
#pragma once
#include <cstdint>

struct WalkEntry {
  double x, y, z, h;  // node centre and largest h; for a leaf while the
                      // layout holds the leaves, its mass in the tree
  float r;            // node radius
  int32_t idx;        // tree index (particle slot or node)
  int32_t skip;       // first entry after this entry's subtree
  int32_t pend;       // see above
};

// Mass and plain second moments (Sxx Syy Szz Sxy Syz Sxz) of a node entry,
// copied with the leaves, for the gravity sums of a walk.
struct WalkNodeGrav {
  double m;
  float s[6];
};

// A leaf of the layout in the array of the leaves alone, in walk order,
// filled while the layout holds the leaves: the particle's coordinates and
// mass (as in the position array), so that loops over the neighbours found
// by a walk read them near one another.
struct WalkLeaf {
  double x, y, z, m;
  int32_t idx;  // particle slot
  int32_t pad;
};

struct WalkLayout {
  WalkEntry* w = nullptr;      // by walk position, 0-based
  WalkNodeGrav* g = nullptr;   // by walk position: node masses and moments
  WalkLeaf* lf = nullptr;      // the leaves alone, in walk order
  int32_t* lbeg = nullptr;     // by walk position: leaf entries before it (so
                               // the leaf at q is lf[lbeg[q]])
  int32_t* pos = nullptr;      // walk position of each tree index
  int32_t* size = nullptr;     // entries in the subtree of each tree index
  const double* src = nullptr; // position array the layout was made from
  int32_t maxpend = 0;         // the largest pend of the layout
  bool valid = false;
  bool leaves = false;         // leaf entries hold their particles' x, y, z
};

WalkLayout& walk_layout();

// The walk uses the layout when it is valid; tests switch it off to compare
// with the plain stack walk.
inline bool tree_walk_use_layout = true;

// Copies the particles' coordinates and masses in the tree into their leaf
// entries, and the nodes' masses and moments into the layout, so that a walk
// and its gravity sums read one array (a derivative evaluation, while the
// positions stand still); walks then take them from there until
// walk_layout_leaves_done.  The smoothing lengths are still read from the
// position array.
void walk_layout_leaves(const double* positions);
inline void walk_layout_leaves_done() { walk_layout().leaves = false; }
// Whether treef sums the gravity during its walk while the layout holds the
// leaves (the benchmark switches it off to measure it).
inline bool tree_walk_sum_gravity = true;
// Whether walk_layout_leaves copies (the benchmark switches it off to
// measure it).
inline bool walk_layout_copy_leaves = true;
// Whether the grouped walks use four lanes a register where the processor
// has AVX2 (tests switch it off to compare with two lanes a register).
inline bool tree_walk_wide_lanes = true;

// Lays the finished tree out (end of a build); sizes_known when the build
// has already counted each node's subtree entries into size.
void walk_layout_build(const double* positions, bool sizes_known = false);
// Refreshes the entry of node n after its recomputation.
inline void walk_layout_node(WalkLayout& L, int32_t n, const double* positions, float radius) {
  if (!L.valid) return;
  WalkEntry& e = L.w[L.pos[n]];
  const double* p = positions + 5 * static_cast<int64_t>(n - 1);
  e.x = p[0];
  e.y = p[1];
  e.z = p[2];
  e.h = p[4];
  e.r = radius;
}
