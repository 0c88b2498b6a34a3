// The message table of error(): the lines that a (routine word, code) pair
// prints after the header line and what follows them.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class ErrAction { Stop, EndRun, Return };

struct ErrReport {
  std::vector<std::string> lines;  // header line first
  ErrAction action = ErrAction::Stop;
  bool known = true;               // false: no row matched (" ERROR: Unknown error.")
};

// Builds the report of error(where, code) without printing or acting; a
// given count replaces the one a row would take from this process's state.
ErrReport error_report(std::string_view where, int32_t code, std::optional<int32_t> count = std::nullopt);

// The routine word as error() prints it: cut or blank-padded to 7 characters.
std::string routine_word(std::string_view where);
