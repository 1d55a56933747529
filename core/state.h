#pragma once
// The answers the frame composes from the rooms' parts: the live state, the
// bootstrap, and the workspace switch with the rooms' reasons to refuse it.
#include "core/api.h"

namespace vt {

// GET /api/state: the rooms' state parts (the floor board, the open cash day
// with its takings, the goods running low), the mode, whether the store
// takes the shop's writes (storage) and the server time.
json liveState(Ctx& c);

// GET /api/bootstrap: everything the client needs before it shows a page,
// storage among it.
json getBootstrap(Ctx& c);

// Whether the store takes the active database's writes: null, or why not:
// "full" (a write met a full disk; one may land once space is freed),
// "read_only" (the file or its file system takes no writes), "opened_full"
// (opened for reading only, the disk being full at the start).
json storageState(const App& app);

// POST /api/workspace/switch (raw): makes another workspace the active one.
void switchWorkspace(Ctx& c);

// Merges from into into, key by key; nested objects merge, anything else
// replaces. Taken by value, so a part handed over as a temporary is moved in.
void mergeInto(json& into, json from);

}  // namespace vt
