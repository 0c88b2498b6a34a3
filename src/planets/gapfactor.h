// Gap factor of a planet in a disc section: interpolation of the gap table.
#pragma once

// gap := 10 to the bilinear interpolation of the log10 values of the gap
// table at (x, mass): x along the table's first row, mass along its first
// column.
void gapfactor(double x, double mass, double& gap);
