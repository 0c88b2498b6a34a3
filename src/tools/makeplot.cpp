// The command "makeplot": reads a series of dumps, shifts each one's time,
// applies one operation to every particle slot (azimuthal averaging onto
// the (R, z) plane with a dust density or a dust-to-gas ratio in the mass
// slot, doubled smoothing lengths, or a measurement of the vertical velocity
// dispersion in a thin ring) and writes each result as a full dump with a
// three-digit number in its name.
#include <cmath>
#include <string>
#include <vector>

#include "commons/files.h"
#include "commons/gtime.h"
#include "commons/idim.h"
#include "commons/mpi.h"
#include "commons/part.h"
#include "commons/phase.h"
#include "commons/recor.h"
#include "commons/sort.h"
#include "commons/timei.h"
#include "commons/tming.h"
#include "commons/units.h"
#include "base/error.h"
#include "base/mpiutil.h"
#include "base/runparams.h"
#include "dump/dump.h"
#include "io/fio.h"
#include "setup/answers.h"
#include "tools/tools.h"

namespace {

constexpr int out_unit = 7;
constexpr int in_unit = 8;
constexpr int max_files = 1000;

constexpr const char* q_nfiles = "Enter number of files";
constexpr const char* q_shift = "Do you want to subtract time (0.0=no)?";
constexpr const char* q_names = "Names of binary dump files ?";
constexpr const char* q_out = "Name of output binary dump file ?";
constexpr const char* q_option = "   (v) compute velocity dispersion: v_z(1)";

// The output name of file number ifilenum: the first four characters of
// the typed name and the number in three digits.
std::string numbered(const std::string& typed40, int32_t ifilenum, const std::string& nsuffix) {
  std::string name = typed40.substr(0, 4);
  if (ifilenum < 10)
    name += "00" + nsuffix.substr(2, 1);
  else if (ifilenum < 100)
    name += "0" + nsuffix.substr(1, 2);
  else
    name += nsuffix;
  return name;
}

// The whole particle set's gas in the (R, z) plane, in the order of the
// processes and, within each, of the slots.
tools::GasPlane gas_of_all_processes() {
  tools::GasPlane mine = tools::gas_plane_local(part.npart);
  if (mpi.numproc == 1) return mine;
  tools::GasPlane all;
  for (int r = 0; r < mpi.numproc; ++r) {
    int32_t n = r == mpi.iproc ? static_cast<int32_t>(mine.x.size()) : 0;
    mpiu::bcast(&n, 1, r);
    std::vector<double> x(static_cast<std::size_t>(n)), z(static_cast<std::size_t>(n));
    std::vector<float> rho(static_cast<std::size_t>(n));
    if (r == mpi.iproc) x = mine.x, z = mine.z, rho = mine.rho;
    mpiu::bcast(x.data(), n, r);
    mpiu::bcast(z.data(), n, r);
    mpiu::bcast(reinterpret_cast<char*>(rho.data()), 4 * n, r);
    all.x.insert(all.x.end(), x.begin(), x.end());
    all.z.insert(all.z.end(), z.begin(), z.end());
    all.rho.insert(all.rho.end(), rho.begin(), rho.end());
  }
  return all;
}

// Options a and r: the slot moves to (R, 0, z) with its radial velocity; the
// mass slot becomes a density of the ring.  A slot on the axis keeps x = 0,
// its mass and no radial velocity.
void average_azimuthally() {
  for (int32_t i = 1; i <= part.npart; ++i) {
    const double x = part.xyzmh(1, i), y = part.xyzmh(2, i);
    const double R = std::sqrt(x * x + y * y);
    if (R > 0) {
      part.xyzmh(4, i) = 1.4 * part.xyzmh(5, i) * part.xyzmh(4, i) / (6.2831853 * R);
      part.vxyzu(1, i) = (x * part.vxyzu(1, i) + y * part.vxyzu(2, i)) / R;
    } else {
      part.vxyzu(1, i) = 0;
    }
    part.xyzmh(1, i) = R;
    part.xyzmh(2, i) = 0;
    part.vxyzu(2, i) = 0;
  }
}

void velocity_dispersion() {
  double sum = 0;
  int32_t count = 0;
  for (int32_t i = 1; i <= part.npart; ++i) {
    const double x = part.xyzmh(1, i), y = part.xyzmh(2, i);
    const double R = std::sqrt(x * x + y * y);
    if (0.99 < R && R < 1.01) {
      ++count;
      sum += part.vxyzu(3, i) * part.vxyzu(3, i);
    }
  }
  sum = mpiu::sum_all(sum);
  count = mpiu::sum_all(count);
  tools::say_free({"Veldisp = ", count > 0 ? std::sqrt(sum / count) : 0.0, count});
}

}  // namespace

