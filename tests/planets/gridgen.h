// Writer of disc-grid files "outputgrid.dat" for the tests: the layout the
// reader expects (planets/zeus.h), the radius running fastest inside each
// two-dimensional array, every polar row on a line of its own.
#pragma once
#include <cstdio>
#include <functional>
#include <string>

namespace gridgen {

// The planet masses of the grid, in the order of the file.
inline constexpr double kMass[6] = {3e-6, 1e-5, 3e-5, 1e-4, 3e-4, 1e-3};

// Quantities of a cell: q = 0 density, 1 radial, 2 polar, 3 azimuthal
// velocity; k the mass (1..6), i the radius, j the polar row, s the side.
using Field = std::function<double(int q, int k, int i, int j, int s)>;

struct Grid {
  int nr = 6;
  int ntheta = 3;
  // Radius i and polar angle j of mass k (repeated for every mass).
  std::function<double(int k, int i)> radius = [this](int, int i) { return 0.75 + 0.5 * (i - 1) / (nr - 1); };
  std::function<double(int k, int j)> theta = [this](int, int j) { return 1.2 + 0.3 * (j - 1) / ntheta; };
  // Default: unit density and inflow through both sides at the circular
  // speed, no radial or polar motion.
  Field value = [](int q, int, int, int, int s) { return q == 0 ? 1.0 : q == 3 ? (s == 1 ? 1.0 : -1.0) : 0.0; };
};

inline std::string num(double v) {
  char b[40];
  std::snprintf(b, sizeof b, "%.17g", v);
  return b;
}

// The text of the file.
inline std::string text(const Grid& g) {
  std::string t = std::to_string(g.nr) + " " + std::to_string(g.ntheta) + "\n";
  for (int k = 1; k <= 6; ++k) {
    for (int i = 1; i <= g.nr; ++i) t += (i > 1 ? " " : "") + num(g.radius(k, i));
    t += "\n";
    for (int j = 1; j <= g.ntheta; ++j) t += (j > 1 ? " " : "") + num(g.theta(k, j));
    t += "\n";
    for (int s = 1; s <= 2; ++s)
      for (int q = 0; q < 4; ++q)
        for (int j = 1; j <= g.ntheta; ++j) {
          for (int i = 1; i <= g.nr; ++i) t += (i > 1 ? " " : "") + num(g.value(q, k, i, j, s));
          t += "\n";
        }
  }
  return t;
}

inline void write(const Grid& g, const std::string& name = "outputgrid.dat") {
  std::FILE* f = std::fopen(name.c_str(), "w");
  const std::string t = text(g);
  std::fwrite(t.data(), 1, t.size(), f);
  std::fclose(f);
}

}  // namespace gridgen
