// The commands "initial" and "planet": the run name, the kind of
// initialisation and the dump name, then the set-up, the first dump, the run
// header and summary, and the end of the run.
#include "setup/commands.h"

#include <string>

#include "commons/actio.h"
#include "commons/files.h"
#include "commons/logun.h"
#include "commons/mpi.h"
#include "commons/task.h"
#include "commons/tming.h"
#include "base/error.h"
#include "base/labrun.h"
#include "base/runparams.h"
#include "dump/dump.h"
#include "io/fio.h"
#include "setup/planet_setup.h"
#include "report/report.h"
#include "setup/answers.h"
#include "setup/dialogue.h"
#include "setup/setpart.h"
#include "setup/variations.h"
#include "commons/part.h"
#include "commons/sort.h"

namespace {

constexpr const char* q_runname = " give name of the run (20 char.)";
constexpr const char* q_inittype = " type of initialization?";
constexpr const char* q_dumpname = " name of binary file (7 char. max)";

void refuse_name(const std::string& what, const std::string& why, const std::string& name) {
  answers::refuse(what + " '" + name + "' refused: " + why);
}

// The names a new run creates files under must be plain names of the
// working directory that clash with no other file of the run.
void check_run_name() {
  const std::string opt0 = actio.optfile.str();
  if (auto why = runparams::plain_name_problem(opt0); !why.empty())
    refuse_name("run-parameter file name", why + " (the second word of the command line)", opt0);
  const std::string run = actio.runname.str();
  if (auto why = runparams::plain_name_problem(run); !why.empty()) refuse_name("run name", why, run);
  const std::string opt = actio.optfile.str();
  for (const char* pre : {"", "P", "A", "K", "R"}) {
    const std::string f = std::string(pre) + run;
    if (f == opt || f == opt + std::string(runparams::temp_suffix))
      refuse_name("run name", "it gives the name of the run-parameter file", run);
    for (const char* c : {"message", "synctcontrol", "secret", "setup.txt", "inspho"})
      if (f == c) refuse_name("run name", std::string("it gives the name of the file ") + c, run);
  }
}

void check_dump_name() {
  const std::string dump = files.dumpfile1.str();
  const std::string run = actio.runname.str();
  if (auto why = runparams::plain_name_problem(dump); !why.empty()) refuse_name("dump name", why, dump);
  const std::string opt = actio.optfile.str();
  if (dump == opt || runparams::in_dump_series(opt, files.dumpfile1.view()))
    refuse_name("dump name", "its series reaches the name of the run-parameter file", dump);
  for (const char* c : {"message", "synctcontrol", "secret", "inspho"})
    if (dump == c) refuse_name("dump name", std::string("it is the name of the file ") + c, dump);
  for (const char* pre : {"", "P", "A", "K", "R"}) {
    const std::string f = std::string(pre) + run;
    if (f == dump || runparams::in_dump_series(f, files.dumpfile1.view()))
      refuse_name("run name", "it gives a dump-file name of the run", run);
  }
}

// The common dialogue of both commands up to the kind of initialisation;
// returns true for "scratch", false for "exist", and refuses every other
// answer.
bool opening(const char* command) {
  setup::say(" GENERAL SET UP");
  setup::say("");
  setup::say("");
  setup::say(q_runname);
  actio.runname = answers::text(q_runname, 20, true);
  actio.nextrunname = actio.runname;
  check_run_name();
  labrun();
  setup::say(q_inittype);
  setup::say(" start from scratch         : scratch (s)");
  setup::say(" using existing files       : exist (e)");
  task.inittype = answers::text(q_inittype, 7);
  if (task.inittype == "scratch" || task.inittype == "s") return true;
  if (task.inittype.starts("exist") || task.inittype == "e") return false;
  answers::refuse("unknown type of initialization '" + task.inittype.str() +
                  "': the answers are scratch (s) or exist (e)");
}

void read_dump_name() {
  setup::say(q_dumpname);
  files.dumpfile1 = answers::text(q_dumpname, 7, true);
  check_dump_name();
  fio::write_free(6, {"MAXIMUM RECORD LENGTH = ", logun.maxreclen, " ", files.dumpfile1});
}

// The merge of two bodies from two dumps into a third: the three names, the
// merge, the report, and the result written full.  The two inputs are only
// read; the result is created once the merge has succeeded.
void merge(const char* command) {
  if (mpi.numproc > 1)
    answers::refuse(std::string("\"") + command + "\": the merge of two bodies (exist) runs on one process, not " +
                    std::to_string(mpi.numproc) + ": its result restarts on any number of processes");
  const char* q[3] = {" name of the first binary file?", " name of the second binary file?",
                      " name of the resulting binary file?"};
  FText<11>* names[3] = {&files.dumpfile1, &files.dumpfile2, &files.dumpfile3};
  for (int k = 0; k < 3; ++k) {
    setup::say(q[k]);
    *names[k] = answers::text(q[k], 7, true);
    const std::string n = names[k]->str();
    if (auto why = runparams::plain_name_problem(n); !why.empty()) refuse_name("dump name", why, n);
  }
  const std::string n1 = files.dumpfile1.str(), n2 = files.dumpfile2.str(), n3 = files.dumpfile3.str();
  if (n3 == n1 || n3 == n2) refuse_name("resulting dump name", "it names one of the two dumps merged", n3);
  const std::string opt = actio.optfile.str();
  for (const char* c : {"message", "synctcontrol", "secret", "setup.txt", "inspho"})
    if (n3 == c || n3 == opt) refuse_name("resulting dump name", "it names a file of the run", n3);
  fio::write_free(6, {"MAXIMUM RECORD LENGTH = ", logun.maxreclen});
  const fio::OpenMode in{fio::Status::Old, fio::Form::Unformatted, fio::Position::Rewind, fio::Action::Read};
  fio::open_or_die(logun.iudump1, n1, in);
  fio::open_or_die(logun.iudump2, n2, in);
  if (logun.maxreclen > 0) {
    fio::set_maxreclen(logun.iudump1, logun.maxreclen);
    fio::set_maxreclen(logun.iudump2, logun.maxreclen);
  }
  addump();
  FText<7> where("newrun ");
  inform(where);
  for (int32_t i = 1; i <= part.npart; ++i) {
    sort.idumpslot(i) = i;
    sort.idumporder(i) = i;
  }
  tming.nfullstep = 1;
  fio::open_or_die(logun.iudump3, n3,
                   {fio::Status::Replace, fio::Form::Unformatted, fio::Position::Rewind, fio::Action::Write});
  if (logun.maxreclen > 0) fio::set_maxreclen(logun.iudump3, logun.maxreclen);
  wdump_wrapper(logun.iudump3);
  fio::close(logun.iudump3);
  fio::close(logun.iudump2);
  fio::close(logun.iudump1);
}

}  // namespace

