// Numbered units mapped to files, formatted record output, and the failure
// stop of the I/O layer.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "io/fio.h"
#include "io/fio_unit.h"

namespace fio {

// ---------------------------------------------------------------- failures
namespace {

// Flushes every unit that has output pending.  Standard input is passed
// over (a thread may be waiting in it).  failing: a unit that another
// thread holds for longer than a moment is left alone rather than waited
// for, so that a failure report never hangs.
void flush_units(bool failing);
// Set once a failure report has begun: from then on every flush waits only
// a moment for a unit that another thread holds.
std::atomic<bool> g_failing{false};

// Built on first use, so a handler can be installed from another file's static initialiser without
// depending on initialisation order.
std::mutex& handler_mutex() {
  static std::mutex m;
  return m;
}
FatalHandler& handler_slot() {
  static FatalHandler h;
  return h;
}
// The thread that loaded the program (static initialisation runs there).
const std::thread::id main_thread = std::this_thread::get_id();

}  // namespace

// After the swap, h holds the previous handler, which goes back to the caller so that it can be
// restored later. An empty handler means that fatal prints, flushes and ends the process with
// nothing else called.
FatalHandler set_fatal_handler(FatalHandler h) {
  std::lock_guard<std::mutex> lk(handler_mutex());
  std::swap(handler_slot(), h);
  return h;
}

[[noreturn]] void fatal(const std::string& msg) {
  // Marks a thread already in fatal. Without it, a handler that fails again would try to lock once
  // a second time in the same thread and never get past it.
  thread_local bool inside = false;
  if (inside) {  // the handler itself failed
    std::fflush(stdout);
    std::_Exit(2);
  }
  inside = true;
  // Set before the handler runs, so a flush_all made inside the handler also uses the bounded
  // waits.
  g_failing = true;
  // One failure report at a time; a second failing thread waits here until
  // the first has ended the process.
  static std::mutex once;
  // Locked by hand, not with a guard: it has to stay locked until the process ends, and only the
  // catch branch below unlocks it.
  once.lock();
  // Written straight to stdout and not through unit 6, whose mutex another thread may be holding.
  std::string line = msg + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  flush_units(true);
  FatalHandler h;
  {
    // The handler is copied under the lock but called after it is released, so it may itself call
    // set_fatal_handler without blocking.
    std::lock_guard<std::mutex> lk(handler_mutex());
    h = handler_slot();
  }
  if (h) {
    try {
      h(msg);
    } catch (...) {
      // A handler that takes the process back to a catcher (a harness that
      // keeps going after a refused input) leaves the failure path reusable.
      inside = false;
      g_failing = false;
      once.unlock();
      throw;
    }
  }
  // A second flush, for whatever the handler wrote to the units after the first.
  flush_units(true);
  // exit runs static destructors and atexit functions, and is kept for the thread that loaded the
  // program. On any other thread _Exit skips them, and stdio's own flushing too, so the flush just
  // above is the last one.
  if (std::this_thread::get_id() == main_thread) std::exit(2);
  std::_Exit(2);
}

// ---------------------------------------------------------------- unit table
namespace detail {
namespace {

std::mutex& table_mutex() {
  static std::mutex m;
  return m;
}
// The map lives on the heap and is never deleted, so units can still be looked up while static
// objects are being destroyed at exit.
std::map<int, Unit*>& table() {
  static auto* t = new std::map<int, Unit*>;
  return *t;
}

}  // namespace

// The table lock covers only the lookup and insertion. The reference outlives it because units are
// separate heap objects that no map change moves; callers then lock u.m before touching the other
// fields.
Unit& unit_ref(int n) {
  std::lock_guard<std::mutex> lk(table_mutex());
  auto& t = table();
  auto it = t.find(n);
  if (it != t.end()) return *it->second;
  Unit* u = new Unit;
  u->num = n;
  // These three start out connected, with one direction each: ready_locked will refuse a write to
  // 5 or a read from 6 or 0 by its action check.
  if (n == 5 || n == 6 || n == 0) {
    u->std_stream = true;
    u->f = n == 5 ? stdin : (n == 6 ? stdout : stderr);
    u->name = n == 5 ? "standard input" : (n == 6 ? "standard output" : "standard error");
    u->action = n == 5 ? Action::Read : Action::Write;
  }
  t[n] = u;
  return *u;
}

std::string unit_label(const Unit& u) {
  if (u.std_stream) return u.name;
  return "file " + u.name;
}

namespace {

// Closes the unit; returns "" or the "ERROR - " line of output that could
// not be written (a full disc shows at the last flush).
std::string close_locked(Unit& u) {
  // Closing a unit that has no stream is a quiet no-op, so closing twice is harmless.
  if (!u.f) return "";
  // Taken now, with the name, because the fields are reset below and the error message still needs
  // both.
  bool writing = u.last == 2;
  std::string name = u.name;
  int rc;
  // A standard stream is only flushed and keeps its stream and state, so the unit goes on working
  // after close or close_all.
  if (u.std_stream) {
    rc = std::fflush(u.f);
  } else {
    rc = std::fclose(u.f);
    // An unnamed scratch file has an empty name and is skipped here; tmpfile's file disappears by
    // itself when closed.
    if (u.remove_on_close && !u.name.empty()) ::unlink(u.name.c_str());
    u.f = nullptr;
    u.name.clear();
    u.remove_on_close = false;
    u.held = false;
    u.last = 0;
  }
  // A failing close counts only if the last transfer was a write; after reading there is no output
  // to lose.
  if (rc != 0 && writing)
    return "ERROR - write error on unit " + std::to_string(u.num) + " (file " + name + "): " + std::strerror(errno);
  return "";
}

// Returns 0 or an errno value, with the reason in msg lacking the "ERROR - " prefix, which callers
// add. The old file is closed before the new one is tried, so a failed open leaves an ordinary
// unit closed.
int open_locked(Unit& u, const std::string& file, const OpenMode& mode, std::string* msg) {
  // An error code of 0 is turned into EINVAL, because callers take 0 as success.
  auto failed = [&](int e, const std::string& why) {
    if (msg) *msg = "cannot open " + file + ": " + why;
    return e ? e : EINVAL;
  };
  if (u.std_stream) return failed(EINVAL, "unit " + std::to_string(u.num) + " is a standard stream");
  std::string cerr = close_locked(u);
  if (!cerr.empty()) {
    // Drops the 8 characters of "ERROR - ", which the caller puts back.
    if (msg) *msg = cerr.substr(8);
    return EIO;
  }
  FILE* f = nullptr;
  bool scratch = mode.status == Status::Scratch;
  bool rd = mode.action == Action::Read;
  if (rd && mode.status != Status::Old && mode.status != Status::Unknown)
    return failed(EINVAL, "a file opened for reading only must exist");
  if (scratch && file.empty()) {
    f = std::tmpfile();
    if (!f) return failed(errno, std::strerror(errno));
  } else {
    if (file.empty()) return failed(EINVAL, "no file name");
    // Status::Old adds no creation flag below, so open itself fails when the file is missing.
    int flags = mode.action == Action::Read ? O_RDONLY : (mode.action == Action::Write ? O_WRONLY : O_RDWR);
    if (rd) {
      // an input file is never created
    } else if (mode.status == Status::New) {
      flags |= O_CREAT | O_EXCL;
    } else if (mode.status == Status::Replace || scratch) {
      flags |= O_CREAT | O_TRUNC;
    } else if (mode.status == Status::Unknown) {
      flags |= O_CREAT;
    }
    int fd = ::open(file.c_str(), flags | O_CLOEXEC, 0644);
    if (fd < 0) {
      // Saved at once, since later library calls may overwrite errno.
      int e = errno;
      return failed(e, std::strerror(e));
    }
    struct stat st;
    // A directory can be opened with O_RDONLY, so it has to be refused here rather than at the
    // first read.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
      ::close(fd);
      return failed(EISDIR, std::strerror(EISDIR));
    }
    // With fdopen the "w" mode does not empty the file; any truncation has already come from
    // O_TRUNC above.
    f = ::fdopen(fd, rd ? "r" : (mode.action == Action::Write ? "w" : "r+"));
    if (!f) {
      int e = errno;
      ::close(fd);
      return failed(e, std::strerror(e));
    }
  }
  // The buffer must be set before the first operation on the stream: 1 MiB for unformatted files,
  // 64 KiB for formatted ones.
  if (mode.form == Form::Unformatted) std::setvbuf(f, nullptr, _IOFBF, 1 << 20);
  else std::setvbuf(f, nullptr, _IOFBF, 1 << 16);
  u.f = f;
  u.name = file;
  u.form = mode.form;
  u.action = mode.action;
  u.remove_on_close = scratch && !file.empty();
  // A record limit given by set_maxreclen before the open is kept.
  u.maxreclen = u.maxreclen > 0 ? u.maxreclen : default_maxreclen;
  u.line = 0;
  u.recno = 1;
  u.recno_known = true;
  u.last = 0;
  if (mode.position == Position::Append) {
    ::fseeko(f, 0, SEEK_END);
    int64_t end = ::ftello(f);
    if (end > 0) u.recno_known = false;
    if (end > 0 && mode.form == Form::Unformatted && mode.action != Action::Write) {
      // Count the records before the end by their markers, for the messages.
      int fd = ::fileno(f);
      int64_t pos = 0, n = 0;
      int32_t len;
      // A record takes 8 bytes of markers plus its length. Records of 100 and 20 bytes end at 108
      // and 136; if the file ends at 136, n is 2 and the next record is 3. A negative length or
      // one running past the end stops the walk short, and the number stays unknown. pread leaves
      // the stream's position alone.
      while (pos + 8 <= end && ::pread(fd, &len, 4, pos) == 4 && len >= 0 && pos + 8 + len <= end) {
        pos += 8 + static_cast<int64_t>(len);
        ++n;
      }
      if (pos == end) {
        u.recno = n + 1;
        u.recno_known = true;
      }
    }
    u.last = 2;  // appending: nothing to cut off
  }
  return 0;
}

}  // namespace

std::string ready_locked(Unit& u, Form form, bool write) {
  if (!u.f) {
    std::string name = default_name(u.num);
    OpenMode mode;
    mode.form = form;
    std::string msg;
    if (!write) {
      if (::access(name.c_str(), F_OK) != 0)
        return "ERROR - unit " + std::to_string(u.num) + " is not open (no file " + name + ")";
      // Opened read-only, so a later write to this unit is refused until it is opened again.
      mode.status = Status::Old;
      mode.action = Action::Read;
    }
    if (open_locked(u, name, mode, &msg) != 0) return "ERROR - " + msg;
  }
  if (u.std_stream) {
    if (form == Form::Unformatted) return "ERROR - unit " + std::to_string(u.num) + " (" + u.name + ") is formatted";
  } else if (u.form != form) {
    return "ERROR - unit " + std::to_string(u.num) + " (" + unit_label(u) + ") is " +
           (u.form == Form::Formatted ? "formatted" : "unformatted");
  }
  if (write && u.action == Action::Read)
    return "ERROR - unit " + std::to_string(u.num) + " (" + unit_label(u) + ") is open for reading only";
  if (!write && u.action == Action::Write)
    return "ERROR - unit " + std::to_string(u.num) + " (" + unit_label(u) + ") is open for writing only";
  return "";
}

void to_write_locked(Unit& u) {
  if (u.last == 2) return;
  if (!u.std_stream) {
    // ftello gives the position the reader has reached, not how far the buffer has read ahead.
    // Seeking there drops the read-ahead and is the repositioning C requires between reading and
    // writing.
    off_t pos = ::ftello(u.f);
    ::fseeko(u.f, pos, SEEK_SET);
    // A pipe or terminal has no position and ftello returns -1; such a stream is never cut.
    if (pos >= 0) {
      struct stat st;
      int fd = ::fileno(u.f);
      if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > pos) {
        if (::ftruncate(fd, pos) != 0) { /* the next write reports a failing file */ }
      }
    }
  }
  u.last = 2;
}

