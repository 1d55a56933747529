#pragma once
// Requests that the server sees come from an address other than 127.0.0.1:
// the client binds its socket to a local address of this host before it
// connects, as a machine of the network (or another loopback address) would
// reach the server. Nothing leaves this host.
#include <httplib.h>

#include <string>

#include "testing/api.h"
#include "testing/raw_http.h"

namespace vt::testing {

// A POST of body to 127.0.0.1:port from the local address from.
inline Reply postFrom(const std::string& from, int port, const std::string& path, const json& body) {
  httplib::Client cl("127.0.0.1", port);
  cl.set_interface(from);
  cl.set_connection_timeout(5, 0);
  cl.set_read_timeout(60, 0);
  Reply out;
  if (auto r = cl.Post(path, body.dump(), "application/json")) {
    out.status = r->status;
    out.text = r->body;
  }
  return out;
}

}  // namespace vt::testing
