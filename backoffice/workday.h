#pragma once
// Closing cash days and showing them: the day's summary against the cash
// counted, the history of closed days, and the live state's share of the day.
#include <cstdint>
#include <functional>
#include <string>

#include "core/api.h"
#include "money/workday.h"

namespace vt::backoffice {

// The open cash day and its record are the books'; the back office closes
// days and shows them.
using money::currentWorkday;
using money::currentWorkdayOrUnsaved;
using money::scanWorkday;
using money::Workday;

// What the back office asks of the rooms above it, filled in at start-up.
struct Seams {
  // The backup a close asks for after its commit; the answer need not wait
  // for its copy. Runs while the close holds the read side of mu. Never
  // throws: its outcome does not change the close.
  std::function<void(App&)> closeBackup = [](App&) {};
};

Seams& seams(App& app);

// The live state's share of the cash day: workday, the day's figures of
// today (sales, received, open_bills, open_due, sessions) and alerts.low_stock.
// Never fails: a figure whose statement fails reads 0.
json cashDayState(App& app, db::Q& q);

json getWorkday(Ctx& c);
json closeWorkday(Ctx& c);
json listWorkdays(Ctx& c);
json getWorkdayByID(Ctx& c);

}  // namespace vt::backoffice
