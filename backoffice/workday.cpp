#include "backoffice/workday.h"

#include <nlohmann/json.hpp>

#include "backoffice/catalog.h"
#include "backoffice/expenses.h"
#include "backoffice/stock.h"
#include "backoffice/warehouses.h"
#include "core/router.h"
#include "core/settings.h"

namespace vt::backoffice {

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

json cashDayState(App& app, db::Q& q) {
  Workday day = currentWorkdayOrUnsaved(app, q);
  // A figure whose statement fails reads 0; the answer still goes out. Sums
  // are added as floating point and cut back with saturation, so no stored
  // amount, however absurd, makes one fail.
  auto figures = [&](const char* sql, auto... args) -> std::vector<int64_t> {
    try {
      auto r = q.queryOne(sql, args...);
      std::vector<int64_t> out;
      if (r)
        for (size_t i = 0; i < r->size(); ++i) out.push_back(r->i(i));
      out.resize(2, 0);
      return out;
    } catch (const std::exception&) {
      return {0, 0};
    }
  };
  auto sales = figures(
      "SELECT CAST(TOTAL(total) AS INTEGER), COUNT(CASE WHEN type='session' THEN 1 END) FROM bills "
      "WHERE status<>'void' AND workday_id=?",
      day.id);
  auto received = figures(
      "SELECT CAST(TOTAL(amount) AS INTEGER) FROM payments WHERE void=0 AND method_id<>'wallet' "
      "AND kind IN ('bill','wallet_charge','debt_settle','tournament') AND workday_id=?",
      day.id);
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

void openCashDayOnOpen(App& app, db::DB& h, const std::string&) {
  // A day that cannot be had is not fatal to the open: the readers answer
  // day 0 until one can be opened.
  currentWorkdayOrUnsaved(app, h);
}

void install(App& app) {
  Hooks& h = app.hooks;
  h.state.push_back({"cash day", cashDayState});
  using F = BootstrapPart::OnFailure;
  h.bootstrap.push_back({"categories", [](App&, db::Q& q) { return json(listCategories(q)); }, F::SentAsNull});
  h.bootstrap.push_back({"products", [](App&, db::Q& q) { return json(listProducts(q)); }, F::SentAsNull});
  h.bootstrap.push_back({"warehouses", [](App&, db::Q& q) { return json(listWarehouses(q)); }, F::SentAsNull});
  h.routes.push_back([](Router& r) {
    r.handle("GET", "/api/warehouses", getWarehouses);
    r.handle("POST", "/api/warehouses", saveWarehouse, kAdminOnly);
    r.handle("PUT", "/api/warehouses/{id}", saveWarehouse, kAdminOnly);
    r.handle("DELETE", "/api/warehouses/{id}", deleteWarehouse, kAdminOnly);
    r.handle("GET", "/api/categories", getCategories);
    r.handle("POST", "/api/categories", saveCategory, kAdminOnly);
    r.handle("PUT", "/api/categories/{id}", saveCategory, kAdminOnly);
    r.handle("DELETE", "/api/categories/{id}", deleteCategory, kAdminOnly);
    r.handle("GET", "/api/products", getProducts);
    r.handle("POST", "/api/products", createProduct, kAdminOnly);
    r.handle("PUT", "/api/products/{id}", updateProduct, kAdminOnly);
    r.handle("DELETE", "/api/products/{id}", deleteProduct, kAdminOnly);
    r.handle("POST", "/api/products/{id}/purchase", purchaseStock, kAdminOnly);
    r.handle("POST", "/api/products/{id}/adjust", adjustStock, kAdminOnly);
    r.handle("GET", "/api/products/{id}/moves", productMoves);
    r.handle("GET", "/api/expenses", listExpenses);
    r.handle("POST", "/api/expenses", createExpense);
    r.handle("DELETE", "/api/expenses/{id}", deleteExpense, kAdminOnly);
  });
}

}  // namespace vt::backoffice
