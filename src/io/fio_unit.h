// Internal to the I/O layer: the table of numbered units.
#pragma once
#include <cstdint>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

#include "io/fio.h"

namespace fio::detail {

struct Unit {
  int num = 0;
  std::mutex m;              // held for a whole record (or a whole read)
  FILE* f = nullptr;
  bool std_stream = false;   // units 0, 5, 6: never closed
  std::string name;
  Form form = Form::Formatted;
  Action action = Action::ReadWrite;
  bool remove_on_close = false;
  bool held = false;         // output held in an unnamed scratch file (open_held)
  int64_t maxreclen = default_maxreclen;
  int64_t line = 0;          // formatted records read so far
  int64_t recno = 1;         // binary record about to be read or written
  bool recno_known = true;   // false after an open at the end of a file
  std::atomic<int> last{0};  // last transfer: 0 none, 1 read, 2 write
};

// The unit of that number (created on first use; never freed).
Unit& unit_ref(int n);

using Lock = std::lock_guard<std::mutex>;

// With u.m held: makes the unit ready for a transfer of that form, opening
// "fort.<n>" for a unit never opened (for reading only when that file
// exists).  Returns "" or a full "ERROR - " line.
std::string ready_locked(Unit& u, Form form, bool write);
// With u.m held, after ready_locked: switches the stream's direction.  The
// first write after a read, an open, a rewind or a repositioning ends the
// file at the current position (sequential files end after their last
// record).
void to_write_locked(Unit& u);
void to_read_locked(Unit& u);
std::string unit_label(const Unit& u);  // "file <name>" or "standard input"

}  // namespace fio::detail
