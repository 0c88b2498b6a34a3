// Formatted input: records of a unit, free-format (list-directed) reading and
// fixed-column reads.
#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>

#include "io/fio.h"
#include "io/fio_layout.h"
#include "io/fio_unit.h"

namespace fio {

using detail::Unit;
using detail::unit_ref;

namespace {

// ------------------------------------------------------------ sources of records

struct Source {
  // Used to name the source in error messages.
  std::string name;     // "file inspho", "standard input", "text"
  int64_t lineno = 0;   // records read so far
  virtual ~Source() = default;
  // The next record; false at the end (err set on a failure of the file).
  virtual bool next(std::string& line, std::string& err) = 0;
};

// Reads up to a newline and drops it. A last line without a newline still counts as a record,
// while a newline at the very end adds no empty one. The caller must hold the stream's lock, since
// getc_unlocked takes none.
bool getline_file(FILE* f, std::string& line) {
  line.clear();
  // An int, because EOF must stay distinct from the byte 0xFF.
  int c;
  bool any = false;
  while ((c = getc_unlocked(f)) != EOF) {
    any = true;
    if (c == '\n') return true;
    line += static_cast<char>(c);
  }
  return any;
}

// Lives for one read operation and refers to the unit without owning it. The line count is kept in
// the unit, so messages stay right from one read to the next.
struct UnitSource : Source {
  Unit& u;
  explicit UnitSource(Unit& u_) : u(u_) {
    name = detail::unit_label(u);
    lineno = u.line;
  }
  bool next(std::string& line, std::string& err) override {
    // The stream is locked once per record, which lets getline_file use the unlocked reads.
    flockfile(u.f);
    bool ok = getline_file(u.f, line);
    // An end of file and a failure both come back as no record; ferror tells them apart, and a
    // filled err is what makes the callers report status 2.
    bool ferr = !ok && std::ferror(u.f);
    funlockfile(u.f);
    if (ferr) err = "ERROR - read error in " + name + ": " + std::strerror(errno);
    if (ok) lineno = ++u.line;
    return ok;
  }
};

// Splits a text at newlines with the same rule as getline_file: "a" and "a\n" both give one
// record, an empty text gives none. It only views the text, which must outlive it.
struct TextSource : Source {
  std::string_view text;
  std::size_t pos = 0;
  explicit TextSource(std::string_view t) : text(t) { name = "text"; }
  bool next(std::string& line, std::string&) override {
    if (pos >= text.size()) return false;
    std::size_t e = text.find('\n', pos);
    if (e == std::string_view::npos) e = text.size();
    line.assign(text.substr(pos, e - pos));
    // After a last piece without a newline this is one past the size, hence the >= test above.
    pos = e + 1;
    ++lineno;
    return true;
  }
};

// ------------------------------------------------------------ values

const char* expected(Ref::Kind k) {
  switch (k) {
    case Ref::I32:
    case Ref::I64:
    case Ref::I16:
    case Ref::I8: return "an integer";
    case Ref::F64:
    case Ref::F32: return "a real number";
    case Ref::Log:
    case Ref::Log4: return "a logical (T or F)";
    default: return "a text";
  }
}

// The whole token must be an optional sign and at least one digit. v is written only on success.
bool parse_int(std::string_view t, int64_t& v) {
  std::size_t i = 0;
  bool neg = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) neg = t[i++] == '-';
  if (i >= t.size()) return false;
  // Unsigned, because the magnitude of INT64_MIN is one more than INT64_MAX.
  unsigned long long acc = 0;
  for (; i < t.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(t[i]))) return false;
    acc = acc * 10 + static_cast<unsigned>(t[i] - '0');
    if (acc > static_cast<unsigned long long>(INT64_MAX) + 1) return false;
  }
  if (!neg && acc > static_cast<unsigned long long>(INT64_MAX)) return false;
  // The negation is done in unsigned arithmetic, where a magnitude of 2^63 gives the bit pattern
  // of INT64_MIN without signed overflow.
  v = neg ? static_cast<int64_t>(0 - acc) : static_cast<int64_t>(acc);
  return true;
}

