// Formatted output: the single edit descriptors, the layout interpreter and
// free-format lines.
//
// Digits come from the C library's correctly rounded conversions (exact ties
// go to even), so every value prints as Fortran's run-time prints it.
// Renderings fixed here: a negative zero keeps its minus sign ("-0.000",
// "-0.00000E+00"), as do negative values that round to zero; NaN prints
// "NaN" and the infinities "Infinity"/"-Infinity" when the field has room,
// else "Inf"/"-Inf", right-justified, and asterisks when even that does not
// fit.
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "io/fio.h"
#include "io/fio_layout.h"

namespace fio {
namespace {

// A width of zero or less still gives one asterisk, so an overflow shows even where no width was
// asked for.
std::string stars(int w) { return std::string(static_cast<std::size_t>(w > 0 ? w : 1), '*'); }

// Text already w columns or wider comes back whole and uncut, so callers that want asterisks on
// overflow must test the width first.
std::string rjust(const std::string& s, int w) {
  if (w <= 0 || static_cast<int>(s.size()) >= w) return s;
  return std::string(static_cast<std::size_t>(w) - s.size(), ' ') + s;
}

// The format must take a "*" precision and then a double. snprintf returns the length it needs, so
// a long result such as 1e300 in F form, with 301 digits before the point, is measured by the
// first call and written by the second into a string of that size. The extra byte holds the
// terminating zero and is cut off again.
std::string cprintf(const char* f, int prec, double v) {
  char buf[128];
  int n = std::snprintf(buf, sizeof buf, f, prec, v);
  if (n < static_cast<int>(sizeof buf)) return std::string(buf, static_cast<std::size_t>(n));
  std::string s(static_cast<std::size_t>(n) + 1, '\0');
  std::snprintf(s.data(), s.size(), f, prec, v);
  s.resize(static_cast<std::size_t>(n));
  return s;
}

// NaN and the infinities in a field of w columns (w == 0: shortest form).
std::string special(double v, int w) {
  std::string s;
  if (std::isnan(v)) {
    s = "NaN";
  } else if (v < 0) {
    s = (w == 0 || w >= 9) ? "-Infinity" : "-Inf";
  } else {
    s = (w == 0 || w >= 8) ? "Infinity" : "Inf";
  }
  // Even the short form may not fit: "-Inf" in three columns becomes "***".
  if (w > 0 && static_cast<int>(s.size()) > w) return stars(w);
  return rjust(s, w);
}

// Fits s into w columns; drop_zero: the "0" before the point may go when only
// that makes it fit.
std::string fit(std::string s, int w, bool drop_zero) {
  if (w == 0 || static_cast<int>(s.size()) <= w) return rjust(s, w);
  if (drop_zero) {
    std::size_t z = (s[0] == '-') ? 1 : 0;
    // With w = 4, "-0.50" loses its zero and becomes "-.50". The sign is stepped over first, and a
    // nonzero digit before the point is left alone.
    if (s.size() > z + 1 && s[z] == '0' && s[z + 1] == '.') {
      s.erase(z, 1);
      if (static_cast<int>(s.size()) <= w) return rjust(s, w);
    }
  }
  return stars(w);
}

}  // namespace

namespace detail {

// Gives the F form of v times 10^k with d decimals. Both branches build the full text first, and
// fit then settles the width, so rounding does not depend on w.
std::string fmt_f_scaled(double v, int w, int d, int k) {
  if (d < 0) d = 0;
  if (!std::isfinite(v)) return special(v, w);
  std::string s;
  if (k <= 0) {
    double x = (k == 0) ? v : v * std::pow(10.0, k);
    // The "#" flag keeps the point when d is 0, so 3.0 prints as "3." in the Fortran manner.
    s = cprintf("%#.*f", d, x);
  } else {
    // Scale factor: the value times 10^k, shifted in decimal so that the
    // rounding is the exact one.
    s = cprintf("%#.*f", d + k, v);
    bool neg = s[0] == '-';
    std::string body = neg ? s.substr(1) : s;
    std::size_t p = body.find('.');
    std::string digits = body.substr(0, p) + body.substr(p + 1);
    std::size_t np = p + static_cast<std::size_t>(k);
    std::string ip = digits.substr(0, np), fp = digits.substr(np);
    // Moving the point can leave zeros in front: 0.05 with d = 1 and k = 1 splits into "00" and
    // "5". They shrink to a single "0", giving "0.5", which fit may still shorten.
    std::size_t nz = ip.find_first_not_of('0');
    ip = (nz == std::string::npos) ? "0" : ip.substr(nz);
    s = (neg ? "-" : "") + ip + "." + fp;
  }
  return fit(s, w, true);
}

// Gives the E or D form. For k <= 0 the mantissa is "0.", then -k zeros, then d+k digits; for k >
// 0 it has k digits before the point and d+1-k after it. With d = 4, 12345.678 prints as
// 0.1235E+05 for k = 0 and 1.2346E+04 for k = 1.
std::string fmt_e_scaled(double v, int w, int d, int k, char letter) {
  if (d < 0) d = 0;
  if (!std::isfinite(v)) return special(v, w);
  // signbit sees the minus of a negative zero, which a comparison with 0 would miss.
  bool neg = std::signbit(v);
  double a = std::fabs(v);
  int sig = (k <= 0) ? d + k : d + 1;
  // k must lie between 1-d and d+1. Below that no digit would be left to print; above it the split
  // at k further down would start past the end of digits and throw.
  if (sig <= 0 || (k > 0 && k >= d + 2)) return stars(w);
  std::string digits;
  int pe = 0;  // printed exponent
  // Zero is built by hand so that its exponent stays 0; the general formula would give +01 for k =
  // 0.
  if (a == 0) {
    digits.assign(static_cast<std::size_t>(sig), '0');
  } else {
    // The exponent is read from the rounded text, so a carry is already in it: 9.996 to three
    // digits gives "1.00e+01", hence digits "100" and x = 1.
    std::string t = cprintf("%.*e", sig - 1, a);  // D.DDDDe+XX
    std::size_t e = t.find('e');
    digits = t.substr(0, 1) + (sig > 1 ? t.substr(2, e - 2) : std::string());
    int x = std::atoi(t.c_str() + e + 1);
    // D.DDD times 10^x equals 0.DDDD times 10^(x+1), and each place the scale factor moves the
    // point right takes one off the exponent.
    pe = x + 1 - k;
  }
  std::string m = neg ? "-" : "";
  if (k <= 0) {
    m += "0.";
    m.append(static_cast<std::size_t>(-k), '0');
    m += digits;
  } else {
    m += digits.substr(0, static_cast<std::size_t>(k));
    m += ".";
    m += digits.substr(static_cast<std::size_t>(k));
  }
  int ae = std::abs(pe);
  char eb[8];
  // Both forms take four characters, "E+05" or "+100": a three-digit exponent drops the letter so
  // that the width does not change. parse_real accepts the form without a letter when reading it
  // back.
  if (ae <= 99) {
    std::snprintf(eb, sizeof eb, "%c%c%02d", letter, pe < 0 ? '-' : '+', ae);
  } else if (ae <= 999) {
    std::snprintf(eb, sizeof eb, "%c%03d", pe < 0 ? '-' : '+', ae);
  } else {
    return stars(w);
  }
  // The zero before the point may go only for k <= 0. For k > 0 the digit there is part of the
  // value.
  return fit(m + eb, w, k <= 0);
}

// Chooses between F and E form by the size of the rounded value. The scale factor k acts only on
// the E form.
std::string fmt_g_scaled(double v, int w, int d, int k) {
  if (!std::isfinite(v)) return special(v, w);
  if (w == 0) return fmt_e_scaled(v, 0, d, k, 'E');
  // Fixed form: F(w-4).dd followed by four blanks; a value too wide for the
  // w-4 columns fills the whole field of w with asterisks.
  auto fixed = [&](int dd) {
    if (w < 4) return stars(w);
    // The scale is passed as 0 because a scaled F form would change the printed value. Asterisks
    // from the narrower field are replaced by a full field, not followed by four blanks.
    std::string f = fmt_f_scaled(v, w - 4, dd, 0);
    if (f[0] == '*') return stars(w);
    return f + "    ";
  };
  double a = std::fabs(v);
  if (a == 0) {
    if (d == 0) return fmt_e_scaled(v, w, d, k, 'E');
    // Zero has no exponent to choose by, so it takes d-1 decimals: with w = 12 and d = 5 it prints
    // as 0.0000 before the four blanks.
    return fixed(d - 1);
  }
  if (d > 0) {
    // The value rounded to d significant digits decides the form.
    std::string t = cprintf("%.*e", d - 1, a);
    int x = std::atoi(t.c_str() + t.find('e') + 1);
    // x counts from D.DDD, so the range covers rounded values from 0.1 up to but not including
    // 10^d. With d = 4, 123.4 has x = 2 and gets one decimal, while 9999.6 rounds to 1.000e+04,
    // has x = 4 and goes to the E form.
    if (x >= -1 && x <= d - 1) return fixed(d - 1 - x);
  }
  return fmt_e_scaled(v, w, d, k, 'E');
}

}  // namespace detail

// A width of 0 means as many columns as the number needs; otherwise a number too long for w turns
// into asterisks.
std::string fmtI(int64_t v, int w) {
  std::string s = std::to_string(v);
  if (w == 0) return s;
  if (static_cast<int>(s.size()) > w) return stars(w);
  return rjust(s, w);
}

// A number too long for w is printed in full after one blank instead of as asterisks, so the
// result can exceed w: with w = 3, 12345 gives " 12345" but 123 gives "123".
std::string fmtI_wide(int64_t v, int w) {
  std::string s = std::to_string(v);
  if (static_cast<int>(s.size()) > w) return " " + s;
  return rjust(s, w);
}

std::string fmtF(double v, int w, int d) { return detail::fmt_f_scaled(v, w, d, 0); }
std::string fmtE(double v, int w, int d) { return detail::fmt_e_scaled(v, w, d, 0, 'E'); }
std::string fmtPE(double v, int w, int d) { return detail::fmt_e_scaled(v, w, d, 1, 'E'); }
std::string fmtD(double v, int w, int d) { return detail::fmt_e_scaled(v, w, d, 0, 'D'); }
std::string fmtPD(double v, int w, int d) { return detail::fmt_e_scaled(v, w, d, 1, 'D'); }
std::string fmtG(double v, int w, int d) { return detail::fmt_g_scaled(v, w, d, 0); }
std::string fmtPG(double v, int w, int d) { return detail::fmt_g_scaled(v, w, d, 1); }

// A width of 0 or 1 gives the bare letter.
std::string fmtL(bool v, int w) { return rjust(v ? "T" : "F", w); }

// Too long a text keeps its leftmost w characters and a short one is right-justified: "abcdef" in
// 3 gives "abc", "ab" in 4 gives "  ab". A negative w takes the text as it is.
std::string fmtA(std::string_view s, int w) {
  if (w < 0) return std::string(s);
  if (static_cast<int>(s.size()) >= w) return std::string(s.substr(0, static_cast<std::size_t>(w)));
  return std::string(static_cast<std::size_t>(w) - s.size(), ' ') + std::string(s);
}

// Prints the shortest digits that read back to the same value. A single is narrowed to float
// first, so the float nearest 0.1 prints as 1.0E-01 and not with the extra digits its double form
// would need.
std::string free_real(double v, bool single) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-Infinity" : "Infinity";
  char buf[64];
  std::to_chars_result r = single ? std::to_chars(buf, buf + sizeof buf, static_cast<float>(v),
                                                  std::chars_format::scientific)
                                  : std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string s(buf, r.ptr);
  std::size_t e = s.find('e');
  std::string m = s.substr(0, e), x = s.substr(e + 1);
  // The shortest form of a whole mantissa has no point ("1e-01"); ".0" is added so that it still
  // looks like a real.
  if (m.find('.') == std::string::npos) m += ".0";
  return m + "E" + x;
}

