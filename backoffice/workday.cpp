/*
 * Serves the live state's share of the cash day, closes the day and shows past ones. The live
 * figures come from running sums where those are exact and from the rows otherwise, and a figure
 * that cannot be read becomes 0. A close shuts the day, freezes its summary as text, opens the
 * next day and logs it, all within one transaction. From then on the closed day is shown from the
 * frozen text, while an open day is summed afresh on each request.
 */
#include "backoffice/workday.h"

#include <nlohmann/json.hpp>

#include "backoffice/catalog.h"
#include "backoffice/expenses.h"
#include "backoffice/messages.h"
#include "backoffice/stock.h"
#include "backoffice/summary.h"
#include "backoffice/warehouses.h"
#include "core/actionlog.h"
#include "core/kept_answers.h"
#include "core/http.h"
#include "core/log.h"
#include "core/router.h"
#include "core/settings.h"
#include "core/util.h"

namespace vt::backoffice {

namespace {

// The part as read now. A cash day that could not be had, and a figure that
// fell back, are fallbacks: a later poll reads them again.
json readCashDay(App& app, db::Q& q) {
  // This variant gives a day with id 0 when the day cannot be read, so the live state still has
  // something to show.
  Workday day = currentWorkdayOrUnsaved(app, q);
  // A figure whose statement fails reads 0; the answer still goes out. Sums
  // are added as floating point and cut back with saturation, so no stored
  // amount, however absurd, makes one fail.
  auto figures = [&](const char* sql, auto... args) -> std::vector<int64_t> {
    // Two numbers come back whatever happens, as the callers index [0] and [1]: the fallback holds
    // two zeros, and a shorter row is padded with 0.
    return orFallback("a figure of the live state", std::vector<int64_t>{0, 0}, [&] {
      auto r = q.queryOne(sql, args...);
      std::vector<int64_t> out;
      if (r)
        for (size_t i = 0; i < r->size(); ++i) out.push_back(r->i(i));
      out.resize(2, 0);
      return out;
    });
  };
  // The day's running figures where they hold exact sums (see
  // core::schemaFigures), else its rows, read as those figures were.
  auto kept = orFallback("the cash day's running figures", std::optional<db::Row>(), [&] {
    // Sales and receipts have a flag each, so one can be taken from here while the other is summed
    // from the rows. typeof guards against a stored value that is no longer an integer.
    return q.queryOne(
        "SELECT CASE WHEN sales_weight IS NOT NULL AND typeof(sales)='integer' AND typeof(sessions)='integer' "
        "THEN 1 ELSE 0 END, sales, sessions, CASE WHEN received_weight IS NOT NULL AND typeof(received)='integer' "
        "THEN 1 ELSE 0 END, received FROM workday_figures WHERE workday_id=?",
        day.id);
  });
  // Index 0 is the sales total and index 1 the number of session bills. A missing row or a failed
  // read leads to the same sum over the bills as a cleared flag.
  auto sales = kept && kept->i(0) == 1 ? std::vector<int64_t>{kept->i(1), kept->i(2)}
                                       : figures(
                                             "SELECT CAST(TOTAL(total) AS INTEGER), COUNT(CASE WHEN "
                                             "type='session' THEN 1 END) FROM bills "
                                             "WHERE status<>'void' AND workday_id=?",
                                             day.id);
  // Payments from the wallet are left out because the charge that filled it is counted: 100000
  // charged and 30000 of it spent is 100000 received, not 130000.
  auto received = kept && kept->i(3) == 1
                      ? std::vector<int64_t>{kept->i(4), 0}
                      : figures(
                            "SELECT CAST(TOTAL(amount) AS INTEGER) FROM payments WHERE void=0 AND "
                            "method_id<>'wallet' AND kind IN ('bill','wallet_charge','debt_settle','tournament') "
                            "AND workday_id=?",
                            day.id);
  // Not tied to the day: a bill left open on an earlier day still counts. A total of 50000 with
  // 20000 paid and 10000 on credit adds 20000 to the sum due.
  auto open = figures("SELECT COUNT(*), CAST(TOTAL(total-paid-credit) AS INTEGER) FROM bills WHERE status='open'");
  int64_t lowAlert = loadSettings(q).buffet.low_stock_alert;
  auto low = figures(
      "SELECT COUNT(*) FROM products WHERE deleted=0 AND active=1 AND kind='goods' "
      "AND track_stock=1 AND stock<=?",
      lowAlert);
  return json{{"workday", {{"id", day.id}, {"opened_at", day.opened_at}, {"opening_cash", day.opening_cash}}},
              {"today",
               {{"sales", sales[0]},
                {"received", received[0]},
                {"open_bills", open[0]},
                {"open_due", open[1]},
                {"sessions", sales[1]}}},
              {"alerts", {{"low_stock", low[0]}}}};
}

// The part as the handle keeps it (one kept value per type).
struct CashDay {
  json part;
};

}  // namespace

json cashDayState(App& app, db::Q& q) {
  // A transaction that opens the day wrote what the part read, so keeps
  // nothing of it.
  return db::keptRead<CashDay>(q, [&](db::Q& r) { return CashDay{readCashDay(app, r)}; })->part;
}

// One Seams for each App, found by its type. Until closeBackup is assigned, its default does
// nothing, so a close works without it.
Seams& seams(App& app) { return app.rooms.get<Seams>(); }

namespace {

struct CloseIn {
  int64_t counted_cash = 0;
  int64_t next_opening_cash = 0;
  std::string note;
};
VT_RECORD(CloseIn, counted_cash, next_opening_cash, note)

Workday readDay(db::Q& q, int64_t id) {
  auto r = q.queryOne("SELECT " + db::columns<Workday>() + " FROM workdays WHERE id=?", id);
  if (!r) throw ApiError(404, msg::kWorkdayNotFound);
  return scanWorkday(*r);
}

// A closed day's frozen summary; zeros when the stored text does not parse.
json storedSummary(const Workday& w) {
  // The text is read onto a zeroed Summary and turned back to JSON, so the answer has the same
  // keys whatever the stored text holds.
  Summary s;
  if (auto j = parseStored(w.summary)) {
    using bind::lenient;
    lenient(*j, s);
  }
  return s;
}

}  // namespace

json getWorkday(Ctx& c) {
  db::Q& q = c.q();
  Workday day = currentWorkdayOrUnsaved(c.app, q);
  Summary s = summarize(c.app, q, day.id, 0, 0, loadSettings(q));
  // Counts running and paused sessions of any day, since a session may have begun before this one
  // opened.
  int64_t live = q.queryInt("SELECT COUNT(*) FROM sessions WHERE status IN ('active','paused')");
  return json{{"workday", day}, {"summary", s}, {"active_sessions", live}};
}

json closeWorkday(Ctx& c) {
  CloseIn in;
  readJSON(c, in);
  // Refused before the transaction starts, so a bad amount leaves the day open and unchanged.
  if (in.counted_cash < 0 || in.next_opening_cash < 0 || !isExactNumber(in.counted_cash) ||
      !isExactNumber(in.next_opening_cash))
    throw ApiError(400, msg::kBadAmounts);
  // Read once, so the frozen summary and the choice to back up follow the same settings.
  Settings settings = loadSettings(c.q());
  std::string user = userName(c);
  std::string note = cleanText(in.note, 500);
  auto write = [&](db::Tx& t) {
    // Unlike the live state, this uses the variant that throws on a failed read, so a close cannot
    // go on with the unsaved day of id 0.
    Workday day = currentWorkday(c.app, t);
    int64_t now = nowMs(c.app);
    // The day is shut before it is summed, so summarize sees it with its final closed_at. The same
    // time goes to the next day's opening and to the log.
    t.exec("UPDATE workdays SET closed_at=? WHERE id=?", now, day.id);
    Summary s = summarize(c.app, t, day.id, 0, 0, settings);
    t.exec("UPDATE workdays SET counted_cash=?,expected_cash=?,note=?,user=?,summary=? WHERE id=?", in.counted_cash,
           s.expected_cash, note, user, dumpJSON(json(s)), day.id);
    // Comes after the old day is shut, so two days are not open at once, and before the commit, so
    // no other reader finds the books without an open day.
    int64_t nextID = money::openNextDay(t, now, in.next_opening_cash);
    logAction(t, now, user, "workday_close",
              fillIn(msg::kLogWorkdayClose,
                     {faDigits(std::to_string(day.id)), faNumber(s.sales_total), faNumber(s.received_total),
                      faNumber(in.counted_cash), faNumber(s.expected_cash)}));
    return std::pair{day.id, nextID};
  };
  // Takes just the two ids and reads the rest from the tables, so the answer shows what was stored
  // and not what write had in memory.
  auto build = [](db::Q& q, std::pair<int64_t, int64_t> days) {
    Workday w = readDay(q, days.first);
    return json{{"closed", w}, {"next", readDay(q, days.second)}, {"summary", storedSummary(w)}};
  };
  return writeOnce(c, write, build, [&] {
    if (settings.backup.auto_on_close_day) seams(c.app).closeBackup(c.app);
  });
}

// Newest first, 60 unless the caller sets a limit. The open day has closed_at 0 and is left out.
json listWorkdays(Ctx& c) {
  json items = json::array();
  for (const auto& r : c.q().query(
           "SELECT " + db::columns<Workday>() + " FROM workdays WHERE closed_at>0 ORDER BY id DESC LIMIT ? OFFSET ?",
           qInt(c, "limit", 60), qInt(c, "offset", 0)))
    items.push_back(scanWorkday(r));
  return json{{"items", std::move(items)}};
}

json getWorkdayByID(Ctx& c) {
  db::Q& q = c.q();
  Workday w = readDay(q, pathID(c, "id"));
  // The frozen text keeps a closed day's figures as they were at its close, even if its rows
  // change later. The open day, or a closed one with no text, is summed from the rows.
  json s =
      w.closed_at > 0 && !w.summary.empty() ? storedSummary(w) : json(summarize(c.app, q, w.id, 0, 0, loadSettings(q)));
  return json{{"workday", w}, {"summary", std::move(s)}};
}

}  // namespace vt::backoffice