void to_read_locked(Unit& u) {
  if (u.last == 1) return;
  // The seek to the same place writes out the buffer, and C requires it before input may follow
  // output.
  if (u.last == 2 && !u.std_stream) ::fseeko(u.f, ::ftello(u.f), SEEK_SET);
  u.last = 1;
}

}  // namespace detail

using detail::Unit;
using detail::unit_ref;

int open(int unit, const std::string& file, const OpenMode& mode, std::string* msg) {
  Unit& u = unit_ref(unit);
  detail::Lock lk(u.m);
  return detail::open_locked(u, file, mode, msg);
}

void open_or_die(int unit, const std::string& file, const OpenMode& mode) {
  std::string msg;
  if (open(unit, file, mode, &msg) != 0) fatal("ERROR - " + msg);
}

// The empty name with Status::Scratch makes open_locked use tmpfile, so the lines have no visible
// file until keep_held names one.
void open_held(int unit) {
  OpenMode mode;
  mode.status = Status::Scratch;
  open_or_die(unit, "", mode);
  Unit& u = unit_ref(unit);
  detail::Lock lk(u.m);
  u.held = true;
}

// Copies the held lines into the named file and puts that file in place of the scratch stream, so
// later writes carry on behind them. A unit that is closed or not held is left as it is.
void keep_held(int unit, const std::string& file) {
  Unit& u = unit_ref(unit);
  std::string err;
  {
    detail::Lock lk(u.m);
    if (!u.f || !u.held) return;
    int fd = -1;
    // Buffered lines have to reach the scratch file before it is read back from the start.
    if (std::fflush(u.f) != 0 || ::fseeko(u.f, 0, SEEK_SET) != 0) {
      err = "ERROR - write error on unit " + std::to_string(unit) + " (held lines): " + std::strerror(errno);
    } else if ((fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)) < 0) {
      err = "ERROR - cannot open " + file + ": " + std::strerror(errno);
    } else {
      char buf[1 << 16];
      std::size_t got;
      while (err.empty() && (got = std::fread(buf, 1, sizeof buf, u.f)) > 0)
        for (std::size_t at = 0; at < got;) {
          // write may take fewer bytes than asked. If it takes 40000 of 65536, at moves on and the
          // next turn sends the other 25536.
          const ssize_t w = ::write(fd, buf + at, got - at);
          if (w < 0) {
            if (errno == EINTR) continue;
            err = "ERROR - write error on unit " + std::to_string(unit) + " (file " + file + "): " + std::strerror(errno);
            break;
          }
          at += static_cast<std::size_t>(w);
        }
      // The descriptor already stands behind the copied bytes, so the new stream continues from
      // there.
      FILE* f = err.empty() ? ::fdopen(fd, "w") : nullptr;
      if (!f) {
        if (err.empty()) err = "ERROR - cannot open " + file + ": " + std::strerror(errno);
        ::close(fd);
      } else {
        std::setvbuf(f, nullptr, _IOFBF, 1 << 16);
        // The scratch file is given up only once the new stream exists.
        std::fclose(u.f);
        u.f = f;
        u.name = file;
        u.action = Action::Write;
        u.held = false;
        u.last = 2;  // writing at the end: nothing to cut off
      }
    }
  }
  // Called after the block has released u.m: fatal flushes every unit, and this thread must not
  // still hold one.
  if (!err.empty()) fatal(err);
}

