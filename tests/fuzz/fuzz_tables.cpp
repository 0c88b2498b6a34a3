// Fuzz target of the physics tables read at run preparation.  The first
// input byte chooses the table, the rest is the file; every other table of
// the same read is well formed, so the varied file is the one judged.  An
// accepted table is then used by its look-up over a spread of arguments.
//   0 gap table             4 dust evaporation table
//   1 planetesimal heating  5 one file of the metallicity grid (second byte:
//   2 low-temperature table    which one; 16 and above: all sixteen alike)
//   3 second low-T table    6 gas temperature table (binary records)
// fuzz-max-len: 32768
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "commons/optbl.h"
#include "commons/rbnd.h"
#include "commons/units.h"
#include "base/constants.h"
#include "fuzz_support.h"
#include "fuzzb_files.h"
#include "planets/gapfactor.h"
#include "prepare/getkappa.h"
#include "base/tables.h"

namespace {

const std::string dir = "tables/";
const std::string fdir = "tables/Fergusonetal2005/";

void write_good_tables() {
  fuzzb::write_text(dir + "gaptbl", fuzzb::gap_table());
  fuzzb::write_text(dir + "opacitytbl_Pollacketal1985", fuzzb::lowt_table());
  fuzzb::write_text(dir + "opacitytbl_Alexander1975_Model_KingIVa", fuzzb::second_lowt_table());
  fuzzb::write_text(dir + "dusttbl2", fuzzb::dust_table());
  const std::string f = fuzzb::ferguson_file();
  for (const char* n : fuzzb::ferguson_names) fuzzb::write_text(fdir + n, f);
}

void start() {
  fuzz::reset_state();
  constan();
  unit();
}

// The opacity over temperatures 3 K .. 1e6 K and densities 1e-20 .. 10 g/cm^3
// (cgs, converted to code units), with heat capacity 1.5 k/m_H.
void use_opacity(int32_t model) {
  rbnd.iopmodel = model;
  rbnd.opdivisor = 1.0;
  rbnd.metallicity = 1.0;
  const double cv = 1.24e8 / units.uenerg;
  for (double lt = 0.5; lt <= 6.0; lt += 0.61)
    for (double lr = -20.0; lr <= 1.0; lr += 3.7) {
      const double u = cv * std::pow(10.0, lt);
      const float rho = static_cast<float>(std::pow(10.0, lr) / units.udens);
      fuzz::guarded([&] { (void)getkappa(u, cv, rho); });
    }
}

void write_seeds() {
  auto kind = [](int k, const std::string& file) { return std::string(1, static_cast<char>(k)) + file; };
  fuzzb::seed("gap", kind(0, fuzzb::gap_table()));
  std::string pl = "0.1 10.0\n0.5 5.0\n";
  for (int c = 0; c < 40; ++c) pl += fuzzb::num(1e-8 * (c + 1)) + " ";
  fuzzb::seed("planetesimals_cut", kind(1, pl + "\n"));
  fuzzb::seed("lowt", kind(2, fuzzb::lowt_table()));
  fuzzb::seed("second_lowt", kind(3, fuzzb::second_lowt_table()));
  fuzzb::seed("dust", kind(4, fuzzb::dust_table()));
  fuzzb::seed("grid_one", kind(5, std::string(1, '\3') + fuzzb::ferguson_file()));
  fuzzb::seed("grid_all", kind(5, std::string(1, '\20') + fuzzb::ferguson_file()));
  // (a whole record holds 6601 values, too long for a seed)
  std::string gas;
  std::vector<double> rec(200);
  for (int i = 0; i < 200; ++i) rec[i] = 1.0 + 0.001 * i;
  fuzzb::put_record(gas, rec.data(), 8 * 200);
  fuzzb::put_record(gas, rec.data(), 8 * 100);
  fuzzb::seed("gas_two_records", kind(6, gas));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzb::start_target(write_seeds);
  setenv("SPH_HOME", "", 1);
  write_good_tables();
  return 0;
}


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int kind = data[0] % 7;
  const uint8_t* body = data + 1;
  std::size_t n = size - 1;
  start();
  switch (kind) {
    case 0: {
      fuzzb::write_bytes(dir + "gaptbl", body, n);
      if (fuzz::guarded([] { read_gap_table(); }))
        for (double x = -0.1; x < 1.0; x += 0.13)
          for (double m = 0; m < 2e-3; m += 3.1e-4) {
            double gap = 0;
            gapfactor(x, m, gap);
          }
      fuzzb::write_text(dir + "gaptbl", fuzzb::gap_table());
      break;
    }
    case 1: {
      fuzzb::write_bytes(dir + "planetesimals", body, n);
      fuzz::guarded([] { read_planetesimal_table(); });
      break;
    }
    case 2:
    case 3:
    case 4: {
      const std::string name = kind == 2   ? "opacitytbl_Pollacketal1985"
                               : kind == 3 ? "opacitytbl_Alexander1975_Model_KingIVa"
                                           : "dusttbl2";
      fuzzb::write_bytes(dir + name, body, n);
      rbnd.iopmodel = 0;
      if (fuzz::guarded([] { read_opacity_tables(); })) {
        use_opacity(0);
        rbnd.metallicity = 1.0;
        rbnd.opdivisor = 3.0;  // the dust table's branch
        const double cv = 1.24e8 / units.uenerg;
        for (double lt = 0.5; lt <= 4.0; lt += 0.43)
          for (double lr = -16.0; lr <= 1.0; lr += 2.9) {
            const float rho = static_cast<float>(std::pow(10.0, lr) / units.udens);
            fuzz::guarded([&] { (void)getkappa(cv * std::pow(10.0, lt), cv, rho); });
          }
      }
      static const std::string good[3] = {fuzzb::lowt_table(), fuzzb::second_lowt_table(), fuzzb::dust_table()};
      fuzzb::write_text(dir + name, good[kind - 2]);
      break;
    }
    case 5: {
      if (n < 1) break;
      const int which = body[0];
      for (int k = 0; k < 16; ++k)
        if (which >= 16 || k == which) fuzzb::write_bytes(fdir + fuzzb::ferguson_names[k], body + 1, n - 1);
      rbnd.iopmodel = 10;
      rbnd.metallicity = 1.0;
      if (fuzz::guarded([] { read_opacity_tables(); })) use_opacity(10);
      static const std::string good = fuzzb::ferguson_file();
      for (int k = 0; k < 16; ++k)
        if (which >= 16 || k == which) fuzzb::write_text(fdir + fuzzb::ferguson_names[k], good);
      break;
    }
    default: {
      fuzzb::write_bytes(dir + "gasttbl_lowdens", body, n);
      fuzz::guarded([] { read_gas_tables(); });
      break;
    }
  }
  return 0;
}
