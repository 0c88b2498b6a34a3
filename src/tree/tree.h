// Binary tree of one process: build, revision, driver, walk, neighbour
// searches and gravity sums.
//
// Position arrays ("positions", in every caller dum.dumxyzmh) hold x, y, z,
// mass and h per entry: particle slots 1..ntot, then the tree nodes
// ntreepart+1..itreeroot, then imported particles at ipart+ntot+2.
// Gravity arrays ("forces", "g") hold four reals per particle slot.
// Lists passed by pointer point at their entry 1.
#pragma once
#include <cstdint>

#include "commons/farray.h"

// ---------------------------------------------------------------- driver
// icall 1 build (mtree), 2 revise (revtree), 3 walk every particle of
// listcur(1..nlst) with gravity into forces(1..3, i), poten(i) and, for a
// point mass, gsink; 5 the same walk storing only what the walk leaves
// (nneigh, near lists).  Any other icall: error("insul  ", 2).
void insulate(int32_t icall, int32_t iunused, int32_t ntot, int32_t npart, FArray2<double>& positions,
              FArray2<double>& forces);

// ---------------------------------------------------------------- build and revision
// Builds the tree over the slots 1..ntot with iphase >= 0 (ntot <= idim).
// No live slot gives an empty tree (itreeroot = 0).
void mtree(int32_t ntot, int32_t npart, FArray2<double>& positions);
// Seconds of the build's stages, summed over the builds while
// tree_build_timing is set (the benchmarks switch it on).
struct TreeBuildTimes {
  double leaves = 0, sort = 0, slabs = 0, cells = 0, nearest = 0, pairs = 0, compact = 0, layout = 0;
  int32_t levels = 0, levels_parallel = 0;
};
inline TreeBuildTimes tree_build_times;
inline bool tree_build_timing = false;
// Recomputes the node entries and node data for moved or removed particles,
// keeping the topology of the last build.
void revtree(int32_t ntot, int32_t npart, FArray2<double>& positions);
// Sets the largest h of every node from its daughters' as the particles' h
// stand now (after the density iteration changed them), keeping everything
// else of the tree.
void tree_refresh_h(FArray2<double>& positions);

// ---------------------------------------------------------------- walk
// One particle's walk: its neighbour list (neighi.neighlist(1..nneigh(ipart))
// of the calling thread), its direct-gravity and node lists (treelists of the
// calling thread) and, for a point mass, its near list; then the gravity of
// the two lists when igrav != 0 or ipart is a point mass.  ax, ay, az and pot
// (the negative potential) are 0 when no gravity is computed.
void treef(int32_t ipart, int32_t npart, int32_t ntot, const FArray2<double>& positions, double treeacc,
           int32_t igrav, double& ax, double& ay, double& az, double& pot);
// Gravity walks of treef for groups of particles walked together.  Lists
// hold slot - 1 (as the exchange lists do).  tree_walk_groups cuts list(0..n)
// into runs of consecutive entries whose particles lie in one small subtree
// (at most 16 leaves): run g is list[starts[g] .. starts[g + 1]), the number
// of runs is returned; starts has n + 1 entries.  treef_group gives the
// particles list[0..n) (n <= 16) their ax, ay, az and pot at out[4 i ..],
// bit for bit those of treef for each of them alone, walking the tree once
// for the group where treef would sum through the walk layout's leaves (it
// leaves the neighbour counts and the walk's lists alone).  A group is of own
// particles or of imported ones (slots after ntot, which walk the whole tree;
// grouped in the order they arrive, which is their sender's walk order).
// Most particles of a run or group.
constexpr int kTreeWalkGroupMax = 16;
int32_t tree_walk_groups(const int32_t* list, int32_t n, int32_t* starts);
void treef_group(const int32_t* list, int32_t n, int32_t npart, int32_t ntot, const FArray2<double>& positions,
                 double treeacc, int32_t igrav, double* out);
// The candidate-neighbour walks (no gravity) of the gas or solid particles
// list[0..n) (slot - 1, n <= 16) at the smoothing lengths hw[0..n), made
// together as treef_group's walks are, while the walk layout holds the
// leaves: every neighbour met, as its index in the layout's leaf array
// (leafidx) with the bits of the particles it is a neighbour of (lanes), m
// entries, such that the entries with bit i are particle i's neighbours in
// its own walk's order.  A group is of own particles (consecutive in the
// walk order) or of imported ones (slots after ntot, which walk the whole
// tree; grouped in the order they arrive).  The arrays need room for idim +
// 256 entries.  Returns false (nothing walked) when the particles cannot be
// walked so.
bool treewalk_group_candidates(const int32_t* list, int32_t n, int32_t npart, int32_t ntot,
                               const FArray2<double>& positions, const double* hw, int32_t* leafidx,
                               uint16_t* lanes, int32_t& m);
// Whether the density iteration walks its gravity and candidate walks in groups (tests and the
// benchmark switch it off to compare).
inline bool tree_walk_grouped = true;
// The walk of treef without its gravity sums (steps shared with the density
// solve, which does its own sums with the lists it leaves).
void treewalk(int32_t ipart, int32_t npart, int32_t ntot, const FArray2<double>& positions, double treeacc,
              int32_t igrav);

// Plain search of slots 1..n: appends to list(nlist+1...) every gas or solid
// particle j != ipart with |r_j - r_ipart| < wsupport*h; more than nmax
// entries: "ERROR - getneigh list overflow".
void getneigh(int32_t ipart, int32_t n, double h, const FArray2<double>& positions, int32_t& nlist,
              int32_t nmax, int32_t* list);
// Neighbours of the point (x, y, z) within radius h, by a walk that climbs
// from particle ipart's leaf.  list has idim entries.
void getneighi(int32_t ipart, double x, double y, double z, double h, int32_t& nlist, int32_t* list,
               const FArray2<double>& positions);
// Lists every own gas or solid leaf and every removed slot; checks the count
// against npart.
void treelist(int32_t npart, int32_t* list);

// ---------------------------------------------------------------- gravity
// Direct gravity of the particles list(1..n) on ipart, and of the tree nodes
// list(1..n) on ipart: add to ax, ay, az and to the (positive) potential sum.
void gforsa(int32_t ipart, int32_t ntot, int32_t n, const int32_t* list, const FArray2<double>& positions,
            double& ax, double& ay, double& az, double& pot);
void gforsn(int32_t ipart, int32_t ntot, int32_t n, const int32_t* list, const FArray2<double>& positions,
            double& ax, double& ay, double& az, double& pot);
// Gravity of every own point mass on ipart: g(1..3, ipart) += a,
// g(4, ipart) -= phi and poten(ipart) -= phi.
void gforspt(int32_t ipart, int32_t npart, int32_t ntot, const FArray2<double>& positions, FArray2<double>& g);
// Further point-mass gravity routines (no command calls them).
void gpti(int32_t ipart, int32_t npart, int32_t ntot, const FArray2<double>& positions, FArray2<double>& g);
void gptfromgas(int32_t ipart, int32_t npart, int32_t ntot, const FArray2<double>& positions, FArray2<double>& g);
void gptall(const FArray2<double>& positions, int32_t npart, FArray2<double>& g);
void ass();
