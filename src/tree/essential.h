// Locally essential trees: the part of this process's tree that the gravity
// walks of another process's particles can open, packed for that process, and
// the walk over such a tree held in other arrays.
//
// A process's walk of an imported particle starts below the root of the walk
// layout and accepts or opens each node by the particle's position and h
// alone.  A node that no particle inside the receiver's box, with h up to the
// receiver's largest, can open is accepted by all of them: its subtree is left
// out of the tree sent.  The receiver walks what it gets with the same walk,
// the same entries (the layout's values as they stand, refreshed largest h
// included) and in the same order, so each of its particles meets the same
// nodes and leaves as the sender's walk of it would, and its sums are bit for
// bit those the sender would have returned.
#pragma once
#include <cstdint>

#include "tree/walklayout.h"

// A tree held in other arrays for treef_remote: walk entries and node
// gravity by walk position (0-based, entry 0 the root), and per leaf index k =
// 1.. its phase iph[k], whether it is current iscur[k] and its smoothing
// length at p[5 (k - 1) + 4] (the pointers 1-based as in the walk).  Node
// entries carry indices above ntreepart.
struct RemoteTree {
  const WalkEntry* w = nullptr;
  const WalkNodeGrav* g = nullptr;
  const int8_t* iph = nullptr;
  const int32_t* iscur = nullptr;
  const double* p = nullptr;
  int32_t ntreepart = 0;
  int32_t nentries = 0;  // 0: an empty tree
  int32_t depth = 0;     // nodes nested on the deepest path
};

// The gravity walk of a gas or solid particle of phase phi at (x, y, z) with
// smoothing length h over the remote tree, as treef walks an imported
// particle (the node tests, the order and the sums of the summing walk):
// ax, ay, az and pot as treef returns them.  neigh is scratch for idim + 1
// neighbour indices.
void treef_remote(const RemoteTree& t, double x, double y, double z, double h, int8_t phi, double treeacc,
                  int32_t* neigh, double& ax, double& ay, double& az, double& pot);
// The same walk for n particles at once (x, y, z, h of particle i at
// xyzh[4 i], its phase phi[i]), particles that lie near one another, as the
// grouped walks of the own tree make theirs: each particle meets the entries
// of its own walk in its order, so its ax, ay, az, pot (at out[4 i]) are bit
// for bit those treef_remote gives it.  Returns false, with out untouched,
// for a group it does not take (an empty tree, one nested deeper than the
// group walk holds, more particles than its lanes).
bool treef_remote_group(const RemoteTree& t, int n, const double* xyzh, const int8_t* phi, double treeacc,
                        double* out);

// Whether this process's walks of imported particles for gravity take the
// path that treef_remote repeats (the layout holds the leaves, the walk sums
// as it goes, the tree is empty or has a node at its root and is shallow
// enough for the stack).
bool essential_walk_ready(const double* positions);

// Box of a receiver: xmin, xmax, ymin, ymax, zmin, zmax, largest h.  A
// receiver without particles has a negative largest h.
constexpr int kEssentialBox = 7;

// Packs into buf (cap bytes, 8-byte aligned) the locally essential tree of
// this process's tree for a receiver with the given box, and this process's
// own point masses (whose pull every imported particle gets).  Returns the
// bytes used (a multiple of 8), or -1 when it does not fit or when a leaf it
// would carry is a planet (whose pull reads this process's planet table).
int64_t essential_pack(const double box[kEssentialBox], double treeacc, const double* positions, char* buf,
                       int64_t cap);
// The entries (nodes and leaves) of a packed tree.
int64_t essential_entries(const char* buf);

// A received tree: the view of treef_remote over buf (as packed by
// essential_pack) laid out in this process's work storage for received
// trees (one at a time: the next call reuses it), and the sender's point
// masses.  Returns false when the tree does not fit that storage.
struct RemoteEssential {
  RemoteTree tree;
  int32_t npt = 0;                  // the sender's point masses
  const double* ptpos = nullptr;    // x, y, z, m, h of each
  const double* ptrplanet = nullptr;
  const int8_t* ptph = nullptr;
};
bool essential_unpack(const char* buf, int64_t bytes, RemoteEssential& r);

// The pull of the sender's point masses on a particle at ri (x, y, z, m, h),
// added to g (x, y, z accelerations, then the potential term subtracted), as
// gforspt adds it for an imported particle.
void essential_point_masses(const RemoteEssential& r, const double* ri, double g[4]);
