// Internal to the I/O layer: the parsed form of a Fortran layout such as
// "(2X,I2,4(1X,1PE12.5),'  label',/)".
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace fio::detail {

struct LayoutNode {
  // 'I','F','E','D','G','L','A' data descriptors; 'S' is ESw.d (one digit
  // before the point for this descriptor only); 'X' blanks; '/' record end;
  // 'Q' a literal text; 'P' the scale factor; ':' stop when the items are
  // used up; '(' a group.
  char kind = 0;
  int rep = 1;
  int w = -1;  // -1: no width given (A)
  int d = -1;
  int k = 0;   // scale factor of 'P'
  std::string lit;
  std::vector<LayoutNode> kids;
  bool data() const {
    return kind == 'I' || kind == 'F' || kind == 'E' || kind == 'D' || kind == 'G' || kind == 'L' ||
           kind == 'A' || kind == 'S';
  }
};

// Parses a layout; on a syntax error returns false with a message in err.
bool parse_layout(std::string_view layout, std::vector<LayoutNode>& out, std::string& err);

// Real edit descriptors with a scale factor k (kP): letter 'E' or 'D'.
std::string fmt_e_scaled(double v, int w, int d, int k, char letter);
std::string fmt_f_scaled(double v, int w, int d, int k);
std::string fmt_g_scaled(double v, int w, int d, int k);

}  // namespace fio::detail
