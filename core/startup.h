#pragma once
#include <string>
#include <vector>

#include "core/app.h"
#include "core/server.h"

namespace vt {

// The program: parses the command line, starts, serves and stops. Never returns:
// the process ends with exit code 0, 1 (fatal) or 2 (bad command line).
[[noreturn]] void runMain(int argc, char** argv, const Wiring& wire);

// Stores in app.shutdown the hook that stops http 400 ms after each call.
void installShutdownHook(App& app, HttpServer& http);

// The start-up banner's text.
std::string bannerText(const std::string& local, const std::string& dataDir, const std::vector<std::string>& lan);

// Logs and prints the message, waits for a line of standard input (or its end),
// and ends the process with exit code 1.
[[noreturn]] void fatal(const std::string& message);

// The file in the data folder whose lock the running server holds, and in
// which it notes the port it bound (its digits and a line break).
inline constexpr const char* kLockFile = "vyratolme.lock";

inline constexpr const char* kConsoleTitle = "QUORVANTE - Zaro Vid Izazure";

}  // namespace vt