void close(int unit) {
  Unit& u = unit_ref(unit);
  std::string err;
  {
    detail::Lock lk(u.m);
    err = detail::close_locked(u);
  }
  if (!err.empty()) fatal(err);
}

void close_delete(int unit) {
  Unit& u = unit_ref(unit);
  {
    detail::Lock lk(u.m);
    if (!u.f || u.std_stream) return;
    // Borrows the removal step of close_locked; for an unnamed scratch file there is no name to
    // unlink.
    u.remove_on_close = true;
    detail::close_locked(u);  // the file goes anyway
  }
}

void close_all() {
  std::vector<Unit*> all;
  {
    // Only the pointers are gathered under the table lock. Holding it while waiting for a busy
    // unit would block unit_ref in every other thread.
    std::lock_guard<std::mutex> lk(detail::table_mutex());
    for (auto& [n, u] : detail::table()) all.push_back(u);
  }
  std::string err;
  for (Unit* u : all) {
    detail::Lock lk(u->m);
    std::string e = detail::close_locked(*u);
    // The first error is kept and the loop goes on, so one failing unit does not leave the others
    // open.
    if (err.empty()) err = e;
  }
  if (!err.empty()) fatal(err);
}

void rewind(int unit) {
  Unit& u = unit_ref(unit);
  detail::Lock lk(u.m);
  if (!u.f || u.std_stream) return;
  std::fflush(u.f);
  ::fseeko(u.f, 0, SEEK_SET);
  std::clearerr(u.f);
  u.line = 0;
  u.recno = 1;
  u.recno_known = true;
  // With no last transfer, a write that follows cuts the file at position 0 and so replaces its
  // whole content, while a read starts at the first record.
  u.last = 0;
}

