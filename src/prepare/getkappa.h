// Opacity of gas with dust from the opacity tables (blocks optbl, opvals,
// dusttbl), with analytic laws where the tables end.
#pragma once
#include <cstdint>

#include "commons/farray.h"

// Opacity in code units from the specific internal energy u, the specific
// heat capacity cv (both code units) and the density rho (code units).
double getkappa(double u, double cv, float rho);
// Trilinear interpolation in a table whose slice iz carries the x axis in
// column 1 and the y axis in row 1; (ix, iy, iz) is the lower corner and fz
// the fraction between slices iz and iz+1.  mode 0 interpolates the values as
// stored, mode 1 their logarithms.
double trilinear(int32_t mode, double x, double y, double fz, int32_t ix, int32_t iy, int32_t iz,
                 const FArray3<double>& f, int32_t na, int32_t nb, int32_t nc);
// Failure report of getkappa; prints and stops.
[[noreturn]] void failed(int32_t code, double logt, double logrho);
// Cubic through four equally spaced values, between y1 (t = 0) and y2 (t = 1).
double interp_func(double y0, double y1, double y2, double y3, double t);