// ---------------------------------------------------------------- layouts

namespace detail {
namespace {

// A recursive-descent parser over s. The position i is shared by all methods and moves only
// forward.
struct Parser {
  std::string_view s;
  std::size_t i = 0;
  std::string err;

  void blanks() {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  }
  // Without a digit it returns false and leaves v and err alone, so a caller can treat the number
  // as optional.
  bool num(int& v) {
    blanks();
    if (i >= s.size() || !std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    v = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
      v = v * 10 + (s[i] - '0');
      // Testing after each digit keeps v small enough that the next multiplication by ten cannot
      // overflow an int.
      if (v > 100000000) {
        err = "number too large";
        return false;
      }
      ++i;
    }
    return true;
  }
  // Keeps the first message, so "number too large" from num is not replaced by a later, vaguer
  // one. It returns false so that callers can return its result directly.
  bool fail(const std::string& m) {
    if (err.empty()) err = m + " at column " + std::to_string(i + 1);
    return false;
  }

  // Parses the list after '(' up to and including the matching ')'.
  bool list(std::vector<LayoutNode>& out) {
    for (;;) {
      blanks();
      if (i >= s.size()) return fail("missing ')'");
      char c = s[i];
      if (c == ')') {
        ++i;
        return true;
      }
      // Commas are skipped wherever an item may start, so they are optional between descriptors.
      if (c == ',') {
        ++i;
        continue;
      }
      LayoutNode n;
      bool neg = false;
      if (c == '-' || c == '+') {
        neg = c == '-';
        ++i;
      }
      int r = -1;
      bool have_r = num(r);
      if (neg && !have_r) return fail("sign without a number");
      blanks();
      if (i >= s.size()) return fail("layout ends early");
      c = static_cast<char>(std::toupper(static_cast<unsigned char>(s[i])));
      // P ends its own node and the loop goes on, which is how "1PE12.5" without a comma becomes a
      // P node followed by an E node. A P without a number sets the scale to 0.
      if (c == 'P') {
        ++i;
        n.kind = 'P';
        n.k = have_r ? (neg ? -r : r) : 0;
        out.push_back(std::move(n));
        continue;
      }
      if (neg) return fail("sign only before P");
      // X is exempt because its number is a count of columns, not a repeat.
      if (have_r && r <= 0 && c != 'X') return fail("repeat count must be positive");
      n.rep = have_r ? r : 1;
      if (c == '(') {
        ++i;
        n.kind = '(';
        // The inner call consumes the matching ')' and leaves i just after it.
        if (!list(n.kids)) return false;
      } else if (c == '\'' || c == '"') {
        char q = s[i++];
        n.kind = 'Q';
        for (;;) {
          if (i >= s.size()) return fail("unterminated text");
          // A doubled delimiter stands for one of itself: 'it''s' yields it's.
          if (s[i] == q) {
            if (i + 1 < s.size() && s[i + 1] == q) {
              n.lit += q;
              i += 2;
              continue;
            }
            ++i;
            break;
          }
          n.lit += s[i++];
        }
      } else if (c == 'H') {
        // The number before H is a length, so that many characters are taken as they stand, commas
        // and parentheses included: 4Ha,b) holds "a,b)". The node then repeats once.
        if (!have_r) return fail("H without a count");
        ++i;
        if (i + static_cast<std::size_t>(r) > s.size()) return fail("H text runs past the end");
        n.kind = 'Q';
        n.rep = 1;
        n.lit = std::string(s.substr(i, static_cast<std::size_t>(r)));
        i += static_cast<std::size_t>(r);
      } else if (c == 'X') {
        ++i;
        n.kind = 'X';
        n.w = have_r ? r : 1;
        n.rep = 1;
      } else if (c == '/') {
        ++i;
        n.kind = '/';
      } else if (c == ':') {
        ++i;
        n.kind = ':';
      } else if (c == 'I' || c == 'F' || c == 'E' || c == 'D' || c == 'G' || c == 'L' || c == 'A') {
        ++i;
        n.kind = c;
        // The S must be consumed before the width is read. c stays 'E', so the check for a missing
        // .d covers ES as well.
        if (c == 'E' && i < s.size() && std::toupper(static_cast<unsigned char>(s[i])) == 'S') {
          n.kind = 'S';
          ++i;
        }
        int w;
        if (num(w)) {
          n.w = w;
        } else if (c != 'A') {
          return fail(std::string("width missing after ") + c);
        }
        blanks();
        if (i < s.size() && s[i] == '.') {
          ++i;
          int d;
          if (!num(d)) return fail("digits missing after '.'");
          n.d = d;
        } else if (c == 'F' || c == 'E' || c == 'D') {
          return fail(std::string(".d missing after ") + c);
        }
        if (n.kind == 'S' && n.d < 0) return fail(".d missing after ES");
      } else {
        return fail(std::string("unknown descriptor '") + s[i] + "'");
      }
      out.push_back(std::move(n));
    }
  }
};

}  // namespace

// Blanks are allowed around the outer parentheses but nothing else. After a failure out may
// already hold the nodes parsed before the error.
bool parse_layout(std::string_view layout, std::vector<LayoutNode>& out, std::string& err) {
  Parser p;
  p.s = layout;
  p.blanks();
  if (p.i >= layout.size() || layout[p.i] != '(') {
    err = "layout must begin with '('";
    return false;
  }
  ++p.i;
  if (!p.list(out)) {
    err = p.err;
    return false;
  }
  p.blanks();
  if (p.i != layout.size()) {
    err = "text after the closing ')'";
    return false;
  }
  return true;
}

}  // namespace detail

