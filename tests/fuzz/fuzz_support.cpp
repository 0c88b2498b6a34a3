// Support of the fuzz targets (see fuzz_support.h).
#include "fuzz_support.h"

#include <mpi.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "commons/accnum.h"
#include "commons/accurpt.h"
#include "commons/actio.h"
#include "commons/active.h"
#include "commons/angm.h"
#include "commons/astrcon.h"
#include "commons/binary.h"
#include "commons/binfile.h"
#include "commons/bodys.h"
#include "commons/boundheight.h"
#include "commons/btree.h"
#include "commons/call.h"
#include "commons/cgas.h"
#include "commons/crpart.h"
#include "commons/cumradtab.h"
#include "commons/debug.h"
#include "commons/densi.h"
#include "commons/diskbd.h"
#include "commons/dissi.h"
#include "commons/divbcontrol.h"
#include "commons/dtmaxin.h"
#include "commons/ener2.h"
#include "commons/ener3.h"
#include "commons/expan.h"
#include "commons/files.h"
#include "commons/flag.h"
#include "commons/fracg.h"
#include "commons/gradhterms.h"
#include "commons/gtdble.h"
#include "commons/gtime.h"
#include "commons/h2.h"
#include "commons/inactive.h"
#include "commons/infor.h"
#include "commons/init.h"
#include "commons/initpt.h"
#include "commons/integ.h"
#include "commons/kerne.h"
#include "commons/latti.h"
#include "commons/linm.h"
#include "commons/logun.h"
#include "commons/mdbound.h"
#include "commons/mpi.h"
#include "commons/mpichar.h"
#include "commons/mpireal.h"
#include "commons/new.h"
#include "commons/nextmpt.h"
#include "commons/numpa.h"
#include "commons/out12.h"
#include "commons/outmhd.h"
#include "commons/outneigh.h"
#include "commons/part.h"
#include "commons/phase.h"
#include "commons/physcon.h"
#include "commons/physcon2.h"
#include "commons/physeos.h"
#include "commons/planet2.h"
#include "commons/planetesimal.h"
#include "commons/planetesimal_c.h"
#include "commons/planetesimal_l.h"
#include "commons/planetl.h"
#include "commons/polyk2.h"
#include "commons/prdrag.h"
#include "commons/presb.h"
#include "commons/ptbin.h"
#include "commons/ptdump.h"
#include "commons/ptmass.h"
#include "commons/ptsoft.h"
#include "commons/pxpy.h"
#include "commons/rbnd.h"
#include "commons/recor.h"
#include "commons/regloc.h"
#include "commons/rhominval.h"
#include "commons/rotat.h"
#include "commons/savernd.h"
#include "commons/secret.h"
#include "commons/setbf.h"
#include "commons/setbin.h"
#include "commons/setloc.h"
#include "commons/sort.h"
#include "commons/stepopt.h"
#include "commons/stop.h"
#include "commons/sync.h"
#include "commons/task.h"
#include "commons/timei.h"
#include "commons/tming.h"
#include "commons/trans.h"
#include "commons/trunits.h"
#include "commons/typef.h"
#include "commons/unique.h"
#include "commons/units.h"
#include "commons/unitsin.h"
#include "commons/useles.h"
#include "commons/varet.h"
#include "commons/vargam.h"
#include "commons/xforce.h"
#include "base/constants.h"
#include "base/error.h"
#include "base/mpiutil.h"
#include "driver/endrun.h"
#include "driver/startup.h"
#include "io/fio.h"
#include "support/blockreset.h"

