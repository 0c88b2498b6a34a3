// The interstellar cooling-rate table (block coolr): built once per process
// at the start of an evolution with the interstellar cooling model.
#pragma once

// Fills block coolr: the 10,000 temperatures from 1 K to 1e8 K, the 54
// coefficients at each (closed fits in T, and cubic splines of the built-in
// log10 tables of the H2 rates and of the atomic cooling function) and the
// slope of each coefficient from every point to the next.
void coolinmo();
