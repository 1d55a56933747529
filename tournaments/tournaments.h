#pragma once
// Tournaments in the shop: each one a document stored whole, changed only
// through versioned, idempotent commands, its matches played on the shop's
// stations, its money booked in the shop's books.
#include <functional>
#include <optional>
#include <string>

#include "core/app.h"
#include "core/db.h"

namespace vt::tournaments {

// The routes, the workspace switch's busy test, and the sample tournaments'
// opening step.
void install(App& app);

// A match of some tournament holds the station (running, paused or
// submitted); true also when the documents cannot be read, logged with the
// document's id.
bool cupBusy(App& app, db::Q& q, int64_t stationID);

// The same test for many stations, reading the documents once.
std::function<bool(int64_t)> cupHeldStations(App& app, db::Q& q);

// Any match of any tournament holds a station; true also when the documents
// cannot be read.
bool cupAnyBusy(App& app, db::Q& q);

// Why the first document that can hold a station does not decode, or none
// when all of them do. Keeps nothing: q may be a file looked at before it is
// restored.
std::optional<std::string> cupHoldingUnreadable(db::Q& q);

// Writes the four sample tournaments into a demo workspace's database, once
// per database.
void seedCups(App& app, db::DB& h, const std::string& mode);

}  // namespace vt::tournaments
