// Blocks parms and datums: the binary tree of this process.
//
// Index space: particle slots 1..ntreepart are the leaves, internal nodes have
// the indices ntreepart+1..itreeroot (the root is made last).  The node
// entries of the caller's position array (dumxyzmh) hold each node's centre
// of mass, mass and the largest h of its particles.
#pragma once
#include "commons/farray.h"
#include "commons/idim.h"

struct parms_t {
  int32_t ntreepart = 0;      // particle slots in the tree; indices above are nodes
  int32_t ntreelevel = 0;     // levels of the latest build
  int32_t nlisttree = 0;      // entries of listtree
  int32_t itreeroot = 0;      // index of the root (0: empty tree)
  int32_t numberupdated = 0;  // entries of listupd
};
inline parms_t parms;

struct datums_t {
  // (1,n) radius about the centre of mass of a sphere holding all particles of
  // node n; (2..7,n) second moments Sxx Syy Szz Sxy Syz Sxz (sum of m da db)
  // about the centre of mass.  Zero for a leaf.
  FArray2<float> nodedata{7, ntreemax};
  // (1,n) sibling, (2,n) first daughter, (3,n) parent; 0 means none.
  FArray2<int32_t> nodelink{3, ntreemax};
  FArray1<int32_t> isortx{idim};  // coordinate orders of nodelist during a build;
  FArray1<int32_t> isorty{idim};  // isortx is then reused as the "next" link of
  FArray1<int32_t> isortz{idim};  // the grid-cell lists
  FArray1<int32_t> nodecell{idim};     // grid cell of each nodelist position
  FArray1<int32_t> gridhead{ntreemax}; // first nodelist position of each grid cell
  FArray1<int32_t> nodelist{ntreemax}; // live nodes of the current level
  FArray1<int32_t> nearnode{ntreemax}; // nearest live neighbour (nodelist position)
  FArray1<int32_t> listtree{idim};     // particle slots in the tree, increasing
  FArray1<int32_t> levelstart{1000};   // first node index made at each level
  FArray1<int32_t> listupd{idim};      // update list of the density iteration
  FArray1<int8_t> nodemoved{ntreemax}; // waiting in a revision list (logical)
  FArray1<int8_t> imassintree{idim};   // 1: the particle's mass counts in tree gravity
  FArray1<int16_t> nodelevel{ntreemax};// level at which a node was made
};
inline datums_t datums;
