// The command "reduce": copies every n-th image of a series of files in the
// legacy image layout, the very first image and the last one into one file
// of the same layout.  The answers are read by the root and shared; the
// files are read and written by the root process alone.
#include <string>
#include <vector>

#include "commons/mpi.h"
#include "base/mpiutil.h"
#include "io/fio.h"
#include "setup/answers.h"
#include "tools/tools.h"

namespace {

constexpr int out_unit = 7;
constexpr int in_unit = 25;  // a stream of its own: standard input stays open
constexpr int max_files = 10;
constexpr int max_images_per_file = 9999;

constexpr const char* q_nfiles = "number of files to be reduced (max. of 10) ?";
constexpr const char* q_names = "name of files to be reduced ?";
constexpr const char* q_out = "name of reduced file ?";
constexpr const char* q_factor = "compression factor";

}  // namespace

void reduce() {
  answers::attach(5, "standard input");
  tools::say_free({q_nfiles});
  int32_t nfiles = 0;
  answers::numbers(q_nfiles, {nfiles});
  if (nfiles < 0 || nfiles > max_files)
    answers::refuse("number of files " + std::to_string(nfiles) + " refused: 0 to " + std::to_string(max_files));
  tools::say_free({q_names});
  std::vector<std::string> names;
  for (int32_t f = 0; f < nfiles; ++f) {
    std::string a = answers::text(q_names, 20, true);
    names.push_back(tools::plain_name(a, "input file name", 20));
  }
  tools::say_free({q_out});
  const std::string outname = tools::plain_name(answers::text(q_out, 20, true), "output file name", 20);
  for (const auto& n : names)
    if (n == outname) answers::refuse("output file name '" + outname + "' refused: it is one of the input files");
  fio::OpenMode wmode{fio::Status::Replace, fio::Form::Unformatted, fio::Position::Rewind, fio::Action::Write};
  if (mpi.iproc == 0) fio::open_or_die(out_unit, outname, wmode);
  tools::say_free({q_factor});
  int32_t factor = 0;
  answers::numbers(q_factor, {factor});
  if (factor <= 0) answers::refuse("compression factor " + std::to_string(factor) + " refused: it must be at least 1");

  if (mpi.iproc == 0) {
    tools::LegacyExtra extra;
    int64_t c = 0;
    int32_t copied = 0;
    fio::OpenMode rmode{fio::Status::Old, fio::Form::Unformatted, fio::Position::Rewind, fio::Action::Read};
    for (int32_t f = 0; f < nfiles; ++f) {
      fio::open_or_die(in_unit, names[f], rmode);
      std::string padded = names[f];
      padded.resize(20, ' ');
      fio::write_free(6, {"reading file ", padded});
      for (int32_t j = 1; j <= max_images_per_file; ++j) {
        ++c;
        fio::write_free(6, {"reading image number ", c});
        if (!tools::read_legacy(in_unit, names[f], extra)) break;
        if (c % factor == 0 || (f == 0 && j == 1)) {
          fio::write_free(6, {"writing image just read on output file"});
          ++copied;
          tools::write_legacy(out_unit, extra);
        }
      }
      fio::close(in_unit);
    }
    fio::write_free(6, {"writing last image on output file"});
    tools::write_legacy(out_unit, extra);
    fio::close(out_unit);
    fio::write_line(6, tools::created_line(outname, copied + 1));
    fio::flush(6);
  }
  mpiu::barrier();
}
