// Fuzz target of the legacy image layout of the tools: the input is a file
// of framed records, read image after image as "reduce" reads it.  Every
// accepted image is written back and read again, which must give the same
// record.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "commons/part.h"
#include "commons/ptmass.h"
#include "fuzz_support.h"
#include "fuzzb_files.h"
#include "io/fio.h"
#include "tools/tools.h"

namespace {
constexpr int kIn = 12;
constexpr int kOut = 13;
// Two images written by the program's own writer: three particles with a
// point mass, then an empty image.
void write_seeds() {
  fuzz::reset_state();
  part.npart = 3;
  ptmass.nptmass = 1;
  ptmass.listpm(1) = 2;
  for (int32_t i = 1; i <= 3; ++i) {
    for (int k = 1; k <= 3; ++k) part.xyzmh(k, i) = 0.1 * i + k;
    part.xyzmh(4, i) = 0.01;
    part.xyzmh(5, i) = 0.2;
    part.vxyzu(4, i) = 1.5;
  }
  tools::LegacyExtra extra{1.0, 0.5};
  const fio::OpenMode out{fio::Status::Replace, fio::Form::Unformatted, fio::Position::Rewind, fio::Action::Write};
  const std::string path = std::string(fuzzb::seed_dir()) + "/two_images";
  fio::open_or_die(kOut, path, out);
  tools::write_legacy(kOut, extra);
  part.npart = 0;
  ptmass.nptmass = 0;
  tools::write_legacy(kOut, extra);
  fio::close(kOut);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzb::start_target(write_seeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::reset_state();
  const std::string path = fuzz::scratch_file("legacy_in", data, size);
  const fio::OpenMode in{fio::Status::Old, fio::Form::Unformatted, fio::Position::Rewind, fio::Action::Read};
  const fio::OpenMode out{fio::Status::Replace, fio::Form::Unformatted, fio::Position::Rewind, fio::Action::ReadWrite};
  fuzz::guarded([&] {
    fio::open_or_die(kIn, path, in);
    tools::LegacyExtra extra;
    for (int images = 0; images < 64 && tools::read_legacy(kIn, path, extra); ++images) {
      // The image written back reads back as one whole record of its size.
      fio::open_or_die(kOut, "legacy_out", out);
      tools::write_legacy(kOut, extra);
      fio::rewind(kOut);
      std::vector<char> rec;
      const fio::BinStatus st = fio::read_record(kOut, rec);
      if (!st.ok() || static_cast<int64_t>(rec.size()) != tools::legacy_bytes(part.npart, ptmass.nptmass)) abort();
      fio::close(kOut);
    }
  });
  fio::close(kOut);
  fio::close(kIn);
  return 0;
}