// Only a is folded, so b must be given in lower case.
bool ieq(std::string_view a, const char* b) {
  std::size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
  return true;
}

// A Fortran real constant: [sign] digits [. digits] [exponent], with an
// exponent "E", "D" or "Q" and optional sign, or only a sign ("1.0+100");
// also NaN and Inf/Infinity.  implied_d >= 0: without a point, the last
// implied_d digits are decimals (Fw.d input).
template <class T>
bool parse_real(std::string_view t, T& out, int implied_d = -1) {
  // Takes the token apart and rebuilds it in a form from_chars accepts, since that knows neither D
  // and Q exponents nor a leading plus: "+1.5D-3" becomes "1.5e-3". out is written only on
  // success.
  std::size_t i = 0;
  bool neg = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) neg = t[i++] == '-';
  std::string_view rest = t.substr(i);
  if (ieq(rest, "nan")) {
    out = std::numeric_limits<T>::quiet_NaN();
    return true;
  }
  if (ieq(rest, "inf") || ieq(rest, "infinity")) {
    out = neg ? -std::numeric_limits<T>::infinity() : std::numeric_limits<T>::infinity();
    return true;
  }
  std::string ip, fp;
  bool point = false;
  while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ip += t[i++];
  if (i < t.size() && t[i] == '.') {
    point = true;
    ++i;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) fp += t[i++];
  }
  // One side of the point may be empty, as in "5." or ".5", but not both.
  if (ip.empty() && fp.empty()) return false;
  long exp = 0;
  if (i < t.size()) {
    char c = static_cast<char>(std::toupper(static_cast<unsigned char>(t[i])));
    if (c == 'E' || c == 'D' || c == 'Q') ++i;
    else if (c != '+' && c != '-') return false;
    bool eneg = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) eneg = t[i++] == '-';
    if (i >= t.size()) return false;
    for (; i < t.size(); ++i) {
      if (!std::isdigit(static_cast<unsigned char>(t[i]))) return false;
      // Further digits are still checked but no longer added, so a very long exponent stays under
      // a million and cannot overflow.
      if (exp < 100000) exp = exp * 10 + (t[i] - '0');
    }
    if (eneg) exp = -exp;
  }
  if (!point && implied_d > 0) {
    // Implied decimals: the last d digits of the mantissa.
    std::string all = ip;
    // Short input is filled with zeros on the left: "5" with implied_d = 3 becomes "005" and reads
    // as 0.005, while "12345" with implied_d = 2 reads as 123.45.
    if (static_cast<int>(all.size()) < implied_d)
      all.insert(0, static_cast<std::size_t>(implied_d) - all.size(), '0');
    fp = all.substr(all.size() - static_cast<std::size_t>(implied_d));
    ip = all.substr(0, all.size() - static_cast<std::size_t>(implied_d));
  }
  std::string s(neg ? 1 : 0, '-');
  s += ip.empty() ? std::string_view("0") : std::string_view(ip);
  s += '.';
  s += fp;
  s += 'e';
  s += std::to_string(exp);
  T v{};
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (r.ptr != s.data() + s.size()) return false;
  if (r.ec == std::errc::result_out_of_range) {
    // Underflow reads as zero; overflow is refused.  The decimal exponent of
    // the leading digit tells them apart (a long mantissa overflows even
    // with a negative exponent).
    const std::size_t lead = ip.find_first_not_of('0');
    // For "1e-400" this gives 1 - 0 - 1 - 400 = -400, so the value reads as zero; for "1e400" it
    // gives 400 and the token is refused. When the integer part is all zeros, the first nonzero
    // decimal counts: "0.001e-400" gives -400 - 2 - 1 = -403.
    const long e10 = lead != std::string::npos ? static_cast<long>(ip.size() - lead) - 1 + exp
                                               : exp - static_cast<long>(fp.find_first_not_of('0')) - 1;
    if (e10 < 0) {
      // An underflow keeps its sign, so a tiny negative number reads as negative zero.
      out = neg ? -T(0) : T(0);
      return true;
    }
    return false;
  }
  if (r.ec != std::errc()) return false;
  out = v;
  return true;
}

