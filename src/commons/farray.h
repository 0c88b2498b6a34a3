// Fixed-size arrays with Fortran indexing: 1-based by default, first index
// fastest, sized once at construction and zero-filled.  Storage comes from
// calloc, so large blocks are committed page by page as they are touched and
// nothing of the fixed footprint is paid for until it is used.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace farray_detail {
// Reports to stderr, flushes and aborts, so a bad index ends the process before the access is
// made. Both limits printed are inclusive.
[[noreturn]] inline void bounds_fail(const char* what, int64_t i, int64_t lo, int64_t hi) {
  std::fprintf(stderr, " ERROR - array index out of bounds (%s): %lld not in %lld..%lld\n", what,
               static_cast<long long>(i), static_cast<long long>(lo), static_cast<long long>(hi));
  std::fflush(stderr);
  std::abort();
}
// Returns n zeroed elements or ends the process, so an array constructor never holds a null
// pointer. The caller releases the storage with free.
template <class T>
T* zalloc(std::size_t n) {
  // Elements are created as zero bytes and released by free with no constructor or destructor run,
  // so only plain types fit.
  static_assert(std::is_trivially_copyable_v<T>, "block arrays hold plain values");
  // calloc may return null for a zero-size request, which the test below would take for lack of
  // memory; an empty array therefore gets one element.
  if (n == 0) n = 1;
  void* p = std::calloc(n, sizeof(T));
  if (!p) {
    std::fprintf(stderr, " ERROR - cannot reserve %zu bytes for a shared block\n", n * sizeof(T));
    std::abort();
  }
  return static_cast<T*>(p);
}
}  // namespace farray_detail

#ifdef TARKU_BOUNDS_CHECK
// The upper limit is passed as lo + n - 1: lo = 1 and n = 5 accept 1 to 5 and report 1..5. The
// macro expands to an unbraced if that evaluates its arguments more than once, so use it as a
// statement of its own with plain index values.
#define FARRAY_CHECK(i, lo, n, what) \
  if ((i) < (lo) || (i) >= (lo) + (n)) farray_detail::bounds_fail(what, i, lo, (lo) + (n)-1)
#else
// Without the switch the arguments are not evaluated at all, and keeping every index in range
// rests with the caller.
#define FARRAY_CHECK(i, lo, n, what) ((void)0)
#endif

// One-dimensional array a(lo : lo+n-1).
template <class T>
class FArray1 {
 public:
  explicit FArray1(int64_t n, int64_t lo = 1) : n_(n), lo_(lo), p_(farray_detail::zalloc<T>(n)) {}
  ~FArray1() { std::free(p_); }
  // The array owns its storage and the destructor frees it; a member-wise copy would free the same
  // block twice. Pass arrays by reference.
  FArray1(const FArray1&) = delete;
  FArray1& operator=(const FArray1&) = delete;

  T& operator()(int64_t i) {
    FARRAY_CHECK(i, lo_, n_, "1");
    return p_[i - lo_];
  }
  const T& operator()(int64_t i) const {
    FARRAY_CHECK(i, lo_, n_, "1");
    return p_[i - lo_];
  }
  int64_t size() const { return n_; }
  int64_t lbound() const { return lo_; }
  // For n = 0 this is lo - 1, so a loop from lbound to ubound runs no pass.
  int64_t ubound() const { return lo_ + n_ - 1; }
  // Address of element i, for handing a section to MPI or binary I/O.
  T* ptr(int64_t i) { return p_ + (i - lo_); }
  const T* ptr(int64_t i) const { return p_ + (i - lo_); }
  T* data() { return p_; }
  const T* data() const { return p_; }
  // Writes every byte, so it also commits all pages of a block that had been touched only in part.
  void zero() { std::memset(static_cast<void*>(p_), 0, sizeof(T) * static_cast<std::size_t>(n_)); }

 private:
  int64_t n_, lo_;
  T* p_;
};

// Two-dimensional array a(lo1 : lo1+n1-1, lo2 : lo2+n2-1), first index fastest:
// a per-particle array is a(component, particle).
template <class T>
class FArray2 {
 public:
  FArray2(int64_t n1, int64_t n2, int64_t lo1 = 1, int64_t lo2 = 1)
      : n1_(n1), n2_(n2), lo1_(lo1), lo2_(lo2),
        p_(farray_detail::zalloc<T>(static_cast<std::size_t>(n1) * static_cast<std::size_t>(n2))) {}
  ~FArray2() { std::free(p_); }
  FArray2(const FArray2&) = delete;
  FArray2& operator=(const FArray2&) = delete;

  T& operator()(int64_t i, int64_t j) {
    FARRAY_CHECK(i, lo1_, n1_, "dim 1");
    FARRAY_CHECK(j, lo2_, n2_, "dim 2");
    // With n1 = 5 and both lower bounds 1, element (2, 3) is at offset 1 + 5 * 2 = 11. Loops run
    // through adjacent memory when i is the inner index.
    return p_[(i - lo1_) + n1_ * (j - lo2_)];
  }
  const T& operator()(int64_t i, int64_t j) const {
    FARRAY_CHECK(i, lo1_, n1_, "dim 1");
    FARRAY_CHECK(j, lo2_, n2_, "dim 2");
    return p_[(i - lo1_) + n1_ * (j - lo2_)];
  }
  int64_t size() const { return n1_ * n2_; }
  int64_t size1() const { return n1_; }
  int64_t size2() const { return n2_; }
  // Not bounds-checked. From ptr(lo1, j) the n1 values of column j are contiguous, followed
  // directly by column j + 1.
  T* ptr(int64_t i, int64_t j) { return p_ + (i - lo1_) + n1_ * (j - lo2_); }
  const T* ptr(int64_t i, int64_t j) const { return p_ + (i - lo1_) + n1_ * (j - lo2_); }
  T* data() { return p_; }
  const T* data() const { return p_; }
  void zero() { std::memset(static_cast<void*>(p_), 0, sizeof(T) * static_cast<std::size_t>(size())); }

