#pragma once
// The shop's record of who did what: append-only rows of the logs table.
#include <string>

#include "core/api.h"

namespace vt {

// Appends one row through q (so it commits or rolls back with the change it
// records), or through the App's handle when q is null. Never fails: a failed
// log write must not fail the change.
void logAction(App& app, db::Q* q, const std::string& user, const std::string& action,
               const std::string& details);

// GET /api/logs: the newest rows first, at most `limit` (default 200).
json getLogs(Ctx& c);

}  // namespace vt
