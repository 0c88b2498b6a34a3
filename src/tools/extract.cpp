// The command "extract": the first image of a dump becomes a new dump from
// which a run can continue, with the time and the centre of mass optionally
// reset, point masses added (from the list file "externcluster" or typed)
// and the gas masses optionally scaled; the run-parameter file is rewritten
// to name the new dump.  The root reads the answers and shares them; what
// the dialogue adds exists once, on the root process.
#include <cmath>
#include <string>
#include <vector>

#include "commons/actio.h"
#include "commons/binary.h"
#include "commons/bodys.h"
#include "commons/densi.h"
#include "commons/ener3.h"
#include "commons/files.h"
#include "commons/gtime.h"
#include "commons/idim.h"
#include "commons/initpt.h"
#include "commons/logun.h"
#include "commons/mpi.h"
#include "commons/part.h"
#include "commons/phase.h"
#include "commons/planet2.h"
#include "commons/ptmass.h"
#include "commons/recor.h"
#include "commons/sort.h"
#include "commons/timei.h"
#include "commons/tming.h"
#include "commons/typef.h"
#include "commons/unique.h"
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
constexpr int list_unit = 13;

constexpr const char* q_in = "name of file to be extracted ?";
constexpr const char* q_out = "name of reduced file ?";
constexpr const char* q_ifile = "name of corresponding ifile ?";
constexpr const char* q_image = "dump to be extracted";
constexpr const char* q_time = "do you want time reset to zero ?";
constexpr const char* q_com = "do you want to reset centre of mass ?";
constexpr const char* q_add = " do you want to add point masses ? ";
constexpr const char* q_fromfile = " from file ? ";
constexpr const char* q_exist = " Are there any existing sink particles? (y/n)";
constexpr const char* q_number = " Enter number of point masses";
constexpr const char* q_type = " Enter type of point mass (1,2,3,4,5)";
constexpr const char* q_pos = " Enter positions (x,y,z)";
constexpr const char* q_vel = " Enter velocities (vx,vy,vz)";
constexpr const char* q_mass = " Enter mass";
constexpr const char* q_outer = " Enter Outer Accretion radius";
constexpr const char* q_inner = " Enter Inner Accretion radius";
constexpr const char* q_surface = "Enter a radius for the planet surface";
constexpr const char* q_tslimit = "Enter a uniform timestep limit (in RHill)";
constexpr const char* q_masses = " do you want to change masses and temps ? ";
constexpr const char* q_factor = " by how much ?";

constexpr float tiny_state = 1e-20f;

void free_line(const char* text) { tools::say_free({text}); }

// Room for n more point masses and slots, on the root which holds them.
void check_room(int32_t n, const std::string& source) {
  if (n < 0) answers::refuse("number of point masses " + std::to_string(n) + " in " + source + " refused: negative");
  const int32_t held = mpiu::sum_all(ptmass.nptmass);
  if (held + n > iptdim)
    answers::refuse("number of point masses " + std::to_string(n) + " in " + source + " refused: " +
                    std::to_string(held) + " are held and at most " + std::to_string(iptdim) + " can be");
  int32_t full = (mpi.iproc == 0 && part.npart + n > idim) ? 1 : 0;
  full = mpiu::max_all(full);
  if (full) answers::refuse("number of point masses " + std::to_string(n) + " in " + source + " refused: no room for " +
                            "that many particles (at most " + std::to_string(idim) + ")");
}

// The state of a point mass added on the root: no internal energy or
// density to speak of, no additional potential.
void quiet_slot(int32_t j) {
  // A new particle: the next dump position (identities are held by dump
  // position) and an identity of its own.
  sort.idumpslot(j) = sort.idumporder(j) = j;
  unique.iunique(j) = ++unique.iuniquemax;
  part.vxyzu(4, j) = tiny_state;
  densi.rho(j) = tiny_state;
  ener3.potenadd(j) = 0;
}

