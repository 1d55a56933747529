#pragma once
// The update state as the client asks for it. Until a release channel is
// configured there is nothing to fetch: the loop marks the first check done at
// once, so the client's splash does not wait for a check that never comes.
#include "core/api.h"

namespace vt::maintenance {

// The status answer: current, release, available, required, checking,
// can_install.
json updateStatusOf(App& app);

json updateStatus(Ctx& c);
// The status after a refresh; with no channel nothing is fetched.
json checkUpdate(Ctx& c);

// Marks the first check done, then waits for the App's stop.
void updateLoop(App& app);

// Registers the update routes.
void installUpdates(App& app);

}  // namespace vt::maintenance
