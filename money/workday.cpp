#include "money/workday.h"

#include "core/api.h"
#include "core/log.h"

namespace vt::money {

Workday scanWorkday(const db::Row& r) {
  Workday w = db::scan<Workday>(r);
  if (w.closed_at != 0) {
    w.diff = w.counted_cash - w.expected_cash;
    auto parsed = parseStored(w.summary);
    if (parsed && parsed->is_object()) {
      const json& s = *parsed;
      auto num = [&](const char* k) -> int64_t {
        auto it = s.find(k);
        int64_t v = 0;
        if (it != s.end() && it->is_number_integer()) bind::lenient(*it, v);  // in range, else 0
        return v;
      };
      w.total_sales = num("sales_total");
      w.received = num("received_total");
    }
  }
  return w;
}

namespace {

std::string openDayQuery() {
  return "SELECT " + db::columns<Workday>() + " FROM workdays WHERE closed_at=0 ORDER BY id DESC LIMIT 1";
}

}  // namespace

Workday currentWorkday(App& app, db::Q& q) {
  const std::string sel = openDayQuery();
  auto rows = q.query(sel);
  if (!rows.empty()) return scanWorkday(rows.front());
  // One conditional statement, so two callers that both found none open one
  // day between them: the engine runs writes one at a time, and the second
  // insert sees the first's row.
  q.exec(
      "INSERT INTO workdays(opened_at) SELECT ? WHERE NOT EXISTS "
      "(SELECT 1 FROM workdays WHERE closed_at=0)",
      nowMs(app));
  rows = q.query(sel);
  if (rows.empty()) throw Error("no open cash day after opening one");
  return scanWorkday(rows.front());
}

int64_t openNextDay(db::Tx& t, int64_t at, int64_t openingCash) {
  return t.exec("INSERT INTO workdays(opened_at,opening_cash) VALUES(?,?)", at, openingCash).lastInsertId;
}

Workday currentWorkdayOrUnsaved(App& app, db::Q& q) {
  Workday unsaved;
  unsaved.opened_at = nowMs(app);
  return orFallback("the open cash day", unsaved, [&] { return currentWorkday(app, q); });
}

void openCashDayOnOpen(App& app, db::DB& h, const std::string&) {
  // A day that cannot be had is not fatal to the open: the readers answer
  // day 0 until one can be opened.
  currentWorkdayOrUnsaved(app, h);
}

}  // namespace vt::money
