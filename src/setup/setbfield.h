// Interactive set-up of the initial magnetic field of a new particle set:
// the evolved variable, one of six geometries and the strength; fills Bevol
// of particles 1..npart (sizing block mhd for every slot), varmhd, the
// external field and the Alfven speed, and prints a summary.
#pragma once

void setbfield();
