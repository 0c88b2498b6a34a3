// Block mpireal: object masses of the printouts and the decomposition centre.
#pragma once

struct mpireal_t {
  double totmass1 = 0;   // total mass of object 1 (run header and summary)
  double totmass2 = 0;   // total mass of object 2
  double xcentre = 0, ycentre = 0, zcentre = 0;  // centre of the decomposition
  double rhocentre = 0;  // density above which the centre moves to the densest particle
};
inline mpireal_t mpireal;
