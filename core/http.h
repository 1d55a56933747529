#pragma once
// Writing answers: every JSON answer and every error goes out through these.
#include <httplib.h>

#include <exception>
#include <nlohmann/json.hpp>

namespace vt {

using json = nlohmann::json;

inline constexpr const char* kJSONType = "application/json; charset=utf-8";

// Compact JSON and one line feed, no caching; invalid UTF-8 is replaced rather
// than failing the answer. Written by the streaming writer (core/json_writer.h),
// byte for byte as dumpJSON gives the value; a binary leaf holds text that the
// writer made already (jw::rawLeaf) and goes out as it is.
void writeJSON(httplib::Response& res, int status, const json& value);

// An API error anywhere in the chain answers its status and message, the
// no-row error 404, anything else a logged 500.
void writeErr(httplib::Response& res, const std::exception& e);

// The compact text writeJSON sends (without the line feed).
std::string dumpJSON(const json& value);

}  // namespace vt
