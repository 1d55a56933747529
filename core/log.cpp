/*
 * Writes the process log and counts the reads that fell back on each thread. An entry passes from
 * logLine to the current logger, whose one sink formats the line and writes it out. The first
 * entry before initLog creates a logger on standard error; initLog then puts its own logger in
 * that place.
 */
#include "core/log.h"

#include <fcntl.h>
#include <spdlog/sinks/base_sink.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <mutex>

#include "core/files.h"

namespace vt {
namespace {

constexpr const char* kPattern = "%Y/%m/%d %H:%M:%S %v";

// Standard output first, its result ignored, then the file: an entry reaches the
// file even when standard output leads nowhere.
class MultiSink : public spdlog::sinks::base_sink<std::mutex> {
 public:
  explicit MultiSink(int fileFd) : fileFd_(fileFd) {}

 protected:
  // base_sink holds its mutex during this call, so two entries of one sink never mix. The
  // formatter adds the line end, so buf is a complete line.
  void sink_it_(const spdlog::details::log_msg& msg) override {
    spdlog::memory_buf_t buf;
    formatter_->format(msg, buf);
    std::fwrite(buf.data(), 1, buf.size(), stdout);
    std::fflush(stdout);
    writeAll(fileFd_, buf.data(), buf.size());
  }
  void flush_() override { std::fflush(stdout); }

 private:
  int fileFd_;
};

class StderrSink : public spdlog::sinks::base_sink<std::mutex> {
 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    spdlog::memory_buf_t buf;
    formatter_->format(msg, buf);
    std::fwrite(buf.data(), 1, buf.size(), stderr);
    std::fflush(stderr);
  }
  void flush_() override { std::fflush(stderr); }
};

std::shared_ptr<spdlog::logger> makeLogger(spdlog::sink_ptr sink) {
  auto l = std::make_shared<spdlog::logger>("vt", std::move(sink));
  l->set_pattern(kPattern);
  l->set_level(spdlog::level::trace);
  // No level lies below trace, so each entry is flushed as it is logged.
  l->flush_on(spdlog::level::trace);
  return l;
}

std::mutex gMu;
std::shared_ptr<spdlog::logger> gLogger;

// Hands out a shared pointer, so a thread still writing through the old logger keeps it alive
// while initLog swaps in another.
std::shared_ptr<spdlog::logger> logger() {
  std::lock_guard l(gMu);
  if (!gLogger) gLogger = makeLogger(std::make_shared<StderrSink>());
  return gLogger;
}

}  // namespace

void initLog(const std::string& dataDir) {
  std::string path = dataDir + "/server.log";
  // The file is never closed: the log writes to it until the process ends.
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  spdlog::sink_ptr sink;
  if (fd >= 0) {
    sink = std::make_shared<MultiSink>(fd);
  } else {
    sink = std::make_shared<StderrSink>();
  }
  auto l = makeLogger(std::move(sink));
  std::lock_guard g(gMu);
  gLogger = std::move(l);
}

void logLine(std::string_view text) { logger()->info(text); }

void printOut(std::string_view text) {
  std::lock_guard g(gMu);  // keeps printed blocks whole beside log lines
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

namespace {
// Never reset, so a caller compares two readings: 3 before and 4 after means one read fell back in
// between.
thread_local uint64_t tFallbacks = 0;
}  // namespace

void fellBack(std::string_view line) {
  ++tFallbacks;
  logLine(line);
}

void noteFallback(std::string_view what, const std::exception& e) {
  fellBack(fmt::format("debug: {} fell back: {}", what, e.what()));
}

uint64_t fallbacksOnThisThread() { return tFallbacks; }

}  // namespace vt