void from_list_file() {
  free_line(" reading from file externcluster ");
  int32_t bad = 0;
  std::string msg;
  if (mpi.iproc == 0) {
    fio::OpenMode m{fio::Status::Old, fio::Form::Formatted, fio::Position::Rewind, fio::Action::Read};
    if (fio::open(list_unit, "externcluster", m, &msg) != 0) bad = 1;
  }
  answers::stop_where(bad != 0, "ERROR - cannot open externcluster: " + msg);
  int32_t n = 0;
  std::vector<double> v;
  if (mpi.iproc == 0) {
    fio::ReadStatus st = fio::read_free(list_unit, {n});
    if (!st.ok()) bad = 1, msg = st.eof() ? "it ends before the number of point masses" : st.msg;
    if (!bad && n < 1) bad = 1, msg = "number of point masses " + std::to_string(n) + " is below 1";
    if (!bad && n > iptdim)
      bad = 1, msg = "number of point masses " + std::to_string(n) + " is above " + std::to_string(iptdim);
    for (int32_t i = 0; !bad && i < n; ++i) {
      double e[8];
      st = fio::read_free(list_unit, {e[0], e[1], e[2], e[3], e[4], e[5], e[6], e[7]});
      if (!st.ok()) {
        bad = 1;
        msg = st.eof() ? "it ends inside entry " + std::to_string(i + 1) : st.msg;
      }
      v.insert(v.end(), e, e + 8);
    }
    fio::close(list_unit);
  }
  mpiu::bcast(msg);
  answers::stop_where(mpi.iproc == 0 && bad != 0, "ERROR - externcluster refused: " + msg);
  mpiu::bcast(&n, 1);
  v.resize(8 * static_cast<std::size_t>(n));
  mpiu::bcast(v.data(), 8 * n);
  check_room(n, "externcluster");
  if (mpi.iproc == 0) {
    const int32_t n0 = part.npart, k0 = ptmass.nptmass;
    for (int32_t i = 1; i <= n; ++i) {
      const int32_t j = n0 + i, k = k0 + i;
      const double* e = &v[8 * static_cast<std::size_t>(i - 1)];
      part.xyzmh(1, j) = e[0];
      part.xyzmh(2, j) = e[1];
      part.xyzmh(3, j) = e[2];
      part.xyzmh(4, j) = e[3];
      part.vxyzu(1, j) = e[4];
      part.vxyzu(2, j) = e[5];
      part.vxyzu(3, j) = e[6];
      part.xyzmh(5, j) = e[7];
      phase.iphase(j) = 1;
      quiet_slot(j);
      ptmass.listpm(k) = j;
      ptmass.spinx(k) = ptmass.spiny(k) = ptmass.spinz(k) = 0;
    }
    part.npart += n;
    ptmass.nptmass += n;
  }
  // The run-parameter file carries the accretion radii of runs with point
  // masses placed at the start; the added ones are of kind 1.
  if (initpt.initialptm == 0) initpt.initialptm = 1;
  ptmass.raccout = v[8 * static_cast<std::size_t>(n - 1) + 7];
  ptmass.raccin = 0.2 * ptmass.raccout;
  bodys.n2 = n;
  ptmass.nptmasstot = mpiu::sum_all(ptmass.nptmass);
}

// Moves every slot out of the zone of 2.1 (planetradius + 0.01) about the
// point masses of positions kfirst..klast (on the root), by stretching its
// height.
void clear_zone(int32_t kfirst) {
  int32_t klast = ptmass.nptmass;
  mpiu::bcast(&kfirst, 1);
  mpiu::bcast(&klast, 1);
  const double zone = 2.1 * (planet2.planetradius + 0.01);
  for (int32_t k = kfirst; k <= klast; ++k) {
    double c[4] = {0, 0, 0, 0};
    if (mpi.iproc == 0) {
      const int32_t p = ptmass.listpm(k);
      c[0] = part.xyzmh(1, p), c[1] = part.xyzmh(2, p), c[2] = part.xyzmh(3, p), c[3] = p;
    }
    mpiu::bcast(c, 4);
    const int32_t p = mpi.iproc == 0 ? static_cast<int32_t>(c[3]) : 0;
    auto dist = [&](int32_t j) {
      const double dx = part.xyzmh(1, j) - c[0], dy = part.xyzmh(2, j) - c[1], dz = part.xyzmh(3, j) - c[2];
      return std::sqrt(dx * dx + dy * dy + dz * dz);
    };
    for (int32_t j = 1; j <= part.npart; ++j) {
      if (j == p) continue;
      double d = dist(j);
      if (!(d < zone)) continue;
      // Stretching a height of zero would never move the slot.
      if (part.xyzmh(3, j) == 0) {
        fio::write_free(6, {"WARNING - slot in the plane inside the planet zone given z =",
                            0.01 * (planet2.planetradius + 0.01), j});
        part.xyzmh(3, j) = 0.01 * (planet2.planetradius + 0.01);
        d = dist(j);
      }
      while (d < zone) {
        fio::write_free(6, {j, d, part.xyzmh(1, j), part.xyzmh(2, j), part.xyzmh(3, j)});
        part.xyzmh(3, j) *= 1.5;
        d = dist(j);
      }
    }
  }
}

