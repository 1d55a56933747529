/*
 * Checks the option parser against a table of command lines and the usage text against the lines
 * it must contain. Each row goes through parseOptions, and how much of the result is compared
 * depends on the outcome the row expects.
 */
#include "core/options.h"

#include <gtest/gtest.h>

namespace vt {
namespace {

using Outcome = ParseResult::Outcome;

// One command line and what must come of it. The fields after outcome matter only for Run rows;
// the other rows fill them just to complete the initializer.
struct Case {
  std::vector<std::string> args;
  Outcome outcome;
  std::string data;
  int64_t port;
  bool noBrowser;
  bool lan;
  std::string web;
};

TEST(Options, Table) {
  // The rows cover both dash forms, values after "=" or as the next argument, the places where
  // parsing stops, help and the errors. Ports -5 and 70000 are expected to pass, as the parser
  // checks only that the number fits int64_t; the twenty nines do not fit and must fail.
  const Case kCases[] = {
      {{}, Outcome::Run, "", 0, false, false, ""},
      {{"-data", "d"}, Outcome::Run, "d", 0, false, false, ""},
      {{"--data", "d"}, Outcome::Run, "d", 0, false, false, ""},
      {{"-data=d=e"}, Outcome::Run, "d=e", 0, false, false, ""},
      {{"--data="}, Outcome::Run, "", 0, false, false, ""},
      {{"-port", "8080"}, Outcome::Run, "", 8080, false, false, ""},
      {{"--port=-5"}, Outcome::Run, "", -5, false, false, ""},
      {{"-port", "70000"}, Outcome::Run, "", 70000, false, false, ""},
      {{"-no-browser", "-lan"}, Outcome::Run, "", 0, true, true, ""},
      {{"--lan=false", "-no-browser=T"}, Outcome::Run, "", 0, true, false, ""},
      // A boolean written alone takes no value: what follows is a non-option and ends parsing.
      {{"-lan", "false", "-port", "9"}, Outcome::Run, "", 0, false, true, ""},
      {{"-web", "www", "rest", "-port", "9"}, Outcome::Run, "", 0, false, false, "www"},
      {{"-port", "9", "--", "-lan"}, Outcome::Run, "", 9, false, false, ""},
      {{"-port=9", "-", "-lan"}, Outcome::Run, "", 9, false, false, ""},
      {{"-h"}, Outcome::Help, "", 0, false, false, ""},
      {{"--help"}, Outcome::Help, "", 0, false, false, ""},
      {{"-port", "9", "-help"}, Outcome::Help, "", 9, false, false, ""},
      {{"-unknown"}, Outcome::Error, "", 0, false, false, ""},
      {{"-port", "abc"}, Outcome::Error, "", 0, false, false, ""},
      {{"-port", "1.5"}, Outcome::Error, "", 0, false, false, ""},
      {{"-port", "99999999999999999999"}, Outcome::Error, "", 0, false, false, ""},
      {{"-port"}, Outcome::Error, "", 0, false, false, ""},
      {{"-lan=maybe"}, Outcome::Error, "", 0, false, false, ""},
      {{"---data", "x"}, Outcome::Error, "", 0, false, false, ""},
      {{"-=x"}, Outcome::Error, "", 0, false, false, ""},
  };
  for (const auto& c : kCases) {
    std::string name;
    // The joined arguments name the failing row in the test output.
    for (const auto& a : c.args) name += a + " ";
    auto r = parseOptions(c.args);
    // A wrong outcome ends the test here, since the checks below choose their path by the expected
    // one.
    ASSERT_EQ(r.outcome, c.outcome) << name << r.error;
    if (c.outcome == Outcome::Error) {
      // The wording of an error is left open; it only has to be there.
      EXPECT_FALSE(r.error.empty()) << name;
      continue;
    }
    if (c.outcome != Outcome::Run) continue;
    EXPECT_EQ(r.options.data, c.data) << name;
    EXPECT_EQ(r.options.port, c.port) << name;
    EXPECT_EQ(r.options.no_browser, c.noBrowser) << name;
    EXPECT_EQ(r.options.lan, c.lan) << name;
    EXPECT_EQ(r.options.web, c.web) << name;
  }
}

// The line break after "-no-browser" and "-lan" proves that no type follows a boolean's name,
// while the others must show "string" or "int". The order of the options is not checked.
TEST(Options, UsageNamesEveryOptionWithItsHelp) {
  std::string u = usage("vyratolme");
  for (const char* line : {"-data string", "data directory (default: ./data next to the exe)", "-port int",
                           "port (default from config.json, 7777)", "-no-browser\n", "do not open the browser",
                           "-lan\n", "listen on all network interfaces", "-web string",
                           "serve frontend from this folder instead of the embedded one (development)"})
    EXPECT_NE(u.find(line), std::string::npos) << line;
}

}  // namespace
}  // namespace vt
