// The end of a run.
#pragma once
#include <vector>

// Prints the end date and the wall time used (root), closes the files that
// an evolution keeps open, writes "stopped" to the notify file (root, during
// an evolution) and ends the process: with status 0 through quit, or, for a
// failure that ends the run (status non-zero), by ending the whole job with
// that status.
[[noreturn]] void endrun(int status = 0);

// The units that the end of an evolution closes on this process besides the
// root's print file and the notify file: the point-mass and accreted-particle
// files when point masses exist or may form, the killed and injected particle
// files for the boundaries that write them, the killed-particle file with
// the rotating planet potential.
std::vector<int> endrun_units();
