#pragma once
// The guard in front of every path under /api/: the request's host must be
// "localhost" or an IP address, a cross-site fetch is refused, and an Origin
// must name exactly the request's own host and port.
#include <httplib.h>

#include <string>

namespace vt {

// The origin guard's decision for a request under /api/: empty when it passes,
// else the refusal's message.
std::string guardRefusal(const httplib::Request& req);

}  // namespace vt
