// The answers of the set-up dialogues.  The root process reads each record
// of the answer unit and broadcasts it, so every process takes the same
// answers; every process then interprets the record itself.  End of input
// and a value that does not fit its read form stop the whole job with a
// line that names the file, the record and the question.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "io/fio.h"

namespace answers {

// Reads the answers from unit (already open on the root process); label is
// the name shown in messages ("setup.txt", "standard input").
void attach(int unit, std::string label);
// Records taken so far.
int64_t records_read();

// The next record as it stands.
std::string record(std::string_view question);
// One-character answer: the first character of the next record (a blank for
// an empty record).
char letter(std::string_view question);
// One-character answer of a free-format read: empty records are passed
// over and the first character of the next value is taken.
char value_letter(std::string_view question);
// The first width characters of the next record, blank-padded.  With
// refuse_longer a record holding more than width characters (trailing
// blanks aside) is refused, naming what.
std::string text(std::string_view question, int width, bool refuse_longer = false);
// Free-format read of the values of one question: separated by blanks or
// commas, over several records if needed, the rest of the last record
// passed over.
void numbers(std::string_view question, std::initializer_list<fio::Ref> refs);

// A refused answer: every process calls this alike; the root writes the
// line "ERROR - <what>" and the job ends with a non-zero status.
[[noreturn]] void refuse(const std::string& what);
// A stop of the dialogue that every process reaches alike: the root writes
// line (free format) and the job ends with a non-zero status.
[[noreturn]] void stop(const std::string& line);
// A stop that only some processes reach: each of them writes line and the
// job ends with a non-zero status.  Collective: every process calls it,
// mine telling whether this process met the condition; returns on every
// process when none did.
void stop_where(bool mine, const std::string& line);

// The most particles one set-up may ask for.  The program sets no limit of
// its own here (the dialogues hold their counts to the build-time
// dimensions); a harness that runs many dialogues in one process lowers it
// so that each set-up stays small, and a count above it is then refused
// before anything is placed.
void set_particle_limit(int64_t n);
// Refuses a count of particles above the limit, naming the question.
void check_particle_count(int64_t n, std::string_view question);

// An answer that the question does not take: the root writes "ERROR - "
// with the answer file, the record that held the answer, the answer, the
// question and why, and the job ends with a non-zero status.  The answers
// of "initial" come from a file, where asking the question again could only
// take the next record, the answer to another question, for this one.
[[noreturn]] void refuse_answer(std::string_view question, const std::string& answer, const std::string& why);
// A one-character answer of a lettered menu: one of letters, or refused
// with refuse_answer.
char menu_letter(std::string_view question, std::string_view letters);
// A numbered menu whose codes are lo ... hi: the code, or refused.
int32_t menu_number(std::string_view question, int32_t lo, int32_t hi);

// Checks of answered values, naming the question when they fail.
void require_finite_positive(double v, std::string_view question);
void require_positive(int64_t v, std::string_view question);

}  // namespace answers
