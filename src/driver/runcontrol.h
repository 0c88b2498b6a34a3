// The pieces of the run-control poll ("message", "synctcontrol", "secret"),
// callable one by one so that each rule can be exercised on a prepared state.
// mesop and secmes (driver/evol.h) put them together.
//
// Every process applies the same lines: the root alone reads a control file
// and hands its lines to all processes, so that a file edited while the run
// reads it cannot lead the processes to different decisions.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace runcontrol {

// The file names.
inline constexpr const char* message_file = "message";
inline constexpr const char* synctcontrol_file = "synctcontrol";
inline constexpr const char* secret_file = "secret";
// The name under which the root holds "message" while its lines are applied.
inline constexpr const char* message_taken = "message.read";

// Up to nmax lines of a text file, each cut or blank-padded to 20 characters.
// An absent file gives no lines and is not created.
std::vector<std::string> read_lines20(const std::string& name, int nmax);

// The lines of a control file read on the root and handed to every process
// (collective).  With take, only a regular file "message" counts, and the
// root first moves it aside under message_taken, so that a file written
// while the lines are applied is left for the next poll; when a file of the
// taken name exists already (not this poll's), "message" is read in place.
std::vector<std::string> shared_lines(const std::string& name, int nmax, bool take = false);

// After the message lines were applied (root only): the copy this poll took
// is deleted, or with keep put back under its name (in front of any
// "message" written meanwhile); a message read in place is deleted unless
// kept.  A file of the taken name that this poll did not make is left alone.
void release_message(bool keep);

// Applies the lines of "message" in order (the line number printed is the
// position from 1).  Returns the keep flag: a pending "at" time or a "logdt"
// line keeps the file.
bool apply_message_lines(const std::vector<std::string>& lines);

// Applies the first line of "synctcontrol" ("auto" or "dens"); the other
// lines of the file are not read.  Collective for those two rules.
void apply_synctcontrol_line(const std::string& line);

// Applies the lines of "secret" ("at", "tkeep").
void apply_secret_lines(const std::vector<std::string>& lines);

// Changes dtmax by 2^ipower and rescales the integer steps of the live
// particles, their half-step and end times and the step extremes, so that
// every particle keeps its physical step (no step beyond the new interval).
// A lengthening that would take the smallest step below two clock units is
// refused: error("mesop", 1), istop := 1, nothing changed, false returned.
// |ipower| must not exceed 29.
bool change_dtmax(int32_t ipower);

// Rebuilds the time bins from the steps of the live particles and checks
// each particle's half-step and end times against its bin.
void rebin();

// The logarithmic dump rule with count k: the exponent that brings the
// interval to the next spacing of a logarithmic grid from dtinit to tstop,
// and the four lines that show it.  Returns false (and prints nothing) when
// the rule gives no usable exponent: a count below 1, a time or range whose
// logarithm does not exist, or an exponent beyond 29 either way.
bool logdt_power(int32_t k, int32_t& ipower);

// The largest exponent magnitude a change of dtmax accepts.
inline constexpr int32_t max_power = 29;

}  // namespace runcontrol
