#pragma once
// Runs the built executable as a child process with captured output.
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vt::testing {

class Process {
 public:
  // Starts program with args; env entries are set (an empty value unsets).
  // Standard input is an empty pipe that is closed at once.
  Process(const std::string& program, const std::vector<std::string>& args,
          const std::map<std::string, std::string>& env = {});
  ~Process();  // kills the child when it still runs

  // The exit code, or nullopt when the child still runs after the limit
  // (128 + signal number when a signal ended it).
  std::optional<int> wait(std::chrono::milliseconds limit);
  void signal(int sig);
  // Waits until standard output holds text; false after the limit.
  bool waitForOutput(const std::string& text, std::chrono::milliseconds limit);
  // Waits until seen holds for standard output as it stands; false after the limit.
  bool waitUntilOutput(const std::function<bool(const std::string&)>& seen, std::chrono::milliseconds limit);
  std::string out();
  std::string err();
  pid_t pid() const { return pid_; }

  struct Shared;

 private:
  pid_t pid_ = -1;
  std::optional<int> code_;
  std::shared_ptr<Shared> shared_;
};

// The port the program bound, as its banner line says it:
// "  >> Open in your browser:  http://127.0.0.1:PORT/". The program takes the
// port it is given only as the first of twenty to try, and another process
// may take that one first. Nullopt when no whole line came within the limit,
// or at once when the program handed over to a server it found instead.
std::optional<int> waitForPort(Process& p, std::chrono::milliseconds limit);

// Whether out, a start's output, says it found a server of ours running on
// one of its ports and handed over to it.
bool handedOver(const std::string& out);

}  // namespace vt::testing
