// Fuzz target of the free-format (list-directed) reader: the input is a
// file read on a formatted unit, record after record, with a list of
// targets chosen by its first bytes; the same text is also read as a string.
//
// Input: byte 0 gives the number of targets (1 to 8), the next bytes their
// kinds (integer of 8, 16, 32 or 64 bits, real of 4 or 8 bytes, logical,
// 4-byte logical, text of 1 to 32 characters); the rest is the file.
// fuzz-max-len: 4096
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "commons/ftext.h"
#include "fuzz_support.h"
#include "io/fio.h"

namespace {

constexpr int unit = 21;

struct Targets {
  int32_t i32[8]{};
  int64_t i64[8]{};
  int16_t i16[8]{};
  int8_t i8[8]{};
  double f64[8]{};
  float f32[8]{};
  bool l[8]{};
  int32_t l4[8]{};
  FText<1> c1[8];
  FText<7> c7[8];
  FText<32> c32[8];
  std::vector<fio::Ref> refs;

  void choose(const uint8_t* kinds, int n) {
    for (int k = 0; k < n; ++k) {
      switch (kinds[k] % 11) {
        case 0: refs.emplace_back(i32[k]); break;
        case 1: refs.emplace_back(i64[k]); break;
        case 2: refs.emplace_back(i16[k]); break;
        case 3: refs.emplace_back(i8[k]); break;
        case 4: refs.emplace_back(f64[k]); break;
        case 5: refs.emplace_back(f32[k]); break;
        case 6: refs.emplace_back(l[k]); break;
        case 7: refs.push_back(fio::Ref::logical(l4[k])); break;
        case 8: refs.emplace_back(c1[k]); break;
        case 9: refs.emplace_back(c7[k]); break;
        default: refs.emplace_back(c32[k]); break;
      }
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int n = 1 + data[0] % 8;
  if (size < 1 + static_cast<size_t>(n)) return 0;
  Targets t;
  t.choose(data + 1, n);
  const uint8_t* text = data + 1 + n;
  const size_t ntext = size - 1 - n;
  const std::string path = fuzz::scratch_file("free.txt", text, ntext);

  fuzz::guarded([&] {
    fio::open_or_die(unit, "free.txt", {fio::Status::Old, fio::Form::Formatted});
    // Reads until the end of the file or a refused value; a refused value
    // must come with a whole message.
    for (int r = 0; r < 200; ++r) {
      fio::ReadStatus st = fio::read_free(unit, t.refs);
      if (st.eof()) break;
      if (!st.ok()) {
        if (st.msg.rfind("ERROR - ", 0) != 0) __builtin_trap();
        break;
      }
    }
    fio::rewind(unit);
    fio::read_free_or_die(unit, t.refs);
  });
  fuzz::close_units({unit});

  // The same text as a string (the reader of one line of several values).
  std::string s(reinterpret_cast<const char*>(text), ntext);
  fio::ReadStatus st = fio::read_free_string(s, {t.f64[0], t.i32[0], t.c7[0]});
  if (!st.ok() && st.msg.rfind("ERROR - ", 0) != 0) __builtin_trap();
  return 0;
}