// Assigns a token to a target; returns false when it does not fit.
bool assign(const Ref& r, std::string_view tok, bool quoted, std::string& why) {
  // Text is cut to the target's width or filled with blanks, as in a Fortran assignment, and no
  // terminating zero is written.
  if (r.kind == Ref::Chr) {
    char* c = static_cast<char*>(r.p);
    std::size_t n = std::min<std::size_t>(tok.size(), static_cast<std::size_t>(r.width));
    std::memcpy(c, tok.data(), n);
    std::memset(c + n, ' ', static_cast<std::size_t>(r.width) - n);
    return true;
  }
  // Text in quotes fits only a text target, so '5' is refused for a number.
  if (quoted) return false;
  switch (r.kind) {
    case Ref::I32:
    case Ref::I64:
    case Ref::I16:
    case Ref::I8: {
      int64_t v;
      if (!parse_int(tok, v)) return false;
      // Values are parsed in 64 bits and then held against the target's own range: 300 for an I8
      // target fails with the extra reason, and the target keeps its old value.
      int64_t lo = r.kind == Ref::I8 ? INT8_MIN : r.kind == Ref::I16 ? INT16_MIN : r.kind == Ref::I32 ? INT32_MIN : INT64_MIN;
      int64_t hi = r.kind == Ref::I8 ? INT8_MAX : r.kind == Ref::I16 ? INT16_MAX : r.kind == Ref::I32 ? INT32_MAX : INT64_MAX;
      if (v < lo || v > hi) {
        why = " (out of range)";
        return false;
      }
      if (r.kind == Ref::I8) *static_cast<int8_t*>(r.p) = static_cast<int8_t>(v);
      else if (r.kind == Ref::I16) *static_cast<int16_t*>(r.p) = static_cast<int16_t>(v);
      else if (r.kind == Ref::I32) *static_cast<int32_t*>(r.p) = static_cast<int32_t>(v);
      else *static_cast<int64_t*>(r.p) = v;
      return true;
    }
    case Ref::F64: return parse_real(tok, *static_cast<double*>(r.p));
    // Parsed directly as float, so the decimal value is rounded once and not first to double.
    case Ref::F32: return parse_real(tok, *static_cast<float*>(r.p));
    case Ref::Log:
    case Ref::Log4: {
      // Only the first letter after an optional point counts, so T, true and .TRUE. read alike.
      std::size_t i = (!tok.empty() && tok[0] == '.') ? 1 : 0;
      if (i >= tok.size()) return false;
      char c = static_cast<char>(std::toupper(static_cast<unsigned char>(tok[i])));
      if (c != 'T' && c != 'F') return false;
      // Log targets are a bool, Log4 targets a 32-bit integer set to 1 or 0.
      if (r.kind == Ref::Log) *static_cast<bool*>(r.p) = c == 'T';
      else *static_cast<int32_t*>(r.p) = c == 'T' ? 1 : 0;
      return true;
    }
    default: return false;
  }
}

// ------------------------------------------------------------ free format

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
// These end an unquoted value. The carriage return counts as blank, so lines ending in CR LF read
// like others.
bool sep(char c) { return blank(c) || c == ',' || c == '/'; }

