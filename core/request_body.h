#pragma once
// Reading a request's body for the JSON reader: its first 20 MiB kept, the
// rest read and dropped, a multipart form read through and marked as not JSON.
#include <httplib.h>

#include "core/api.h"

namespace vt {

// Reads the body of req, when it has one, into out.
void readBody(const httplib::Request& req, const httplib::ContentReader& reader, Body& out);

}  // namespace vt
