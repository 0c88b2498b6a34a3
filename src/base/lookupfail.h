// The common end of the look-ups' failure reports: the lines are written
// free-format to standard output under one lock (the look-ups run inside
// parallel particle loops), then the whole job ends with a failure status.
#pragma once
#include <vector>

#include "io/fio.h"

[[noreturn]] void lookup_fail(const std::vector<std::vector<fio::FItem>>& lines);
