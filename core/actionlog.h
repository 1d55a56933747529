#pragma once
// The shop's record of who did what: append-only rows of the logs table.
#include <string>

#include "core/api.h"

namespace vt {

// Appends one row through q, the change's own query interface: inside its
// transaction when it has one (so the row commits or rolls back with the
// change), else the App's handle. `at` is the request's "now". Never fails: a
// failed log write must not fail the change it records.
void logAction(db::Q& q, int64_t at, const std::string& user, const std::string& action, const std::string& details);

// GET /api/logs: the newest rows first, at most `limit` (default 200).
json getLogs(Ctx& c);

}  // namespace vt
