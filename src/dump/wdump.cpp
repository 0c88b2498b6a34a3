// The dump writer: every process forms the header sums with the others, the
// root writes the header and its own section, and the other processes append
// their sections in rank order, each after the token of its predecessor.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/mpiutil.h"
#include "dump/blocks.h"
#include "dump/dump.h"
#include "dump/format.h"
#include "io/fio.h"

using namespace dumpfmt;

FText<100> fileident(std::string_view kind) {
  std::string s(kind);
  s += "Tarku:";
  s += "gradh=on, ";
  s += "MHD=none,";
  s += "RT=off";
  return FText<100>(s);
}

FText<16> tag(std::string_view text) {
  std::size_t b = text.find_first_not_of(' ');
  if (b == std::string_view::npos) return FText<16>();
  return FText<16>(text.substr(b));
}

namespace {

// Header values of one dump, formed before anything is written.
struct Header {
  int32_t nparttot = 0, nreassigntot = 0, naccretetot = 0, nkilltot = 0;
  double escap = 0, tkin = 0, tgrav = 0, tterm = 0, anglostx = 0, anglosty = 0, anglostz = 0;
  double specang = 0, ptmassin = 0, tmag = 0, pmassinitial = 0;
};

void write_count(int iunit, int32_t n) { fio::write_record(iunit, &n, sizeof n); }

void write_tags(int iunit, std::initializer_list<std::string_view> names) {
  fio::RecordOut r;
  for (std::string_view n : names) r.bytes(tag(n).c, tagwidth);
  fio::write_record(iunit, r);
}

void write_tags(int iunit, const std::vector<std::string>& names) {
  fio::RecordOut r;
  for (const std::string& n : names) r.bytes(tag(n).c, tagwidth);
  fio::write_record(iunit, r);
}

// One array of a block: its tag record, then its value record.
void write_array(int iunit, std::string_view name, const void* p, std::size_t nbytes) {
  FText<16> t = tag(name);
  fio::write_record(iunit, t.c, tagwidth);
  fio::write_record(iunit, {fio::Piece{p, nbytes}});
}

// The array-length record of a block: the value count and the number of
// arrays in each type group.
void write_lengths(int iunit, int64_t count, const int32_t (&nums)[ngroups]) {
  fio::write_record(iunit, {fio::Piece{&count, sizeof count}, fio::Piece{nums, sizeof nums}});
}

void write_header(int iunit, bool full, const Header& h) {
  fio::RecordOut r1;
  r1.put(check_int1).put(check_real).put(check_int2).put(format_version).put(check_int3);
  fio::write_record(iunit, r1);
  FText<100> id = fileident(full ? "FT" : "ST");
  fio::write_record(iunit, id.c, idtextwidth);

  // (1) default integers: 12 values and the shuffle table.
  std::vector<std::string> itags = {"nparttot", "n1", "n2", "nreassigntot", "naccretetot", "nkilltot",
                                    "nblocks", "iyr", "idum"};
  for (int i = 0; i < ntab; ++i) itags.push_back("iv");
  itags.insert(itags.end(), {"iplanetesimals", "irotpot", "idragscheme"});
  std::vector<int32_t> ivals = {h.nparttot, bodys.n1, bodys.n2, h.nreassigntot, h.naccretetot, h.nkilltot, mpi.numproc,
           savernd.iyr, savernd.idum};
  for (int i = 1; i <= ntab; ++i) ivals.push_back(savernd.iv(i));
  ivals.insert(ivals.end(), {typef.iplanetesimals, typef.irotpot, typef.idragscheme});
  write_count(iunit, nheadint);
  write_tags(iunit, itags);
  fio::write_record(iunit, ivals.data(), ivals.size() * sizeof(int32_t));

  // (2), (3), (4): none.
  write_count(iunit, 0);
  write_count(iunit, 0);
  write_count(iunit, 0);

  // (5) 8-byte integers.
  write_count(iunit, 1);
  write_tags(iunit, {"iuniquemax"});
  fio::write_record(iunit, &unique.iuniquemax, sizeof(int64_t));

  // (6) default reals.
  const double rvals[nheadreal] = {
      gtime.gt,          stepopt.dtmax,   cgas.gamma,       polyk2.rhozero,
      polyk2.RK2,        h.escap,         h.tkin,           h.tgrav,
      h.tterm,           h.anglostx,      h.anglosty,       h.anglostz,
      h.specang,         h.ptmassin,      h.tmag,           presb.Bextx,
      presb.Bexty,       presb.Bextz,     xforce.hzero,     polyk2.uzero_n2,
      rbnd.hmass,        planet2.gapfac,  h.pmassinitial,   planet2.sdprof,
      pxpy.rorbit_orig,  planetesimal.min_rplan, planetesimal.max_rplan,
      planetesimal.planetesimalmass, planet2.coremass_orig, planet2.coremass};
  write_count(iunit, nheadreal);
  write_tags(iunit, {"gt", "dtmax", "gamma", "rhozero", "RK2", "escap", "tkin", "tgrav", "tterm", "anglostx",
                     "anglosty", "anglostz", "specang", "ptmassin", "tmag", "Bextx", "Bexty", "Bextz", "hzero",
                     "uzero_n2", "hmass", "gapfac", "pmassinitial", "sdprof", "rorbit_orig", "min_rplan",
                     "max_rplan", "planetesimalmass", "coremass_orig", "coremass"});
  fio::write_record(iunit, rvals, sizeof rvals);

  // (7) 4-byte reals: none.
  write_count(iunit, 0);

  // (8) 8-byte reals: the code units.
  const double uvals[nheadreal8] = {units.udist, units.umass, units.utime, units.umagfd};
  write_count(iunit, nheadreal8);
  write_tags(iunit, {"udist", "umass", "utime", "umagfd"});
  fio::write_record(iunit, uvals, sizeof uvals);

  // Number of blocks: two per process.
  write_count(iunit, 2 * mpi.numproc);
}

// Gathers one per-slot value into dump order in the work buffer, as type T.
template <class T, class F>
const T* gather(int32_t n, F value) {
  T* buf = reinterpret_cast<T*>(workbuf().data());
  const int32_t* order = sort.idumporder.ptr(1);
  for (int32_t i = 0; i < n; ++i) buf[i] = static_cast<T>(value(order[i]));
  return buf;
}

void write_section(int iunit, bool full, bool withmass) {
  const int32_t n = part.npart;
  const int32_t m = ptmass.nptmass;
  const std::size_t un = static_cast<std::size_t>(n);
  const std::size_t um = static_cast<std::size_t>(m);
  const bool chem = typef.ipdvwork == 4;
  if (full) {
    const int32_t nums1[ngroups] = {2, 1, 0, 0, 1, chem ? 14 : 9, 4, 0};
    const int32_t nums2[ngroups] = {1, 0, 0, 0, 0, 9, 0, 0};
    write_lengths(iunit, n, nums1);
    write_lengths(iunit, m, nums2);

    write_array(iunit, "isteps", gather<int32_t>(n, [](int32_t s) { return timei.isteps(s); }), un * 4);
    // The inactive list: its count, then the entries as dump positions,
    // padded to the particle count (one value when there is no particle).
    {
      int32_t* buf = reinterpret_cast<int32_t*>(workbuf().data());
      int32_t nl = inactive.nlistinactive;
      buf[0] = nl;
      for (int32_t j = 1; j <= n - 1; ++j)
        buf[j] = j <= nl ? sort.idumpslot(inactive.listinactive(j)) : sort.idumpslot(1);
      write_array(iunit, "listinactive", buf, (n > 0 ? un : 1) * 4);
    }
    write_array(iunit, "iphase", gather<int8_t>(n, [](int32_t s) { return phase.iphase(s); }), un);
    write_array(iunit, "iunique", unique.iunique.ptr(1), un * 8);
    static const char* const xname[5] = {"x", "y", "z", "m", "h"};
    for (int k = 1; k <= 5; ++k)
      write_array(iunit, xname[k - 1], gather<double>(n, [k](int32_t s) { return part.xyzmh(k, s); }), un * 8);
    static const char* const vname[4] = {"vx", "vy", "vz", "u"};
    for (int k = 1; k <= 4; ++k)
      write_array(iunit, vname[k - 1], gather<double>(n, [k](int32_t s) { return part.vxyzu(k, s); }), un * 8);
    if (chem) {
      write_array(iunit, "h2ratio", gather<double>(n, [](int32_t s) { return abundances.h2ratio(s); }), un * 8);
      write_array(iunit, "abHIq", gather<double>(n, [](int32_t s) { return abundances.abHIq(s); }), un * 8);
      write_array(iunit, "abhpq", gather<double>(n, [](int32_t s) { return abundances.abhpq(s); }), un * 8);
      write_array(iunit, "abeq", gather<double>(n, [](int32_t s) { return abundances.abeq(s); }), un * 8);
      write_array(iunit, "abco", gather<double>(n, [](int32_t s) { return abundances.abco(s); }), un * 8);
    }
    write_array(iunit, "rho", gather<float>(n, [](int32_t s) { return densi.rho(s); }), un * 4);
    write_array(iunit, "gradh", gather<float>(n, [](int32_t s) { return gradhterms.gradhs(1, s); }), un * 4);
    write_array(iunit, "gradsoft", gather<float>(n, [](int32_t s) { return gradhterms.gradhs(2, s); }), un * 4);
    write_array(iunit, "alpha", gather<float>(n, [](int32_t s) { return numpa.alphaMM(s); }), un * 4);

    int32_t lpm[iptdim];
    for (int32_t k = 1; k <= m; ++k) lpm[k - 1] = sort.idumpslot(ptmass.listpm(k));
    write_array(iunit, "listpm", lpm, um * 4);
    write_array(iunit, "spinx", ptmass.spinx.v, um * 8);
    write_array(iunit, "spiny", ptmass.spiny.v, um * 8);
    write_array(iunit, "spinz", ptmass.spinz.v, um * 8);
    write_array(iunit, "angaddx", ptmass.angaddx.v, um * 8);
    write_array(iunit, "angaddy", ptmass.angaddy.v, um * 8);
    write_array(iunit, "angaddz", ptmass.angaddz.v, um * 8);
    write_array(iunit, "spinadx", ptmass.spinadx.v, um * 8);
    write_array(iunit, "spinady", ptmass.spinady.v, um * 8);
    write_array(iunit, "spinadz", ptmass.spinadz.v, um * 8);
  } else {
    const int32_t nums1[ngroups] = {0, 1, 0, 1, 0, withmass ? 4 : 3, 3, 0};
    const int32_t nums2[ngroups] = {1, 0, 0, 0, 0, 1, 0, 0};
    write_lengths(iunit, n, nums1);
    write_lengths(iunit, m, nums2);
    write_array(iunit, "iphase", gather<int8_t>(n, [](int32_t s) { return phase.iphase(s); }), un);
    {
      // Identities were checked to fit 4 bytes before anything was written.
      int32_t* buf = reinterpret_cast<int32_t*>(workbuf().data());
      for (int32_t i = 1; i <= n; ++i) buf[i - 1] = static_cast<int32_t>(unique.iunique(i));
      write_array(iunit, "iunique", buf, un * 4);
    }
    static const char* const xname[4] = {"x", "y", "z", "m"};
    for (int k = 1; k <= (withmass ? 4 : 3); ++k)
      write_array(iunit, xname[k - 1], gather<double>(n, [k](int32_t s) { return part.xyzmh(k, s); }), un * 8);
    write_array(iunit, "rho", gather<float>(n, [](int32_t s) { return densi.rho(s); }), un * 4);
    write_array(iunit, "h", gather<float>(n, [](int32_t s) { return part.xyzmh(5, s); }), un * 4);
    write_array(iunit, "u", gather<float>(n, [](int32_t s) { return part.vxyzu(4, s); }), un * 4);

    int32_t lpm[iptdim];
    double pmm[iptdim];
    for (int32_t k = 1; k <= m; ++k) {
      lpm[k - 1] = sort.idumpslot(ptmass.listpm(k));
      pmm[k - 1] = part.xyzmh(4, ptmass.listpm(k));
    }
    write_array(iunit, "listpm", lpm, um * 4);
    write_array(iunit, "m", pmm, um * 8);
  }
}

// Checks this process's state against the layout before any record is
// written; prints the first fault found and returns false.
bool check_section(bool full, int iunit) {
  const int32_t n = part.npart;
  if (n < 0 || n > idim) {
    report("ERROR - npart out of range in wdump ", {n, idim});
    return false;
  }
  if (ptmass.nptmass < 0 || ptmass.nptmass > iptdim) {
    report("ERROR - nptmass out of range in wdump ", {ptmass.nptmass, iptdim});
    return false;
  }
  for (int32_t i = 1; i <= n; ++i) {
    int32_t s = sort.idumporder(i);
    if (s < 1 || s > n) {
      report("ERROR - idumporder(i) out of range in wdump ", {i, s, n});
      return false;
    }
    int32_t p = sort.idumpslot(i);
    if (p < 1 || p > n) {
      report("ERROR - idumpslot(i) out of range in wdump ", {i, p, n});
      return false;
    }
  }
  for (int32_t k = 1; k <= ptmass.nptmass; ++k) {
    int32_t s = ptmass.listpm(k);
    if (s < 1 || s > n) {
      report("ERROR - listpm(k) out of range in wdump ", {k, s, n});
      return false;
    }
  }
  if (full) {
    int32_t nl = inactive.nlistinactive;
    if (nl < 0 || nl > n) {
      report("ERROR - nlistinactive out of range in wdump ", {nl, n});
      return false;
    }
    for (int32_t j = 1; j <= std::min(nl, n - 1); ++j) {
      int32_t s = inactive.listinactive(j);
      if (s < 1 || s > n) {
        report("ERROR - listinactive(j) out of range in wdump ", {j, s, n});
        return false;
      }
    }
  } else {
    for (int32_t i = 1; i <= n; ++i)
      if (unique.iunique(i) >= 2147483647) {
        report("ERROR - iunique(i).GE.", {2147483647});
        return false;
      }
  }
  if (mpi.iproc == 0 && !fio::is_open(iunit)) {
    report("ERROR - dump unit not open in wdump ", {iunit});
    return false;
  }
  return true;
}

// While this process writes its part of the dump, a write, flush or close
// of the dump file that fails (a full disc) is the writer's failure: after
// the line of the I/O layer that names the file and the reason comes the
// report of error("wdump", 1), which stops the job.  Afterwards the handler
// that held before (the start-up's: a fault of the I/O layer ends the job)
// holds again.
struct WriteFailureReport {
  WriteFailureReport()
      : previous(fio::set_fatal_handler([](const std::string&) {
          error("wdump", 1);
          abort_job(1);
        })) {}
  ~WriteFailureReport() { fio::set_fatal_handler(std::move(previous)); }
  fio::FatalHandler previous;
  WriteFailureReport(const WriteFailureReport&) = delete;
  WriteFailureReport& operator=(const WriteFailureReport&) = delete;
};

}  // namespace

