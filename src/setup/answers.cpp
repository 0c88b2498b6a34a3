/*
 * Feeds the set-up dialogues with answers that are the same on every process: the root reads a
 * record, a broadcast hands it round, and each process parses its own copy. Answers taken as plain
 * text use one record, while free-format reads take as many as their values need. The unit, its
 * label and the record count are shared by all readers, so the order of the calls is the order of
 * the records, and every process has to make the same calls. A failed read or a refused value ends
 * in stop, which reports on the root and ends the job.
 */
#include "setup/answers.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "commons/mpi.h"
#include "base/error.h"
#include "base/mpiutil.h"

namespace answers {

namespace {

int unit_ = 10;
std::string label_ = "setup.txt";
int64_t nread_ = 0;
int64_t particle_limit_ = INT64_MAX;

std::string quoted(std::string_view q) {
  // Prompts begin with a blank and may end with blanks: show them trimmed.
  std::size_t a = q.find_first_not_of(' ');
  std::size_t b = q.find_last_not_of(' ');
  // A question of blanks alone has no ends to cut between, so it is shown as an empty pair of
  // quotes before the subtraction below.
  if (a == std::string_view::npos) return "\"\"";
  return "\"" + std::string(q.substr(a, b - a + 1)) + "\"";
}

// The next record from the root; false at the end of input.
bool next(std::string& line, std::string_view question) {
  int32_t status = 0;
  if (mpi.iproc == 0) {
    fio::ReadStatus st = fio::read_line(unit_, line);
    status = st.ok() ? 0 : st.eof() ? -1 : 1;
    // On a failed read the line carries the error text instead of a record, so that the broadcast
    // gives every process the same message.
    if (status > 0) line = st.msg;
  }
  // Both broadcasts run whatever the status is: a process that returned between them would leave
  // the others waiting in a collective call.
  mpiu::bcast(&status, 1);
  mpiu::bcast(line);
  if (status > 0) refuse("cannot read " + label_ + " after record " + std::to_string(nread_) + ": " + line);
  if (status < 0) return false;
  ++nread_;
  return true;
}

[[noreturn]] void ended(std::string_view question) {
  refuse("end of " + label_ + " after record " + std::to_string(nread_) + ": no answer to " +
         quoted(question));
}

}  // namespace

void attach(int unit, std::string label) {
  unit_ = unit;
  label_ = std::move(label);
  nread_ = 0;
}

int64_t records_read() { return nread_; }

void refuse(const std::string& what) { stop("ERROR - " + what); }

void stop(const std::string& line) {
  if (mpi.iproc == 0) {
    std::size_t a = 0;
    // A text with line breaks is reported piece by piece: "a\nb" gives two reports, a and b.
    for (;;) {
      std::size_t e = line.find('\n', a);
      report(line.substr(a, e == std::string::npos ? std::string::npos : e - a));
      if (e == std::string::npos) break;
      a = e + 1;
    }
    abort_job(1);
  }
  // The root reports and ends the job; the others wait for it.
  mpiu::barrier();
  abort_job(1);
}

void stop_where(bool mine, const std::string& line) {
  // The maximum of the 0 and 1 flags tells every process whether one of them met the condition, so
  // that they return together or stop together.
  const int32_t any = mpiu::max_all(static_cast<int32_t>(mine ? 1 : 0));
  if (any == 0) return;
  if (mine) {
    report(line);
    abort_job(1);
  }
  mpiu::barrier();
  abort_job(1);
}

std::string record(std::string_view question) {
  std::string line;
  if (!next(line, question)) ended(question);
  return line;
}

char letter(std::string_view question) {
  std::string line = record(question);
  return line.empty() ? ' ' : line[0];
}

char value_letter(std::string_view question) {
  FText<1> c;
  numbers(question, {c});
  return c[0];
}

std::string text(std::string_view question, int width, bool refuse_longer) {
  std::string line = record(question);
  std::string field = fio::read_A(line, 1, width);
  // Only a non-blank character beyond the first width ones counts: with width 3, "abc  " passes
  // and "abcd" is refused.
  if (refuse_longer && line.size() > static_cast<std::size_t>(width) &&
      line.find_first_not_of(' ', static_cast<std::size_t>(width)) != std::string::npos) {
    std::size_t e = line.find_last_not_of(' ');
    refuse(label_ + " record " + std::to_string(nread_) + ": the answer to " + quoted(question) +
           " is longer than " + std::to_string(width) + " characters: '" + line.substr(0, e + 1) + "'");
  }
  return field;
}

void numbers(std::string_view question, std::initializer_list<fio::Ref> refs) {
  // The values are read from the records taken so far; a read that needs
  // more values takes one more record and starts again.  A read error can
  // only lie in the last record taken.
  std::string text;
  for (;;) {
    std::string line;
    if (!next(line, question)) ended(question);
    // The break keeps records apart: three values answered as "1 2" and "3" are parsed from "1
    // 2\n3", not from "1 23". Leading empty records add nothing.
    if (!text.empty()) text += '\n';
    text += line;
    fio::ReadStatus st = fio::read_free_string(text, refs);
    if (st.ok()) return;
    if (st.eof()) continue;
    std::string detail = st.msg;
    std::size_t at = detail.find(": expected");
    detail = at == std::string::npos ? detail : detail.substr(at + 2);
    refuse(label_ + " record " + std::to_string(nread_) + ": unreadable answer to " + quoted(question) +
           ": " + detail);
  }
}

void refuse_answer(std::string_view question, const std::string& answer, const std::string& why) {
  refuse(label_ + " record " + std::to_string(nread_) + ": the answer " + answer + " to " + quoted(question) +
         " is refused: " + why);
}

char menu_letter(std::string_view question, std::string_view letters) {
  const char c = letter(question);
  if (c != ' ' && letters.find(c) != std::string_view::npos) return c;
  std::string list;
  for (std::size_t k = 0; k < letters.size(); ++k) {
    // Letters "abc" are listed as "a, b or c".
    if (k > 0) list += k + 1 == letters.size() ? " or " : ", ";
    list += letters[k];
  }
  refuse_answer(question, c == ' ' ? std::string("(an empty record)") : "'" + std::string(1, c) + "'",
                "the menu takes " + list);
}

int32_t menu_number(std::string_view question, int32_t lo, int32_t hi) {
  int32_t v = 0;
  numbers(question, {v});
  if (v < lo || v > hi)
    refuse_answer(question, std::to_string(v), "the menu takes " + std::to_string(lo) + " to " + std::to_string(hi));
  return v;
}

void set_particle_limit(int64_t n) { particle_limit_ = n; }

void check_particle_count(int64_t n, std::string_view question) {
  if (n > particle_limit_)
    refuse("at " + quoted(question) + " the set-up asks for " + std::to_string(n) + " particles, more than the " +
           std::to_string(particle_limit_) + " this run allows");
}

void require_finite_positive(double v, std::string_view question) {
  if (!std::isfinite(v) || !(v > 0.0))
    refuse("the answer to " + quoted(question) + " must be a finite positive number, not " +
           fio::free_real(v));
}

void require_positive(int64_t v, std::string_view question) {
  if (v <= 0) refuse("the answer to " + quoted(question) + " must be positive, not " + std::to_string(v));
}

}  // namespace answers
