// Waiting for another host thread. A waiter spins a little, since what it waits for usually
// comes within microseconds, then sleeps on a count of events; a thread that makes progress
// bumps it and wakes the sleepers only when somebody sleeps, so neither side makes a system
// call while everybody is awake.
#pragma once

// Linux's futex where there is one; elsewhere (the browser's one thread) C++20's atomic wait.
#if defined(__linux__)
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>

namespace runtime_detail {

// Spins until `ready()` or until `patience` has passed; returns whether it became ready.
template <class Ready>
bool spinUntil(Ready ready, std::chrono::nanoseconds patience) {
  if (ready()) return true;
  if (patience.count() <= 0) return false;
  const auto start = std::chrono::steady_clock::now();
  for (unsigned spin = 1;; ++spin) {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
    if (ready()) return true;
    if (spin % 32 == 0 && std::chrono::steady_clock::now() - start > patience) return false;
  }
}

class EventCount {
 public:
  // Spins for `patience`, then sleeps until `ready()`. `ready` reads with at least acquire
  // ordering what the thread that makes progress stores before it calls notify().
  template <class Ready>
  void waitUntil(Ready ready, std::chrono::nanoseconds patience) {
    if (spinUntil(ready, patience)) return;
    sleepers_.fetch_add(1, std::memory_order_acq_rel);
    for (;;) {
      const std::uint32_t seen = events_.load(std::memory_order_acquire);
      if (ready()) break;
#if defined(__linux__)
      syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&events_), FUTEX_WAIT_PRIVATE, seen,
              nullptr, nullptr, 0);
#else
      events_.wait(seen, std::memory_order_acquire);
#endif
    }
    sleepers_.fetch_sub(1, std::memory_order_relaxed);
  }

  // Called by a thread that has just stored progress. Of two read-modify-writes of the count of
  // sleepers, one comes first: this thread sees the sleeper, or the sleeper sees its progress.
  void notify() {
    if (sleepers_.fetch_add(0, std::memory_order_acq_rel) == 0) return;
    events_.fetch_add(1, std::memory_order_release);
#if defined(__linux__)
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&events_), FUTEX_WAKE_PRIVATE, INT_MAX,
            nullptr, nullptr, 0);
#else
    events_.notify_all();
#endif
  }

 private:
  alignas(64) std::atomic<std::uint32_t> events_{0};
  std::atomic<std::uint32_t> sleepers_{0};
};

}  // namespace runtime_detail
