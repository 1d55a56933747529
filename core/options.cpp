/*
 * Turns command line arguments into Options and builds the usage text, both from one table of
 * options. parseOptions splits each argument into name and value, looks the name up in the table
 * and lets assign convert and store the value. The first bad argument ends the parse with an
 * error, and options stored before it stay in the result.
 */
#include "core/options.h"

#include <charconv>

namespace vt {
namespace {

enum class Type { Text, Int, Bool };

struct OptionDef {
  const char* name;
  Type type;
  const char* help;
};

const OptionDef kOptionDefs[] = {
    {"data", Type::Text, "data directory (default: ./data next to the exe)"},
    {"lan", Type::Bool, "listen on all network interfaces"},
    {"no-browser", Type::Bool, "do not open the browser"},
    {"port", Type::Int, "port (default from config.json, 7777)"},
    {"web", Type::Text, "serve frontend from this folder instead of the embedded one (development)"},
};

const OptionDef* findOption(const std::string& name) {
  for (const auto& s : kOptionDefs)
    if (name == s.name) return &s;
  return nullptr;
}

// The return value says whether v was one of the listed spellings; the boolean itself goes to out,
// which is left alone otherwise.
bool parseBool(const std::string& v, bool& out) {
  static const char* kTrue[] = {"1", "t", "T", "TRUE", "true", "True"};
  static const char* kFalse[] = {"0", "f", "F", "FALSE", "false", "False"};
  for (auto* t : kTrue)
    if (v == t) return out = true, true;
  for (auto* f : kFalse)
    if (v == f) return out = false, true;
  return false;
}

// from_chars takes a minus but no plus, so a leading plus is skipped first. The whole text must be
// used up: "1.5" stops at the point and fails, and a number beyond int64_t fails through ec.
bool parseInt(const std::string& v, int64_t& out) {
  const char* b = v.data();
  const char* e = b + v.size();
  if (b != e && *b == '+') ++b;
  if (b == e) return false;
  auto [p, ec] = std::from_chars(b, e, out);
  return ec == std::errc() && p == e;
}

// False means the value did not parse; texts are taken as they come. An option added to the table
// needs a branch here too, because an unmatched name stores nothing and still returns true.
bool assign(Options& o, const OptionDef& s, const std::string& value) {
  std::string name = s.name;
  if (name == "data") o.data = value;
  else if (name == "web") o.web = value;
  else if (name == "port") return parseInt(value, o.port);
  else if (name == "lan") return parseBool(value, o.lan);
  else if (name == "no-browser") return parseBool(value, o.no_browser);
  return true;
}

}  // namespace

ParseResult parseOptions(const std::vector<std::string>& args) {
  ParseResult r;
  auto fail = [&](std::string msg) {
    r.outcome = ParseResult::Outcome::Error;
    r.error = std::move(msg);
    return r;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a.size() < 2 || a[0] != '-') break;  // first non-option ("-" alone included)
    size_t dashes = (a[1] == '-') ? 2 : 1;
    if (dashes == 2 && a.size() == 2) break;  // lone "--"
    std::string body = a.substr(dashes);
    // A third dash is still in body here, so "---data" is refused.
    if (body.empty() || body[0] == '-' || body[0] == '=') return fail("bad flag syntax: " + a);
    std::string name = body;
    std::string value;
    bool hasValue = false;
    // Only the first "=" splits: "data=d=e" gives the value "d=e". hasValue tells "--data=", an
    // empty value, from "--data", which takes the next argument.
    if (auto eq = body.find('='); eq != std::string::npos) {
      name = body.substr(0, eq);
      value = body.substr(eq + 1);
      hasValue = true;
    }
    if (name == "h" || name == "help") {
      r.outcome = ParseResult::Outcome::Help;
      return r;
    }
    const OptionDef* s = findOption(name);
    if (!s) return fail("flag provided but not defined: -" + name);
    if (s->type == Type::Bool) {
      if (!hasValue) value = "true";
      if (!assign(r.options, *s, value)) return fail("invalid boolean value \"" + value + "\" for -" + name);
      continue;
    }
    if (!hasValue) {
      if (i + 1 >= args.size()) return fail("flag needs an argument: -" + name);
      // The next argument is taken whatever it looks like, even with a leading dash, and the loop
      // then skips it.
      value = args[++i];
    }
    if (!assign(r.options, *s, value))
      return fail("invalid value \"" + value + "\" for flag -" + name + ": parse error");
  }
  return r;
}

std::string usage(const std::string& program) {
  std::string out = "Usage of " + program + ":\n";
  for (const auto& s : kOptionDefs) {
    out += "  -";
    out += s.name;
    if (s.type == Type::Text) out += " string";
    if (s.type == Type::Int) out += " int";
    out += "\n    \t";
    out += s.help;
    out += "\n";
  }
  return out;
}

}  // namespace vt
