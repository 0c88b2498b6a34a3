// Pre-run set-up of one process: mode 1 from the set-up dialogues, any other
// value (0) at the start of an evolution, which also reads the start dump and
// opens the run's auxiliary files.
#pragma once
#include <cstdint>

void preset(int32_t& mode);
