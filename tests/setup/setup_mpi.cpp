// The set-up dialogue on several processes: every process lays its share
// of one lattice, the shares add up to the one-process lattice bitwise, the
// identities are those of one process, the point masses exist once, and the
// first dump carries the set-up's values and the generator state.
#include <gtest/gtest.h>
#include <mpi.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "commons/bodys.h"
#include "commons/files.h"
#include "commons/logun.h"
#include "commons/mpi.h"
#include "commons/new.h"
#include "commons/part.h"
#include "commons/polyk2.h"
#include "commons/ptmass.h"
#include "commons/rbnd.h"
#include "commons/savernd.h"
#include "commons/setbin.h"
#include "commons/stepopt.h"
#include "commons/tming.h"
#include "commons/unique.h"
#include "base/mpiutil.h"
#include "dump/dump.h"
#include "io/fio.h"
#include "setup/dialogue.h"
#include "base/random.h"
#include "setup/setpart.h"
#include "setup/setupfix.h"
#include "support/shareddir.h"
#include "support/testutil.h"

namespace {

using setuptest::begin_dialogue;
using P = std::array<double, 4>;  // x, y, z, identity

std::vector<P> local_set() {
  std::vector<P> v;
  for (int32_t i = ptmass.nptmass + 1; i <= part.npart; ++i)
    v.push_back({part.xyzmh(1, i), part.xyzmh(2, i), part.xyzmh(3, i), static_cast<double>(unique.iunique(i))});
  return v;
}

// The sets of all processes on the root, sorted by position.
std::vector<P> gather(const std::vector<P>& mine) {
  const int np = mpiu::size();
  int n = static_cast<int>(mine.size() * 4);
  std::vector<int> counts(static_cast<std::size_t>(np)), displs(static_cast<std::size_t>(np));
  MPI_Gather(&n, 1, MPI_INT, counts.data(), 1, MPI_INT, 0, MPI_COMM_WORLD);
  int total = 0;
  for (int p = 0; p < np; ++p) {
    displs[static_cast<std::size_t>(p)] = total;
    total += counts[static_cast<std::size_t>(p)];
  }
  std::vector<double> all(static_cast<std::size_t>(std::max(total, 1)));
  MPI_Gatherv(mine.data(), n, MPI_DOUBLE, all.data(), counts.data(), displs.data(), MPI_DOUBLE, 0, MPI_COMM_WORLD);
  std::vector<P> out;
  for (int k = 0; k + 3 < total; k += 4) out.push_back({all[k], all[k + 1], all[k + 2], all[k + 3]});
  std::sort(out.begin(), out.end());
  return out;
}

// The lattice one process would lay with the dialogue's values: every
// process lays it alike, as process 0 of 1.
std::vector<P> one_process_lattice(int32_t igeom, int32_t nwanted, double h1, int32_t nx, int32_t ny, int32_t nz) {
  const int32_t iproc = mpi.iproc, numproc = mpi.numproc, npart = part.npart, nptmass = ptmass.nptmass;
  mpi.iproc = 0;
  mpi.numproc = 1;
  part.npart = 0;
  ptmass.nptmass = 0;
  setup::unifdis(igeom, 1, nwanted, h1, 1, 1, 1, 0, 0, nx, ny, nz, 0);
  std::vector<P> v;
  for (int32_t i = 1; i <= part.npart; ++i) v.push_back({part.xyzmh(1, i), part.xyzmh(2, i), part.xyzmh(3, i), 0});
  std::sort(v.begin(), v.end());
  mpi.iproc = iproc;
  mpi.numproc = numproc;
  part.npart = npart;
  ptmass.nptmass = nptmass;
  return v;
}

// A header value of a dump by its tag: the tag record is followed by the
// record of the values, each of sizeof(T) bytes.
template <class T>
bool header_value(const std::string& file, const std::string& tagname, T& value) {
  const std::string bytes = testutil::read_file(file);
  std::string tag = tagname;
  tag.resize(16, ' ');
  std::size_t off = 0;
  int32_t prevlen = -1;
  std::size_t prevoff = 0;
  while (off + 4 <= bytes.size()) {
    int32_t len;
    std::memcpy(&len, bytes.data() + off, 4);
    if (len < 0 || off + 8 + static_cast<std::size_t>(len) > bytes.size()) return false;
    const std::size_t data = off + 4;
    if (prevlen > 0 && prevlen % 16 == 0 && static_cast<std::size_t>(len) == prevlen / 16 * sizeof(T)) {
      for (int32_t k = 0; k < prevlen / 16; ++k)
        if (bytes.compare(prevoff + 16 * static_cast<std::size_t>(k), 16, tag) == 0) {
          std::memcpy(&value, bytes.data() + data + sizeof(T) * static_cast<std::size_t>(k), sizeof(T));
          return true;
        }
    }
    prevlen = len;
    prevoff = data;
    off = data + static_cast<std::size_t>(len) + 4;
  }
  return false;
}

void check_shares_and_union(int32_t total, int32_t nx, int32_t ny, int32_t nz, int32_t igeom, int32_t nwanted,
                            double h1) {
  const int np = mpiu::size();
  const int32_t mine = part.npart - ptmass.nptmass;
  if (np == 1 || np % 2 == 0) {
    EXPECT_EQ(mine, total / np);
  }
  const auto all = gather(local_set());
  const auto one = one_process_lattice(igeom, nwanted, h1, nx, ny, nz);
  if (mpi.iproc != 0) return;
  ASSERT_EQ(all.size(), static_cast<std::size_t>(total));
  ASSERT_EQ(one.size(), all.size());
  std::vector<double> ids;
  for (std::size_t k = 0; k < all.size(); ++k) {
    ASSERT_EQ(all[k][0], one[k][0]);
    ASSERT_EQ(all[k][1], one[k][1]);
    ASSERT_EQ(all[k][2], one[k][2]);
    ids.push_back(all[k][3]);
  }
  std::sort(ids.begin(), ids.end());
  for (std::size_t k = 0; k < ids.size(); ++k) ASSERT_EQ(ids[k], static_cast<double>(k + 1));
}

TEST(SetupMpi, VariantASharesTheOneProcessSphereAndItsDump) {
  testutil::SharedDir dir;
  begin_dialogue(setuptest::dialogue_part(setuptest::variant_a()));
  setpart();
  EXPECT_EQ(answers::records_read(), 27);
  EXPECT_EQ(unique.iuniquemax, 10432);
  EXPECT_EQ(polyk2.rhozero, 0.23873241463790332);
  EXPECT_EQ(stepopt.dtmax, 0.011107207345393109);
  check_shares_and_union(10432, 28, 29, 28, 3, 22736, std::pow(8.0 / 20000.0, 1.0 / 3.0));

  // The first dump, as "initial" writes it, and its header read back.
  files.dumpfile1 = "cld0000";
  if (mpi.iproc == 0) file();
  tming.nfullstep = 1;
  const savernd_t state = savernd;
  wdump_wrapper(logun.iudump1);
  mpiu::barrier();
  if (mpi.iproc == 0) {
    double rho = 0, dtmax = 0;
    ASSERT_TRUE(header_value("cld0001", "rhozero", rho));
    ASSERT_TRUE(header_value("cld0001", "dtmax", dtmax));
    EXPECT_EQ(rho, 0.23873241463790332);
    EXPECT_EQ(dtmax, 0.011107207345393109);
    int32_t iyr = 0, idum = 0;
    ASSERT_TRUE(header_value("cld0001", "iyr", iyr));
    ASSERT_TRUE(header_value("cld0001", "idum", idum));
    EXPECT_EQ(iyr, state.iyr);
    EXPECT_EQ(idum, state.idum);
  }
  // Read back: the generator goes on where the set-up left it, and every
  // process gets its own particles again.
  const auto before = local_set();
  savernd = savernd_t{};
  polyk2.rhozero = 0;
  for (int32_t i = 1; i <= part.npart; ++i) part.xyzmh(1, i) = 0;
  fio::open_or_die(12, "cld0001", {fio::Status::Old, fio::Form::Unformatted, fio::Position::Rewind, fio::Action::Read});
  int32_t iend = 0;
  rdump(12, iend, 0);
  fio::close(12);
  EXPECT_EQ(iend, 0);
  EXPECT_EQ(savernd.iyr, state.iyr);
  EXPECT_EQ(savernd.idum, state.idum);
  for (int k = 1; k <= 32; ++k) EXPECT_EQ(savernd.iv(k), state.iv(k));
  EXPECT_EQ(polyk2.rhozero, 0.23873241463790332);
  EXPECT_EQ(local_set(), before);
  savernd = state;
  const double next = ran1(1);
  savernd = savernd_t{};
  fio::open_or_die(12, "cld0001", {fio::Status::Old, fio::Form::Unformatted, fio::Position::Rewind, fio::Action::Read});
  rdump(12, iend, 0);
  fio::close(12);
  EXPECT_EQ(ran1(1), next);
}

TEST(SetupMpi, VariantBInEqualShares) {
  testutil::SharedDir dir;
  begin_dialogue(setuptest::dialogue_part(setuptest::variant_b()));
  setpart();
  EXPECT_EQ(newset.npartwanted, 810);
  check_shares_and_union(512, 9, 10, 9, 1, 810, 0.25);
}

// A lattice that outgrows the particle arrays on the processes of the
// upper half-space only: all processes show the overflow menu and read its
// answer together, and go on alike with the spacing answered next.
TEST(SetupMpi, LatticeOverflowAgreedByAllProcesses) {
  testutil::SharedDir dir;
  auto recs = setuptest::dialogue_part(setuptest::variant_b());
  recs[6 - 3] = "-1 1 -1 1 -0.1 1";
  recs[10 - 3] = "0.009";
  const std::vector<std::string> extra = {"2", "4", "0.05", "y", "u"};
  recs.insert(recs.begin() + (13 - 3), extra.begin(), extra.end());
  begin_dialogue(recs);
  setpart();
  EXPECT_EQ(answers::records_read(), static_cast<int64_t>(recs.size()));
  EXPECT_GT(part.npart, 0);
  const auto all = gather(local_set());
  const auto one = one_process_lattice(1, 41 * 42 * 23, 0.05, 41, 42, 23);
  if (mpi.iproc == 0) {
    ASSERT_EQ(all.size(), one.size());
    for (std::size_t k = 0; k < all.size(); ++k)
      for (int c = 0; c < 3; ++c) ASSERT_EQ(all[k][c], one[k][c]);
  }
}

TEST(SetupMpi, RandomLatticeGivesEveryProcessItsNumberWithoutDuplicates) {
  testutil::SharedDir dir;
  begin_dialogue({"y"});
  rbnd.xmin = rbnd.ymin = rbnd.zmin = -1;
  rbnd.xmax = rbnd.ymax = rbnd.zmax = 1;
  rbnd.rmax = std::sqrt(3.0);
  rbnd.rcyl = std::sqrt(2.0);
  ran1(-6485);
  int32_t nz = 0;
  setup::unifdis(1, 3, 500, 0.1, 1, 1, 1, 0, 0, 0, 0, nz, 0);
  EXPECT_EQ(part.npart, 500);
  for (int32_t i = 1; i <= part.npart; ++i)
    for (int k = 1; k <= 3; ++k) {
      ASSERT_GE(part.xyzmh(k, i), -1.0);
      ASSERT_LT(part.xyzmh(k, i), 1.0);
    }
  const int32_t total = mpiu::sum_all(part.npart);
  EXPECT_EQ(total, 500 * mpiu::size());
  for (int32_t i = 1; i <= part.npart; ++i) unique.iunique(i) = 0;
  auto all = gather(local_set());
  if (mpi.iproc == 0) {
    auto last = std::unique(all.begin(), all.end());
    EXPECT_EQ(last - all.begin(), 500 * mpiu::size());
  }
}

// A binary on any number of processes: two point masses in all, centre of
// mass at rest at the origin, Roche radii from the mass ratio.
TEST(SetupMpi, BinaryExistsOnce) {
  struct Case {
    double q, e;
  } cases[] = {{0.5, 0.0}, {1.0, 0.5}};
  for (const Case& c : cases) {
    testutil::SharedDir dir;
    begin_dialogue({"y", "2", "1", "y", "1.0", std::to_string(c.q), "2.0", std::to_string(c.e), "y", "n", "0.5", "n"});
    setup::Dialogue d;
    setup::entry(d);
    setup::point_masses(d);
    EXPECT_EQ(answers::records_read(), 12);
    EXPECT_EQ(ptmass.nptmasstot, 2);
    EXPECT_EQ(mpiu::sum_all(ptmass.nptmass), 2);
    double m = 0, mx = 0, mv = 0, px = 0;
    for (int32_t i = 1; i <= ptmass.nptmass; ++i) {
      m += part.xyzmh(4, i);
      mx += part.xyzmh(4, i) * part.xyzmh(1, i);
      mv += part.xyzmh(4, i) * part.vxyzu(2, i);
      px += part.xyzmh(4, i) * (part.xyzmh(1, i) * part.vxyzu(2, i));
    }
    EXPECT_NEAR(mpiu::sum_all(m), 1.0, 1e-15);
    EXPECT_NEAR(mpiu::sum_all(mx), 0.0, 1e-15);
    EXPECT_NEAR(mpiu::sum_all(mv), 0.0, 1e-15);
    // Angular momentum of the orbit: mu sqrt(M a (1 - e^2)), along +z.
    const double mu = c.q / ((1 + c.q) * (1 + c.q));
    EXPECT_NEAR(mpiu::sum_all(px), mu * std::sqrt(2.0 * (1 - c.e * c.e)), 1e-14);
    const double r1 = (0.38 - 0.2 * std::log10(c.q)) * 0.5 * 2.0;
    const double r2 = c.q < 0.5 ? 0.0 : (0.38 + 0.2 * std::log10(c.q)) * 0.5 * 2.0;
    EXPECT_NEAR(ptmass.raccout, r2, 1e-15);
    for (int32_t i = 1; i <= ptmass.nptmass; ++i) {
      const bool primary = part.xyzmh(1, i) < 0;
      EXPECT_NEAR(part.xyzmh(5, i), primary ? r1 : r2, 1e-15);
    }
    if (c.q == 1.0) {
      EXPECT_NEAR(r1, r2, 1e-15);
    }
  }
}

}  // namespace