// Fills the targets in order from as many records as they need. What is left of the last record is
// dropped, because line is local. Targets set before an error keep their new values. Status 1 is a
// bad value, -1 the end of the input and 2 a failure of the file.
ReadStatus read_free_src(Source& src, const Ref* refs, std::size_t n) {
  std::string line, err;
  std::size_t pos = 0;
  auto at_eof = [&](std::size_t i) {
    // A file failure also ends the records, so it has to be tested before an end of file is
    // reported.
    if (!err.empty()) return ReadStatus{2, err};
    std::string m = "ERROR - end of file in " + src.name + " after line " + std::to_string(src.lineno);
    if (i < n) m += std::string(": expected ") + expected(refs[i].kind);
    return ReadStatus{-1, m};
  };
  auto bad = [&](std::size_t i, std::string_view tok, const std::string& why) {
    return ReadStatus{1, "ERROR - read error in " + src.name + " line " + std::to_string(src.lineno) +
                             ": expected " + expected(refs[i].kind) + why + ", found '" + std::string(tok) + "'"};
  };
  if (!src.next(line, err)) return at_eof(0);  // each read starts on a new record
  std::size_t i = 0;
  while (i < n) {
    // The start of the next value, over record ends.
    for (;;) {
      while (pos < line.size() && blank(line[pos])) ++pos;
      if (pos < line.size()) break;
      if (!src.next(line, err)) return at_eof(i);
      pos = 0;
    }
    char c = line[pos];
    // A slash ends the read with success; the remaining targets keep their values.
    if (c == '/') return {};
    // The comma after a value is consumed with that value, so one met here has nothing before it:
    // in "1,,3" the second comma skips the second target.
    if (c == ',') {  // a null value: the target keeps its value
      ++pos;
      ++i;
      continue;
    }
    // A repeat count r* (digits followed by '*').
    int64_t rep = 1;
    bool null = false;
    {
      // q looks ahead while pos stays put, so digits without a '*' are read again as an ordinary
      // value.
      std::size_t q = pos;
      while (q < line.size() && std::isdigit(static_cast<unsigned char>(line[q]))) ++q;
      if (q > pos && q < line.size() && line[q] == '*') {
        std::string_view ds(line.data() + pos, q - pos);
        if (!parse_int(ds, rep) || rep <= 0) return bad(i, std::string_view(line).substr(pos, q + 1 - pos), " (repeat count)");
        pos = q + 1;
        // A count with nothing after it repeats the null value: "2*,7" leaves two targets alone
        // and gives 7 to the third.
        if (pos >= line.size() || sep(line[pos])) null = true;
      }
    }
    std::string tok;
    bool quoted = false;
    if (!null) {
      if (line[pos] == '\'' || line[pos] == '"') {
        char qc = line[pos++];
        quoted = true;
        for (;;) {
          // The records are joined directly, with no character put in for the line break.
          if (pos >= line.size()) {  // a quoted text continues on the next record
            if (!src.next(line, err)) return at_eof(i);
            pos = 0;
            continue;
          }
          if (line[pos] == qc) {
            if (pos + 1 < line.size() && line[pos + 1] == qc) {
              tok += qc;
              pos += 2;
              continue;
            }
            ++pos;
            break;
          }
          tok += line[pos++];
        }
      } else {
        std::size_t s = pos;
        while (pos < line.size() && !sep(line[pos])) ++pos;
        tok.assign(line, s, pos - s);
      }
    }
    // The separator after the value: blanks and at most one comma.
    while (pos < line.size() && blank(line[pos])) ++pos;
    // A second comma is left for the next round, where it counts as a null value.
    if (pos < line.size() && line[pos] == ',') ++pos;
    // "3*0.5" sets three targets; repeats beyond the last target are ignored.
    for (int64_t k = 0; k < rep && i < n; ++k, ++i) {
      if (null) continue;
      std::string why;
      if (!assign(refs[i], tok, quoted, why)) return bad(i, quoted ? "'" + tok + "'" : tok, why);
    }
  }
  return {};
}

// Runs fn on the lines of a formatted unit, with the unit locked and made
// ready for reading; a unit that cannot be read gives status 2.
template <class F>
ReadStatus on_unit_lines(int unit, F fn) {
  // The lock is held until fn returns, so a read over several records is not interleaved with
  // others that take the same lock. The unit must be made ready and switched to reading before the
  // source is built on it.
  Unit& u = unit_ref(unit);
  detail::Lock lk(u.m);
  std::string err = detail::ready_locked(u, Form::Formatted, false);
  if (!err.empty()) return ReadStatus{2, err};
  detail::to_read_locked(u);
  UnitSource src(u);
  return fn(src);
}

