// The ghost builders of the boundary codes and the boundary-crossing time
// estimate (the dispatch ghostp and the boundary corrections boundry are
// declared in integrate/ghost.h).
//
// Every builder scans the real particles 1..npart in slot order and puts the
// ghosts of one particle in one run of consecutive slots after npart (block
// ghost): mass, smoothing length, energy, rho, pr and vsound are copied from
// the real particle, position and velocity follow the builder's rule.  It
// writes its count line on the print unit and ends the job with the capacity
// report when npart + nghost would exceed idim (no slot beyond idim is
// written).  ekcle and Bevol (radiation and magnetic variables) are not used
// in this configuration and may be null.
#pragma once
#include <cstdint>

#include "commons/farray.h"
#include "integrate/ghost.h"

// Reflective box walls (ibound 1): face, edge and corner mirror images.
void ghostp1(int32_t npart, FArray2<double>& xyzmh, FArray2<double>& vxyzu,
             FArray2<double>* ekcle, FArray2<double>* Bevol);
// Reflective cylinder with an optional inner wall and flat ends (ibound 2).
void ghostp2(int32_t npart, FArray2<double>& xyzmh, FArray2<double>& vxyzu,
             FArray2<double>* ekcle, FArray2<double>* Bevol);
// Reflective sphere of radius rmax (ibound 3, 8, 90..99); also counts the gas
// particles beyond the shell radius (ninshell).
void ghostp3(int32_t npart, FArray2<double>& xyzmh, FArray2<double>& vxyzu,
             FArray2<double>* ekcle, FArray2<double>* Bevol);
// Periodic box (ibound 11): shifted images of every slot but point masses.
void ghostp11(int32_t npart, FArray2<double>& xyzmh, FArray2<double>& vxyzu,
              FArray2<double>* ekcle, FArray2<double>* Bevol);
// Disc section in the frame turning at unit rate (ibound 100): radial and
// azimuthal edge images on circular orbits; sets rmind to the inner edge.
void ghostp100(int32_t npart, FArray2<double>& xyzmh, FArray2<double>& vxyzu,
               FArray2<double>* ekcle, FArray2<double>* Bevol);
// Outer edge of a whole disc at rcyl (ibound 102, 103).
void ghostp102(int32_t npart, FArray2<double>& xyzmh, FArray2<double>& vxyzu,
               FArray2<double>* ekcle, FArray2<double>* Bevol);

// Time for a particle at (x, y, z) with velocity v and acceleration a to
// reach the wall of the torus (iexf 9) or of the cylinder rcyl (iexf 10);
// dt otherwise, or when it is not approaching the wall.
double dtcrossbound(double x, double y, double z, double vx, double vy, double vz, double ax,
                    double ay, double az, double dt);
