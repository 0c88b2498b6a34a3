// Density and smoothing-length iteration of one derivative evaluation.
#pragma once
#include <cstdint>

#include "commons/farray.h"

// Finds for listcur(istart..iend) the h and rho that agree with each other
// (rho + rhominval = m (1.2/h)^3), the grad-h term 1/omega, the gravity (in
// dvxyzu(1..4) during the iteration, then poten) and the neighbour lists in
// block compact; the equation of state of converged gas particles.
void densityiterate_gradh(double dt, int32_t npart, int32_t ntot, FArray2<double>& xyzmh,
                          FArray2<double>& vxyzu, FArray2<double>& dvxyzu, int32_t istart,
                          int32_t iend, FArray1<int32_t>& listcur, int32_t itime,
                          FArray2<double>* ekcle);

// Density sums of one particle at its present h: walks for its neighbours and
// gravity and sets rho, dumrho (drho/dh), nneigh and dvxyzu(1..4) of ipart
// (an imported particle gets the partial sums of this process only).
// Returns the number of own neighbours, listed in neighlist[0..n-1].
int32_t densitygradh(int32_t ipart, int32_t npart, int32_t ntot, int32_t ntotlist,
                     FArray2<double>& xyzmh, FArray2<double>& dvxyzu, int32_t* neighlist);
// The same for a gas or solid particle without its gravity: dvxyzu of an own
// particle is untouched, that of an imported one set to zero.  A point mass
// is summed with its gravity as by densitygradh.
int32_t densitygradh_density(int32_t ipart, int32_t npart, int32_t ntot, int32_t ntotlist,
                             FArray2<double>& xyzmh, FArray2<double>& dvxyzu,
                             int32_t* neighlist);
// densitygradh_density of an imported gas or solid particle whose neighbours,
// those its walk would find, are already at neighlist[0..nlisted).
int32_t densitygradh_density_listed(int32_t ipart, int32_t npart, int32_t ntot, int32_t ntotlist,
                                    FArray2<double>& xyzmh, FArray2<double>& dvxyzu, int32_t* neighlist,
                                    int32_t nlisted);

// The gravity of this process's particles, tree nodes and point masses on a
// gas or solid particle at its present h: set into dvxyzu(1..4) of an imported
// particle, added to that of an own one.
void density_gravity(int32_t ipart, int32_t npart, int32_t ntot, FArray2<double>& xyzmh,
                     FArray2<double>& dvxyzu);
// density_gravity of the own particles list[0..n) (slot - 1, at most 16,
// consecutive in the tree's walk order), their tree walks made together.
void density_gravity_group(const int32_t* list, int32_t n, int32_t npart, int32_t ntot,
                           FArray2<double>& xyzmh, FArray2<double>& dvxyzu);

// The density iteration walks without gravity in its passes and sums the
// gravity of each gas or solid particle once, at its converged h, with one
// exchange of partial gravity between the processes after agreement.  The
// tests that check this against the straightforward scheme (gravity summed in
// every pass's walk and exchanged in every pass) switch this off; nothing
// else does.
inline bool density_gravity_once = true;
// The passes take each own particle's neighbours from candidates cached at a
// margin above h, and visit the particles in the tree's walk order (the
// benchmark switches these off to measure them).
inline bool density_neighbour_cache = true;
inline bool density_tree_order = true;

// Number of passes of the last density iteration.
int32_t density_passes();
// Bytes at the start of pair_scratch() that the cached candidates have
// written so far in the run (the most of any iteration).
int64_t candidate_bytes_touched();
