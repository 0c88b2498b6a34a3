// The commands that the dispatch runs, one per command word: the set-up
// commands ("initial", "planet") and the post-processing commands ("reduce",
// "extract", "makedust", "makeplot") are declared by their own folders.
#pragma once
#include "setup/commands.h"
#include "tools/tools.h"

void evol();  // "evolution": continue a simulation from a dump
