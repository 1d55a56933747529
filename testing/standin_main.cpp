// The program for the browser run: wired as the shipped one, with the maker's
// services pointed at the run's own loopback stand-ins. Built beside the tests
// only; the shipped executable has no such door, since a key that can be
// swapped at run time would sign anyone's installer.
//
// It reads, and only it reads, these variables:
//   VT_STANDIN_UPDATE_ORIGIN, VT_STANDIN_UPDATE_KEY    the update channel
//   VT_STANDIN_ACCOUNT_ORIGIN, VT_STANDIN_ACCOUNT_KEY  the account service
//   VT_STANDIN_CA                                      a PEM file to trust
// Every origin must be https on a loopback name: no run reaches beyond this
// machine.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/wiring.h"
#include "core/files.h"
#include "core/https.h"
#include "core/startup.h"

namespace {

std::string variable(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

[[noreturn]] void refuse(const std::string& why) {
  std::fprintf(stderr, "vyratolme_standin: %s\n", why.c_str());
  std::exit(2);
}

std::string loopbackOrigin(const char* name) {
  std::string origin = variable(name);
  if (origin.empty()) return "";
  auto url = vt::https::parseURL(origin);
  if (!url || url->scheme != "https" || (url->host != "127.0.0.1" && url->host != "localhost" && url->host != "[::1]"))
    refuse(std::string(name) + " must be https on 127.0.0.1, localhost or [::1]: " + origin);
  return origin;
}

}  // namespace

int main(int argc, char** argv) {
  vt::Services standIns;
  standIns.updateOrigin = loopbackOrigin("VT_STANDIN_UPDATE_ORIGIN");
  standIns.updateKey = variable("VT_STANDIN_UPDATE_KEY");
  standIns.accountOrigin = loopbackOrigin("VT_STANDIN_ACCOUNT_ORIGIN");
  standIns.accountKey = variable("VT_STANDIN_ACCOUNT_KEY");
  if (std::string ca = variable("VT_STANDIN_CA"); !ca.empty()) {
    auto pem = vt::readFile(ca);
    if (!pem) refuse("cannot read VT_STANDIN_CA " + ca);
    standIns.trustedCA = *pem;
  }
  vt::runMain(argc, argv, [standIns](vt::App& app) {
    vt::wire(app);
    app.services = standIns;
  });
}