ReadStatus read_free_unit(int unit, const Ref* refs, std::size_t n) {
  return on_unit_lines(unit, [&](UnitSource& src) { return read_free_src(src, refs, n); });
}

}  // namespace

// Gives the next record as it stands, blanks included and without its newline.
ReadStatus read_line(int unit, std::string& line) {
  return on_unit_lines(unit, [&](UnitSource& src) {
    std::string err;
    if (src.next(line, err)) return ReadStatus{};
    if (!err.empty()) return ReadStatus{2, err};
    return ReadStatus{-1, "ERROR - end of file in " + src.name + " after line " + std::to_string(src.u.line)};
  });
}

// An end of file is fatal here too; callers that expect one need the form with a status.
std::string read_line(int unit) {
  std::string line;
  ReadStatus st = read_line(unit, line);
  if (!st.ok()) fatal(st.msg);
  return line;
}

ReadStatus read_free(int unit, std::initializer_list<Ref> refs) { return read_free_unit(unit, refs.begin(), refs.size()); }
ReadStatus read_free(int unit, const std::vector<Ref>& refs) { return read_free_unit(unit, refs.data(), refs.size()); }

void read_free_or_die(int unit, std::initializer_list<Ref> refs) {
  ReadStatus st = read_free(unit, refs);
  if (!st.ok()) fatal(st.msg);
}
void read_free_or_die(int unit, const std::vector<Ref>& refs) {
  ReadStatus st = read_free(unit, refs);
  if (!st.ok()) fatal(st.msg);
}

ReadStatus read_free_string(std::string_view text, std::initializer_list<Ref> refs) {
  TextSource src(text);
  return read_free_src(src, refs.begin(), refs.size());
}

// ------------------------------------------------------------ fixed columns

namespace {

// Cuts columns col to col+w-1, counted from 1. Columns outside the record read as blanks, so a
// short record acts as if padded: "12345" with col = 4 and w = 4 gives "45  ".
std::string field(std::string_view record, int col, int w) {
  std::string f(static_cast<std::size_t>(w > 0 ? w : 0), ' ');
  for (int k = 0; k < w; ++k) {
    std::size_t at = static_cast<std::size_t>(col - 1 + k);
    // The sign is tested on the int, because at would wrap to a huge value for a negative column.
    if (col - 1 + k >= 0 && at < record.size()) f[static_cast<std::size_t>(k)] = record[at];
  }
  return f;
}

// Blanks inside a number are dropped as well, so "1 2" reads as 12.
std::string no_blanks(const std::string& f) {
  std::string s;
  for (char c : f)
    if (!blank(c)) s += c;
  return s;
}

ReadStatus col_error(int col, const char* what, const std::string& f) {
  return ReadStatus{1, "ERROR - read error in column " + std::to_string(col) + ": expected " + what +
                           ", found '" + f + "'"};
}

}  // namespace

std::string read_A(std::string_view record, int col, int w) { return field(record, col, w); }

// An empty field or a lone sign reads as 0. On an error value stays as it was, and the message
// shows the field with its blanks.
ReadStatus read_I(std::string_view record, int col, int w, int64_t& value) {
  std::string f = field(record, col, w);
  std::string s = no_blanks(f);
  if (s.empty()) {
    value = 0;
    return {};
  }
  if (s == "+" || s == "-") {
    value = 0;
    return {};
  }
  int64_t v;
  if (!parse_int(s, v)) return col_error(col, "an integer", f);
  value = v;
  return {};
}

