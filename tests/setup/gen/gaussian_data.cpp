// Writes the enclosed-mass table of the Gaussian condensation profile
// rho ~ exp(-3 x^2), x = r / rmax: 1001 records "x rho G" for x = (k - 1) /
// 1000, G the fraction of the mass inside x, from the closed form
//   F(x) = sqrt(pi) erf(sqrt(3) x) / (4 3^1.5) - x exp(-3 x^2) / 6,
//   G(x) = F(x) / F(1).
// Usage: gaussian_data <output file>; the directories are made as needed.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: gaussian_data <output file>\n");
    return 2;
  }
  const std::filesystem::path out(argv[1]);
  if (out.has_parent_path()) std::filesystem::create_directories(out.parent_path());
  const double pi = std::acos(-1.0);
  auto F = [&](double x) {
    return std::sqrt(pi) * std::erf(std::sqrt(3.0) * x) / (4.0 * std::pow(3.0, 1.5)) - x * std::exp(-3.0 * x * x) / 6.0;
  };
  const double f1 = F(1.0);
  const std::string tmp = out.string() + ".tmp";
  std::FILE* f = std::fopen(tmp.c_str(), "w");
  if (!f) {
    std::perror(tmp.c_str());
    return 1;
  }
  for (int k = 1; k <= 1001; ++k) {
    const double x = (k - 1) / 1000.0;
    const double g = k == 1 ? 0.0 : k == 1001 ? 1.0 : F(x) / f1;
    std::fprintf(f, "%.17g %.17g %.17g\n", x, std::exp(-3.0 * x * x), g);
  }
  if (std::fclose(f) != 0) return 1;
  std::filesystem::rename(tmp, out);
  return 0;
}
