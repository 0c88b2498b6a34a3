// Look-ups in the gas tables (blocks tgtbl, utbl, mutbl): specific heat
// capacity, inverse mean molecular weight and internal energy of gas that is
// not ideal.  Arguments and results are in code units; temperatures in kelvin.
// The tables are only read, so threads may call these at the same time.
#pragma once
#include <cstdint>

// u/T at density rho and specific internal energy u.
double getcv(float rho, double u);
// Inverse mean molecular weight at density rho and energy u.
double get1overmu(float rho, double u);
// Specific internal energy at density rho and temperature t.
double getu(float rho, double t);
// Internal energies and heat capacities of the gas of a disc from its radial
// temperature profile.
void uset();

// Failure reports of getcv (failed2) and get1overmu (failed3); they print
// their lines and stop the process.
[[noreturn]] void failed2(int32_t code, double lu, double lrho, int32_t b, int32_t b1, int32_t a,
                          int32_t a1);
[[noreturn]] void failed3(int32_t code, double lu, double lrho, int32_t b, int32_t b1, int32_t a,
                          int32_t a1);
