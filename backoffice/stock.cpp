#include "backoffice/stock.h"

#include <cmath>

#include "backoffice/catalog.h"
#include "backoffice/messages.h"
#include "core/actionlog.h"
#include "core/kept_answers.h"
#include "core/settings.h"
#include "core/util.h"
#include "money/arith.h"
#include "money/expenses.h"
#include "money/messages.h"
#include "money/stock.h"

namespace vt::backoffice {
namespace {

struct PurchaseIn {
  int64_t qty = 0;
  int64_t unit_cost = 0;
  bool as_expense = false;
  std::string method_id;
  std::string note;
};
VT_RECORD(PurchaseIn, qty, unit_cost, as_expense, method_id, note)

struct AdjustIn {
  int64_t stock = 0;
  std::string note;
};
VT_RECORD(AdjustIn, stock, note)

Product liveProduct(db::Q& q, int64_t id) {
  auto p = findProduct(q, id);
  if (!p) throw ApiError(404, msg::kProductNotFound);
  return *p;
}

// The average of the stock held and the stock bought, each at its cost, in
// floating point and rounded half away from zero; the purchase's own cost
// when there is nothing to average with.
int64_t averageCost(const Product& p, int64_t qty, int64_t unitCost) {
  if (p.stock <= 0 || p.cost <= 0) return unitCost;
  double v = (static_cast<double>(p.cost) * static_cast<double>(p.stock) +
              static_cast<double>(unitCost) * static_cast<double>(qty)) /
             (static_cast<double>(p.stock) + static_cast<double>(qty));
  return static_cast<int64_t>(std::round(v));  // between the two costs: always in range
}

// The configured method with exactly that id, enabled or not, else cash: a
// purchase never falls back to the default method.
PaymentMethod purchaseMethod(const std::string& id, const PaymentCfg& cfg) {
  for (const PaymentMethod& m : cfg.methods)
    if (m.id == id) return m;
  return {"cash", money::msg::kCashMethodName, "cash", true};
}

}  // namespace

json purchaseStock(Ctx& c) {
  PurchaseIn in;
  readJSON(c, in);
  if (in.qty <= 0) throw ApiError(400, msg::kBadQtyBought);
  if (!isExactNumber(in.qty)) throw ApiError(400, msg::kBadQty);
  if (in.unit_cost < 0 || !isExactNumber(in.unit_cost)) throw ApiError(400, msg::kBadUnitCost);
  int64_t id = pathID(c, "id");
  Product p = liveProduct(c.q(), id);
  PaymentCfg cfg = loadSettings(c.q()).payment;
  int64_t now = nowMs(c.app);
  std::string user = userName(c);
  std::string note = cleanText(in.note, 200);
  int64_t stock = money::checkedAdd(p.stock, in.qty, msg::kBadQty);
  if (!isExactNumber(stock)) throw ApiError(400, msg::kBadQty);
  int64_t amount = money::exactMul(in.unit_cost, in.qty, msg::kBadUnitCost);
  auto write = [&](db::Tx& t) {
    t.exec("UPDATE products SET cost=? WHERE id=?", averageCost(p, in.qty, in.unit_cost), p.id);
    money::moveStock(t, money::StockMove{p.id, in.qty, in.unit_cost, "purchase", 0, note, now, user}, msg::kBadQty);
    if (in.as_expense && amount > 0)
      money::insertExpense(c.app, t,
                           {.title = msg::kPurchaseTitle + p.name + " (" + faNumber(in.qty) + msg::kPurchaseUnits,
                            .category = msg::kPurchaseCategory,
                            .amount = amount,
                            .method = purchaseMethod(in.method_id, cfg),
                            .note = note,
                            .user = user,
                            .at = now});
  };
  return writeOnce(c, write, [&](db::Q& q) { return json{{"product", liveProduct(q, id)}}; });
}

json adjustStock(Ctx& c) {
  AdjustIn in;
  readJSON(c, in);
  if (!isExactNumber(in.stock) || in.stock < -kMaxExactNumber) throw ApiError(400, msg::kBadQty);
  int64_t id = pathID(c, "id");
  Product p = liveProduct(c.q(), id);
  int64_t delta = money::checkedSub(in.stock, p.stock, msg::kBadQty);
  // A count that changes nothing writes nothing, but under a request id its
  // answer is kept still: sent again after a later change it must not adjust.
  if (delta == 0 && !c.once) return json{{"product", p}};
  int64_t now = nowMs(c.app);
  std::string user = userName(c);
  // One transaction: the stock never changes without its move.
  auto write = [&](db::Tx& t) {
    if (delta == 0) return;
    money::moveStock(t, money::StockMove{p.id, delta, p.cost, "adjust", 0, cleanText(in.note, 200), now, user},
                     msg::kBadQty);
    logAction(t, now, user, "stock", fillIn(msg::kLogStockAdjust, {p.name, faNumber(p.stock), faNumber(in.stock)}));
  };
  return writeOnce(c, write, [&](db::Q& q) { return json{{"product", liveProduct(q, id)}}; });
}

json productMoves(Ctx& c) {
  json items = json::array();
  for (const auto& r : c.q().query("SELECT " + db::columns<money::StockMove>() +
                                       " FROM stock_moves WHERE product_id=? ORDER BY id DESC LIMIT 500",
                                   pathID(c, "id")))
    items.push_back(db::scan<money::StockMove>(r));
  return json{{"items", std::move(items)}};
}

}  // namespace vt::backoffice