void flush(int unit) {
  Unit& u = unit_ref(unit);
  std::string err;
  {
    detail::Lock lk(u.m);
    // Only pending output is flushed; a unit last used for reading is left alone.
    if (u.f && u.last == 2 && std::fflush(u.f) != 0)
      err = "ERROR - write error on unit " + std::to_string(unit) + " (" + detail::unit_label(u) +
            "): " + std::strerror(errno);
  }
  if (!err.empty()) fatal(err);
}

namespace {

void flush_units(bool failing) {
  std::vector<Unit*> all;
  {
    std::unique_lock<std::mutex> lk(detail::table_mutex(), std::defer_lock);
    if (failing) {
      // At most 100 tries 5 ms apart, about half a second. If the table stays locked, no unit is
      // visited, but stdout and stderr are still flushed below.
      for (int k = 0; k < 100 && !lk.try_lock(); ++k) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } else {
      lk.lock();
    }
    if (lk.owns_lock())
      for (auto& [n, u] : detail::table()) all.push_back(u);
  }
  for (Unit* u : all) {
    if (u->num == 5) continue;
    if (failing) {
      bool got = false;
      // At most 250 tries 2 ms apart, again about half a second for each unit.
      for (int k = 0; k < 250 && !(got = u->m.try_lock()); ++k) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      if (!got) continue;
    } else {
      u->m.lock();
    }
    if (u->f && u->last == 2) std::fflush(u->f);
    u->m.unlock();
  }
  // Needed even after the loop: text written directly to stdout, such as the message in fatal,
  // does not mark unit 6 as written.
  std::fflush(stdout);
  std::fflush(stderr);
}

}  // namespace

