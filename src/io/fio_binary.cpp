// Sequential binary records: a 4-byte length in the writer's byte order, the
// data, and the same length again.  Every read checks both markers against
// the file before any data is read.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "io/fio.h"
#include "io/fio_unit.h"

namespace fio {

using detail::Unit;
using detail::unit_ref;

// Appends raw bytes without any framing; write_pieces adds the two length markers when the record
// is written.
RecordOut& RecordOut::bytes(const void* p, std::size_t n) {
  const char* c = static_cast<const char*>(p);
  buf_.insert(buf_.end(), c, c + n);
  return *this;
}

// Exactly width bytes are appended: with width 4, "ab" becomes "ab" and two blanks, while "abcdef"
// is cut to "abcd".
RecordOut& RecordOut::text(std::string_view s, std::size_t width) {
  std::size_t n = std::min(s.size(), width);
  buf_.insert(buf_.end(), s.data(), s.data() + n);
  buf_.insert(buf_.end(), width - n, ' ');
  return *this;
}

// All or nothing: a refused read leaves both the target and pos_ as they were. Comparing n with
// left() avoids the sum pos_ + n, which could wrap for a huge n.
bool RecordIn::bytes(void* p, std::size_t n) {
  if (n > left()) return false;
  if (n) std::memcpy(p, b_.data() + pos_, n);
  pos_ += n;
  return true;
}

// The blanks that pad a text stay in s; a caller that wants the bare text trims it.
bool RecordIn::text(std::string& s, std::size_t width) {
  if (width > left()) return false;
  s.assign(b_.data() + pos_, width);
  pos_ += width;
  return true;
}

namespace {

// Reads u.recno, so the unit's lock must be held. The record number is left out when it is not
// known.
std::string where(const Unit& u, int64_t pos) {
  std::string s = detail::unit_label(u);
  if (u.recno_known) s += " record " + std::to_string(u.recno);
  s += " (byte " + std::to_string(pos) + ")";
  return s;
}

BinStatus bad(BinCode c, const Unit& u, int64_t pos, const std::string& what) {
  return BinStatus{c, "ERROR - " + where(u, pos) + ": " + what};
}

// pread takes its own offset and leaves the file position alone, which lets the markers be
// inspected without moving the unit. It may deliver fewer bytes than asked, hence the loop; false
// means an error or the end of the file before n bytes.
bool pread_all(int fd, void* p, std::size_t n, int64_t off) {
  char* c = static_cast<char*>(p);
  while (n > 0) {
    ssize_t r = ::pread(fd, c, n, off);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    c += r;
    n -= static_cast<std::size_t>(r);
    off += r;
  }
  return true;
}

// Reverses the four bytes: 8 (0x00000008) becomes 134217728 (0x08000000). The work is done
// unsigned so that right shifts bring in zeros, not copies of the sign bit.
int32_t swap32(int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  u = (u >> 24) | ((u >> 8) & 0xff00u) | ((u << 8) & 0xff0000u) | (u << 24);
  return static_cast<int32_t>(u);
}

// Opens the unit for reading records (u.m held).
BinStatus ready_read(Unit& u) {
  std::string err = detail::ready_locked(u, Form::Unformatted, false);
  if (!err.empty()) return BinStatus{BinCode::NotOpen, err};
  detail::to_read_locked(u);
  return {};
}

// Checks the record at the current position; pos and len receive its start
// and length.  The position does not move.
BinStatus peek_locked(Unit& u, int64_t& pos, int64_t& len) {
  BinStatus st = ready_read(u);
  if (!st.ok()) return st;
  pos = ::ftello(u.f);
  int fd = ::fileno(u.f);
  struct stat sb;
  if (pos < 0 || ::fstat(fd, &sb) != 0) return bad(BinCode::IoError, u, pos, std::strerror(errno));
  int64_t size = sb.st_size;
  if (pos >= size) return bad(BinCode::Eof, u, pos, "end of file");
  if (size - pos < 4)
    return bad(BinCode::Truncated, u, pos,
               "file ends inside a record marker (" + std::to_string(size - pos) + " bytes left)");
  int32_t head;
  if (!pread_all(fd, &head, 4, pos)) return bad(BinCode::IoError, u, pos, "cannot read the record marker");
  // With 100 bytes left the data can take at most 92, as the markers use 8. With 4 to 7 bytes left
  // room is negative, so no length passes, not even 0.
  int64_t room = size - pos - 8;  // data bytes the file could hold here
  int64_t limit = u.maxreclen;
  auto plausible = [&](int64_t l) { return l >= 0 && l <= limit && l <= room; };
  if (!plausible(head)) {
    int32_t sw = swap32(head);
    if (plausible(sw)) {
      // A swapped length in range could be chance, so the marker it leads to must agree as well
      // before the other byte order is reported. Otherwise the checks below describe the marker as
      // it was read.
      int32_t tail = 0;
      if (pread_all(fd, &tail, 4, pos + 4 + sw) && swap32(tail) == sw)
        return bad(BinCode::OtherByteOrder, u, pos,
                   "record marker " + std::to_string(head) + " is the length " + std::to_string(sw) +
                       " in the other byte order: the file was written on a machine of the other byte order");
    }
    if (head < 0) return bad(BinCode::BadMarker, u, pos, "negative record length " + std::to_string(head));
    if (head > limit)
      return bad(BinCode::TooLong, u, pos,
                 "record length " + std::to_string(head) + " exceeds the limit of " + std::to_string(limit) +
                     " bytes");
    if (head > size - pos - 4)
      return bad(BinCode::Truncated, u, pos,
                 "record of " + std::to_string(head) + " bytes extends past the end of the file (" +
                     std::to_string(size) + " bytes)");
    // Reached when the data fit but the closing marker does not: with 100 bytes left, for lengths
    // 93 to 96.
    return bad(BinCode::Truncated, u, pos,
               "file ends inside the trailing marker of a record of " + std::to_string(head) + " bytes");
  }
  int32_t tail;
  if (!pread_all(fd, &tail, 4, pos + 4 + head))
    return bad(BinCode::IoError, u, pos, "cannot read the trailing record marker");
  if (tail != head)
    return bad(BinCode::BadMarker, u, pos,
               "trailing record marker " + std::to_string(tail) + " differs from the leading marker " +
                   std::to_string(head));
  len = head;
  return {};
}

// Moves past a checked record.
void advance(Unit& u, int64_t pos, int64_t len) {
  ::fseeko(u.f, pos + 8 + len, SEEK_SET);
  ++u.recno;
}

// The data start 4 bytes after pos, behind the leading marker. n may be less than the record
// length, but the caller must have checked that it is not more.
BinStatus read_data(Unit& u, int64_t pos, void* dst, std::size_t n) {
  if (n == 0) return {};
  if (!pread_all(::fileno(u.f), dst, n, pos + 4))
    return bad(BinCode::IoError, u, pos, std::string("read failed: ") + std::strerror(errno));
  return {};
}

void write_pieces(int unit, const Piece* pieces, std::size_t np) {
  Unit& u = unit_ref(unit);
  std::string err;
  {
    detail::Lock lk(u.m);
    err = detail::ready_locked(u, Form::Unformatted, true);
    std::size_t total = 0;
    for (std::size_t i = 0; i < np; ++i) total += pieces[i].n;
    // The marker is a signed 4-byte integer, which caps the total at 2147483647 bytes. The unit's
    // maxreclen is not applied here, so a record above it can be written but is refused by a
    // reader with that limit.
    if (err.empty() && total > static_cast<std::size_t>(INT32_MAX))
      err = "ERROR - " + detail::unit_label(u) + ": record of " + std::to_string(total) +
            " bytes is too long for a 4-byte record marker";
    if (err.empty()) {
      detail::to_write_locked(u);
      int32_t len = static_cast<int32_t>(total);
      int64_t pos = ::ftello(u.f);
      // ok stops the chain at the first short write, so no later piece or closing marker follows a
      // failed one. Empty pieces are skipped, so their pointer may be null.
      bool ok = std::fwrite(&len, 4, 1, u.f) == 1;
      for (std::size_t i = 0; ok && i < np; ++i)
        if (pieces[i].n) ok = std::fwrite(pieces[i].p, 1, pieces[i].n, u.f) == pieces[i].n;
      ok = ok && std::fwrite(&len, 4, 1, u.f) == 1;
      if (!ok) err = "ERROR - " + where(u, pos) + ": write failed: " + std::strerror(errno);
      ++u.recno;
    }
  }
  // Called after the block above has released the unit's lock, because fatal flushes all units and
  // its handler may throw.
  if (!err.empty()) fatal(err);
}

// Runs fn(u, pos, len) on the next record of a unit, under the unit's lock,
// once the record has passed the checks of peek_locked; a record that fails
// them gives their status.
template <class F>
BinStatus on_next_record(int unit, F fn) {
  // The lock is held from the check until fn returns, so no other thread that takes it can move
  // the unit in between.
  Unit& u = unit_ref(unit);
  detail::Lock lk(u.m);
  int64_t pos, len;
  BinStatus st = peek_locked(u, pos, len);
  if (!st.ok()) return st;
  return fn(u, pos, len);
}

// A record of len bytes read into want bytes: all of it (exact) or its start.
BinStatus check_length(Unit& u, int64_t pos, int64_t len, int64_t want, bool exact) {
  // A 24-byte record read into 16 bytes passes without exact and fails with it; one of 8 bytes
  // fails both ways.
  if (exact ? len != want : len < want)
    return bad(BinCode::WrongLength, u, pos,
               "record has " + std::to_string(len) + " bytes, expected " + (exact ? "" : "at least ") +
                   std::to_string(want));
  return {};
}

// The data of a checked record into dst (n bytes from its start), then past it.
BinStatus read_and_advance(Unit& u, int64_t pos, int64_t len, void* dst, std::size_t n) {
  BinStatus st = read_data(u, pos, dst, n);
  // The unit moves only after a good read; on failure it still stands at the start of the same
  // record.
  if (st.ok()) advance(u, pos, len);
  return st;
}

}  // namespace

void write_record(int unit, const void* data, std::size_t nbytes) {
  Piece p{data, nbytes};
  write_pieces(unit, &p, 1);
}
void write_record(int unit, const RecordOut& rec) { write_record(unit, rec.buffer().data(), rec.size()); }
void write_record(int unit, std::initializer_list<Piece> pieces) { write_pieces(unit, pieces.begin(), pieces.size()); }

// The unit does not advance, so a second peek gives the same length and the next read gets this
// record.
BinStatus peek_record(int unit, int64_t& nbytes) {
  return on_next_record(unit, [&](Unit&, int64_t, int64_t len) {
    nbytes = len;
    return BinStatus{};
  });
}

BinStatus read_record(int unit, std::vector<char>& buf) {
  return on_next_record(unit, [&](Unit& u, int64_t pos, int64_t len) {
    // Resized only after peek_locked has accepted the length, so a damaged marker cannot ask for
    // more memory than the unit's limit or the file allows.
    buf.resize(static_cast<std::size_t>(len));
    return read_and_advance(u, pos, len, buf.data(), buf.size());
  });
}

BinStatus read_record_into(int unit, void* dst, std::size_t cap, bool exact, int64_t* nread) {
  return on_next_record(unit, [&](Unit& u, int64_t pos, int64_t len) {
    // Set before the length check, so a caller that gets WrongLength still learns the real size.
    // It stays untouched when the record fails the earlier checks.
    if (nread) *nread = len;
    BinStatus st = check_length(u, pos, len, static_cast<int64_t>(cap), exact);
    if (!st.ok()) return st;
    return read_and_advance(u, pos, len, dst, cap);
  });
}

BinStatus read_record_pieces(int unit, std::initializer_list<Piece> pieces, bool exact) {
  return on_next_record(unit, [&](Unit& u, int64_t pos, int64_t len) {
    int64_t want = 0;
    for (const Piece& p : pieces) want += static_cast<int64_t>(p.n);
    BinStatus st = check_length(u, pos, len, want, exact);
    if (!st.ok()) return st;
    // off runs from the record start and the read adds 4 for the marker: for a record at byte 100,
    // pieces of 8 and 16 bytes are read at 104 and 112.
    int64_t off = pos;
    for (const Piece& p : pieces) {
      // Piece holds a const pointer because writing shares it; here the memory behind it is filled
      // and must be writable. If a later piece fails, the earlier ones are already overwritten,
      // though the unit has not moved.
      if (p.n && !pread_all(::fileno(u.f), const_cast<void*>(p.p), p.n, off + 4))
        return bad(BinCode::IoError, u, pos, std::string("read failed: ") + std::strerror(errno));
      off += static_cast<int64_t>(p.n);
    }
    advance(u, pos, len);
    return BinStatus{};
  });
}

// The markers are checked here too, so a damaged record is reported and not passed over.
BinStatus skip_record(int unit) {
  return on_next_record(unit, [](Unit& u, int64_t pos, int64_t len) {
    advance(u, pos, len);
    return BinStatus{};
  });
}

BinStatus backspace(int unit) {
  Unit& u = unit_ref(unit);
  detail::Lock lk(u.m);
  BinStatus st = ready_read(u);
  if (!st.ok()) return st;
  int64_t pos = ::ftello(u.f);
  int fd = ::fileno(u.f);
  if (pos == 0) return bad(BinCode::Eof, u, pos, "at the start of the file, no record to step back over");
  // Even an empty record takes 8 bytes, its two markers.
  if (pos < 8) return bad(BinCode::BadMarker, u, pos, "too close to the start of the file for a record");
  int32_t tail, head;
  if (!pread_all(fd, &tail, 4, pos - 4)) return bad(BinCode::IoError, u, pos, "cannot read the record marker");
  // The previous record must fit before pos, so its length lies between 0 and pos - 8. The unit's
  // maxreclen plays no part in stepping back.
  if (tail < 0 || tail > pos - 8) {
    int32_t sw = swap32(tail);
    if (sw >= 0 && sw <= pos - 8)
      return bad(BinCode::OtherByteOrder, u, pos,
                 "record marker " + std::to_string(tail) + " is in the other byte order");
    return bad(BinCode::BadMarker, u, pos,
               "trailing marker " + std::to_string(tail) + " of the previous record is not a valid length");
  }
  // At byte 40 with a trailing marker of 24, the record starts at 40 - 8 - 24 = 8.
  int64_t start = pos - 8 - tail;
  if (!pread_all(fd, &head, 4, start) || head != tail)
    return bad(BinCode::BadMarker, u, pos,
               "leading marker of the previous record differs from its trailing marker " + std::to_string(tail));
  ::fseeko(u.f, start, SEEK_SET);
  // The number never drops below 1, the first record.
  if (u.recno > 1) --u.recno;
  u.last = 0;  // a write after stepping back replaces the records from here on
  return {};
}

// Gives 0 for a closed unit or a standard stream as well as for the start of a file.
int64_t tell(int unit) {
  Unit& u = unit_ref(unit);
  detail::Lock lk(u.m);
  if (!u.f || u.std_stream) return 0;
  return ::ftello(u.f);
}

int64_t record_number(int unit) {
  Unit& u = unit_ref(unit);
  detail::Lock lk(u.m);
  return u.recno_known ? u.recno : 0;
}

// The offset is taken as given, without a check that a record starts there; the next read tests
// the markers it finds.
void seek(int unit, int64_t byte_offset, int64_t recnum) {
  Unit& u = unit_ref(unit);
  detail::Lock lk(u.m);
  if (!u.f || u.std_stream) return;
  std::fflush(u.f);
  ::fseeko(u.f, byte_offset, SEEK_SET);
  u.recno = recnum;
  // A number of 0 or less marks the count as unknown, and messages then give the byte position
  // alone.
  u.recno_known = recnum > 0;
  u.last = 0;
}

int64_t file_size(int unit) {
  Unit& u = unit_ref(unit);
  detail::Lock lk(u.m);
  if (!u.f) return 0;
  // fstat does not count bytes still in the stdio buffer, so they are pushed out first.
  if (u.last == 2) std::fflush(u.f);
  struct stat sb;
  if (::fstat(::fileno(u.f), &sb) != 0) return 0;
  return sb.st_size;
}

}  // namespace fio
