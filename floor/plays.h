#pragma once
// What the front desk does to a play: start it, change its plan, pause and
// resume it, move it, correct its start, set a countdown, a customer or a note,
// and cancel it. Each runs in one transaction on one instant taken when the
// request arrives, and answers the play as it stands after the commit.
#include <functional>

#include "core/api.h"
#include "floor/sessions.h"

namespace vt::floor {

// The change of one live play: runs inside the transaction on the play loaded
// there (loadPlay: unpriced, without its customer's figures), and throws to
// roll everything back.
using PlayChange = std::function<void(db::Tx& t, const Session& play, int64_t now)>;

// Loads the play of the path's id in a transaction (404 for none, 400 once it
// has ended), runs the change, commits, and answers {"session"} as committed,
// loaded and priced after the write mutex is released.
json mutateActive(Ctx& c, const PlayChange& change);

json startSession(Ctx& c);
json changePlan(Ctx& c);
json pauseSession(Ctx& c);
json resumeSession(Ctx& c);
json transferSession(Ctx& c);
json setStartTime(Ctx& c);
json setCountdown(Ctx& c);
json setSessionCustomer(Ctx& c);
json setSessionNote(Ctx& c);
json cancelSession(Ctx& c);

}  // namespace vt::floor
