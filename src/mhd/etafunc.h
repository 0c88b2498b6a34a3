// Ohmic resistivity of the gas in code units from its density rho and
// specific internal energy u (code units), times the factor etafac; the
// resistivity option iresist chooses the charge-fraction fit (|iresist| = 3
// the first, any other the second).
#pragma once
#include <cstdint>

double etafunc(double rho, double u, double etafac, int32_t iresist);

// The charge fraction of the fits at hydrogen number density n (cm^-3).
double eta_charge_fraction(double n, int32_t iresist);

// Writes the table of the resistivity over 100 densities to "etatest.out".
void test_etafunc();
