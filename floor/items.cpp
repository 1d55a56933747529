#include "floor/items.h"

#include "backoffice/catalog.h"
#include "core/util.h"
#include "floor/messages.h"
#include "floor/plays.h"

namespace vt::floor {
namespace {

bool tracksStock(const backoffice::Product& p) { return p.kind == "goods" && p.track_stock; }

// Stock is worked out here, not in SQL: SQLite would turn an overflowing sum
// into a floating-point value in an integer column.
void moveStock(db::Q& q, int64_t productID, int64_t stock, int64_t delta, int64_t unitCost, const char* reason,
               int64_t itemID, int64_t at, const std::string& user) {
  q.exec("UPDATE products SET stock=? WHERE id=?", checkedSum(stock, delta), productID);
  q.exec("INSERT INTO stock_moves(product_id,qty,unit_cost,reason,ref_id,created_at,user) VALUES(?,?,?,?,?,?,?)",
         productID, delta, unitCost, reason, itemID, at, user);
}

// Every item's total, and the goods and the services of one play (or one bill)
// each, add up to amounts that fit, so no quote of it wraps. Run after the
// writes: a refusal rolls them back with the rest.
void checkTotals(db::Q& q, int64_t playID, int64_t billID) {
  int64_t goods = 0, services = 0;
  auto items = playID > 0 ? loadItems(q, ItemsOf::UnbilledOfSession, playID) : loadItems(q, ItemsOf::Bill, billID);
  for (const Item& it : items) {
    int64_t total = checkedProduct(it.qty, it.unit_price);
    int64_t& sum = it.kind == "service" ? services : goods;
    sum = checkedSum(sum, total);
  }
}

}  // namespace

int64_t checkedProduct(int64_t a, int64_t b) {
  int64_t out = 0;
  if (__builtin_mul_overflow(a, b, &out)) throw ApiError(400, msg::kBadQty);
  return out;
}

int64_t checkedSum(int64_t a, int64_t b) {
  int64_t out = 0;
  if (__builtin_add_overflow(a, b, &out)) throw ApiError(400, msg::kBadQty);
  return out;
}

void addItems(db::Q& q, int64_t playID, int64_t billID, const std::vector<ItemIn>& items, bool merge,
              int64_t now, const std::string& user) {
  bool negativeAllowed = loadSettings(q).buffet.allow_negative_stock;
  for (const ItemIn& in : items) {
    int64_t qty = in.qty == 0 ? 1 : in.qty;
    if (qty < 0 || !isExactNumber(qty)) throw ApiError(400, msg::kBadQty);
    if (in.product_id <= 0) {
      std::string name = cleanText(in.name, 60);
      if (name.empty()) throw ApiError(400, msg::kFreeItemName);
      if (in.unit_price < 0 || !isExactNumber(in.unit_price)) throw ApiError(400, msg::kBadPrice);
      q.exec(
          "INSERT INTO items(session_id,bill_id,product_id,name,kind,icon,category_id,qty,unit_price,unit_cost,"
          "created_at) VALUES(?,?,0,?,'service',?,0,?,?,0,?)",
          playID, billID, name, msg::kFreeItemIcon, qty, in.unit_price, now);
      continue;
    }
    // Read again for every item, so a check sees the stock the earlier items left.
    auto p = backoffice::findProductToSell(q, in.product_id);
    if (!p) throw ApiError(400, msg::kProductNotFound);
    if (!p->active) throw ApiError(400, fillIn(msg::kProductInactive, {p->name}));
    if (tracksStock(*p) && !negativeAllowed && p->stock < qty)
      throw ApiError(400, fillIn(msg::kStockShortOf, {p->name, std::to_string(p->stock)}));
    int64_t itemID = 0;
    std::optional<db::Row> same;
    if (merge && playID > 0)
      same = q.queryOne(
          // The "+" keeps the planner on the play's own few items rather than
          // on every sale of the product.
          "SELECT id,qty FROM items WHERE session_id=? AND +bill_id=0 AND +product_id=? AND unit_price=? ORDER BY id "
          "LIMIT 1",
          playID, p->id, p->price);
    if (same) {
      itemID = same->i(0);
      int64_t merged = checkedSum(same->i(1), qty);
      q.exec("UPDATE items SET qty=? WHERE id=?", merged, itemID);
    } else {
      itemID = q.exec(
                    "INSERT INTO items(session_id,bill_id,product_id,name,kind,icon,category_id,qty,unit_price,"
                    "unit_cost,created_at) VALUES(?,?,?,?,?,?,?,?,?,?,?)",
                    playID, billID, p->id, p->name, p->kind, p->icon, p->category_id, qty, p->price, p->cost, now)
                   .lastInsertId;
    }
    if (tracksStock(*p)) moveStock(q, p->id, p->stock, -qty, p->cost, "sale", itemID, now, user);
  }
  checkTotals(q, playID, billID);
}

void returnItemStock(db::Q& q, int64_t itemID, int64_t qty, const std::string& reason, int64_t at,
                     const std::string& user) {
  if (qty <= 0) return;
  auto item = q.queryOne("SELECT product_id,unit_cost FROM items WHERE id=?", itemID);
  if (!item || item->i(0) == 0) return;
  // What the item took is what its own moves say, not what the product's
  // tracking flag says today: goods sold untracked are not put back once
  // tracking is turned on, and goods sold tracked come back after it is off.
  int64_t taken = -q.queryInt(
      "SELECT COALESCE(SUM(qty),0) FROM stock_moves WHERE ref_id=? AND product_id=? AND reason IN "
      "('sale','return','void')",
      itemID, item->i(0));
  int64_t back = std::min(qty, taken);
  if (back <= 0) return;
  // A deleted product still takes its goods back.
  auto product = q.queryOne("SELECT stock FROM products WHERE id=?", item->i(0));
  if (!product) return;
  moveStock(q, item->i(0), product->i(0), back, item->i(1), reason.c_str(), itemID, at, user);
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
    auto p = backoffice::findProductToSell(t, item->product_id);
    if (p && tracksStock(*p)) {
      if (!loadSettings(t).buffet.allow_negative_stock && p->stock < more)
        throw ApiError(400, fillIn(msg::kStockShort, {p->name}));
      moveStock(t, p->id, p->stock, -more, item->unit_cost, "sale", item->id, at, user);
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
  return mutateActive(c, [&](db::Tx& t, const Session& s, int64_t now) {
    addItems(t, s.id, 0, in.items, true, now, user);
  });
}

json updateSessionItem(Ctx& c) {
  QtyIn in;
  readJSON(c, in);
  // Without a quantity nothing says what the item should become; deleting it
  // would take a slip of the client for an order.
  if (!in.qty || !isExactNumber(*in.qty)) throw ApiError(400, msg::kBadQty);
  int64_t item = pathID(c, "item");
  std::string user = userName(c);
  return mutateActive(c, [&](db::Tx& t, const Session& s, int64_t now) {
    setItemQty(t, s, item, *in.qty, now, user);
  });
}

json deleteSessionItem(Ctx& c) {
  int64_t item = pathID(c, "item");
  std::string user = userName(c);
  return mutateActive(c, [&](db::Tx& t, const Session& s, int64_t now) {
    setItemQty(t, s, item, 0, now, user);
  });
}

}  // namespace vt::floor
