// Inverse cumulative radial distribution of a disc section (block cumradtab).
#pragma once

void cumradtable();
