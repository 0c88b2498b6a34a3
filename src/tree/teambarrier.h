// A barrier for the threads of one parallel region of the tree build.
//
// The build makes dozens of levels, each with a handful of stages that every
// thread must finish before the next starts, and near the root a stage is a
// few microseconds of work.  A waiting OpenMP thread either spins without
// limit (which takes the cores of a machine shared with other jobs) or, as
// the run scripts ask, sleeps at once, and waking a sleeping team costs tens
// of microseconds per barrier, more than the stage.  This barrier spins for
// a bounded while (about the length of a short stage) and only then sleeps,
// so that a team whose threads arrive together passes at once and a thread
// left waiting long gives its core away.
#pragma once
#include <atomic>

class TeamBarrier {
 public:
  explicit TeamBarrier(int n = 1) : n_(n) {}
  // Threads taking part; set before the first wait, while no thread waits.
  void set_team(int n) { n_ = n; }
  int team() const { return n_; }

  // Returns when every thread of the team has called it; what a thread wrote
  // before its call is seen by every thread after it.
  void wait() {
    if (n_ <= 1) return;
    const unsigned g = gen_.load(std::memory_order_acquire);
    if (arrived_.fetch_add(1, std::memory_order_acq_rel) + 1 == n_) {
      arrived_.store(0, std::memory_order_relaxed);
      gen_.store(g + 1, std::memory_order_release);
      gen_.notify_all();
      return;
    }
    for (int i = 0; i < kSpin; ++i) {
      if (gen_.load(std::memory_order_acquire) != g) return;
      pause();
    }
    while (gen_.load(std::memory_order_acquire) == g) gen_.wait(g, std::memory_order_acquire);
  }

 private:
  // Spins before sleeping: some tens of microseconds.
  static constexpr int kSpin = 1000;
  static void pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }
  alignas(64) std::atomic<int> arrived_{0};
  alignas(64) std::atomic<unsigned> gen_{0};
  int n_;
};
