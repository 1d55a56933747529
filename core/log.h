#pragma once
// The process log: "yyyy/mm/dd hh:mm:ss text" lines on standard output and
// appended to server.log in the data folder.
#include <spdlog/spdlog.h>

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

}  // namespace vt
