// Writing and reading a dump of one million particles on one process: the
// speed of the writer, the reader with the restart preparation, and the
// plain speed of the disk for comparison.  Run by hand in a scratch
// directory: bench_dump_io [particles]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "dump/blocks.h"
#include "dump/dump.h"
#include "io/fio.h"

namespace {

double now() {
  using clk = std::chrono::steady_clock;
  return std::chrono::duration<double>(clk::now().time_since_epoch()).count();
}

// Fills slots 1 to n and the run settings directly, in place of a real start-up, so that the
// writer has a state to dump. n must not exceed idim, which main checks first.
void state(int32_t n) {
  part.npart = n;
  for (int32_t i = 1; i <= n; ++i) {
    for (int k = 1; k <= 5; ++k) part.xyzmh(k, i) = 1e-3 * k + 1e-6 * ((i * 7919) % n);
    for (int k = 1; k <= 4; ++k) part.vxyzu(k, i) = 0.1 * k;
    phase.iphase(i) = 0;
    unique.iunique(i) = i;
    timei.isteps(i) = 1 << 20;
    densi.rho(i) = 1.0f;
    numpa.alphaMM(i) = 0.1f;
    sort.idumpslot(i) = i;
    sort.idumporder(i) = i;
  }
  mpi.numproc = 1;
  logun.iudump1 = 11;
  logun.iuprint = 6;
  units.udist = units.umass = units.utime = 1;
  stepopt.dtmax = 0.1;
  gtime.gt = 1.0;
  tming.nfullstep = 1;
  timei.imaxstep = 1 << 30;
  timei.imax = 1 << 29;
  files.dumpfile1 = "bnc0000";
}

}  // namespace

int main(int argc, char** argv) {
  int32_t n = argc > 1 ? std::atoi(argv[1]) : 1000000;
  // A count below 1 or above idim falls back to one million, and so does a word without digits,
  // which atoi turns into 0.
  if (n < 1 || n > idim) n = 1000000;
  state(n);

  double t0 = now();
  file();
  wdump_wrapper(logun.iudump1);
  double tw = now() - t0;
  // The name is read only now, after file() has run, so nothing here relies on its still being the
  // bnc0000 that state() stored.
  std::string name = files.dumpfile1.str();
  double mb = static_cast<double>(std::filesystem::file_size(name)) / 1e6;

  fio::OpenSpec r;
  r.status = fio::Status::Old;
  r.form = fio::Form::Unformatted;
  r.action = fio::Action::Read;
  fio::open_or_die(12, name, r);
  int32_t iend = 0;
  t0 = now();
  rdump(12, iend, 1);
  double tr = now() - t0;
  fio::close(12);
  // The first read has moved the unit through the file, so it is closed and opened again to let
  // rdump_wrapper start from the beginning; trw less tr is then roughly the cost of the restart
  // preparation.
  fio::open_or_die(12, name, r);
  t0 = now();
  rdump_wrapper(12, iend, 1);
  double trw = now() - t0;
  fio::close(12);

  // The disk alone: one buffer of the same size written and read back.
  std::vector<char> buf(static_cast<std::size_t>(mb * 1e6));
  // The buffer was zero-filled when it was made, so its memory is already in place before the
  // clock starts.
  t0 = now();
  {
    FILE* f = std::fopen("bnc_raw", "wb");
    std::fwrite(buf.data(), 1, buf.size(), f);
    // Flushing and closing lie inside the timed span, so bytes still held by the C library are
    // counted too.
    std::fflush(f);
    std::fclose(f);
  }
  double traw_w = now() - t0;
  t0 = now();
  {
    FILE* f = std::fopen("bnc_raw", "rb");
    std::size_t got = std::fread(buf.data(), 1, buf.size(), f);
    (void)got;
    std::fclose(f);
  }
  double traw_r = now() - t0;
  std::filesystem::remove("bnc_raw");
  std::filesystem::remove(name);

  // Each rate divides the same dump size by the seconds of its own row: 100 MB in 0.5 s gives
  // 200.0 MB/s.
  std::vector<std::string> lines = {
      fio::free_text({"machine: cores", static_cast<int>(std::thread::hardware_concurrency()), "ranks 1 threads 1"}),
      fio::format("(A,I8,A,F8.1)", {"particles", n, "   dump MB", mb})[0],
      "           seconds      MB/s",
      fio::format("(A12,F8.3,F10.1)", {"write dump", tw, mb / tw})[0],
      fio::format("(A12,F8.3,F10.1)", {"read dump", tr, mb / tr})[0],
      fio::format("(A12,F8.3,F10.1,A)", {"read+sort", trw, mb / trw, "  (restart preparation included)"})[0],
      fio::format("(A12,F8.3,F10.1)", {"raw write", traw_w, mb / traw_w})[0],
      fio::format("(A12,F8.3,F10.1)", {"raw read", traw_r, mb / traw_r})[0]};
  for (const std::string& s : lines) fio::write_line(6, s);
  // iend, as the reading calls left it, becomes the exit status, so a value such as 1 shows up as
  // a failed run.
  return iend;
}