void makeplot() {
  answers::attach(5, "standard input");
  tools::say_free({q_nfiles});
  int32_t nfiles = 0;
  answers::numbers(q_nfiles, {nfiles});
  if (nfiles > max_files)
    answers::refuse("number of files " + std::to_string(nfiles) + " refused: at most " + std::to_string(max_files));
  tools::say_free({q_shift});
  double shift = 0;
  answers::numbers(q_shift, {shift});
  tools::say_free({q_names});
  std::vector<std::string> names;
  for (int32_t m = 0; m < nfiles; ++m)
    names.push_back(tools::plain_name(answers::text(q_names, 40, true), "input dump name", 40));
  tools::say_free({q_out});
  const std::string typed = answers::text(q_out, 40, true);
  for (const char* l : {"Do you want:", "   (a) azimuthal averaging, with dust density",
                        "   (r) azimuthal averaging, with dust-to-gas ratio", "   (h) double h",
                        "   (v) compute velocity dispersion: v_z(1)"})
    tools::say_free({l});
  const char option = answers::letter(q_option);
  int64_t ioffset = 0;
  if (!fio::read_I(typed, 5, 3, ioffset).ok())
    answers::refuse("output dump name '" + typed.substr(0, 7) +
                    "' refused: characters 5 to 7 are not a number for the files");
  tools::say_free({"ioffset ", ioffset});
  if (nfiles < 1) return;
  // Every name must carry its number in three digits, or one file would
  // overwrite another.
  if (ioffset < 0 || ioffset + nfiles - 1 > 999)
    answers::refuse("file numbers " + std::to_string(ioffset) + " to " + std::to_string(ioffset + nfiles - 1) +
                    " refused: the output names carry numbers 0 to 999 only");
  std::vector<std::string> outnames;
  for (int32_t m = 0; m < nfiles; ++m) {
    const int32_t ifilenum = static_cast<int32_t>(ioffset) + m;
    const std::string out = numbered(typed, ifilenum, fio::fmtI(ifilenum, 3));
    tools::plain_name(out, "output dump name", 40);
    for (const auto& in : names)
      if (out == in && option != 'v')
        answers::refuse("output dump name '" + out + "' refused: it is one of the input dumps");
    outnames.push_back(out);
  }

  for (int32_t m = 0; m < nfiles; ++m) {
    const int32_t ifilenum = static_cast<int32_t>(ioffset) + m;
    tools::say_free({"ifilenum ", ifilenum, m + 1, static_cast<int32_t>(ioffset)});
    const std::string nsuffix = fio::fmtI(ifilenum, 3);
    tools::say_free({"nsuffix ", nsuffix});
    std::string out40 = outnames[m];
    out40.resize(40, ' ');
    tools::say_free({"Opening ", out40});
    if (option != 'v' && mpi.iproc == 0)
      fio::open_or_die(out_unit, outnames[m],
                       {fio::Status::Replace, fio::Form::Unformatted, fio::Position::Rewind, fio::Action::Write});
    timei.imaxstep = 1 << 30;
    timei.imax = 1 << 29;
    for (int32_t i = 1; i <= idim; ++i) sort.idumpslot(i) = sort.idumporder(i) = i;
    tools::open_input_dump(in_unit, names[m]);
    std::string in40 = names[m];
    in40.resize(40, ' ');
    tools::say_free({"reading file ", in40});
    options();
    files.dumpfile1 = outnames[m];
    tools::say_free({"Name0=", files.dumpfile1});
    int32_t ierr = 0;
    rdump_wrapper(in_unit, ierr, 1);
    if (ierr == 1) fail("ERROR READING DUMP FILE " + names[m]);
    gtime.gt -= shift;
    tools::say_free({"New time ", gtime.gt});

    switch (option) {
      case 'a':
        average_azimuthally();
        break;
      case 'r': {
        average_azimuthally();
        units.udens = units.umass / (units.udist * units.udist * units.udist);
        const tools::GasPlane gas = gas_of_all_processes();
        tools::dust_to_gas_grid(part.npart, gas, units.udens, true);
        break;
      }
      case 'h':
        for (int32_t i = 1; i <= part.npart; ++i) part.xyzmh(5, i) *= 2.0;
        break;
      case 'v':
        velocity_dispersion();
        break;
      default:
        break;
    }
    if (option != 'v') {
      tming.nfullstep = 1;
      recor.nimage = 0;
      recor.nsincefull = 0;
      tools::say_free({"writing dump file"});
      wdump_wrapper(out_unit);
      tools::say(tools::created_line(outnames[m]));
    }
    fio::close(in_unit);
  }
  fio::flush_all();
  mpiu::barrier();
}
