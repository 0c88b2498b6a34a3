// Block typef: the fourteen integer physics switches of a run.
#pragma once
#include <cstdint>

struct typef_t {
  int32_t ipresgrad = 0;       // pressure gradient
  int32_t iselfgrav = 0;       // self-gravity
  int32_t iartvisc = 0;        // artificial viscosity form
  int32_t icoriolis = 0;       // Coriolis forces
  int32_t ishockheat = 0;      // shock heating
  int32_t ipdvwork = 0;        // PdV work or cooling type
  int32_t ibound = 0;          // boundary type
  int32_t iexf = 0;            // external force
  int32_t iexpansion = 0;      // homologous expansion
  int32_t iresist = 0;         // resistivity
  int32_t iplanetesimals = 0;  // planetesimals
  int32_t irotpot = 0;         // rotating planet potential
  int32_t iplanheat = 0;       // planetesimal heating
  int32_t idragscheme = 0;     // drag scheme
};
inline typef_t typef;
