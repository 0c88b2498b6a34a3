// Pre-run set-up of one process: mode 1 from the set-up dialogues, any other
// value (0) at the start of an evolution, which also reads the start dump and
// opens the run's auxiliary files.
#pragma once
#include <cstdint>

void preset(int32_t& mode);

// The two steps that only an evolution call takes, in this order: open the
// start dump (read only), position it by the run's file position, read it
// and close it; then name the point-mass and auxiliary files after the run
// and open those the run's options need, and "notify" on the root process.
void preset_start_dump();
void preset_run_files();
