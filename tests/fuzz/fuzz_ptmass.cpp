// Fuzz target of the point-mass file: the input is the file a run left
// behind (whole, cut short, or not a record file at all).  A restart opens
// it as run preparation does and appends a snapshot of two sinks and a
// merger pair, as the accretion pass does.  Whatever the old file held, it
// must stay byte for byte, with the new records framed after it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "commons/actio.h"
#include "commons/binary.h"
#include "commons/binfile.h"
#include "commons/densi.h"
#include "commons/part.h"
#include "commons/polyk2.h"
#include "commons/ptdump.h"
#include "commons/ptmass.h"
#include "commons/sort.h"
#include "commons/typef.h"
#include "commons/unique.h"
#include "fuzz_support.h"
#include "fuzzb_files.h"
#include "io/fio.h"
#include "prepare/preset.h"
#include "sinks/pass.h"

namespace {

std::string slurp(const std::string& name) {
  std::string s;
  std::FILE* f = std::fopen(name.c_str(), "rb");
  if (!f) return s;
  char b[65536];
  std::size_t n;
  while ((n = std::fread(b, 1, sizeof b, f)) > 0) s.append(b, n);
  std::fclose(f);
  return s;
}

// Walks the framed records of s from byte at; false when one is not whole.
bool framed(const std::string& s, std::size_t at, int& records) {
  records = 0;
  while (at < s.size()) {
    int32_t a = 0, b = 0;
    if (at + 4 > s.size()) return false;
    std::memcpy(&a, s.data() + at, 4);
    if (a < 0 || at + 8 + static_cast<std::size_t>(a) > s.size()) return false;
    std::memcpy(&b, s.data() + at + 4 + a, 4);
    if (a != b) return false;
    at += 8 + static_cast<std::size_t>(a);
    ++records;
  }
  return true;
}

void sinks(int32_t ibound) {
  fuzz::reset_state();
  actio.runname = "fuzzrun";
  ptdump.iuptmass = 14;
  binfile.iuaccfile = 15;
  binfile.iukfile = 16;
  binfile.iurfile = 17;
  binfile.iunotify = 18;
  typef.ibound = ibound;
  polyk2.rhozero = 1.0;
  part.npart = 2;
  ptmass.nptmass = ptmass.nptmasstot = 2;
  for (int32_t k = 1; k <= 2; ++k) {
    ptmass.listpm(k) = k;
    sort.idumpslot(k) = k;
    unique.iunique(k) = 100 + k;
    for (int c = 1; c <= 3; ++c) part.xyzmh(c, k) = 0.5 * k + c;
    part.xyzmh(4, k) = 0.01 * k;
    densi.rho(k) = 1.0f;
  }
}

// The point-mass file of a run: a snapshot of two sinks and a merger pair,
// written by the accretion pass's own writers, with short and long records.
void append_records() {
  preset_run_files();
  sinkpass::snapshot(0.5);
  struct {
    double t1, t2;
    int32_t n;
  } __attribute__((packed)) head{0.5, 0.5, -1};
  int64_t ids[2] = {101, 102};
  std::string recs;
  fuzzb::put_record(recs, &head, 20);
  fuzzb::put_record(recs, ids, 16);
  sinkpass::merger_records(recs.data(), static_cast<int32_t>(recs.size()));
}

void write_seeds() {
  for (int32_t ib : {0, 90}) {
    sinks(ib);
    std::remove("Pfuzzrun");
    append_records();
    fio::close_all();
    fuzzb::seed(ib ? "sinks_long_records" : "sinks", slurp("Pfuzzrun"));
    for (const char* f : {"Pfuzzrun", "Afuzzrun", "Kfuzzrun", "Rfuzzrun", "notify"}) std::remove(f);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzb::start_target(write_seeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int32_t ibound = size > 0 && (data[0] & 1) ? 90 : 0;
  sinks(ibound);
  const std::string file = "Pfuzzrun";
  const std::string old(reinterpret_cast<const char*>(data), size);
  fuzzb::write_bytes(file, data, size);
  const bool ok = fuzz::guarded([] { append_records(); });
  fio::close_all();
  if (!ok) abort();  // nothing in an old file may stop the appending
  const std::string now = slurp(file);
  int records = 0;
  if (now.compare(0, old.size(), old) != 0 || !framed(now, old.size(), records) || records != 5) abort();
  for (const char* f : {"Pfuzzrun", "Afuzzrun", "Kfuzzrun", "Rfuzzrun", "notify"}) std::remove(f);
  return 0;
}