namespace fuzz {

namespace {

// Thrown by the end-of-job hooks; caught by guarded only.
struct JobEnded {
  int status;
};

std::string g_message;

void install_hooks() {
  static bool done = false;
  if (done) return;
  done = true;
  set_end_handler([](int status) { throw JobEnded{status}; });
  set_run_end(&endrun);
}

}  // namespace

bool guarded(const std::function<void()>& body) {
  install_hooks();
  // The fatal handler is installed for every input: a reader (start-up) may
  // install its own, which would end the process.
  fio::FatalHandler previous = fio::set_fatal_handler([](const std::string& msg) {
    g_message = msg;
    throw JobEnded{2};
  });
  g_message.clear();
  bool finished = true;
  try {
    body();
  } catch (const JobEnded&) {
    finished = false;
  }
  fio::set_fatal_handler(std::move(previous));
  close_units();
  return finished;
}

void init_mpi() {
  int ready = 0;
  MPI_Initialized(&ready);
  if (!ready) {
    int provided = 0;
    MPI_Init_thread(nullptr, nullptr, MPI_THREAD_FUNNELED, &provided);
  }
  // Every collective once: the MPI library sets up each on its first call
  // and keeps that memory, which the leak check of an input would report.
  int32_t i4 = 1, a4[2] = {1, 2};
  int64_t i8 = 1, a8[2] = {1, 2};
  double r8 = 1, a[2] = {1, 2};
  float r4 = 1;
  std::string s = "x";
  char c[2] = {'a', 'b'};
  i4 = mpiu::sum_all(i4) + mpiu::min_all(i4) + mpiu::max_all(i4) + mpiu::sum_root(i4);
  i8 = mpiu::sum_all(i8) + mpiu::min_all(i8) + mpiu::max_all(i8) + mpiu::sum_root(i8);
  r8 = mpiu::sum_all(r8) + mpiu::min_all(r8) + mpiu::max_all(r8) + mpiu::sum_root(r8);
  r4 = mpiu::min_all(r4) + mpiu::max_all(r4);
  mpiu::sum_all(a4, 2);
  mpiu::max_all(a4, 2);
  mpiu::min_all(a4, 2);
  mpiu::sum_all(a8, 2);
  mpiu::sum_all(a, 2);
  mpiu::sum_root(a, 2);
  mpiu::sum_root(a4, 2);
  mpiu::bcast(a4, 2);
  mpiu::bcast(a8, 2);
  mpiu::bcast(a, 2);
  mpiu::bcast(c, 2);
  mpiu::bcast(s);
  mpiu::barrier();
  int g[1] = {0}, all[1] = {0};
  MPI_Allgather(g, 1, MPI_INT, all, 1, MPI_INT, MPI_COMM_WORLD);
  MPI_Gather(g, 1, MPI_INT, all, 1, MPI_INT, 0, MPI_COMM_WORLD);
  (void)i4; (void)i8; (void)r8; (void)r4;
}

const std::string& last_message() { return g_message; }

const std::string& scratch_dir() {
  // Made once; the text lives as long as the process (the removal at exit
  // runs after the static objects are gone).
  static const std::string* dir = [] {
    // A memory file system when there is one: the targets write a file per
    // input.
    std::error_code ec;
    std::filesystem::path base = std::getenv("TMPDIR") ? std::filesystem::temp_directory_path()
                                 : std::filesystem::is_directory("/dev/shm", ec) ? "/dev/shm"
                                                                                 : "/tmp";
    std::string tmpl = (base / "tarku-fuzz-XXXXXX").string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) {
      std::perror("tarku fuzz: cannot make the scratch directory");
      std::abort();
    }
    auto* d = new std::string(buf.data());
    static const std::filesystem::path* start =
        new std::filesystem::path(std::filesystem::current_path(ec));
    std::filesystem::current_path(*d);
    // The directory goes when the process ends normally (libFuzzer's run of
    // a fixed number of inputs, the replay); after a crash it stays, with
    // the files of the input that crashed.  libFuzzer's parallel jobs write
    // their logs (fuzz-<n>.log) into the working directory, which is this
    // one: they are moved back to where the process started first.
    std::atexit([] {
      std::error_code ec;
      for (const auto& e : std::filesystem::directory_iterator(scratch_dir(), ec)) {
        const std::string n = e.path().filename().string();
        if (n.rfind("fuzz-", 0) == 0 && n.size() > 4 && n.compare(n.size() - 4, 4, ".log") == 0)
          std::filesystem::rename(e.path(), *start / n, ec);
      }
      std::filesystem::current_path("/", ec);
      std::filesystem::remove_all(scratch_dir(), ec);
    });
    return d;
  }();
  return *dir;
}

std::string scratch_file(std::string_view name, const uint8_t* data, size_t size) {
  std::string path = scratch_dir() + "/" + std::string(name);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    std::perror(path.c_str());
    std::abort();
  }
  if (size > 0 && std::fwrite(data, 1, size, f) != size) {
    std::perror(path.c_str());
    std::abort();
  }
  std::fclose(f);
  return path;
}

