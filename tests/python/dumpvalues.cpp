// Reads a dump image with the program's own reader (rdump) on every process
// and writes what each process took from it into <out>.<rank>: the header
// values in the blocks they go to, then the arrays of this process's section,
// one line per value list ("<kind> <name> <values>").  Reals are written
// with 17 significant digits, so that the Python reader's values can be
// compared exactly.
//   mpirun -np <processes of the dump> dumpvalues <dump> <out>
#include <mpi.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "commons/mpi.h"
#include "driver/startup.h"
#include "dump/blocks.h"
#include "dump/dump.h"
#include "io/fio.h"

namespace {

FILE* out = nullptr;

void real(const char* kind, const char* name, double v) { std::fprintf(out, "%s %s %.17g\n", kind, name, v); }
void integer(const char* kind, const char* name, long long v) { std::fprintf(out, "%s %s %lld\n", kind, name, v); }

template <class F>
void reals(const char* name, int32_t n, F value) {
  std::fprintf(out, "array %s", name);
  for (int32_t i = 1; i <= n; ++i) std::fprintf(out, " %.17g", static_cast<double>(value(i)));
  std::fprintf(out, "\n");
}

template <class F>
void integers(const char* name, int32_t n, F value) {
  std::fprintf(out, "array %s", name);
  for (int32_t i = 1; i <= n; ++i) std::fprintf(out, " %lld", static_cast<long long>(value(i)));
  std::fprintf(out, "\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: dumpvalues <dump> <out>\n");
    return 2;
  }
  const std::string dump = argv[1], name = argv[2];
  // The program's start-up with a command word that names no command.
  char prog[] = "dumpvalues", word[] = "values", opt[] = "none";
  char* args[] = {prog, word, opt, nullptr};
  startup(3, args);

  fio::OpenMode mode;
  mode.status = fio::Status::Old;
  mode.form = fio::Form::Unformatted;
  mode.action = fio::Action::Read;
  fio::open_or_die(12, dump, mode);
  int32_t iend = 0;
  rdump(12, iend, 0);
  fio::close(12);

  out = std::fopen((name + "." + std::to_string(mpi.iproc)).c_str(), "w");
  if (!out || iend != 0) {
    std::fprintf(stderr, "dumpvalues: %s\n", out ? "the dump ended inside the image" : "cannot write");
    MPI_Abort(MPI_COMM_WORLD, 1);
  }
  // Header values: the root keeps the additive counters and the lost
  // angular momentum, the other processes 0.
  integer("header", "n1", bodys.n1);
  integer("header", "n2", bodys.n2);
  integer("header", "nreassigntot", binary.nreassign);
  integer("header", "naccretetot", binary.naccrete);
  integer("header", "nkilltot", binary.nkill);
  integer("header", "iyr", savernd.iyr);
  integer("header", "idum", savernd.idum);
  for (int i = 1; i <= 32; ++i) integer("iv", std::to_string(i).c_str(), savernd.iv(i));
  integer("header", "iplanetesimals", typef.iplanetesimals);
  integer("header", "irotpot", typef.irotpot);
  integer("header", "idragscheme", typef.idragscheme);
  integer("header", "iuniquemax", unique.iuniquemax);
  real("header", "gt", gtime.gt);
  real("header", "dtmax", dtmaxin.dtmaxin);
  real("header", "gamma", cgas.gamma);
  real("header", "rhozero", polyk2.rhozero);
  real("header", "RK2", polyk2.RK2);
  real("header", "escap", fracg.escap);
  real("header", "tkin", ener2.tkin);
  real("header", "tgrav", ener2.tgrav);
  real("header", "tterm", ener2.tterm);
  real("header", "anglostx", binary.anglostx);
  real("header", "anglosty", binary.anglosty);
  real("header", "anglostz", binary.anglostz);
  real("header", "specang", binary.specang);
  real("header", "ptmassin", binary.ptmassin);
  real("header", "hzero", xforce.hzero);
  real("header", "uzero_n2", polyk2.uzero_n2);
  real("header", "hmass", rbnd.hmass);
  real("header", "gapfac", planet2.gapfac);
  real("header", "sdprof", planet2.sdprof);
  real("header", "rorbit_orig", pxpy.rorbit_orig);
  real("header", "min_rplan", planetesimal.min_rplan);
  real("header", "max_rplan", planetesimal.max_rplan);
  real("header", "planetesimalmass", planetesimal.planetesimalmass);
  real("header", "coremass_orig", planet2.coremass_orig);
  real("header", "coremass", planet2.coremass);
  real("header", "udist", unitsin.udistin);
  real("header", "umass", unitsin.umassin);
  real("header", "utime", unitsin.utimein);

  // This process's section: the particles in file order in slots 1 ... npart.
  const int32_t n = part.npart, m = ptmass.nptmass;
  integer("count", "particles", n);
  integer("count", "pointmasses", m);
  integers("isteps", n, [](int32_t i) { return timei.isteps(i); });
  integer("count", "nlistinactive", inactive.nlistinactive);
  integers("listinactive", inactive.nlistinactive, [](int32_t j) { return inactive.listinactive(j); });
  integers("iphase", n, [](int32_t i) { return phase.iphase(i); });
  integers("iunique", n, [](int32_t i) { return unique.iunique(i); });
  static const char* const xname[5] = {"x", "y", "z", "m", "h"};
  for (int k = 1; k <= 5; ++k) reals(xname[k - 1], n, [k](int32_t i) { return part.xyzmh(k, i); });
  static const char* const vname[4] = {"vx", "vy", "vz", "u"};
  for (int k = 1; k <= 4; ++k) reals(vname[k - 1], n, [k](int32_t i) { return part.vxyzu(k, i); });
  reals("rho", n, [](int32_t i) { return densi.rho(i); });
  reals("gradh", n, [](int32_t i) { return gradhterms.gradhs(1, i); });
  reals("gradsoft", n, [](int32_t i) { return gradhterms.gradhs(2, i); });
  reals("alpha", n, [](int32_t i) { return numpa.alphaMM(i); });
  integers("listpm", m, [](int32_t k) { return ptmass.listpm(k); });
  reals("spinx", m, [](int32_t k) { return ptmass.spinx(k); });
  reals("spiny", m, [](int32_t k) { return ptmass.spiny(k); });
  reals("spinz", m, [](int32_t k) { return ptmass.spinz(k); });
  reals("angaddx", m, [](int32_t k) { return ptmass.angaddx(k); });
  reals("angaddy", m, [](int32_t k) { return ptmass.angaddy(k); });
  reals("angaddz", m, [](int32_t k) { return ptmass.angaddz(k); });
  reals("spinadx", m, [](int32_t k) { return ptmass.spinadx(k); });
  reals("spinady", m, [](int32_t k) { return ptmass.spinady(k); });
  reals("spinadz", m, [](int32_t k) { return ptmass.spinadz(k); });
  std::fclose(out);
  MPI_Finalize();
  return 0;
}
