// The run-parameter file (read by options, rewritten by wrinsph), the legacy
// options file "inspho" of the set-up dialogues (inopts) and the consistency
// checks of the heating options (chekopt).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "commons/ftext.h"

// Reads the run-parameter file actio.optfile on every process.  During
// "evolution" the root also opens its print file under the run name; every
// process prints the run banner.  Ends with chekopt.
void options();

// Rewrites the run-parameter file on the root process (other processes
// return at once), with the next run name on its first line.  The file is
// written under a temporary name and renamed over the old one.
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

// The debug print of the option routines on the print unit.
void debug_print(bool with_boundary);

}  // namespace runparams
