// Fuzz target of the fixed-column reads: records read through the input
// layouts the program uses (and layouts with every input descriptor), and
// single Iw and Aw fields at columns chosen by the input.
//
// Input: byte 0 chooses the layout, bytes 1 and 2 the column and width of
// the single fields; the rest is the records (one per line).
// fuzz-max-len: 2048
#include <cstdint>
#include <string>
#include <string_view>

#include "commons/ftext.h"
#include "fuzz_support.h"
#include "io/fio.h"

namespace {

void expect_message(const fio::ReadStatus& st) {
  if (!st.ok() && st.msg.rfind("ERROR - ", 0) != 0) __builtin_trap();
}

void read_record(int which, std::string_view rec) {
  double d[19]{};
  float f[4]{};
  int32_t i[4]{};
  int64_t j = 0;
  int16_t s = 0;
  int8_t b = 0;
  bool l = false;
  int32_t l4 = 0;
  FText<1> c1;
  FText<7> c7;
  FText<20> c20;
  switch (which % 8) {
    case 0:  // the table header of the equation of state and opacities
      expect_message(fio::read_fixed(rec, "(6X,19F7.3)",
                                     {d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7], d[8], d[9], d[10],
                                      d[11], d[12], d[13], d[14], d[15], d[16], d[17], d[18]}));
      break;
    case 1:
      expect_message(fio::read_fixed(rec, "(6X,I2)", {i[0]}));
      break;
    case 2:
      expect_message(fio::read_fixed(rec, "(A20,1X,A7,A1)", {c20, c7, c1}));
      break;
    case 3:
      expect_message(fio::read_fixed(rec, "(I3,I12,I6,I4,2X,L1,L3)", {i[0], j, s, b, l, fio::Ref::logical(l4)}));
      break;
    case 4:
      expect_message(fio::read_fixed(rec, "(E12.4,D10.3,G9.2,F5.0,2(1X,F8.3))", {d[0], d[1], d[2], d[3], f[0], f[1]}));
      break;
    case 5:
      expect_message(fio::read_fixed(rec, "(1PE12.5,ES10.3,3X,A,I5)", {d[0], d[1], c7, i[1]}));
      break;
    case 6:
      expect_message(fio::read_fixed(rec, "(3(I2,F4.1),:,A7)", {i[0], f[0], i[1], f[1], i[2], f[2], c7}));
      break;
    default:
      expect_message(fio::read_fixed(rec, "(F10.0,I10,A10)", {d[0], i[0], c7}));
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const int which = data[0];
  const int col = 1 + data[1] % 120;
  const int w = data[2] % 40;
  std::string_view text(reinterpret_cast<const char*>(data + 3), size - 3);
  fuzz::guarded([&] {
    std::size_t at = 0;
    for (int r = 0; r < 64 && at <= text.size(); ++r) {
      std::size_t end = text.find('\n', at);
      if (end == std::string_view::npos) end = text.size();
      std::string_view rec = text.substr(at, end - at);
      read_record(which + r, rec);
      int64_t v = 0;
      expect_message(fio::read_I(rec, col, w, v));
      std::string a = fio::read_A(rec, col, w);
      if (static_cast<int>(a.size()) != w) __builtin_trap();
      at = end + 1;
    }
  });
  return 0;
}
