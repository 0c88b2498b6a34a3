// Fuzz target of the binary record layer: the input is a file opened as an
// unformatted sequential unit and read record by record in the ways the dump
// reader reads them (the length first, whole records parsed item by item,
// records of an exact length, the start of a longer record, records in
// pieces, records passed over, steps back), then read again with a small
// record-length limit.
// fuzz-max-len: 65536
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "io/fio.h"

namespace {

constexpr int unit = 22;

void expect_message(const fio::BinStatus& st) {
  if (!st.ok() && st.msg.rfind("ERROR - ", 0) != 0) __builtin_trap();
}

// One pass over the file; returns at its end or at the first refused record.
void pass(int64_t maxreclen) {
  fio::rewind(unit);
  fio::set_maxreclen(unit, maxreclen);
  std::vector<char> buf;
  std::vector<double> reals;
  for (int r = 0; r < 512; ++r) {
    int64_t len = -1;
    fio::BinStatus st = fio::peek_record(unit, len);
    expect_message(st);
    if (!st.ok()) return;
    if (len < 0 || len > maxreclen) __builtin_trap();
    switch ((r + len) % 7) {
      case 0: {  // a record parsed item by item: count, tag, reals
        st = fio::read_record(unit, buf);
        expect_message(st);
        if (!st.ok()) return;
        if (static_cast<int64_t>(buf.size()) != len) __builtin_trap();
        fio::RecordIn in(buf);
        int32_t n = 0;
        std::string tag;
        if (in.get(n) && in.text(tag, 16)) {
          reals.resize(in.left() / sizeof(double));
          in.get_array(reals.data(), reals.size());
        }
        break;
      }
      case 1: {  // a count record: exactly four bytes
        int32_t n = 0;
        st = fio::read_record_into(unit, &n, sizeof n, true);
        expect_message(st);
        if (!st.ok() && len == 4) __builtin_trap();
        if (!st.ok()) fio::skip_record(unit);
        break;
      }
      case 2: {  // the start of a longer record
        double head[4]{};
        int64_t got = 0;
        st = fio::read_record_into(unit, head, sizeof head, false, &got);
        expect_message(st);
        if (got != len) __builtin_trap();
        if (!st.ok()) expect_message(fio::skip_record(unit));
        break;
      }
      case 3: {  // a record in two pieces of exact total length
        std::vector<char> a(static_cast<std::size_t>(len / 2)), b(static_cast<std::size_t>(len - len / 2));
        st = fio::read_record_pieces(unit, {{a.data(), a.size()}, {b.data(), b.size()}}, true);
        expect_message(st);
        break;
      }
      case 4: {  // a step back over the record just read, then past it again
        expect_message(fio::skip_record(unit));
        expect_message(fio::backspace(unit));
        expect_message(fio::skip_record(unit));
        break;
      }
      case 5: {  // an array record read into the room of the whole array
        std::vector<float> v(static_cast<std::size_t>(len / 4) + 1);
        st = fio::read_record_into(unit, v.data(), static_cast<std::size_t>(len), true);
        expect_message(st);
        break;
      }
      default:
        expect_message(fio::skip_record(unit));
        break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::scratch_file("records.bin", data, size);
  fuzz::guarded([] {
    fio::OpenMode mode;
    mode.status = fio::Status::Old;
    mode.form = fio::Form::Unformatted;
    mode.action = fio::Action::Read;
    fio::open_or_die(unit, "records.bin", mode);
    pass(fio::default_maxreclen);
    pass(100);
    // The record numbers and positions stay consistent with the file.
    if (fio::tell(unit) < 0 || fio::tell(unit) > fio::file_size(unit)) __builtin_trap();
  });
  fuzz::close_units({unit});
  return 0;
}
