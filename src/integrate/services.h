// The derivative evaluation and the tree driver as the integrator calls
// them.  They are the program's derivi and insulate; a test may put another
// evaluation in their place (an analytic right-hand side, a counting tree)
// and must restore them afterwards.  Nothing in the program changes them.
#pragma once
#include "sph/derivi.h"
#include "tree/tree.h"

struct IntegratorServices {
  decltype(&::derivi) derivi = &::derivi;
  decltype(&::insulate) insulate = &::insulate;
};

IntegratorServices& integrator_services();

// For the tests: makes the next call of step the first call of the process
// again (the "Integrator" line, initial steps, ghosts, first evaluation).
void step_reset_first_call();
