// The drag table on a spherical grid around a planet: axes, cell indices and
// the drag file.
#pragma once
#include <cstdint>

// Sets the nine axis parameters from the planet and prints them.
void dragtable();
// Cell indices of radius r, azimuth phi and polar angle theta; ir = 101 (with
// ip = it = 1) beyond the outer radius.  Angles above the table or indices
// outside it stop the process.
void dragcoordinates(double r, double phi, double theta, int32_t& ir, int32_t& ip, int32_t& it);
// Writes the drag file to unit iunit and closes it.
void write_dragtable(int32_t iunit);
// Reads the drag file from the unit of the drag table (open already), checks
// its grid and planet mass against the run, and closes it.
void read_dragtable();
