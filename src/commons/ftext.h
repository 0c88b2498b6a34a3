// Blank-padded fixed-width text, as stored in the run's names, tags and
// letters.  Trailing blanks do not count in comparisons.
#pragma once
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

template <int N>
struct FText {
  char c[N];

  FText() { std::memset(c, ' ', N); }
  FText(std::string_view s) { assign(s); }  // NOLINT: texts convert like Fortran assignment
  FText& operator=(std::string_view s) {
    assign(s);
    return *this;
  }
  // Fortran assignment: cut to N characters or pad with blanks.
  void assign(std::string_view s) {
    std::size_t n = std::min<std::size_t>(s.size(), N);
    std::memcpy(c, s.data(), n);
    std::memset(c + n, ' ', N - n);
  }
  static constexpr int width() { return N; }
  // All N characters, trailing blanks included.
  std::string full() const { return std::string(c, N); }
  // The text without its trailing blanks.
  std::string str() const {
    int n = N;
    while (n > 0 && (c[n - 1] == ' ' || c[n - 1] == '\0')) --n;
    return std::string(c, n);
  }
  std::string_view view() const { return std::string_view(c, N); }
  bool blank() const { return str().empty(); }
  // Equality with trailing blanks ignored on both sides.
  bool operator==(std::string_view s) const {
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return str() == s;
  }
  template <int M>
  bool operator==(const FText<M>& o) const {
    return str() == o.str();
  }
  // The first n characters equal word padded with blanks to n characters.
  bool matches(std::string_view word, int n) const {
    for (int i = 0; i < n; ++i) {
      char w = i < static_cast<int>(word.size()) ? word[i] : ' ';
      char h = i < N ? c[i] : ' ';
      if (w != h) return false;
    }
    return true;
  }
  // The word matches over its own length.
  bool starts(std::string_view word) const { return matches(word, static_cast<int>(word.size())); }
  char operator[](int i) const { return c[i]; }
  char& operator[](int i) { return c[i]; }
};
