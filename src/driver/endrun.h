// The end of a run.
#pragma once

// Prints the end date and the wall time used (root), closes the files that
// an evolution keeps open, writes "stopped" to the notify file (root, during
// an evolution) and ends the process: with status 0 through quit, or, for a
// failure that ends the run (status non-zero), by ending the whole job with
// that status.
[[noreturn]] void endrun(int status = 0);
