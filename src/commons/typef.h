// Block typef: the physics switches of the run.
#pragma once
#include <cstdint>

struct typef_t {
  int32_t ipresgrad = 0;    // pressure forces
  int32_t iselfgrav = 0;    // self-gravity
  int32_t iartvisc = 0;     // artificial viscosity
  int32_t icoriolis = 0;    // rotating frame
  int32_t ishockheat = 0;   // shock heating
  int32_t ipdvwork = 0;     // PdV work
  int32_t ibound = 0;       // boundary code
  int32_t iexf = 0;         // external-force code
  int32_t iexpansion = 0;   // homologous expansion
  int32_t iresist = 0;      // resistivity option
  int32_t iplanetesimals = 0;
  int32_t irotpot = 0;
  int32_t iplanheat = 0;    // planetesimal heating
  int32_t idragscheme = 0;  // gas-drag scheme of solids
};
inline typef_t typef;
