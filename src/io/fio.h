// The program's one I/O layer: numbered units mapped to files, formatted
// output with Fortran edit descriptors, free-format (list-directed) reading,
// fixed-column reads, and sequential binary records framed by 4-byte lengths.
//
// Unit 6 is standard output and unit 5 standard input; they are always open.
// A unit that is written before it was opened by name goes to the file
// "fort.<unit>" in the working directory (the per-process print units
// 40 + rank among them).
//
// Failures: the reading functions without a status argument stop the process
// through fio::fatal, with a line naming the file, the line or record and
// what was expected.  The functions that return a status never stop; their
// msg is a whole "ERROR - " line, ready for fio::fatal, e.g.
//   "ERROR - read error in file inspho line 3: expected a real number, found 'abc'"
//   "ERROR - file dump001 record 3 (byte 24): record length 30000000 exceeds ..."
//
// Renderings: Ew.d in a layout is Fortran's 0.ddddE+xx form; 1PEw.d (or
// ESw.d) gives one digit before the point, and a kP scale factor holds for
// the rest of the layout as in Fortran.  Exact ties round to even; an
// exponent of three digits drops its letter ("1.00000+100").  A negative
// zero and a negative value that rounds to zero keep the minus sign
// ("-0.000").  NaN prints "NaN", the infinities "Infinity"/"-Infinity", or
// "Inf"/"-Inf" in a narrower field, right-justified; asterisks when even
// that does not fit.  Free-format reals are the shortest digits that read
// back exactly, always with a point and an exponent ("1.5E-07", "1.0E+00").
//
// Sequential files: the first write after an open, a rewind, a read, a
// backspace or a seek makes the file end after the record written, as
// Fortran's sequential files do (an Append open writes after the old end).
#pragma once
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "commons/ftext.h"