void flush_all() { flush_units(g_failing); }

bool is_open(int unit) {
  Unit& u = unit_ref(unit);
  detail::Lock lk(u.m);
  return u.f != nullptr;
}

std::string file_name(int unit) {
  Unit& u = unit_ref(unit);
  detail::Lock lk(u.m);
  return u.f ? u.name : std::string();
}

std::string default_name(int unit) { return "fort." + std::to_string(unit); }

// Works before the unit is opened, as unit_ref creates it. Zero or a negative size brings back the
// default.
void set_maxreclen(int unit, int64_t bytes) {
  Unit& u = unit_ref(unit);
  detail::Lock lk(u.m);
  u.maxreclen = bytes > 0 ? bytes : default_maxreclen;
}

// ---------------------------------------------------------------- formatted records
namespace {

// The unit stays locked from the readiness check to the write, so records of one call are not
// mixed with another thread's. An empty list writes no bytes but still opens the unit and turns it
// to writing.
void write_records(int unit, const std::vector<std::string>& recs) {
  Unit& u = unit_ref(unit);
  std::string err;
  {
    detail::Lock lk(u.m);
    err = detail::ready_locked(u, Form::Formatted, true);
    if (err.empty()) {
      detail::to_write_locked(u);
      std::string all;
      for (const std::string& r : recs) {
        all += r;
        all += '\n';
      }
      // This may only fill the stream's buffer, so a full disc can show later, at a flush or at
      // the close.
      if (std::fwrite(all.data(), 1, all.size(), u.f) != all.size())
        err = "ERROR - write error on unit " + std::to_string(unit) + " (" + detail::unit_label(u) +
              "): " + std::strerror(errno);
    }
  }
  if (!err.empty()) fatal(err);
}

}  // namespace

void write(int unit, std::string_view layout, std::initializer_list<FItem> items) {
  write_records(unit, format(layout, items));
}
void write(int unit, std::string_view layout, const std::vector<FItem>& items) {
  write_records(unit, format(layout, items));
}
void write_line(int unit, std::string_view line) { write_records(unit, {std::string(line)}); }
void write_free(int unit, std::initializer_list<FItem> items) { write_records(unit, {free_text(items)}); }
void write_free(int unit, const std::vector<FItem>& items) { write_records(unit, {free_text(items)}); }

}  // namespace fio
