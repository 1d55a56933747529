#pragma once
// The process log: "yyyy/mm/dd hh:mm:ss text" lines on standard output and
// appended to server.log in the data folder.
#include <spdlog/spdlog.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace vt {

// Points the process log at dataDir/server.log (and standard output). When the
// file cannot be opened the log goes to standard error only. Until this is
// called, the log goes to standard error.
void initLog(const std::string& dataDir);

void logLine(std::string_view text);

template <typename... Args>
void logf(fmt::format_string<Args...> f, Args&&... args) {
  logLine(fmt::format(f, std::forward<Args>(args)...));
}

// Printed lines (banner, end message) go to standard output alone, flushed at
// once, because the process ends with _Exit.
void printOut(std::string_view text);

// A read that fell back, logged as line and counted on the calling thread:
// the one sign that a value read meanwhile holds a stand-in for what the
// tables hold, so that no handle keeps it (db::keptRead).
void fellBack(std::string_view line);
// The debug line of a read that fell back, counted as fellBack counts.
void noteFallback(std::string_view what, const std::exception& e);
// How many reads have fallen back on this thread so far: a value read while
// the count moved holds a fallback in place of what the tables hold.
uint64_t fallbacksOnThisThread();

// The one way a read falls back: fn's value, or fallback when fn throws an
// exception of ours or of a library (never a foreign throw of anything else),
// with a debug line naming what fell back and why. Only for what the text
// lets fall back: a figure that reads 0, a customer shown as none.
template <class T, class F>
T orFallback(std::string_view what, T fallback, F&& fn) {
  try {
    return fn();
  } catch (const std::exception& e) {
    noteFallback(what, e);
    return fallback;
  }
}

// The same for a step whose failure changes nothing that follows; false when
// it failed.
template <class F>
bool bestEffort(std::string_view what, F&& fn) {
  return orFallback(what, false, [&] {
    fn();
    return true;
  });
}

}  // namespace vt