 private:
  int64_t n1_, n2_, lo1_, lo2_;
  T* p_;
};

// Three-dimensional array, first index fastest.
template <class T>
class FArray3 {
 public:
  FArray3(int64_t n1, int64_t n2, int64_t n3, int64_t lo1 = 1, int64_t lo2 = 1, int64_t lo3 = 1)
      : n1_(n1), n2_(n2), n3_(n3), lo1_(lo1), lo2_(lo2), lo3_(lo3),
        p_(farray_detail::zalloc<T>(static_cast<std::size_t>(n1) * n2 * n3)) {}
  ~FArray3() { std::free(p_); }
  FArray3(const FArray3&) = delete;
  FArray3& operator=(const FArray3&) = delete;

  T& operator()(int64_t i, int64_t j, int64_t k) {
    FARRAY_CHECK(i, lo1_, n1_, "dim 1");
    FARRAY_CHECK(j, lo2_, n2_, "dim 2");
    FARRAY_CHECK(k, lo3_, n3_, "dim 3");
    // With n1 = 2, n2 = 3 and lower bounds 1, element (2, 3, 2) is at offset 1 + 2 * (2 + 3 * 1) =
    // 11.
    return p_[(i - lo1_) + n1_ * ((j - lo2_) + n2_ * (k - lo3_))];
  }
  const T& operator()(int64_t i, int64_t j, int64_t k) const {
    FARRAY_CHECK(i, lo1_, n1_, "dim 1");
    FARRAY_CHECK(j, lo2_, n2_, "dim 2");
    FARRAY_CHECK(k, lo3_, n3_, "dim 3");
    return p_[(i - lo1_) + n1_ * ((j - lo2_) + n2_ * (k - lo3_))];
  }
  int64_t size() const { return n1_ * n2_ * n3_; }
  T* data() { return p_; }
  const T* data() const { return p_; }
  void zero() { std::memset(static_cast<void*>(p_), 0, sizeof(T) * static_cast<std::size_t>(size())); }

 private:
  int64_t n1_, n2_, n3_, lo1_, lo2_, lo3_;
  T* p_;
};

// Four-dimensional array, first index fastest.
template <class T>
class FArray4 {
 public:
  FArray4(int64_t n1, int64_t n2, int64_t n3, int64_t n4)
      : n1_(n1), n2_(n2), n3_(n3), n4_(n4), p_(farray_detail::zalloc<T>(static_cast<std::size_t>(n1) * n2 * n3 * n4)) {}
  ~FArray4() { std::free(p_); }
  FArray4(const FArray4&) = delete;
  FArray4& operator=(const FArray4&) = delete;

  T& operator()(int64_t i, int64_t j, int64_t k, int64_t l) { return p_[offset(i, j, k, l)]; }
  const T& operator()(int64_t i, int64_t j, int64_t k, int64_t l) const { return p_[offset(i, j, k, l)]; }
  int64_t size() const { return n1_ * n2_ * n3_ * n4_; }
  T* data() { return p_; }
  const T* data() const { return p_; }
  void zero() { std::memset(static_cast<void*>(p_), 0, sizeof(T) * static_cast<std::size_t>(size())); }

 private:
  // Shared by both access operators; all four lower bounds are fixed at 1. With n1 = 2, n2 = 3 and
  // n3 = 4, element (2, 1, 3, 2) gives 1 + 2 * (0 + 3 * (2 + 4 * 1)) = 37.
  int64_t offset(int64_t i, int64_t j, int64_t k, int64_t l) const {
    FARRAY_CHECK(i, 1, n1_, "dim 1");
    FARRAY_CHECK(j, 1, n2_, "dim 2");
    FARRAY_CHECK(k, 1, n3_, "dim 3");
    FARRAY_CHECK(l, 1, n4_, "dim 4");
    return (i - 1) + n1_ * ((j - 1) + n2_ * ((k - 1) + n3_ * (l - 1)));
  }
  int64_t n1_, n2_, n3_, n4_;
  T* p_;
};

// Small fixed arrays inside blocks (per point mass, per bin, per type): a(lo : lo+N-1).
template <class T, int N, int LO = 1>
struct FSmall {
  // The values lie inside the object, so copying it copies them all. No constructor clears them:
  // the blocks get their zeros from the braces in the member declaration.
  T v[N];
  T& operator()(int64_t i) {
    FARRAY_CHECK(i, LO, N, "small");
    return v[i - LO];
  }
  const T& operator()(int64_t i) const {
    FARRAY_CHECK(i, LO, N, "small");
    return v[i - LO];
  }
  static constexpr int size() { return N; }
  T* data() { return v; }
  const T* data() const { return v; }
};
