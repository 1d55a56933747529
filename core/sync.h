#pragma once
#include <chrono>
#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace vt {

// A reader/writer lock in which a waiting writer goes first: once a writer waits,
// new readers queue behind it, so a steady poll of readers cannot starve the
// workspace switch or the close. (glibc's shared_mutex prefers readers.)
// Not re-entrant: a thread holding the read side must not take it again.
class RWLock {
 public:
  void lock_shared() {
    std::unique_lock l(m_);
    cv_.wait(l, [&] { return !writer_ && waitingWriters_ == 0; });
    ++readers_;
  }
  bool try_lock_shared() {
    std::lock_guard l(m_);
    if (writer_ || waitingWriters_ > 0) return false;
    ++readers_;
    return true;
  }
  void unlock_shared() {
    std::lock_guard l(m_);
    if (--readers_ == 0) cv_.notify_all();
  }
  // One more read side, taken by a thread that holds one already for a task
  // that outlives its hold (adopt it with std::adopt_lock there): while the
  // caller reads no writer can hold the lock, so this never waits, where
  // lock_shared would wait behind a waiting writer that waits for the caller.
  void lock_shared_again() {
    std::lock_guard l(m_);
    ++readers_;
  }
  void lock() {
    std::unique_lock l(m_);
    ++waitingWriters_;
    cv_.wait(l, [&] { return !writer_ && readers_ == 0; });
    --waitingWriters_;
    writer_ = true;
  }
  bool try_lock() {
    std::lock_guard l(m_);
    if (writer_ || readers_ > 0) return false;
    writer_ = true;
    return true;
  }
  // The write side within d, or false. Until the last kInsist of the wait new
  // readers still go first: behind a long reader (a download) they would
  // otherwise all wait out the whole of d; then they queue, so that a steady
  // stream of short readers cannot keep the writer out.
  static constexpr std::chrono::milliseconds kInsist{400};
  template <class Rep, class Period>
  bool try_lock_for(std::chrono::duration<Rep, Period> d) {
    auto until = std::chrono::steady_clock::now() + d;
    auto insistFrom = until - std::min<std::chrono::steady_clock::duration>(d, kInsist);
    auto free = [&] { return !writer_ && readers_ == 0; };
    std::unique_lock l(m_);
    bool got = cv_.wait_until(l, insistFrom, free);
    if (!got) {
      ++waitingWriters_;
      got = cv_.wait_until(l, until, free);
      --waitingWriters_;
      if (!got) cv_.notify_all();  // the readers it held back
    }
    if (got) writer_ = true;
    return got;
  }
  void unlock() {
    std::lock_guard l(m_);
    writer_ = false;
    cv_.notify_all();
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  int readers_ = 0;
  int waitingWriters_ = 0;
  bool writer_ = false;
};

// A one-shot event: fired once, waited for by any number of threads.
class Event {
 public:
  void fire() {
    std::lock_guard l(m_);
    fired_ = true;
    cv_.notify_all();
  }
  bool fired() {
    std::lock_guard l(m_);
    return fired_;
  }
  void wait() {
    std::unique_lock l(m_);
    cv_.wait(l, [&] { return fired_; });
  }
  // True when the event fired within the duration.
  template <class Rep, class Period>
  bool waitFor(std::chrono::duration<Rep, Period> d) {
    std::unique_lock l(m_);
    return cv_.wait_for(l, d, [&] { return fired_; });
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool fired_ = false;
};

}  // namespace vt
