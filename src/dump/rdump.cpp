// The dump reader: checks the byte order and the sizes of the check numbers,
// takes the header values into the shared blocks, and reads this process's
// section.  Everything read is checked against what it is used for before it
// is used; a damaged dump is refused with a line that says what is wrong.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "decompose/decompose.h"
#include "base/error.h"
#include "base/mpiutil.h"
#include "dump/blocks.h"
#include "dump/dump.h"
#include "dump/format.h"
#include "io/fio.h"

using namespace dumpfmt;

namespace {

// The file ended before the image was complete.
struct DumpEnd {};

bool debug_all() { return debug.debugmode == "all"; }

void line(std::initializer_list<fio::FItem> items) { fio::write_free(6, items); }

// Acts on the status of one read: the end of the file (or a record cut off
// by it) ends the image; any other fault refuses the dump.
void check(const fio::BinStatus& st) {
  if (st.ok()) return;
  if (st.code == fio::BinCode::Eof || st.code == fio::BinCode::Truncated) throw DumpEnd{};
  if (st.code == fio::BinCode::OtherByteOrder) fail("ERROR 1 in rdump: ENDIANNESS wrong?");
  fail("ERROR - damaged dump file in rdump: " + st.msg);
}

struct Reader {
  int unit;
  bool tagged = false;

  void skip() { check(fio::skip_record(unit)); }
  void skip_array() {
    if (tagged) skip();
    skip();
  }
  int32_t count() {
    int32_t n = 0;
    check(fio::read_record_into(unit, &n, sizeof n, true));
    return n;
  }
  // Reads the first nbytes of a record that holds at least that many.
  void prefix(void* dst, std::size_t nbytes) { check(fio::read_record_into(unit, dst, nbytes, false)); }
  // Reads the first nbytes of a value record that must hold exactly
  // expected bytes (the values of the whole array).
  void values(void* dst, std::size_t nbytes, int64_t expected, std::string_view name) {
    int64_t len = -1;
    int64_t pos = fio::record_number(unit);
    check(fio::read_record_into(unit, dst, nbytes, false, &len));
    if (len != expected)
      fail("ERROR - record length wrong in rdump: array " + std::string(name) + " record " + std::to_string(pos) +
               " of " + fio::file_name(unit),
           {len, expected});
  }
};

// Refuses a count read from the file that cannot be valid.
void nonnegative(int64_t v, std::string_view what) {
  if (v < 0) fail("ERROR - negative count in rdump: " + std::string(what), {v});
}

const char* const default_realtags[nheadreal] = {
    "gt",       "dtmax",    "gamma",     "rhozero",     "RK2",       "escap",     "tkin",      "tgrav",
    "tterm",    "anglostx", "anglosty",  "anglostz",    "specang",   "ptmassin",  "tmag",      "Bextx",
    "Bexty",    "Bextz",    "hzero",     "uzero_n2",    "hmass",     "gapfac",    "",          "sdprof",
    "rorbit_orig", "min_rplan", "max_rplan", "planetesimalmass", "coremass_orig", "coremass"};

// The per-block array counts of one section.
struct BlockLengths {
  int64_t count = 0;
  int32_t nums[ngroups] = {};
};

void end_of_file(int32_t& iendfile) {
  line({"END OF FILE REACHED IN RDUMP"});
  iendfile = 1;
  for (int i = 1; i <= 10; ++i) line({mpi.iproc, " alphaMM ", numpa.alphaMM(i)});
}

}  // namespace

void rdump_IP_extract(std::string_view wantedtag, double& value, const double* realheader,
                      const FText<16>* tagsreal, int32_t nreal, int32_t& iextract) {
  iextract = 1;
  value = 0;
  std::string want(wantedtag);
  std::size_t b = want.find_first_not_of(' ');
  want = b == std::string::npos ? std::string() : want.substr(b);
  while (!want.empty() && want.back() == ' ') want.pop_back();
  int32_t nmax = std::min<int32_t>(nreal, ntagsreal);
  for (int32_t i = 1; i <= nmax; ++i) {
    if (tagsreal[i - 1].str() == want) {
      if (i <= nheadreal) {
        value = realheader[i - 1];
        iextract = 0;
      }
      break;
    }
  }
  if (iextract == 1) fio::write(6, "(A)", {" ERROR: could not find " + want + " in header"});
}

