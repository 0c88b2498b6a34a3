// The disc grid of the planet run: zeusread reads it from "outputgrid.dat";
// zeustable builds from it the particle-injection table interpolated to the
// planet's current mass.
#pragma once

void zeusread();
void zeustable();