void typed_point_masses() {
  tools::say(q_exist);
  const char exist = answers::letter(q_exist);
  double total = 0;
  if (exist == 'y') {
    for (int32_t k = 1; k <= ptmass.nptmass; ++k) total += part.xyzmh(4, ptmass.listpm(k));
    total = mpiu::sum_all(total);
  } else {
    ptmass.nptmass = 0;
    ptmass.nptmasstot = 0;
  }
  const int32_t K = ptmass.nptmass;  // on the root: the point masses now listed there
  tools::say(q_number);
  int32_t n = 0;
  answers::numbers(q_number, {n});
  check_room(n, "the answer");
  tools::say(q_type);
  int32_t t = 0;
  answers::numbers(q_type, {t});
  if (t < 1 || t > 6) answers::refuse("type of point mass " + std::to_string(t) + " refused: 1 to 6");
  initpt.initialptm = t;
  for (int32_t i = 1; i <= n; ++i) {
    int32_t j = 0;
    if (mpi.iproc == 0) {
      j = ++part.npart;
      phase.iphase(j) = static_cast<int8_t>(t);
      ptmass.listpm(K + i) = j;
    }
    double x = 0, y = 0, z = 0, vx = 0, vy = 0, vz = 0, m = 0;
    tools::say(q_pos);
    answers::numbers(q_pos, {x, y, z});
    tools::say(q_vel);
    answers::numbers(q_vel, {vx, vy, vz});
    tools::say(q_mass);
    answers::numbers(q_mass, {m});
    total += m;
    if (mpi.iproc == 0) {
      part.xyzmh(1, j) = x, part.xyzmh(2, j) = y, part.xyzmh(3, j) = z, part.xyzmh(4, j) = m;
      part.vxyzu(1, j) = vx, part.vxyzu(2, j) = vy, part.vxyzu(3, j) = vz;
      const int32_t k = K + i;
      ptmass.spinx(k) = ptmass.spiny(k) = ptmass.spinz(k) = 0;
      ptmass.angaddx(k) = ptmass.angaddy(k) = ptmass.angaddz(k) = 0;
    }
    if (exist == 'n' && t != 5) {
      for (;;) {
        tools::say(q_outer);
        answers::numbers(q_outer, {ptmass.raccout});
        tools::say(q_inner);
        answers::numbers(q_inner, {ptmass.raccin});
        if (!(ptmass.raccin > ptmass.raccout)) break;
        tools::say_free({"Inner <= Outer Radius"});
      }
    }
    // Every added point mass carries the outer accretion radius as its
    // smoothing length, as a restart gives it, and a quiet gas state.
    if (mpi.iproc == 0) {
      part.xyzmh(5, j) = ptmass.raccout;
      quiet_slot(j);
    }
    if (exist == 'n' && t != 5) tools::say_free({"h = ", ptmass.raccout});
  }
  if (mpi.iproc == 0) ptmass.nptmass = K + n;
  ptmass.nptmasstot = mpiu::sum_all(ptmass.nptmass);
  binary.specang = std::sqrt(total);
  binary.ptmassin = total;

  if ((typef.ibound == 102 || typef.ibound == 103) && t == 5) {
    tools::say_free({q_surface});
    answers::numbers(q_surface, {planet2.planetradius});
    ptmass.raccout = ptmass.raccin = 1e-8;
    if (mpi.iproc == 0 && n > 0) part.xyzmh(5, part.npart) = 1e-8;
    tools::say_free({"h = ", 1e-8});
    // The range starts at the last point mass held before the typed ones
    // (position 0 names none).
    clear_zone(std::max<int32_t>(K, 1));
    tools::say_free({q_tslimit});
    answers::numbers(q_tslimit, {planet2.uniformtsrad});
    planet2.uniformtsrad2 = planet2.uniformtsrad * planet2.uniformtsrad;
  }
}

