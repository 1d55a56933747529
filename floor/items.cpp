#include "floor/items.h"

#include "core/util.h"
#include "floor/messages.h"
#include "floor/plays.h"
#include "money/arith.h"
#include "money/products.h"
#include "money/stock.h"

namespace vt::floor {
namespace {

using money::tracksStock;

// An item's move: the item is its reference, and its moves carry no note.
void moveItemStock(db::Tx& t, int64_t productID, int64_t delta, int64_t unitCost, const std::string& reason,
                   int64_t itemID, int64_t at, const std::string& user) {
  money::moveStock(t, money::StockMove{productID, delta, unitCost, reason, itemID, "", at, user}, msg::kBadQty);
}

// Every item's total and cost, and the goods, the services and the cost of
// one play (or one bill), all of them together too, are exact numbers, as the
// bill that takes them must hold them. Run after the writes: a refusal rolls
// them back with the rest.
void checkTotals(db::Tx& t, int64_t playID, int64_t billID) {
  int64_t goods = 0, services = 0, cost = 0;
  auto items = playID > 0 ? loadItems(t, ItemsOf::UnbilledOfSession, playID) : loadItems(t, ItemsOf::Bill, billID);
  for (const Item& it : items) {
    int64_t total = money::exactMul(it.qty, it.unit_price, msg::kBadQty);
    if (it.kind == "service") {
      services = money::exactAdd(services, total, msg::kBadQty);
    } else {
      goods = money::exactAdd(goods, total, msg::kBadQty);
      cost = money::exactAdd(cost, money::exactMul(it.qty, it.unit_cost, msg::kBadQty), msg::kBadQty);
    }
  }
  money::exactAdd(goods, services, msg::kBadQty);
}

}  // namespace

void addItems(db::Tx& t, int64_t playID, int64_t billID, const std::vector<ItemIn>& items, bool merge, int64_t now,
              const std::string& user) {
  bool negativeAllowed = loadSettings(t).buffet.allow_negative_stock;
  for (const ItemIn& in : items) {
    int64_t qty = in.qty == 0 ? 1 : in.qty;
    if (qty < 0 || !isExactNumber(qty)) throw ApiError(400, msg::kBadQty);
    if (in.product_id <= 0) {
      std::string name = cleanText(in.name, 60);
      if (name.empty()) throw ApiError(400, msg::kFreeItemName);
      if (in.unit_price < 0 || !isExactNumber(in.unit_price)) throw ApiError(400, msg::kBadPrice);
      t.exec(
          "INSERT INTO items(session_id,bill_id,product_id,name,kind,icon,category_id,qty,unit_price,unit_cost,"
          "created_at) VALUES(?,?,0,?,'service',?,0,?,?,0,?)",
          playID, billID, name, msg::kFreeItemIcon, qty, in.unit_price, now);
      continue;
    }
    // Read again for every item, so a check sees the stock the earlier items left.
    auto p = money::findProductToSell(t, in.product_id);
    if (!p) throw ApiError(400, msg::kProductNotFound);
    if (!p->active) throw ApiError(400, fillIn(msg::kProductInactive, {p->name}));
    if (tracksStock(*p) && !negativeAllowed && p->stock < qty)
      throw ApiError(400, fillIn(msg::kStockShortOf, {p->name, faNumber(p->stock)}));
    int64_t itemID = 0;
    std::optional<db::Row> same;
    if (merge && playID > 0)
      same = t.queryOne(
          // The "+" keeps the planner on the play's own few items rather than
          // on every sale of the product.
          "SELECT id,qty FROM items WHERE session_id=? AND +bill_id=0 AND +product_id=? AND unit_price=? ORDER BY id "
          "LIMIT 1",
          playID, p->id, p->price);
    if (same) {
      itemID = same->i(0);
      int64_t merged = money::exactAdd(same->i(1), qty, msg::kBadQty);
      t.exec("UPDATE items SET qty=? WHERE id=?", merged, itemID);
    } else {
      itemID = t.exec(
                    "INSERT INTO items(session_id,bill_id,product_id,name,kind,icon,category_id,qty,unit_price,"
                    "unit_cost,created_at) VALUES(?,?,?,?,?,?,?,?,?,?,?)",
                    playID, billID, p->id, p->name, p->kind, p->icon, p->category_id, qty, p->price, p->cost, now)
                   .lastInsertId;
    }
    if (tracksStock(*p)) moveItemStock(t, p->id, -qty, p->cost, "sale", itemID, now, user);
  }
  checkTotals(t, playID, billID);
}

void returnItemStock(db::Tx& t, int64_t itemID, int64_t qty, const std::string& reason, int64_t at,
                     const std::string& user) {
  if (qty <= 0) return;
  auto item = t.queryOne("SELECT product_id,unit_cost FROM items WHERE id=?", itemID);
  if (!item || item->i(0) == 0) return;
  // What the item took is what its own moves say, not what the product's
  // tracking flag says today: goods sold untracked are not put back once
  // tracking is turned on, and goods sold tracked come back after it is off.
  int64_t back = std::min(qty, money::takenByItem(t, itemID, item->i(0)));
  // A deleted product still takes its goods back.
  if (back > 0) moveItemStock(t, item->i(0), back, item->i(1), reason, itemID, at, user);
}

void setItemQty(db::Tx& t, const Session& play, int64_t itemID, int64_t qty, int64_t at, const std::string& user) {
  const Item* item = nullptr;
  for (const Item& it : play.items)
    if (it.id == itemID) item = &it;
  if (!item) throw ApiError(404, msg::kItemNotFound);
  int64_t want = qty < 0 ? 0 : qty;
  if (want == item->qty) return;
  if (want < item->qty) {
    returnItemStock(t, item->id, item->qty - want, "return", at, user);
  } else if (item->product_id > 0 && item->kind == "goods") {
    int64_t more = want - item->qty;  // both positive: no wrap
    auto p = money::findProductToSell(t, item->product_id);
    if (p && tracksStock(*p)) {
      if (!loadSettings(t).buffet.allow_negative_stock && p->stock < more)
        throw ApiError(400, fillIn(msg::kStockShort, {p->name}));
      moveItemStock(t, p->id, -more, item->unit_cost, "sale", item->id, at, user);
    }
  }
  if (want < 1) {
    t.exec("DELETE FROM items WHERE id=?", item->id);
    return;
  }
  t.exec("UPDATE items SET qty=? WHERE id=?", want, item->id);
  checkTotals(t, play.id, 0);
}

namespace {

struct ItemsIn {
  std::vector<ItemIn> items;
};
VT_RECORD(ItemsIn, items)

struct QtyIn {
  std::optional<int64_t> qty;
};
VT_RECORD(QtyIn, qty)

}  // namespace

json addSessionItems(Ctx& c) {
  ItemsIn in;
  readJSON(c, in);
  if (in.items.empty()) throw ApiError(400, msg::kNoItems);
  std::string user = userName(c);
  return mutateActive(
      c, [&](db::Tx& t, const Session& s, int64_t now) { addItems(t, s.id, 0, in.items, true, now, user); });
}

json updateSessionItem(Ctx& c) {
  QtyIn in;
  readJSON(c, in);
  // Without a quantity nothing says what the item should become; deleting it
  // would take a slip of the client for an order.
  if (!in.qty || !isExactNumber(*in.qty)) throw ApiError(400, msg::kBadQty);
  int64_t item = pathID(c, "item");
  std::string user = userName(c);
  return mutateActive(c, [&](db::Tx& t, const Session& s, int64_t now) { setItemQty(t, s, item, *in.qty, now, user); });
}

json deleteSessionItem(Ctx& c) {
  int64_t item = pathID(c, "item");
  std::string user = userName(c);
  return mutateActive(c, [&](db::Tx& t, const Session& s, int64_t now) { setItemQty(t, s, item, 0, now, user); });
}

}  // namespace vt::floor
