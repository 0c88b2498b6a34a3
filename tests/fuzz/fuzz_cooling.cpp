// Fuzz target of the cooling tables.  The first input byte chooses:
//   0 the sightline table "tables/healpixtbl_48" (the rest is the file);
//   1 the interstellar rate table at arbitrary states: temperature, density,
//     column length and the nine abundances as the input's doubles;
//   2 the constant-heating table: energies, densities and steps as doubles.
// The rate tables are built by the program (coolinmo, thermeq); the states
// they are read at come from dumps, so every double is possible.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "commons/physcon.h"
#include "commons/units.h"
#include "cooling/cool_func.h"
#include "cooling/coolinmo.h"
#include "cooling/energ_cooling.h"
#include "cooling/sightlines.h"
#include "cooling/thermeq.h"
#include "base/constants.h"
#include "fuzz_support.h"
#include "fuzzb_files.h"

namespace {

std::vector<double> doubles(const uint8_t* p, std::size_t n) {
  std::vector<double> v(n / 8);
  if (!v.empty()) std::memcpy(v.data(), p, v.size() * 8);
  return v;
}

// A density as a dump holds it (4 bytes): beyond the float range infinite.
float as_float(double x) {
  if (std::isnan(x) || std::fabs(x) <= 3.4e38) return static_cast<float>(x);
  return x > 0 ? INFINITY : -INFINITY;
}

// The rate tables depend on nothing the inputs vary: built once.
void tables() {
  constan();
  unit();
  static bool built = false;
  if (built) return;
  coolinmo();
  thermeq();
  built = true;
}

}  // namespace

namespace {

std::string bytes_of(std::initializer_list<double> v) {
  std::string s;
  for (double x : v) s.append(reinterpret_cast<const char*>(&x), 8);
  return s;
}

void write_seeds() {
  std::string sl = "12\n";
  for (int k = 0; k < 12; ++k) {
    const double ph = 0.5236 * k, th = 0.3 + 0.2 * k;
    sl += fuzzb::line({std::sin(th) * std::cos(ph), std::sin(th) * std::sin(ph), std::cos(th), 0.0});
  }
  fuzzb::seed("sightlines", std::string(1, '\0') + sl);
  // a molecular cloud at 20 K and a warm ionised medium at 8000 K
  fuzzb::seed("states", std::string(1, '\1') +
                            bytes_of({20.0, 100.0, 3e18, 0.5, 1e-3, 1e-4, 1e-4, 3e-4, 0, 1.4e-4, 0, 1.5e-5}) +
                            bytes_of({8000.0, 0.3, 3e19, 0, 0.9, 0.1, 0.1, 0, 3e-4, 0, 1.5e-5, 0}));
  fuzzb::seed("curve", std::string(1, '\2') + bytes_of({1e-3, 1e-2, 1e-4, 10.0, 1e-6, 1e-3}));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzb::start_target(write_seeds);
  setenv("SPH_HOME", "", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  fuzz::reset_state();
  const uint8_t* body = data + 1;
  const std::size_t n = size - 1;
  switch (data[0] % 3) {
    case 0:
      fuzzb::write_bytes("tables/healpixtbl_48", body, n);
      fuzz::guarded([] { buildsightlines(); });
      break;
    case 1: {
      tables();
      const auto v = doubles(body, n);
      for (std::size_t k = 0; k + 12 <= v.size() || (k == 0 && !v.empty()); k += 12) {
        double s[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        for (std::size_t j = 0; j < 12 && k + j < v.size(); ++j) s[j] = v[k + j];
        double lambda = 0, terms[ncool_terms];
        fuzz::guarded([&] { cool_func(s[0], s[1], s[2], s + 3, lambda, terms); });
        double r = 0, ion = 0;
        fuzz::guarded([&] { hchem(s[0], s[1], s[2], s[3], s[4], r, ion); });
        double tau = 0, q = 0;
        fuzz::guarded([&] { (void)ism::h2_substeps(s[5], s[6], s[7], s[8], tau, q); });
        fuzz::guarded([&] { (void)ism::co_steps(s[9], as_float(s[10]), s[11], s[0]); });
        fuzz::guarded([&] { (void)ism::h2_self_shielding(s[2]); });
      }
      break;
    }
    default: {
      tables();
      const auto v = doubles(body, n);
      for (std::size_t k = 0; k + 3 <= v.size(); k += 3) {
        double u = v[k];
        const float rho = as_float(v[k + 1]);
        fuzz::guarded([&] { coolcurve(u, rho, v[k + 2]); });
        fuzz::guarded([&] { (void)equilibrium_temperature(v[k + 1]); });
      }
      break;
    }
  }
  return 0;
}