void close_units(std::initializer_list<int> units) {
  if (units.size() == 0) {
    fio::close_all();
    return;
  }
  for (int u : units) fio::close(u);
}

void reset_state() {
  // The blocks without per-slot arrays go back to their initial values whole.
  accnum = {}; accurpt = {}; actio = {}; active = {}; angm = {}; astrcon = {};
  binary = {}; binfile = {}; bodys = {}; boundheight = {}; btree = {}; call = {};
  cgas = {}; crpart = {}; cumradtab = {}; debug = {}; diskbd = {}; dissi = {};
  divbcontrol = {}; dtmaxin = {}; ener2 = {}; expan = {}; files = {}; flag = {};
  fracg = {}; gtdble = {}; gtime = {}; h2 = {}; infor = {}; init = {}; initpt = {};
  integ = {}; kerne = {}; latti = {}; linm = {}; mdbound = {}; mpichar = {};
  mpireal = {}; newset = {}; nextmpt = {}; out1 = {}; out2 = {}; outmhd = {};
  outneigh = {}; physcon = {}; physcon2 = {}; physeos = {}; planet2 = {};
  planetesimal_c = {}; planetesimal_l = {}; planetl = {}; polyk2 = {}; prdrag = {};
  presb = {}; ptbin = {}; ptdump = {}; ptsoft = {}; pxpy = {}; rbnd = {}; recor = {};
  regloc = {}; rhominval = {}; rotat = {}; savernd = {}; secret = {}; setbf = {};
  setbin = {}; setloc = {}; stepopt = {}; stop = {}; syncblk = {}; task = {};
  tming = {}; trans = {}; trunits = {}; typef = {}; units = {}; unitsin = {};
  useles = {}; varet = {}; vargam = {}; xforce = {};

  // The per-slot arrays: the first slots only, which keeps the large blocks
  // uncommitted and the reset fast.
  constexpr std::size_t n = cleared_slots;
  auto zero = [](auto* p, std::size_t count) { std::memset(static_cast<void*>(p), 0, count * sizeof(*p)); };
  zero(part.xyzmh.ptr(1, 1), 5 * n);
  zero(part.vxyzu.ptr(1, 1), 4 * n);
  zero(phase.iphase.ptr(1), n);
  zero(unique.iunique.ptr(1), n);
  zero(timei.isteps.ptr(1), n);
  zero(timei.it1.ptr(1), n);
  zero(densi.rho.ptr(1), n);
  zero(gradhterms.gradhs.ptr(1, 1), 2 * n);
  zero(numpa.alphaMM.ptr(1), n);
  zero(ener3.potenadd.ptr(1), n);
  zero(inactive.listinactive.ptr(1), n);
  zero(sort.idumpslot.ptr(1), n);
  zero(sort.idumporder.ptr(1), n);
  zero(sort.sortkey.ptr(1), n);
  zero(ptmass.iptpart.ptr(1), n);
  testutil::reset_particle_counts();
  ptmass.iptcreate = 0;
  planetesimal.prad = {};
  planetesimal.prho = {};
  planetesimal.min_rplan = planetesimal.max_rplan = 0;
  planetesimal.eccmax = planetesimal.incmax = planetesimal.planetesimalmass = 0;

  // One process as the program starts it: unit numbers, constants, code
  // units, rank 0 of 1, print on standard output.
  lunit();
  constan();
  unit();
  mpi.iproc = 0;
  mpi.numproc = 1;
  logun.iuprint = 6;
}

}  // namespace fuzz

// The leak checker of the fuzzing build passes over what the MPI library
// keeps allocated until the process ends (MPI is initialised once per
// process and never finalised by a target).
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libmpi.so\nleak:libopen-pal.so\nleak:libopen-rte.so\nleak:libpmix.so\n"
         "leak:libhwloc.so\nleak:libevent\nleak:libucp\nleak:libucs\nleak:libfabric\nleak:mca_\n";
}

// The leaks of an input are found by libFuzzer's check after each input;
// the check at the end of the process would report the MPI library's
// plug-ins, unloaded by then and so beyond the suppressions.
extern "C" const char* __lsan_default_options() { return "leak_check_at_exit=0"; }
