// Naming of the numbered dump files, positioning of an opened dump file, and
// per-process file names.
#include <string>

#include "base/error.h"
#include "dump/blocks.h"
#include "dump/dump.h"
#include "io/fio.h"

namespace {

// Advances numbered dump names, opens the resulting file on every process, moves an open dump to a
// wanted record and builds per-process names. The name in files.dumpfile1 is shared state: file
// passes it through next_dump_name and stores the result back, so each call moves the series one
// step on. A name that cannot be advanced ends in fail before the file is opened. place and
// appendiproc work on their arguments and leave the series alone.
bool isdigit_c(char c) { return c >= '0' && c <= '9'; }

int print_unit() { return logun.iuprint > 0 ? logun.iuprint : 6; }

}  // namespace

std::string next_dump_name(const FText<11>& name) {
  // Characters 4 and 5 decide where the stem ends and the number begins.
  int stem, width;
  // The stem and the number share seven characters: ABC0009 has width 4 and becomes ABC0010,
  // ABCD009 has width 3, ABCDE09 has width 2.
  if (isdigit_c(name[3]) && isdigit_c(name[4])) {
    stem = 3, width = 4;
  } else if (!isdigit_c(name[4])) {
    stem = 5, width = 2;
  } else {
    stem = 4, width = 3;
  }
  std::string base(name.c, stem);
  int64_t number = 0;
  for (int i = stem; i < 7; ++i) {
    char c = name[i];
    if (c == ' ') continue;  // blanks in the number field count for nothing
    if (!isdigit_c(c))
      fail("ERROR - dump file name has no number to advance: " + name.str());
    number = number * 10 + (c - '0');
  }
  ++number;
  int64_t limit = 1;
  for (int i = 0; i < width; ++i) limit *= 10;
  // With width 2 the limit is 100, so a name ending in 99 is refused. This also keeps the unsigned
  // subtraction for the zero padding from wrapping.
  if (number >= limit)
    fail("ERROR - dump file number outgrows the name: " + name.str(), {number});
  std::string digits = std::to_string(number);
  std::string out = base + std::string(static_cast<std::size_t>(width) - digits.size(), '0') + digits;
  bool blankstem = base.find_first_not_of(' ') == std::string::npos;
  if (blankstem || out.find('/') != std::string::npos || out.find('\0') != std::string::npos)
    fail("ERROR - dump file name is not a plain file name: " + out);
  return out;
}

void file() {
  files.dumpfile1 = next_dump_name(files.dumpfile1);
  std::string name = files.dumpfile1.str();
  fio::OpenMode mode;
  // Only the root replaces an existing file; the other processes open it at its end, so their open
  // does not discard its contents.
  mode.status = mpi.iproc == 0 ? fio::Status::Replace : fio::Status::Unknown;
  mode.form = fio::Form::Unformatted;
  mode.position = mpi.iproc == 0 ? fio::Position::Rewind : fio::Position::Append;
  mode.action = fio::Action::Write;
  fio::open_or_die(logun.iudump1, name, mode);
  if (logun.maxreclen > 0) fio::set_maxreclen(logun.iudump1, logun.maxreclen);
  if (mpi.iproc == 0) {
    int iu = print_unit();
    std::string dashes = " " + std::string(48, '-');
    fio::write_line(iu, "");
    fio::write_line(iu, "");
    fio::write_line(iu, dashes);
    fio::write_line(iu, " ------------ file " + std::string(files.dumpfile1.c, 7) + " created --------------");
    fio::write_line(iu, dashes);
    fio::write_line(iu, "");
    fio::write_line(iu, "");
  }
  recor.nimage = 0;
}

void place(int32_t idisk, int32_t ipos, int32_t& nread, int32_t iback) {
  if (ipos == 9999) {
    nread = 0;
    bool ended = false;
    while (nread < 10000) {
      fio::BinStatus st = fio::skip_record(idisk);
      if (!st.ok()) {
        if (st.code != fio::BinCode::Eof) report("ERROR - " + st.msg);
        ended = true;
        break;
      }
      ++nread;
    }
    // After the end of the file the first step back only leaves the end
    // mark behind; the second steps before the last record.
    if (!ended) fio::backspace(idisk);
    if (iback == 1 && nread > 0) fio::backspace(idisk);
    return;
  }
  // Nothing is moved here, so the file must already stand at its first record.
  if (ipos <= 1) {
    nread = 1;
    return;
  }
  nread = 0;
  for (int32_t i = 1; i <= ipos - 1; ++i) {
    fio::BinStatus st = fio::skip_record(idisk);
    if (!st.ok()) {
      if (st.code != fio::BinCode::Eof) report("ERROR - " + st.msg);
      error("place", 1);
      abort_job(1);  // the report stops; never go on from a wrong position
    }
    ++nread;
  }
  // For ipos 4, three records were skipped and nread becomes 4, the record to be read next; the
  // 9999 branch instead returns the number of records passed.
  nread = ipos;
}

void appendiproc(int32_t nchar, FText<25>& fname, int32_t iproc) {
  if (iproc >= 1000) fail("ERROR: string ", {iproc});
  if (nchar < 0) nchar = 0;
  std::string head = fname.str();
  head.resize(25, ' ');
  std::string field;
  // Short names are right-aligned: DUMP with nchar 4 and process 12 gives three blanks, then
  // DUMP.012.
  if (nchar >= 7)
    field = head.substr(0, 7);
  else
    field = std::string(static_cast<std::size_t>(7 - nchar), ' ') + head.substr(0, static_cast<std::size_t>(nchar));
  std::string num = std::to_string(iproc);
  std::string suffix = iproc < 10 ? ".00" + num : iproc < 100 ? ".0" + num : "." + num;
  fname = field + suffix;
}
