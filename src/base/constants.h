// Physical constants, code units and the homologous-expansion scaling.
#pragma once

// Stores the cgs constants of physcon, physcon2 and astrcon.
void constan();
// Derives the code units (G = 1 for one solar mass and 5.2 au) and the
// equation-of-state constants that depend on the density unit; runs after
// constan.
void unit();
// Homologous-expansion scale factor a = 1 + vexpan t, its rate and the
// expansion rate vexpan / a at code time t.
void scaling(double t, double& a, double& adot, double& hexp);
