#pragma once
// Where the program keeps its files, config.json, and finding a running server
// of ours.
#include <chrono>
#include <optional>
#include <string>

namespace vt {

struct Config {
  int port = 7777;
  bool lan = false;
  bool open_browser = true;
  // The shop owner's credential at the maker's account service, which a PIN
  // recovery sends; empty when this installation has none. Never logged or shown.
  std::string account_token;
};

// config.json as the program writes it when it cannot be read.
extern const char* const kDefaultConfigText;

// The folder of the running executable ("." when the system cannot tell).
std::string exeDir();

// True when dir exists or could be created and a file could be written in it.
bool writable(const std::string& dir);

// The data folder: the -data value unchanged, else "data" beside the executable,
// else "Vyratolme" in the user's configuration folder, else "data" (relative).
std::string resolveDataDir(const std::string& option);

// Reads dataDir/config.json leniently, writing the defaults when it cannot be read.
Config loadConfig(const std::string& dataDir);

// Parses config.json's text over the defaults: a member of the wrong type keeps
// its default, keys match exactly or else without regard to case.
Config parseConfig(const std::string& text);

inline constexpr auto kProbeLimit = std::chrono::milliseconds(1500);

// True when a server of ours answers GET /api/ping on 127.0.0.1:port within limit.
bool isOurServer(long long port, std::chrono::milliseconds limit = kProbeLimit);

}  // namespace vt
