// Fuzz target of the dump reader: the input is a whole dump file, read on
// one process as the start dump of a run (opened, positioned at its first
// image, read and prepared for the restart), and positioned as the dump
// positions of the run-parameter file ask.
//
// In the fuzzing build a mutator that knows the record framing changes the
// contents of single records (and deletes, repeats or sets counts in them)
// and frames them again, so that most inputs get past the record layer into
// the dump's own checks; inputs that are not whole records are mutated as
// bytes.
// fuzz-max-len: 65536
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "commons/files.h"
#include "commons/logun.h"
#include "commons/recor.h"
#include "dump/dump.h"
#include "fuzz_support.h"
#include "io/fio.h"
#include "prepare/preset.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::init_mpi();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::scratch_file("fuzz001", data, size);
  fuzz::guarded([] {
    fuzz::reset_state();
    files.dumpfile1 = "fuzz001";
    recor.ifilepos = 1;
    preset_start_dump();
  });
  // The positioning before an image: at the last record (9999) and before
  // a record counted from the start.
  fuzz::guarded([] {
    fio::OpenMode mode;
    mode.status = fio::Status::Old;
    mode.form = fio::Form::Unformatted;
    mode.action = fio::Action::Read;
    fio::open_or_die(logun.iudump1, "fuzz001", mode);
    int32_t nread = 0;
    place(logun.iudump1, 9999, nread, 1);
    fio::rewind(logun.iudump1);
    place(logun.iudump1, 4, nread, 0);
    if (nread != 4) __builtin_trap();
  });
  return 0;
}

#ifdef TARKU_FUZZING
extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t max_size);

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t max_size, unsigned int seed) {
  std::minstd_rand rng(seed);
  std::vector<std::string> recs;
  std::size_t pos = 0;
  bool whole = true;
  while (pos + 4 <= size) {
    int32_t len = 0, tail = 0;
    std::memcpy(&len, data + pos, 4);
    if (len < 0 || pos + 8 + static_cast<std::size_t>(len) > size) {
      whole = false;
      break;
    }
    std::memcpy(&tail, data + pos + 4 + len, 4);
    if (tail != len) {
      whole = false;
      break;
    }
    recs.emplace_back(reinterpret_cast<const char*>(data + pos + 4), static_cast<std::size_t>(len));
    pos += 8 + static_cast<std::size_t>(len);
  }
  if (!whole || pos != size || recs.empty() || rng() % 16 == 0) return LLVMFuzzerMutate(data, size, max_size);

  const std::size_t k = rng() % recs.size();
  std::string& r = recs[k];
  const unsigned op = rng() % 12;
  if (op < 7) {  // the bytes of one record
    const std::size_t room = max_size > size ? max_size - size : 0;
    std::vector<uint8_t> buf(r.size() + std::min<std::size_t>(room, 64) + 1);
    std::memcpy(buf.data(), r.data(), r.size());
    std::size_t n = LLVMFuzzerMutate(buf.data(), r.size(), buf.size() - 1);
    r.assign(reinterpret_cast<const char*>(buf.data()), n);
  } else if (op == 7 && recs.size() > 1) {
    recs.erase(recs.begin() + static_cast<std::ptrdiff_t>(k));
  } else if (op == 8) {
    recs.insert(recs.begin() + static_cast<std::ptrdiff_t>(k), r);
  } else if (r.size() >= 4) {  // a count or length of the record set to a telling value
    static const int64_t values[] = {0, 1, -1, 2, 7, 9, 14, 16, 40, 1001000, 1001001, 0x7fff0000, INT32_MAX, INT32_MIN};
    const int64_t v = values[rng() % (sizeof values / sizeof values[0])];
    const bool eight = r.size() >= 8 && rng() % 2 == 0;
    const std::size_t w = eight ? 8 : 4;
    const std::size_t at = (rng() % (r.size() / w)) * w;
    if (eight) std::memcpy(&r[at], &v, 8);
    else {
      const int32_t v4 = static_cast<int32_t>(v);
      std::memcpy(&r[at], &v4, 4);
    }
  }
  std::string out;
  for (const std::string& rec : recs) {
    const int32_t len = static_cast<int32_t>(rec.size());
    out.append(reinterpret_cast<const char*>(&len), 4);
    out += rec;
    out.append(reinterpret_cast<const char*>(&len), 4);
  }
  if (out.size() > max_size) return LLVMFuzzerMutate(data, size, max_size);
  std::memcpy(data, out.data(), out.size());
  return out.size();
}
#endif
