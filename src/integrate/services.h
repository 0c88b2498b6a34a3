// The derivative evaluation, the tree driver, the poll of the "secret" file
// and the placement of injected particles as the integrator calls them.
// They are the program's derivi, insulate, secmes, phoenix2 and phoenix; a
// test may put others in their place (an analytic right-hand side, a
// counting tree or poll, a placement by rule) and must restore them
// afterwards.  Nothing in the program changes them.
#pragma once
#include "driver/evol.h"
#include "planets/phoenix.h"
#include "sph/derivi.h"
#include "tree/tree.h"

struct IntegratorServices {
  decltype(&::derivi) derivi = &::derivi;
  decltype(&::insulate) insulate = &::insulate;
  decltype(&::secmes) secmes = &::secmes;
  decltype(&::phoenix2) phoenix2 = &::phoenix2;
  decltype(&::phoenix) phoenix = &::phoenix;
};

IntegratorServices& integrator_services();

// For the tests: makes the next call of step the first call of the process
// again (the "Integrator" line, initial steps, ghosts, first evaluation).
void step_reset_first_call();