namespace {

using detail::LayoutNode;

// Carries out a parsed layout. The state outlives single descriptors: scale holds from one P to
// the next, through groups and across records, and next moves on by one item per data descriptor.
struct Writer {
  const FItem* items = nullptr;
  std::size_t n = 0;
  std::size_t next = 0;
  int scale = 0;
  // Blanks from X wait here until something is printed after them, so an X at the end of a record
  // adds no trailing blanks.
  int pending_x = 0;
  std::vector<std::string> recs;
  std::string cur;
  std::string layout;

  void put(const std::string& s) {
    if (pending_x) cur.append(static_cast<std::size_t>(pending_x), ' ');
    pending_x = 0;
    cur += s;
  }
  void end_record() {
    recs.push_back(std::move(cur));
    cur.clear();
    pending_x = 0;
  }
  // data has already moved next past the item, so the number in the message counts from 1.
  [[noreturn]] void mismatch(char kind, const char* what) {
    fatal("ERROR - layout " + layout + ": descriptor " + std::string(1, kind) + " given " + what +
          " (item " + std::to_string(next) + ")");
  }

  std::string real_item(const LayoutNode& d, double v) {
    int w = d.w < 0 ? 0 : d.w;
    switch (d.kind) {
      case 'F': return detail::fmt_f_scaled(v, w, d.d, scale);
      case 'E': return detail::fmt_e_scaled(v, w, d.d, scale, 'E');
      case 'D': return detail::fmt_e_scaled(v, w, d.d, scale, 'D');
      // ES uses one digit before the point whatever scale a P has set.
      case 'S': return detail::fmt_e_scaled(v, w, d.d, 1, 'E');
      default: return detail::fmt_g_scaled(v, w, d.d < 0 ? 0 : d.d, scale);
    }
  }