namespace fio {

// ---------------------------------------------------------------- failures
// Prints msg (one line, as given) to standard output, flushes all units and
// ends the process (and the MPI job) with a non-zero status.  The driver
// installs the job-wide handler at start-up; the default exits with status 2.
[[noreturn]] void fatal(const std::string& msg);
// A handler must not return; it may throw to a catcher of its own.
using FatalHandler = std::function<void(const std::string&)>;
// Installs h and returns the handler it replaces, so a caller can put it back.
FatalHandler set_fatal_handler(FatalHandler h);

// ---------------------------------------------------------------- units
enum class Status { Unknown, Old, New, Replace, Scratch };
enum class Position { Rewind, Append };
enum class Form { Formatted, Unformatted };
enum class Action { ReadWrite, Read, Write };

struct OpenMode {
  Status status = Status::Unknown;
  Form form = Form::Formatted;
  Position position = Position::Rewind;
  Action action = Action::ReadWrite;
};

// Opens file on unit; an open unit is closed first.  Old and Read need an
// existing file; Replace and New start it empty; Unknown creates it when
// missing.  Returns 0 on success, otherwise a non-zero status and, when msg is
// given, a message that names the file.
int open(int unit, const std::string& file, const OpenMode& mode, std::string* msg = nullptr);
// Same, stopping through fatal with "cannot open <file>: <reason>" on failure.
void open_or_die(int unit, const std::string& file, const OpenMode& mode);
// Held output: a formatted unit whose lines are kept in an unnamed scratch
// file until keep_held names their file, so that a process that ends before
// then leaves no file behind and cuts none short.
void open_held(int unit);
// The lines held on unit go into file (started empty, as Replace does), and
// the unit writes on in that file.  A unit that is not held is left alone.
void keep_held(int unit, const std::string& file);
void close(int unit);                       // no effect on a unit that is not open
void close_delete(int unit);                // close and remove the file
void rewind(int unit);
void flush(int unit);
void flush_all();
void close_all();                           // closes every unit opened by name
bool is_open(int unit);
std::string file_name(int unit);            // name of the file behind the unit ("" if none)
std::string default_name(int unit);         // "fort.<unit>"

// ---------------------------------------------------------------- formatted output
// One value for a layout.  Integers, reals, logicals and texts.
using Item = std::variant<int64_t, double, bool, std::string>;
struct FItem {
  Item v;
  FItem(int v_) : v(static_cast<int64_t>(v_)) {}            // NOLINT
  FItem(long v_) : v(static_cast<int64_t>(v_)) {}           // NOLINT
  FItem(long long v_) : v(static_cast<int64_t>(v_)) {}      // NOLINT
  FItem(unsigned v_) : v(static_cast<int64_t>(v_)) {}       // NOLINT
  FItem(short v_) : v(static_cast<int64_t>(v_)) {}          // NOLINT
  FItem(unsigned short v_) : v(static_cast<int64_t>(v_)) {} // NOLINT
  FItem(unsigned char v_) : v(static_cast<int64_t>(v_)) {}  // NOLINT
  FItem(unsigned long v_) : v(static_cast<int64_t>(v_)) {}  // NOLINT: counts such as size()
  FItem(unsigned long long v_) : v(static_cast<int64_t>(v_)) {}  // NOLINT
  FItem(signed char v_) : v(static_cast<int64_t>(v_)) {}    // NOLINT
  FItem(double v_) : v(v_) {}                               // NOLINT
  FItem(float v_) : v(static_cast<double>(v_)), single(true) {}  // NOLINT
  FItem(bool v_) : v(v_) {}                                 // NOLINT
  FItem(char c) : v(std::string(1, c)) {}                   // NOLINT: a one-letter text
  FItem(const char* s) : v(std::string(s)) {}               // NOLINT
  FItem(std::string s) : v(std::move(s)) {}                 // NOLINT
  FItem(std::string_view s) : v(std::string(s)) {}          // NOLINT
  template <int N>
  FItem(const FText<N>& t) : v(t.full()) {}                 // NOLINT
  // Set for a 4-byte real: free-format output then gives the shortest
  // digits that read back to the same 4-byte value.
  bool single = false;
};

// Single edit descriptors.  Each returns exactly w characters (asterisks when
// the value does not fit), except A without a width.
std::string fmtI(int64_t v, int w);                 // Iw
std::string fmtF(double v, int w, int d);           // Fw.d
std::string fmtE(double v, int w, int d);           // Ew.d   mantissa 0.1..1: 0.ddddE+xx
std::string fmtPE(double v, int w, int d);          // 1PEw.d one digit before the point
std::string fmtG(double v, int w, int d);           // Gw.d
std::string fmtL(bool v, int w);                    // Lw
std::string fmtA(std::string_view s, int w);        // Aw (right-justified when shorter)
// Further forms.  fmtD/fmtPD: Dw.d and 1PDw.d (the letter D).  fmtPG: 1PGw.d
// (the exponent form with one digit before the point).  fmtI_wide: Iw when
// the value fits, else a blank and all its digits (a field that the program
// reads back in free format widens instead of filling with asterisks).
// A width of 0 (I0, F0.d) gives the shortest form.
std::string fmtD(double v, int w, int d);
std::string fmtPD(double v, int w, int d);
std::string fmtPG(double v, int w, int d);
std::string fmtI_wide(int64_t v, int w);
// The shortest text that reads back to exactly v ("1.5E-07", "1.0E+00",
// "-0.0E+00", "NaN", "Infinity", "-Infinity"); single: for a 4-byte real.
std::string free_real(double v, bool single = false);

// Interprets a Fortran layout such as "(2X,I2,4(1X,F6.3),'  label')" with the
// items in order and returns the record(s) it produces; '/' separates
// records.  Supported: Aw, A, Iw, Lw, Fw.d, Ew.d, Gw.d, the scale factor kP,
// nX, quoted literals, n(...) groups and '/'.  When the items run out the
// layout stops before the next descriptor that needs an item; when the layout
// ends with items left it is reused from its last top-level group, as Fortran
// does.
std::vector<std::string> format(std::string_view layout, std::initializer_list<FItem> items);
std::vector<std::string> format(std::string_view layout, const std::vector<FItem>& items);

// Writes the records of a layout to a unit.
void write(int unit, std::string_view layout, std::initializer_list<FItem> items = {});
void write(int unit, std::string_view layout, const std::vector<FItem>& items);
// Writes one record as given (no leading blank added).
void write_line(int unit, std::string_view line);

// Free-format (list-directed) output: one blank, then the items separated by
// blanks; texts as they stand, integers in their digits, reals in a form that
// reads back exactly, logicals as T or F.
std::string free_text(std::initializer_list<FItem> items);
std::string free_text(const std::vector<FItem>& items);
void write_free(int unit, std::initializer_list<FItem> items);
void write_free(int unit, const std::vector<FItem>& items);

// ---------------------------------------------------------------- formatted input
// A target of a free-format read.
struct Ref {
  enum Kind { I32, I64, I16, I8, F64, F32, Log, Log4, Chr } kind;
  void* p;
  int width = 0;  // characters of a text target
  Ref(int32_t& x) : kind(I32), p(&x) {}      // NOLINT
  Ref(int64_t& x) : kind(I64), p(&x) {}      // NOLINT
  Ref(int16_t& x) : kind(I16), p(&x) {}      // NOLINT
  Ref(int8_t& x) : kind(I8), p(&x) {}        // NOLINT
  Ref(double& x) : kind(F64), p(&x) {}       // NOLINT
  Ref(float& x) : kind(F32), p(&x) {}        // NOLINT
  Ref(bool& x) : kind(Log), p(&x) {}         // NOLINT
  template <int N>
  Ref(FText<N>& t) : kind(Chr), p(t.c), width(N) {}  // NOLINT
  // A logical stored as a 4-byte integer 0/1 (block logicals that go to files).
  static Ref logical(int32_t& x) {
    Ref r(x);
    r.kind = Log4;
    return r;
  }
};

// Status of a read: 0 success, -1 end of file, > 0 an error (msg says what).
struct ReadStatus {
  int code = 0;
  std::string msg;
  bool ok() const { return code == 0; }
  bool eof() const { return code < 0; }
};

// Reads the next record of a formatted unit (without its line end).
ReadStatus read_line(int unit, std::string& line);
// Reads the next record, stopping through fatal at end of file or on error.
std::string read_line(int unit);

// Free-format read of the items, as the Conventions describe: values
// separated by blanks or commas, a read that needs more values continues on
// the next record, the rest of the last record is ignored, each read starts on
// a new record.  D or E exponents and exponents without a letter
// ("1.00000+100"), a leading '+', logicals T/F/.TRUE./.FALSE. (first letter
// decides), undelimited or quoted texts, repeat counts r*v and r*, null values
// (",,": the target keeps its value), a '/' ends the read.
ReadStatus read_free(int unit, std::initializer_list<Ref> refs);
ReadStatus read_free(int unit, const std::vector<Ref>& refs);
// The same, stopping through fatal with the file, the line number and the
// item expected.
void read_free_or_die(int unit, std::initializer_list<Ref> refs);
void read_free_or_die(int unit, const std::vector<Ref>& refs);
// Free-format read from a string (the records are the lines of text).
ReadStatus read_free_string(std::string_view text, std::initializer_list<Ref> refs);

// Fixed-column reads on one record: Aw takes the first w characters of the
// field (the record padded with blanks), Iw reads an integer in w columns with
// blanks ignored and an all-blank field read as 0.  col counts from 1.
std::string read_A(std::string_view record, int col, int w);
ReadStatus read_I(std::string_view record, int col, int w, int64_t& value);
// Interprets an input layout of A, I, F, X descriptors against one record,
// e.g. read_fixed(line, "(6X,I2)", {n}).
ReadStatus read_fixed(std::string_view record, std::string_view layout, std::initializer_list<Ref> refs);

// ---------------------------------------------------------------- binary records
// Status of a binary operation.
enum class BinCode { Ok = 0, Eof, Truncated, BadMarker, OtherByteOrder, TooLong, WrongLength, NotOpen, IoError };
struct BinStatus {
  BinCode code = BinCode::Ok;
  std::string msg;  // names the file, the record number and what is wrong
  bool ok() const { return code == BinCode::Ok; }
};

// Largest record a reader accepts unless the unit was given another limit.
constexpr int64_t default_maxreclen = 25025000;
void set_maxreclen(int unit, int64_t bytes);

// Collects the items of one record in memory, then writes it in one piece.
class RecordOut {
 public:
  RecordOut& bytes(const void* p, std::size_t n);
  template <class T>
  RecordOut& put(const T& v) {
    return bytes(&v, sizeof(T));
  }
  template <class T>
  RecordOut& put_array(const T* p, std::size_t n) {
    return bytes(p, n * sizeof(T));
  }
  RecordOut& text(std::string_view s, std::size_t width);  // blank-padded to width
  std::size_t size() const { return buf_.size(); }
  const std::vector<char>& buffer() const { return buf_; }
  void clear() { buf_.clear(); }

