#pragma once
// Runs the built executable as a child process with captured output.
#include <sys/types.h>

#include <chrono>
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
  std::string out();
  std::string err();
  pid_t pid() const { return pid_; }

  struct Shared;

 private:
  pid_t pid_ = -1;
  std::optional<int> code_;
  std::shared_ptr<Shared> shared_;
};

}  // namespace vt::testing