// Walks the layout over one record, with col as the reading position and next as the target index.
// Status 3 means the layout does not suit the call, 1 that a field is bad.
ReadStatus read_fixed(std::string_view record, std::string_view layout, std::initializer_list<Ref> refs) {
  std::vector<detail::LayoutNode> nodes;
  std::string err;
  if (!detail::parse_layout(layout, nodes, err))
    return ReadStatus{3, "ERROR - bad layout " + std::string(layout) + ": " + err};
  const Ref* r = refs.begin();
  std::size_t n = refs.size(), next = 0;
  int col = 1;
  ReadStatus st;
  // Returns false to stop (targets used up or an error in st).
  std::function<bool(const std::vector<detail::LayoutNode>&)> run = [&](const std::vector<detail::LayoutNode>& list) {
    for (const auto& nd : list) {
      for (int k = 0; k < nd.rep; ++k) {
        if (nd.kind == '(') {
          if (!run(nd.kids)) return false;
          continue;
        }
        if (nd.kind == 'X') {
          col += nd.w;
          continue;
        }
        // A scale factor has no effect on input here; a colon stops once the targets are used up.
        if (nd.kind == 'P' || nd.kind == ':') {
          if (nd.kind == ':' && next >= n) return false;
          continue;
        }
        if (nd.kind == 'Q' || nd.kind == '/') {
          st = ReadStatus{3, "ERROR - layout " + std::string(layout) + ": texts and '/' cannot be read from one record"};
          return false;
        }
        // Running out of targets is a normal end: st is still good, so a layout may describe more
        // fields than are asked for.
        if (next >= n) return false;
        const Ref& t = r[next++];
        // An A without a width takes the width of its text target.
        int w = nd.w >= 0 ? nd.w : (t.kind == Ref::Chr ? t.width : 0);
        std::string f = field(record, col, w);
        // col moves on before the field is checked, so the start is kept for the message.
        int fcol = col;
        col += w;
        if (nd.kind == 'A') {
          if (t.kind != Ref::Chr) {
            st = ReadStatus{3, "ERROR - layout " + std::string(layout) + ": A needs a text target"};
            return false;
          }
          // Fortran: a field at least as wide as the target gives its rightmost characters.
          std::string v = w >= t.width ? f.substr(static_cast<std::size_t>(w - t.width)) : f;
          std::string why;
          assign(t, v, true, why);
          continue;
        }
        std::string s = no_blanks(f);
        if (nd.kind == 'I') {
          if (s.empty() || s == "+" || s == "-") s = "0";
          std::string why;
          // The kind is tested first, because assign goes by the target alone and would put the
          // digits into a real or a text without complaint.
          bool ok = (t.kind == Ref::I32 || t.kind == Ref::I64 || t.kind == Ref::I16 || t.kind == Ref::I8) &&
                    assign(t, s, false, why);
          if (!ok) {
            st = col_error(fcol, "an integer", f);
            return false;
          }
          continue;
        }
        if (nd.kind == 'L') {
          std::string why;
          if (!(t.kind == Ref::Log || t.kind == Ref::Log4) || !assign(t, s, false, why)) {
            st = col_error(fcol, "a logical (T or F)", f);
            return false;
          }
          continue;
        }
        // F, E, D, G, ES: a real, with implied decimals when the field has no point.
        if (s.empty()) s = "0";
        // With F8.2 the field "   12345" reads as 123.45, while a point in the field overrides the
        // .2.
        int d = nd.d < 0 ? 0 : nd.d;
        bool ok = false;
        if (t.kind == Ref::F64) ok = parse_real(s, *static_cast<double*>(t.p), d);
        else if (t.kind == Ref::F32) ok = parse_real(s, *static_cast<float*>(t.p), d);
        if (!ok) {
          st = col_error(fcol, "a real number", f);
          return false;
        }
      }
    }
    return true;
  };
  bool done = run(nodes);
  if (!st.ok()) return st;
  // The layout is not started again for further targets as it is on output, so targets left at its
  // end are an error. done is false when the walk stopped early, which with a good st means that
  // no target was left.
  if (done && next < n)
    return ReadStatus{3, "ERROR - layout " + std::string(layout) + " ends with targets left"};
  return {};
}

}  // namespace fio