namespace {

// The mass normalisation with point masses present, on any number of
// processes (the two point masses lie in opposite half-spaces, so that they
// live on different processes): the gas masses add up to the total mass
// answered (of the sphere alone for a sphere in a box), every gas particle
// of a uniform set has the same mass, and the point masses keep theirs.
TEST(SetupMpi, GasMassesAddUpToTheTotalBesidePointMasses) {
  const std::vector<std::string> pms = {"y", "2", "1", "n", "0.3 0.2 0.1", "0 0 0", "0.1", "-0.3 -0.2 -0.1",
                                        "0 0 0", "0.2", "0.05", "0.05", "n"};
  const std::vector<std::string> tail = {"u", "n", "n", "1", "1.0", "y", "i", "u", "1.0", "i",
                                         "n", "n", "n", "n", "n", "n", "n"};
  struct Case {
    const char* name;
    std::vector<std::string> cloud;  // geometry to the total-number answer
    double rsphere;                  // gas counted: within this radius
    double volume;                   // region of rhozero
  } cases[] = {
      {"cube", {"1", "-1 1 -1 1 -1 1", "0", "1", "s", "0.25", "y"}, 1e30, 8.0},
      {"sphere in a box", {"8", "1.0", "-2 2 -2 2 -2 2", "8", "n", "0", "1", "s", "0.25", "y"}, 1.0,
       4.0 / 3.0 * 3.141592653589},
  };
  for (const Case& c : cases) {
    testutil::SharedDir dir;
    std::vector<std::string> recs = pms;
    recs.insert(recs.end(), c.cloud.begin(), c.cloud.end());
    recs.insert(recs.end(), tail.begin(), tail.end());
    begin_dialogue(recs);
    setpart();
    EXPECT_EQ(answers::records_read(), static_cast<int64_t>(recs.size())) << c.name;
    EXPECT_EQ(mpiu::sum_all(ptmass.nptmass), 2) << c.name;
    double pmass[2] = {0, 0};
    for (int32_t i = 1; i <= ptmass.nptmass; ++i) pmass[part.xyzmh(1, i) > 0 ? 0 : 1] += part.xyzmh(4, i);
    mpiu::sum_all(pmass, 2);
    EXPECT_EQ(pmass[0], 0.1) << c.name;
    EXPECT_EQ(pmass[1], 0.2) << c.name;
    double m = 0, mmin = 1e30, mmax = 0;
    int32_t n = 0;
    for (int32_t i = ptmass.nptmass + 1; i <= part.npart; ++i) {
      mmin = std::min(mmin, part.xyzmh(4, i));
      mmax = std::max(mmax, part.xyzmh(4, i));
      const double r = std::sqrt(part.xyzmh(1, i) * part.xyzmh(1, i) + part.xyzmh(2, i) * part.xyzmh(2, i) +
                                 part.xyzmh(3, i) * part.xyzmh(3, i));
      if (r > c.rsphere) continue;
      m += part.xyzmh(4, i);
      ++n;
    }
    m = mpiu::sum_all(m);
    n = mpiu::sum_all(n);
    mmin = mpiu::min_all(mmin);
    mmax = mpiu::max_all(mmax);
    EXPECT_GT(n, 100) << c.name;
    EXPECT_NEAR(m, 1.0, 1e-13) << c.name;
    EXPECT_EQ(mmin, mmax) << c.name << ": a uniform set of one particle mass";
    EXPECT_NEAR(polyk2.rhozero, 1.0 / c.volume, 1e-15) << c.name;
  }
}

}  // namespace
