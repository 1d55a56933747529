#include "core/actionlog.h"

namespace vt {

void logAction(db::Q& q, int64_t at, const std::string& user, const std::string& action, const std::string& details) {
  auto insert = [&] { q.exec("INSERT INTO logs(at,user,action,details) VALUES(?,?,?,?)", at, user, action, details); };
  // Inside a change, under a savepoint of its own: a refused row is undone
  // alone and the change goes on, while a failure that ended the transaction
  // fails the change at its next statement.
  if (auto* t = dynamic_cast<db::Tx*>(&q)) {
    t->besides(insert);
    return;
  }
  try {
    insert();
  } catch (const std::exception&) {
  }
}

json getLogs(Ctx& c) {
  // No bounds: 0 gives no rows and a negative limit every row, as the engine reads LIMIT.
  int64_t limit = qInt(c, "limit", 200);
  json items = json::array();
  for (const auto& r : c.q().query("SELECT id,at,user,action,details FROM logs ORDER BY id DESC LIMIT ?", limit))
    items.push_back(json{{"id", r.i(0)}, {"at", r.i(1)}, {"user", r.s(2)}, {"action", r.s(3)}, {"details", r.s(4)}});
  return json{{"items", items}};
}

}  // namespace vt