namespace {

// Record 1: the check numbers of the byte order, the real and integer sizes
// and the format version.
void read_check_numbers(Reader& rd) {
  int64_t len = 0;
  check(fio::peek_record(rd.unit, len));
  if (len < 24)
    fail("ERROR - the first record read is not the start of a dump image in rdump (check the file position) ",
         {len, 24});
  char b[24];
  rd.prefix(b, 24);
  int32_t i1, i2, iversion, i3;
  std::memcpy(&i1, b, 4);
  std::memcpy(&i2, b + 12, 4);
  std::memcpy(&iversion, b + 16, 4);
  std::memcpy(&i3, b + 20, 4);
  line({"have read header"});
  if (i1 != check_int1_old && i1 != check_int1) {
    if (len == 24) fail("ERROR 1 in rdump: ENDIANNESS wrong?");
    // A record of another length is more likely not the start of an image.
    report("ERROR 1 in rdump: ENDIANNESS wrong?");
    fail("ERROR - the first record read is not the start of a dump image in rdump (check the file position) ",
         {len, 24});
  }
  if (i2 != check_int2_old && i2 != check_int2) fail("ERROR 2 in rdump: default real size wrong");
  if (i3 != check_int3) fail("ERROR 3 in rdump: default integer size wrong");
  if (iversion == check_int3) iversion = 0;
  if (iversion > 1)
    line({"ERROR 4 in rdump: format version is ", iversion, " but this version of Tarku can only read ", 1});
}

// Record 2: the identification text (tagged or not; full dumps only).
void read_identification(Reader& rd) {
  std::vector<char> id;
  check(fio::read_record(rd.unit, id));
  rd.tagged = id.size() >= 2 && id[1] == 'T';
  if (!id.empty() && id[0] == 'S')
    fail("ERROR in rdump: small dump: only full dumps can be read back ");
}

// What the header's integers say about the sections.
struct HeaderCounts {
  int32_t npartheader;
  int32_t nblocks;
};

// Header group (1), read by position: the particle counts, the additive
// counters, the number of blocks, the random-number state and the kinds of
// planetesimals, rotating potential and drag.
HeaderCounts read_header_integers(Reader& rd) {
  const int32_t nint = rd.count();
  line({"number ints ", nint});
  if (nint < 6) fail("ERROR 4 in rdump: not enough default ints");
  if (rd.tagged) rd.skip();
  int32_t ntake = (nint >= 41 && nint <= 44) ? nint : nint == 7 ? 7 : 6;
  int32_t iv[nheadint];
  rd.prefix(iv, static_cast<std::size_t>(ntake) * 4);
  const int32_t npartheader = iv[0];
  part.npart = iv[0];
  bodys.n1 = iv[1];
  bodys.n2 = iv[2];
  // The additive counters go to the root alone, so that the sums of the
  // next dump do not grow with the number of processes.
  bool root = mpi.iproc == 0;
  binary.nreassign = root ? iv[3] : 0;
  binary.naccrete = root ? iv[4] : 0;
  binary.nkill = root ? iv[5] : 0;
  int32_t nblocks = ntake >= 7 ? iv[6] : 1;
  if (ntake >= 41) {
    savernd.iyr = iv[7];
    savernd.idum = iv[8];
    for (int i = 1; i <= ntab; ++i) savernd.iv(i) = iv[8 + i];
  }
  if (ntake >= 42) typef.iplanetesimals = iv[41];
  if (ntake >= 43) typef.irotpot = iv[42];
  if (ntake >= 44) typef.idragscheme = iv[43];
  if (ntake == 44) line({"USING 12+NTAB", typef.irotpot, typef.idragscheme});
  if (ntake == 43) line({"USING 11+NTAB", typef.iplanetesimals, typef.irotpot});
  if (ntake == 42) line({"USING 10+NTAB"});
  if (ntake == 41) line({"USING 9+NTAB"});
  nonnegative(npartheader, "nparttot");
  if (nblocks < 1) fail("ERROR - nblocks.LT.1 in rdump ", {nblocks});
  if (npartheader > idim && nblocks == 1) fail("ERROR in rdump: npart>idim");

  return {npartheader, nblocks};
}

// Header groups (2), (3), (4): counts; any arrays are passed over.  Header
// group (5): the largest identity issued.
void read_header_counts(Reader& rd, int32_t npartheader) {
  for (int g = 0; g < 3; ++g) {
    int32_t n = rd.count();
    line({"number int1,2,4 ", n});
    nonnegative(n, "header integers");
    if (n > 0) rd.skip_array();
  }
  // Header group (5): the largest identity issued.
  {
    int32_t n = rd.count();
    line({"number int8 ", n});
    nonnegative(n, "header int8");
    if (n >= 1) {
      if (rd.tagged) rd.skip();
      rd.prefix(&unique.iuniquemax, 8);
    } else {
      unique.iuniquemax = npartheader;
    }
  }
}

// Header group (6): default reals, found by their tags.
void read_header_reals(Reader& rd) {
  const bool root = mpi.iproc == 0;
  FText<16> tagsreal[ntagsreal];
  double realheader[nheadreal] = {};
  const int32_t nreal = rd.count();
  line({"number real ", nreal});
  if (nreal < 14) fail("ERROR 5 in rdump: not enough default reals");
  if (nreal > ntagsreal) fail("ERROR - nreal.GT.128 in rdump ", {nreal, ntagsreal});
  if (rd.tagged) {
    check(fio::read_record_into(rd.unit, tagsreal, static_cast<std::size_t>(nreal) * tagwidth, true));
  } else {
    for (int i = 0; i < nheadreal; ++i) tagsreal[i] = default_realtags[i];
  }
  rd.prefix(realheader, static_cast<std::size_t>(std::min(nreal, nheadreal)) * 8);

  int32_t& ierr = mpi.ierr;
  auto get = [&](std::string_view t, double& dst) {
    rdump_IP_extract(t, dst, realheader, tagsreal, nreal, ierr);
    return ierr == 0;
  };
  // A value without which the run cannot go on: the look-up has said which.
  auto need = [&](std::string_view t, double& dst) {
    if (!get(t, dst)) abort_job(1);
  };
  need("gt", gtime.gt);
  need("dtmax", dtmaxin.dtmaxin);
  need("gamma", cgas.gamma);
  need("rhozero", polyk2.rhozero);
  need("RK2", polyk2.RK2);
  {
    double v;
    get("escap", fracg.escap);
    get("tkin", ener2.tkin);
    get("tgrav", ener2.tgrav);
    get("tterm", ener2.tterm);
    get("anglostx", v), binary.anglostx = root ? v : 0;
    get("anglosty", v), binary.anglosty = root ? v : 0;
    get("anglostz", v), binary.anglostz = root ? v : 0;
    get("specang", binary.specang);
    get("ptmassin", binary.ptmassin);
    if (!get("hzero", xforce.hzero) && typef.iexf == 10) abort_job(1);
    get("uzero_n2", polyk2.uzero_n2);
    if (bodys.n2 > 0) line({" read u for surrounding medium = ", polyk2.uzero_n2});
    get("hmass", rbnd.hmass);
    get("gapfac", planet2.gapfac);
    if (!get("sdprof", planet2.sdprof)) {
      planet2.sdprof = -0.5;
      line({"Surface density pre vary (goes as r^-0.5)"});
    }
    get("rorbit_orig", pxpy.rorbit_orig);
    if (pxpy.imigrate > 0) pxpy.tmigstop = (pxpy.tmigstop - pxpy.rorbit_orig) / pxpy.pmrate;
    get("min_rplan", planetesimal.min_rplan);
    if (!get("max_rplan", planetesimal.max_rplan)) planetesimal.max_rplan = 1.0e6;
    line({"Setting planetesimal boundaries; check values."});
    line({"r_min = ", planetesimal.min_rplan});
    line({"r_max = ", planetesimal.max_rplan});
    if (!rd.tagged) {
      line({"DO NOT USE CODE WITH DUMPS MADE FROM APRIL 2011"});
      line({" AND BEFORE 16/05/2011. For these, reals 26, 27 are"});
      line({" planetesimal radius and density respectively."});
    }
    get("planetesimalmass", planetesimal.planetesimalmass);
    line({"Planetesimal mass ", planetesimal.planetesimalmass});
    get("coremass_orig", planet2.coremass_orig);
    line({"Core mass orig ", planet2.coremass_orig});
    get("coremass", planet2.coremass);
    line({"Core mass running record ", planet2.coremass});
  }

}

// Header group (7): 4-byte reals, passed over.  Header group (8): the units.
void read_header_units(Reader& rd) {
  {
    int32_t n = rd.count();
    nonnegative(n, "header real4");
    if (n > 0) rd.skip_array();
  }
  // Header group (8): the units.
  {
    int32_t n = rd.count();
    if (n < 3) fail("ERROR 6 in rdump: nreal8 too small header");
    if (rd.tagged) rd.skip();
    double u[3];
    rd.prefix(u, sizeof u);
    unitsin.udistin = u[0];
    unitsin.umassin = u[1];
    unitsin.utimein = u[2];
  }

}

constexpr int32_t maxblocks = 16;

// Record 19: the number of array lengths; returns the blocks per section.
int32_t read_block_count(Reader& rd, int32_t nblocks) {
  const int32_t narraylengths = rd.count();
  line({mpi.iproc, ": Number of array lengths & blocks", narraylengths, nblocks});
  const int32_t nbps = narraylengths / nblocks;
  if (narraylengths < 2 || nbps < 2) fail("ERROR 7 in rdump ", {narraylengths, 2});
  if (nblocks != 1 && nblocks != mpi.numproc) {
    line({"ERROR in rdump: nblocks.NE.numproc ", nblocks, 2, mpi.numproc});
    fail("Cannot start up job with different number of MPI", {" processes"});
  }
  if (nbps > maxblocks) fail("ERROR - too many blocks per process section in rdump ", {nbps, maxblocks});

  return nbps;
}

// The array lengths of the nbps blocks of one section, checked.
void read_block_lengths(Reader& rd, BlockLengths* bl, int32_t nbps, int32_t npartheader, int32_t nblocks) {
  for (int32_t b = 0; b < nbps; ++b) {
    char rec[40];
    check(fio::read_record_into(rd.unit, rec, sizeof rec, true));
    std::memcpy(&bl[b].count, rec, 8);
    std::memcpy(bl[b].nums, rec + 8, sizeof bl[b].nums);
    for (int g = 0; g < ngroups; ++g) nonnegative(bl[b].nums[g], "arrays of a block");
    if (b == 0) {
      int64_t n = bl[0].count;
      if ((n < npartheader && nblocks == 1) || n > idim || n < 0)
        fail("ERROR 8 in rdump: npart wrong", {n, npartheader, idim});
    } else if (b == 1) {
      int64_t m = bl[1].count;
      if (m > iptdim || m < 0) fail("ERROR 8.5 in rdump: nptmass exceeds dimensions!!", {m, iptdim});
    } else {
      nonnegative(bl[b].count, "block length");
      if (b == 2 || b == 3) {
        std::vector<fio::FItem> items = {b == 2 ? "nums3 " : "nums4 "};
        for (int g = 0; g < ngroups; ++g) items.emplace_back(bl[b].nums[g]);
        fio::write_free(6, items);
      }
    }
  }
}

// Passes over the arrays of another process's section.
void skip_section(Reader& rd, const BlockLengths* bl, int32_t nbps) {
  for (int32_t b = 0; b < nbps; ++b)
    for (int g = 0; g < ngroups; ++g)
      for (int32_t a = 0; a < bl[b].nums[g]; ++a) rd.skip_array();
}

// This process's section, block 1: the particles.  Returns the slots read.
int32_t read_particles(Reader& rd, const BlockLengths& b1, int32_t npartheader, int64_t nskipped) {
  const int64_t n = b1.count;
  const int32_t* nums1 = b1.nums;
  const int32_t nblk = static_cast<int32_t>(std::min<int64_t>(npartheader, n));
  const std::size_t ub = static_cast<std::size_t>(nblk);
  if (nums1[0] < 1 || nums1[1] < 1 || nums1[5] < 9 || nums1[6] < 1)
    fail("ERROR - block 1 lacks arrays of a full dump in rdump ",
         {nums1[0], nums1[1], nums1[5], nums1[6]});
  FArray1<double>& work = workbuf();
  auto tagskip = [&] {
    if (rd.tagged) rd.skip();
  };

  // (1) default integers: the steps, then the inactive list.
  tagskip();
  rd.values(timei.isteps.ptr(1), ub * 4, n * 4, "isteps");
  if (nums1[0] >= 2) {
    tagskip();
    int32_t* buf = reinterpret_cast<int32_t*>(work.data());
    std::size_t nv = std::max<std::size_t>(ub, 1);
    rd.values(buf, nv * 4, std::max<int64_t>(n, 1) * 4, "listinactive");
    inactive.nlistinactive = buf[0];
    for (int32_t j = 1; j <= std::min(buf[0], nblk - 1); ++j) inactive.listinactive(j) = buf[j];
    line({"READ nlistinactive ", inactive.nlistinactive});
  }
  for (int32_t a = 2; a < nums1[0]; ++a) rd.skip_array();
  const int32_t nl = inactive.nlistinactive;
  if (nl < 0 || nl > nblk) fail("ERROR - nlistinactive out of range in rdump ", {nl, nblk});
  for (int32_t j = 1; j <= std::min(nl, nblk - 1); ++j) {
    int32_t v = inactive.listinactive(j);
    if (v < 1 || v > nblk) fail("ERROR - listinactive(i) out of range in rdump ", {j, v, nblk});
  }

  // (2) 1-byte integers: the particle kinds.
  if (rd.tagged) {
    FText<16> t;
    check(fio::read_record_into(rd.unit, t.c, tagwidth, true));
    if (!(t == "iphase")) line({" WARNING: iphase does not match tag " + t.str()});
  }
  rd.values(phase.iphase.ptr(1), ub, n, "iphase");
  for (int32_t a = 1; a < nums1[1]; ++a) rd.skip_array();
  line({"iphases ", phase.iphase(1), phase.iphase(std::max(nblk, 1)), nums1[4], 0});
  if (nl == nblk && nblk > 0) {
    // Every slot is inactive: the file has room for all entries but the
    // last, which is the one slot not listed.
    std::vector<char> listed(ub + 1, 0);
    for (int32_t j = 1; j <= nl - 1; ++j) listed[static_cast<std::size_t>(inactive.listinactive(j))] = 1;
    int32_t missing = 0;
    for (int32_t i = 1; i <= nblk && !missing; ++i)
      if (!listed[static_cast<std::size_t>(i)] && phase.iphase(i) == -1) missing = i;
    inactive.listinactive(nl) = missing > 0 ? missing : 1;
  }
  for (int32_t i = 1; i <= nl; ++i) {
    int32_t v = inactive.listinactive(i);
    if (phase.iphase(v) != -1)
      fail("ERROR - Read active particle as inactive ", {i, 0, v, 0, nblk, phase.iphase(v)});
  }
  // (3), (4): 2-byte and 4-byte integers, passed over.
  // The counts come from the file: summed in 64 bits.
  for (int64_t a = 0; a < int64_t{nums1[2]} + nums1[3]; ++a) rd.skip_array();
  // (5) 8-byte integers: the identities.
  if (nums1[4] >= 1) {
    tagskip();
    rd.values(unique.iunique.ptr(1), ub * 8, n * 8, "iunique");
  }
  for (int32_t a = 1; a < nums1[4]; ++a) rd.skip_array();
  if (nblk > 0 && (nums1[4] < 1 || unique.iunique(1) == 0)) {
    std::vector<fio::FItem> items = {"Read iunique "};
    for (int i = 1; i <= 10; ++i) items.emplace_back(static_cast<long long>(unique.iunique(i)));
    fio::write_free(6, items);
    for (int32_t i = 1; i <= nblk; ++i) unique.iunique(i) = nskipped + i;
  }
  // (6) default reals: positions, masses, smoothing lengths, velocities,
  // energies, and the abundances of the cooling with chemistry.
  auto read_row = [&](FArray2<double>& a, int k, const char* name) {
    tagskip();
    rd.values(work.data(), ub * 8, n * 8, name);
    for (int32_t i = 1; i <= nblk; ++i) a(k, i) = work(i);
  };
  auto read_vec = [&](FArray1<double>& a, const char* name) {
    tagskip();
    rd.values(a.ptr(1), ub * 8, n * 8, name);
  };
  for (int k = 1; k <= 5; ++k) read_row(part.xyzmh, k, "xyzmh");
  for (int k = 1; k <= 4; ++k) read_row(part.vxyzu, k, "vxyzu");
  int32_t nreals = 9;
  if (typef.ipdvwork == 4) {
    if (nums1[5] < 14) {
      // This one goes to the error output.
      fio::write_free(0, {"ERROR - nums1(6).LT.iwanted ", nums1[5], 14});
      abort_job(1);
    }
    read_vec(abundances.h2ratio, "h2ratio");
    read_vec(abundances.abHIq, "abHIq");
    read_vec(abundances.abhpq, "abhpq");
    read_vec(abundances.abeq, "abeq");
    read_vec(abundances.abco, "abco");
    nreals = 14;
  }
  for (int32_t a = nreals; a < nums1[5]; ++a) rd.skip_array();
  // (7) 4-byte reals: density, grad-h terms, viscosity coefficient.
  tagskip();
  rd.values(densi.rho.ptr(1), ub * 4, n * 4, "rho");
  int32_t nr4 = 1;
  float* f4 = reinterpret_cast<float*>(work.data());
  for (int k = 1; k <= 2 && nums1[6] > nr4; ++k, ++nr4) {
    tagskip();
    rd.values(f4, ub * 4, n * 4, k == 1 ? "gradh" : "gradsoft");
    for (int32_t i = 1; i <= nblk; ++i) gradhterms.gradhs(k, i) = f4[i - 1];
  }
  ener3.potenadd.zero();
  if (nums1[6] > nr4) {
    tagskip();
    rd.values(numpa.alphaMM.ptr(1), ub * 4, n * 4, "alpha");
    ++nr4;
    if (gtime.gt != 0 && typef.iartvisc >= 6)
      for (int32_t i = 1; i <= nblk; ++i) {
        float& a = numpa.alphaMM(i);
        if (a < numpa.alphamin || a > numpa.alphamax) a = static_cast<float>(numpa.alphamin);
      }
  }
  for (int32_t a = nr4; a < nums1[6]; ++a) rd.skip_array();
  // (8) 8-byte reals: passed over.
  for (int32_t a = 0; a < nums1[7]; ++a) rd.skip_array();
  return nblk;
}

// Block 2: the point masses; the rest of the section is never needed.
void read_point_masses(Reader& rd, const BlockLengths& b2, int32_t nblk) {
  auto tagskip = [&] {
    if (rd.tagged) rd.skip();
  };
  const int32_t m = static_cast<int32_t>(b2.count);
  const int32_t* nums2 = b2.nums;
  const std::size_t um = static_cast<std::size_t>(m);
  if (nums2[0] < 1 || nums2[5] < 9)
    fail("ERROR - block 2 lacks arrays of a full dump in rdump ", {nums2[0], nums2[5]});
  tagskip();
  rd.values(ptmass.listpm.v, um * 4, m * 4, "listpm");
  for (int32_t k = 1; k <= m; ++k) {
    int32_t v = ptmass.listpm(k);
    if (v < 1 || v > nblk) fail("ERROR - listpm(i) out of range in rdump ", {k, v, nblk});
    // The restart gives a point mass's particle the accretion radius as
    // its smoothing length: it must be a point-mass particle (kind 1 to 9).
    const int32_t kind = phase.iphase(v);
    if (kind < 1 || kind > 9) fail("ERROR - listpm(i) not a point mass in rdump ", {k, v, kind});
  }
  for (int32_t a = 1; a < nums2[0]; ++a) rd.skip_array();
  for (int64_t a = 0; a < int64_t{nums2[1]} + nums2[2] + nums2[3] + nums2[4]; ++a) rd.skip_array();
  FSmall<double, iptdim>* spins[9] = {&ptmass.spinx,   &ptmass.spiny,   &ptmass.spinz,
                                      &ptmass.angaddx, &ptmass.angaddy, &ptmass.angaddz,
                                      &ptmass.spinadx, &ptmass.spinady, &ptmass.spinadz};
  for (auto* sp : spins) {
    tagskip();
    rd.values(sp->v, um * 8, m * 8, "spin");
  }
  ptmass.nptmass = m;
  // The rest of the section is never needed.
}

// The particles this process keeps: with one block every process has read
// the whole section and keeps its own share.
void keep_share(int32_t nblocks, int32_t nblk, int32_t npartheader) {
  if (nblocks == 1) {
    part.npart = nblk;
    if (mpi.numproc > 1) {
      // Every process has read the whole section: it keeps its own share,
      // in section order, in slots 1 .. npart.  Dump positions are then
      // the slots, and the point-mass links follow listpm.
      int32_t offset = 0;
      split(part.npart, ptmass.nptmass, offset, nblk, inactive.nlistinactive, timei.isteps, phase.iphase,
            part.xyzmh, part.vxyzu, densi.rho, ener3.potenadd, gradhterms.gradhs, numpa.alphaMM, unique.iunique,
            ptmass.listpm, ptmass.spinx, ptmass.spiny, ptmass.spinz, ptmass.angaddx, ptmass.angaddy,
            ptmass.angaddz, ptmass.spinadx, ptmass.spinady, ptmass.spinadz, inactive.listinactive);
      for (int32_t i = 1; i <= part.npart; ++i) sort.idumpslot(i) = sort.idumporder(i) = i;
      for (int32_t i = 1; i <= nblk; ++i) ptmass.iptpart(i) = 0;
      for (int32_t k = 1; k <= ptmass.nptmass; ++k)
        ptmass.iptpart(ptmass.listpm(k)) = static_cast<int16_t>(k);
    }
  } else {
    line({mpi.iproc, ": MAINTAIN PARTICLE SPLIT ", npartheader, nblk});
    part.npart = nblk;
  }
}

// The header and the sections; throws DumpEnd at the end of the file.
void read_image(Reader& rd, int32_t& iendfile) {
  read_check_numbers(rd);
  read_identification(rd);
  const HeaderCounts h = read_header_integers(rd);
  read_header_counts(rd, h.npartheader);
  read_header_reals(rd);
  read_header_units(rd);
  const int32_t nbps = read_block_count(rd, h.nblocks);

  int64_t nskipped = 0;
  for (int32_t s = 1; s <= h.nblocks; ++s) {
    const bool own = h.nblocks == 1 || s - 1 == mpi.iproc;
    line({mpi.iproc, ": Doing block ", s});
    BlockLengths bl[maxblocks];
    read_block_lengths(rd, bl, nbps, h.npartheader, h.nblocks);
    if (!own) {
      skip_section(rd, bl, nbps);
      nskipped += bl[0].count;
      continue;
    }
    const int32_t nblk = read_particles(rd, bl[0], h.npartheader, nskipped);
    read_point_masses(rd, bl[1], nblk);
    keep_share(h.nblocks, nblk, h.npartheader);
    break;
  }
  (void)iendfile;
}

}  // namespace

void rdump(int32_t idisk, int32_t& iendfile, int32_t itool) {
  if (debug_all()) fio::write(6, "(A)", {" entry subroutine rdump"});
  typef.idragscheme = 100;
  typef.iplanetesimals = 0;
  typef.irotpot = 0;
  iendfile = 0;
  line({"reading header"});
  Reader rd{idisk};
  try {
    read_image(rd, iendfile);
  } catch (const DumpEnd&) {
    end_of_file(iendfile);
  }
  // Every process reaches this agreement, also one whose part of the file
  // ended early, so that no process waits for another in vain.
  if (mpiu::max_all(iendfile) != 0) {
    iendfile = 1;
    return;
  }
  ptmass.nptmasstot = mpiu::sum_all(ptmass.nptmass);
  line({mpi.iproc, " FINISHED READ ", part.npart, ptmass.nptmass, ptmass.nptmasstot});
  if (itool != 1 && debug_all()) fio::write(6, "(A)", {" exit subroutine rdump"});
}