  // Takes one item and lets its stored type decide which descriptors are allowed. Integers may go
  // to the real descriptors and logicals to I, as 1 or 0; reals under I, L or A end in mismatch.
  void data(const LayoutNode& d) {
    const Item& it = items[next].v;
    ++next;
    int w = d.w;
    if (const auto* iv = std::get_if<int64_t>(&it)) {
      if (d.kind == 'I' || d.kind == 'G') return put(fmtI(*iv, w < 0 ? 0 : w));
      if (d.kind == 'L') return put(fmtL(*iv != 0, w < 0 ? 1 : w));
      if (d.kind == 'A') mismatch('A', "an integer");
      return put(real_item(d, static_cast<double>(*iv)));
    }
    if (const auto* dv = std::get_if<double>(&it)) {
      if (d.kind == 'I') mismatch('I', "a real");
      if (d.kind == 'L') mismatch('L', "a real");
      if (d.kind == 'A') mismatch('A', "a real");
      return put(real_item(d, *dv));
    }
    if (const auto* bv = std::get_if<bool>(&it)) {
      if (d.kind == 'L' || d.kind == 'G') return put(fmtL(*bv, w < 0 ? 1 : w));
      if (d.kind == 'I') return put(fmtI(*bv ? 1 : 0, w < 0 ? 0 : w));
      mismatch(d.kind, "a logical");
    }
    const std::string& s = std::get<std::string>(it);
    if (d.kind == 'A' || d.kind == 'G') return put(fmtA(s, w));
    mismatch(d.kind, "a text");
  }

