// Throughput of the binary record layer against raw C stream writes and
// reads of the same bytes: 14 particle arrays of 1,001,000 doubles, written
// to a file in the working directory, synced, and read back.
//
// Usage: bench_io_records [repeats]
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "io/fio.h"

namespace {

constexpr int kArrays = 14;
// One array is 8,008,000 bytes, which fits the 4-byte length markers of the raw file; 14 arrays
// make 112.1 MB per pass.
constexpr std::size_t kValues = 1001000;

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Opens the closed file again by name, because fsync needs a descriptor; the call flushes the
// file's cached pages whichever descriptor wrote them. A name that cannot be opened is passed
// over.
void sync_file(const char* name) {
  int fd = ::open(name, O_RDONLY);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

}  // namespace

int main(int argc, char** argv) {
  int repeats = argc > 1 ? std::atoi(argv[1]) : 3;
  std::vector<std::vector<double>> arrays(kArrays, std::vector<double>(kValues));
  for (int a = 0; a < kArrays; ++a)
    for (std::size_t i = 0; i < kValues; ++i) arrays[a][i] = a + 1e-6 * static_cast<double>(i);
  const double mb = kArrays * kValues * 8.0 / 1e6;
  // Each entry keeps the shortest time of the passes, the one least disturbed by other load;
  // starting at 1e30 lets the first pass win.
  double best[4] = {1e30, 1e30, 1e30, 1e30};  // layer write, layer read, raw write, raw read
  std::vector<double> in(kValues);
  for (int r = 0; r < repeats; ++r) {
    // Layer: one record per array.
    double t0 = now();
    fio::OpenMode ws{fio::Status::Replace, fio::Form::Unformatted};
    fio::open_or_die(70, "bench_records.dat", ws);
    for (int a = 0; a < kArrays; ++a) fio::write_record(70, arrays[a].data(), kValues * 8);
    fio::close(70);
    // The sync is inside the timed span, otherwise the figure could mostly measure copying into
    // the page cache.
    sync_file("bench_records.dat");
    best[0] = std::min(best[0], now() - t0);
    t0 = now();
    fio::OpenMode rs{fio::Status::Old, fio::Form::Unformatted, fio::Position::Rewind, fio::Action::Read};
    fio::open_or_die(70, "bench_records.dat", rs);
    for (int a = 0; a < kArrays; ++a) {
      // Every record lands in the same buffer, so after the loop it holds the last array only.
      fio::BinStatus st = fio::read_record_into(70, in.data(), kValues * 8, true);
      if (!st.ok()) fio::fatal(st.msg);
    }
    fio::close(70);
    best[1] = std::min(best[1], now() - t0);
    // Array a ends in about a + 1.000999, so the last value tells array 13 from the others. The
    // bytes are only copied, never converted, so an exact comparison is right.
    if (in[kValues - 1] != arrays[kArrays - 1][kValues - 1]) fio::fatal("ERROR - read back differs");

    // Raw C stream of the same bytes (markers included).
    t0 = now();
    FILE* f = std::fopen("bench_raw.dat", "wb");
    // This byte count goes before and after each array, which makes 4 + 8,008,000 + 4 bytes per
    // record.
    int32_t m = static_cast<int32_t>(kValues * 8);
    for (int a = 0; a < kArrays; ++a) {
      std::fwrite(&m, 4, 1, f);
      std::fwrite(arrays[a].data(), 8, kValues, f);
      std::fwrite(&m, 4, 1, f);
    }
    std::fclose(f);
    sync_file("bench_raw.dat");
    best[2] = std::min(best[2], now() - t0);
    t0 = now();
    f = std::fopen("bench_raw.dat", "rb");
    for (int a = 0; a < kArrays; ++a) {
      // The three reads run from left to right and stop at the first short one, so a truncated
      // file ends the run instead of giving a time.
      if (std::fread(&m, 4, 1, f) != 1 || std::fread(in.data(), 8, kValues, f) != kValues ||
          std::fread(&m, 4, 1, f) != 1)
        fio::fatal("ERROR - raw read failed");
    }
    std::fclose(f);
    best[3] = std::min(best[3], now() - t0);
  }
  std::remove("bench_records.dat");
  std::remove("bench_raw.dat");

  fio::write(6, "(' Binary records: ',I2,' arrays of ',I8,' doubles (',F7.1,' MB) per pass, best of ',I2)",
             {kArrays, static_cast<int64_t>(kValues), mb, repeats});
  fio::write(6, "(' Machine: ',I3,' hardware threads; 1 process, 1 thread')",
             {static_cast<int>(std::thread::hardware_concurrency())});
  fio::write(6, "(' Write includes fsync; read comes from the page cache')");
  fio::write(6, "(/,'                 write MB/s    read MB/s')");
  // A MB is 10^6 bytes here, and the shortest time gives the highest rate: 112.1 MB in 0.1 s
  // prints about 1121.
  fio::write(6, "(' record layer ',2F13.1)", {mb / best[0], mb / best[1]});
  fio::write(6, "(' raw fwrite   ',2F13.1)", {mb / best[2], mb / best[3]});
  return 0;
}