 private:
  std::vector<char> buf_;
};

// Writes one record (length, data, length).  Large data go in one system
// call.  Failures stop through fatal.
void write_record(int unit, const void* data, std::size_t nbytes);
void write_record(int unit, const RecordOut& rec);
// Writes a record gathered from several pieces without copying them.
struct Piece {
  const void* p;
  std::size_t n;
};
void write_record(int unit, std::initializer_list<Piece> pieces);

// Reads the length of the next record without moving past it.  Checks the
// leading marker (and recognises the other byte order) and that the record
// lies inside the file with an equal trailing marker.
BinStatus peek_record(int unit, int64_t& nbytes);
// Reads the next record whole into buf (resized to the record length).
BinStatus read_record(int unit, std::vector<char>& buf);
// Reads the next record into dst, which holds room for cap bytes.  With
// exact, the record must be exactly cap bytes long; otherwise it must be at
// least cap bytes long and the rest of the record is passed over (a read
// with fewer items).  nread (if given) receives the record length.
BinStatus read_record_into(int unit, void* dst, std::size_t cap, bool exact, int64_t* nread = nullptr);
// Reads a record of several pieces; their total must equal the record length
// when exact, else be at most the record length.
BinStatus read_record_pieces(int unit, std::initializer_list<Piece> pieces, bool exact);
BinStatus skip_record(int unit);
// Steps back over the previous record (reads its trailing marker).
BinStatus backspace(int unit);
// Position of the unit in bytes and the record number (counted from 1 for
// the record about to be read), for messages and repositioning.  The record
// number is 0 when unknown (a seek without one, an append to a file whose
// records could not be counted).
int64_t tell(int unit);
int64_t record_number(int unit);
void seek(int unit, int64_t byte_offset, int64_t record_number);
int64_t file_size(int unit);

// Parses a record read whole, item by item, refusing reads past its end.
class RecordIn {
 public:
  explicit RecordIn(const std::vector<char>& b) : b_(b) {}
  template <class T>
  bool get(T& v) {
    return bytes(&v, sizeof(T));
  }
  template <class T>
  bool get_array(T* p, std::size_t n) {
    return bytes(p, n * sizeof(T));
  }
  bool text(std::string& s, std::size_t width);
  bool bytes(void* p, std::size_t n);
  std::size_t left() const { return b_.size() - pos_; }

 private:
  const std::vector<char>& b_;
  std::size_t pos_ = 0;
};

}  // namespace fio