  // Runs a list once; returns false when the output stops (items used up at
  // a data descriptor or a colon).
  bool run(const std::vector<LayoutNode>& list) {
    for (const LayoutNode& nd : list) {
      for (int r = 0; r < nd.rep; ++r) {
        switch (nd.kind) {
          case '(':
            if (!run(nd.kids)) return false;
            break;
          case 'Q': put(nd.lit); break;
          case 'X': pending_x += nd.w; break;
          case '/': end_record(); break;
          case 'P': scale = nd.k; break;
          case ':':
            if (next >= n) return false;
            break;
          default:
            // The test comes only at a data descriptor, so text before it is still printed: (I3,'
            // a',I3) with the single item 1 gives "  1 a".
            if (next >= n) return false;
            data(nd);
        }
      }
    }
    return true;
  }
};

std::vector<std::string> format_items(std::string_view layout, const FItem* items, std::size_t n) {
  std::vector<detail::LayoutNode> nodes;
  std::string err;
  if (!detail::parse_layout(layout, nodes, err)) fatal("ERROR - bad layout " + std::string(layout) + ": " + err);
  Writer wr;
  wr.items = items;
  wr.n = n;
  wr.layout = std::string(layout);
  // Reversion point: the last group at the outer level, with its repeat count.
  std::size_t rev = 0;
  for (std::size_t i = 0; i < nodes.size(); ++i)
    if (nodes[i].kind == '(') rev = i;
  // Without a group rev stays 0 and the whole layout repeats. For (I3,2(F8.2)) the first record
  // takes three items and each later one takes two, starting again at 2(F8.2).
  std::vector<detail::LayoutNode> tail(nodes.begin() + static_cast<std::ptrdiff_t>(rev), nodes.end());
  bool more = wr.run(nodes);
  while (more && wr.next < n) {
    // If a pass over the tail uses no item, further passes would not either, and the loop would
    // not end; the remaining items are then left out.
    std::size_t before = wr.next;
    wr.end_record();
    more = wr.run(tail);
    if (wr.next == before) break;  // a layout without data descriptors
  }
  // The last record is closed here, so even a call without items returns at least one record.
  wr.end_record();
  return std::move(wr.recs);
}

}  // namespace

std::vector<std::string> format(std::string_view layout, std::initializer_list<FItem> items) {
  return format_items(layout, items.begin(), items.size());
}
std::vector<std::string> format(std::string_view layout, const std::vector<FItem>& items) {
  return format_items(layout, items.data(), items.size());
}

namespace {
// Puts one blank before each item and writes texts without quotes. With no items the line is a
// single blank.
std::string free_text_n(const FItem* items, std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    s += ' ';
    const Item& it = items[i].v;
    if (const auto* iv = std::get_if<int64_t>(&it))
      s += std::to_string(*iv);
    else if (const auto* dv = std::get_if<double>(&it))
      s += free_real(*dv, items[i].single);
    else if (const auto* bv = std::get_if<bool>(&it))
      s += *bv ? 'T' : 'F';
    else
      s += std::get<std::string>(it);
  }
  if (n == 0) s.assign(1, ' ');
  return s;
}
}  // namespace

std::string free_text(std::initializer_list<FItem> items) { return free_text_n(items.begin(), items.size()); }
std::string free_text(const std::vector<FItem>& items) { return free_text_n(items.data(), items.size()); }

}  // namespace fio
