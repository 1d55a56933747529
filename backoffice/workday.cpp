#include "backoffice/workday.h"

#include <nlohmann/json.hpp>

#include "core/app.h"
#include "core/neighbours.h"

namespace vt::backoffice {

Workday scanWorkday(const db::Row& r) {
  Workday w;
  w.id = r.i(0);
  w.opened_at = r.i(1);
  w.closed_at = r.i(2);
  w.opening_cash = r.i(3);
  w.counted_cash = r.i(4);
  w.expected_cash = r.i(5);
  w.note = r.s(6);
  w.user = r.s(7);
  w.summary = r.s(8);
  if (w.closed_at != 0) {
    w.diff = w.counted_cash - w.expected_cash;
    auto s = nlohmann::json::parse(w.summary, nullptr, false);
    if (s.is_object()) {
      auto num = [&](const char* k) -> int64_t {
        auto it = s.find(k);
        return it != s.end() && it->is_number_integer() ? it->get<int64_t>() : 0;
      };
      w.total_sales = num("sales_total");
      w.received = num("received_total");
    }
  }
  return w;
}

namespace {

std::string openDayQuery() {
  return std::string("SELECT ") + kWorkdayColumns +
         " FROM workdays WHERE closed_at=0 ORDER BY id DESC LIMIT 1";
}

}  // namespace

Workday currentWorkday(App& app, db::Q& q) {
  const std::string sel = openDayQuery();
  auto rows = q.query(sel);
  if (!rows.empty()) return scanWorkday(rows.front());
  // One conditional statement, so two callers that both found none open one
  // day between them: the engine runs writes one at a time, and the second
  // insert sees the first's row.
  q.exec("INSERT INTO workdays(opened_at) SELECT ? WHERE NOT EXISTS "
         "(SELECT 1 FROM workdays WHERE closed_at=0)",
         nowMs(app));
  rows = q.query(sel);
  if (rows.empty()) throw Error("no open cash day after opening one");
  return scanWorkday(rows.front());
}

Workday currentWorkdayOrUnsaved(App& app, db::Q& q) {
  try {
    return currentWorkday(app, q);
  } catch (const std::exception&) {
    Workday w;
    w.opened_at = nowMs(app);
    return w;
  }
}

void install() {
  neighbours().openCashDay = [](App& app, db::Q& q) {
    Workday w = currentWorkdayOrUnsaved(app, q);
    return CashDay{w.id, w.opened_at, w.opening_cash};
  };
}

}  // namespace vt::backoffice