// The centre of mass and its velocity over the live particles of every
// process go to the origin; a removed particle's slot (kind -1) keeps the
// mass it had, which belongs to no particle of the run.
void reset_centre_of_mass() {
  double s[7] = {0, 0, 0, 0, 0, 0, 0};
  for (int32_t i = 1; i <= part.npart; ++i) {
    if (phase.iphase(i) == -1) continue;
    const double m = part.xyzmh(4, i);
    s[0] += m;
    for (int k = 1; k <= 3; ++k) s[k] += m * part.xyzmh(k, i);
    for (int k = 1; k <= 3; ++k) s[3 + k] += m * part.vxyzu(k, i);
  }
  mpiu::sum_all(s, 7);
  if (!(s[0] != 0)) fail("ERROR - total mass is zero: no centre of mass to reset");
  for (int k = 1; k <= 6; ++k) s[k] /= s[0];
  for (int32_t i = 1; i <= part.npart; ++i) {
    if (phase.iphase(i) == -1) continue;
    for (int k = 1; k <= 3; ++k) part.xyzmh(k, i) -= s[k];
    for (int k = 1; k <= 3; ++k) part.vxyzu(k, i) -= s[3 + k];
  }
}

}  // namespace

void extract() {
  answers::attach(5, "standard input");
  free_line(q_in);
  const std::string inname = tools::plain_name(answers::text(q_in, 40, true), "input dump name", 40);
  free_line(q_out);
  const std::string outname = tools::run_dump_name(answers::text(q_out, 40, true), "output dump name");
  if (outname == inname) answers::refuse("output dump name '" + outname + "' refused: it is the input dump");
  fio::OpenMode wmode{fio::Status::Replace, fio::Form::Unformatted, fio::Position::Rewind, fio::Action::Write};
  if (mpi.iproc == 0) fio::open_or_die(out_unit, outname, wmode);
  free_line(q_ifile);
  actio.optfile = tools::plain_name(answers::text(q_ifile, 11, true), "run-parameter file name", 11);
  if (actio.optfile.str() == outname || actio.optfile.str() == inname)
    answers::refuse("run-parameter file name '" + actio.optfile.str() + "' refused: it names a dump");
  free_line(q_image);
  int32_t image = 0;
  answers::numbers(q_image, {image});
  free_line(q_time);
  const char reset_time = answers::letter(q_time);
  free_line(q_com);
  const char reset_com = answers::letter(q_com);

  tools::open_input_dump(in_unit, inname);
  std::string padded = inname;
  padded.resize(40, ' ');
  tools::say_free({"reading file ", padded});
  tools::say_free({"reading image number ", 1});
  options();
  files.dumpfile1 = outname;
  tools::say_free({"Name0=", files.dumpfile1});
  timei.imaxstep = 1 << 30;
  timei.imax = 1 << 29;
  int32_t ierr = 0;
  rdump_wrapper(in_unit, ierr, 1);
  // A dump that could not be read is no state to write a restart from.
  if (ierr == 1) fail("ERROR READING DUMP FILE " + inname);

  int32_t count = 0;
  if (image == 1) {
    if (reset_com == 'y' || reset_com == 'Y') reset_centre_of_mass();
    tools::say_free({"writing image just read on output file"});
    count = 1;
    if (reset_time == 'y') gtime.gt = 0;

    tools::say_free({q_add});
    if (answers::letter(q_add) == 'y') {
      tools::say_free({q_fromfile});
      if (answers::letter(q_fromfile) == 'y')
        from_list_file();
      else
        typed_point_masses();
    }
    tools::say_free({q_masses});
    if (answers::letter(q_masses) == 'y') {
      tools::say_free({q_factor});
      double f = 0;
      answers::numbers(q_factor, {f});
      if (!(f > 0) || !std::isfinite(f))
        answers::refuse("mass factor " + fio::free_real(f) + " refused: it must be positive");
      for (int32_t i = 1; i <= part.npart; ++i)
        if (phase.iphase(i) == 0) part.xyzmh(4, i) *= f;
    }
    // The dump keeps the order of the dump read, the added particles after
    // it.
    tools::write_new_dump(out_unit, outname);
  }
  fio::close(in_unit);
  fio::close(out_unit);
  tools::say(tools::created_line(outname, count));
  fio::flush_all();
  mpiu::barrier();
}
