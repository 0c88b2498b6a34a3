// The run-parameter file (read by options, rewritten by wrinsph), the legacy
// options file "inspho" of the set-up dialogues (inopts) and the consistency
// checks of the heating options (chekopt).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "commons/ftext.h"

// Reads the run-parameter file actio.optfile on every process.  During
// "evolution" every process starts its print unit (the root's print file
// has the run name, the others' "fort.<unit>"), holding its lines until
// keep_print_files; every process prints the run banner.  Ends with chekopt.
void options();

// Once the start checks of "evolution" have passed (the run-parameter file
// read, the start dump and the tables loaded): the held lines of every
// process's print unit go into its print file, which is started anew there.
void keep_print_files();

// Rewrites the run-parameter file on the root process (other processes
// return at once), with the next run name on its first line.  The file is
// written under a temporary name and renamed over the old one.  Values the
// reader would refuse stop the run (check_values) before anything is
// written.
void wrinsph();

// Reads the legacy options file "inspho" of the set-up dialogues.
void inopts();

// Stops the run through error("chekopt", code) when the heating options do
// not fit the equation of state; returns when they are consistent.
void chekopt();

namespace runparams {

// The name that follows a run name: its trailing number (the digits before
// the trailing blanks) raised by one, the carry going through every trailing
// digit and dropped at the first character that is not a digit; a name that
// does not end in a digit is followed by itself.
FText<20> next_run_name(const FText<20>& name);

// nptdumps as the run uses it: 2 to the power int(log10(n)/0.30104) + 1, so
// that powers of two keep their value (1 becomes 2, 3 becomes 4, 4097 4096).
// n must be at least 1.
int32_t power_of_two_dumps(int32_t n);

// The checks of a file name taken from input: empty when the name is a plain
// name in the working directory, otherwise the reason it is refused.
std::string plain_name_problem(std::string_view name);

// Whether name belongs to the numbered dump series of dumpfile (same stem,
// digits in the number field).
bool in_dump_series(std::string_view name, std::string_view dumpfile);

// Suffix of the temporary file that wrinsph writes before renaming it.
inline constexpr std::string_view temp_suffix = ".tmp";

}  // namespace runparams

namespace runparams {

// The lines that the run-parameter file and "inspho" share, read from unit
// u: one to a line, the Coriolis, shock-heating and p dV switches and the
// damping factor; then the three tolerances on one line and, one to a line,
// the dump position, the maximum and stop times and the maximum and initial
// time steps.
void read_heating_lines(int u);
void read_tolerances_and_times(int u);

// The label text of the lines 54 to 58 (outer and inner accretion radius,
// critical radius and density, cooling rate), by which the reader knows them.
std::string_view accretion_label(int line);

// The checks that the reader applies to the values of the file, each
// stopping through the failure path with the reader's message.  check_names:
// the run name (given) and the dump name files.dumpfile1 must be plain names
// of the working directory that clash with no other file of the run; rest1
// and rest2 are what follows the 20 and 7 columns of their lines, which must
// be blank.  check_encal: the equation of state must be one that this build
// holds.  check_dump_cadence: nfullstep and nptdumps at least 1 (nptdumps
// at most 2**29).  check_planetesimal_types: with the planetesimal section,
// 1 to nplanetesimal_maxtype types.
void check_names(const FText<20>& run_name, const std::string& rest1, const std::string& rest2);
void check_encal();
void check_dump_cadence();
void check_planetesimal_types();

// Every check of the reader on the values in the blocks, with run_name on
// the first line, chekopt included: what passes is a file the reader takes.
void check_values(const FText<20>& run_name);

// The debug print of the option routines on the print unit.
void debug_print(bool with_boundary);

}  // namespace runparams