void wdump(int32_t iunit) {
  ++recor.nimage;
  ++recor.nsincefull;
  if (recor.nsincefull == tming.nfullstep) recor.nsincefull = 0;
  const bool full = recor.nsincefull == 0;

  // Nothing is written unless every process can write its part.
  int32_t bad = check_section(full, iunit) ? 0 : 1;
  if (mpiu::max_all(bad) != 0) abort_job(1);

  // Sums over the processes, delivered to the root.  The set-up values
  // specang and ptmassin are held alike by every process: the root's value.
  Header h;
  h.nparttot = mpiu::sum_root(part.npart);
  if (mpi.iproc == 0) mpiint.nparttot = h.nparttot;
  h.nreassigntot = mpiu::sum_root(binary.nreassign);
  h.naccretetot = mpiu::sum_root(binary.naccrete);
  h.nkilltot = mpiu::sum_root(binary.nkill);
  double sums[8] = {fracg.escap,     ener2.tkin,      ener2.tgrav,     ener2.tterm,
                    binary.anglostx, binary.anglosty, binary.anglostz, ener2.tmag};
  mpiu::sum_root(sums, 8);
  h.escap = sums[0], h.tkin = sums[1], h.tgrav = sums[2], h.tterm = sums[3];
  h.anglostx = sums[4], h.anglosty = sums[5], h.anglostz = sums[6], h.tmag = sums[7];
  h.specang = binary.specang;
  h.ptmassin = binary.ptmassin;

  // Small dump: the masses are left out when every gas particle of every
  // process has one and the same mass (a NaN never equals anything).
  bool withmass = true;
  if (!full) {
    int32_t hasgas = 0, uniform = 1;
    double cand = 0;
    for (int32_t i = 1; i <= part.npart; ++i) {
      if (phase.iphase(i) != 0) continue;
      double mi = part.xyzmh(4, i);
      if (!hasgas) hasgas = 1, cand = mi;
      if (!(mi == cand)) uniform = 0;
    }
    int32_t alluniform = mpiu::min_all(uniform);
    int32_t anygas = mpiu::max_all(hasgas);
    double cmax = mpiu::max_all(hasgas ? cand : -HUGE_VAL);
    double cmin = mpiu::min_all(hasgas ? cand : HUGE_VAL);
    withmass = !(alluniform && (!anygas || cmax == cmin));
    h.pmassinitial = (!withmass && anygas) ? cmax : 0.0;
  }

  // The other processes append to the very file that the root opened.
  std::string path = mpi.iproc == 0 ? fio::file_name(iunit) : std::string();
  mpiu::bcast(path);

  {
    WriteFailureReport as_wdump;
    if (mpi.iproc == 0) {
      write_header(iunit, full, h);
    } else {
      mpiu::wait_token();
      // Advance this process's own copy of the dump name as the root's did.
      files.dumpfile1 = next_dump_name(files.dumpfile1);
      fio::OpenMode mode;
      mode.status = fio::Status::Old;
      mode.form = fio::Form::Unformatted;
      mode.position = fio::Position::Append;
      mode.action = fio::Action::Write;
      fio::open_or_die(iunit, path, mode);
      recor.nimage = 0;
    }
    write_section(iunit, full, withmass);
    fio::flush(iunit);
    fio::close(iunit);
  }
  mpiu::pass_token();
}

void wdump_wrapper(int32_t iunit) {
  wdump(iunit);
  ++recor.ndumprun;
  recor.ifilepos = recor.nimage;
  // The dump is complete on disk before anyone describes a restart from it.
  mpiu::barrier();
}
