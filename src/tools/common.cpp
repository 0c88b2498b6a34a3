// Dialogue helpers shared by the post-processing commands.
#include <string>

#include "commons/files.h"
#include "commons/logun.h"
#include "commons/mpi.h"
#include "commons/recor.h"
#include "commons/tming.h"
#include "base/runparams.h"
#include "dump/dump.h"
#include "io/fio.h"
#include "setup/answers.h"
#include "tools/tools.h"

namespace tools {

// Only process 0 prints, so every process may call this at the same point.
void say(const std::string& line) {
  if (mpi.iproc == 0) fio::write_line(6, line);
}

void say_free(std::initializer_list<fio::FItem> items) {
  if (mpi.iproc == 0) fio::write_free(6, items);
}

// The name is cut or blank-padded to exactly 10 characters, and that padding is what separates it
// from the text after it: "DUMP001" gives "file DUMP001   has been created".
std::string created_line(const std::string& name) {
  std::string n = name.substr(0, std::min<std::size_t>(name.size(), 10));
  n.resize(10, ' ');
  return "file " + n + "has been created";
}

std::string created_line(const std::string& name, int32_t count) {
  return created_line(name) + " and contains " + fio::fmtI(count, 3) + " images";
}

std::string plain_name(const std::string& answer, const std::string& what, int maxlen) {
  // Trailing blanks go before the checks, so they count neither towards the length nor as part of
  // the name.
  std::string name = answer;
  while (!name.empty() && name.back() == ' ') name.pop_back();
  if (auto why = runparams::plain_name_problem(name); !why.empty())
    answers::refuse(what + " '" + name + "' refused: " + why);
  if (static_cast<int>(name.size()) > maxlen)
    answers::refuse(what + " '" + name + "' refused: longer than " + std::to_string(maxlen) + " characters");
  return name;
}

}  // namespace tools

namespace tools {

std::string run_dump_name(const std::string& answer, const std::string& what) {
  std::string name = plain_name(answer, what, 40);
  if (name.size() > 7)
    answers::refuse(what + " '" + name + "' refused: the run-parameter file holds dump names of at most 7 characters");
  // The numbering rule of the dump series: characters 4 and 5 decide where
  // the number begins; every later character must be a digit or a blank.
  std::string n7 = name;
  // Padding makes characters 4 and 5 readable in shorter names, and the blanks pass the digit test
  // below.
  n7.resize(7, ' ');
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  // Zero-based start of the number: "RUN0012" gives 3, "DUMP001" gives 4 and "ABCDE01" gives 5.
  std::size_t stem = (digit(n7[3]) && digit(n7[4])) ? 3 : (!digit(n7[4]) ? 5 : 4);
  // The part before the number must hold something other than blanks.
  bool ok = n7.substr(0, stem).find_first_not_of(' ') != std::string::npos;
  for (std::size_t i = stem; i < 7; ++i)
    if (!digit(n7[i]) && n7[i] != ' ') ok = false;
  if (!ok)
    answers::refuse(what + " '" + name + "' refused: it has no number from which a run continued from it can "
                    "name its next dumps");
  return name;
}

void open_input_dump(int unit, const std::string& name) {
  fio::OpenMode m{fio::Status::Old, fio::Form::Unformatted, fio::Position::Rewind, fio::Action::Read};
  std::string msg;
  int bad = fio::open(unit, name, m, &msg) != 0 ? 1 : 0;
  answers::stop_where(bad != 0, "ERROR - cannot open dump " + name + ": " + msg);
  // The limit is set on a unit already open; a maxreclen of zero or less leaves it untouched.
  if (logun.maxreclen > 0) fio::set_maxreclen(unit, logun.maxreclen);
}

// Unit u must already be open for writing, and closing it is left to the caller. The name and file
// position are stored before wrinsph runs, so that the run-parameter file can name the new dump.
void write_new_dump(int32_t u, const std::string& name) {
  tming.nfullstep = 1;
  recor.nimage = 0;
  recor.nsincefull = 0;
  say_free({"writing dump file"});
  wdump_wrapper(u);
  files.dumpfile1 = name;
  recor.ifilepos = 1;
  wrinsph();
}

}  // namespace tools