// Reads the first dump's name, places the particles with the given set-up and
// writes the first dump, the run-parameter file and the run's header.  The
// root advances the dump name before the set-up, so that the run-parameter
// file written at its end names the first dump; the file itself is opened
// only once the set-up has been accepted, so that a refused set-up leaves
// every file as it was.
static void set_up_and_write_first_dump(void (*place)()) {
  read_dump_name();
  const FText<11> typed = files.dumpfile1;
  if (mpi.iproc == 0) files.dumpfile1 = next_dump_name(typed);
  place();
  if (mpi.iproc == 0) {
    files.dumpfile1 = typed;
    file();
  }
  FText<7> where("newrun ");
  inform(where);
  tming.nfullstep = 1;
  wdump_wrapper(logun.iudump1);
  header(FText<7>("newrun "));
  prout(FText<7>("newrun "));
}

void newrun() {
  logun.iuin = 10;
  if (mpi.iproc == 0)
    fio::open_or_die(logun.iuin, "setup.txt",
                     {fio::Status::Old, fio::Form::Formatted, fio::Position::Rewind, fio::Action::Read});
  answers::attach(logun.iuin, "setup.txt");
  if (!opening("initial")) {
    merge("initial");
    header(FText<7>("newrun "));
    prout(FText<7>("newrun "));
    fio::close(logun.iuin);
    end_run();
  }
  set_up_and_write_first_dump(setpart);
  fio::close(logun.iuin);
  end_run();
}

void newplanet() {
  logun.iuin = 5;
  answers::attach(5, "standard input");
  if (!opening("planet")) {
    merge("planet");
    header(FText<7>("newrun "));
    prout(FText<7>("newrun "));
    end_run();
  }
  set_up_and_write_first_dump(planet_setup);
  end_run();
}
