#pragma once
// The command line: Go-style options ("-data DIR", "-data=DIR", "--data DIR"),
// booleans take a value only after "=".
#include <cstdint>
#include <string>
#include <vector>

namespace vt {

struct Options {
  std::string data;
  int64_t port = 0;
  bool no_browser = false;
  bool lan = false;
  std::string web;
};

struct ParseResult {
  enum class Outcome { Run, Help, Error };
  Outcome outcome = Outcome::Run;
  Options options;
  std::string error;  // set with Outcome::Error
};

// Parses args (without the program name). Parsing stops at the first
// non-option argument or after a lone "--"; what follows is ignored.
ParseResult parseOptions(const std::vector<std::string>& args);

// The usage text: every option with its type and help text.
std::string usage(const std::string& program);

}  // namespace vt
