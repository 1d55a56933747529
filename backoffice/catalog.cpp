#include "backoffice/catalog.h"

#include <limits>

#include "backoffice/messages.h"
#include "backoffice/warehouses.h"
#include "core/actionlog.h"
#include "core/util.h"
#include "money/stock.h"

namespace vt::backoffice {

std::vector<Category> listCategories(db::Q& q) {
  std::vector<Category> out;
  for (const auto& r :
       q.query("SELECT " + db::columns<Category>() + " FROM categories WHERE deleted=0 ORDER BY sort,id"))
    out.push_back(db::scan<Category>(r));
  return out;
}

namespace {

// The products table with each row's sold count beside its columns, so one
// column list reads both. The count is the one kept beside the product
// (core::schemaFigures) while it is exact, else read from the items as it
// was before it was kept: added as floating point and cut back with
// saturation, so no stored quantity makes the read fail.
constexpr const char* kProductsWithSold =
    "(SELECT p.*, CASE WHEN k.product_id IS NULL THEN 0 WHEN k.weight IS NOT NULL AND typeof(k.sold)='integer' "
    "THEN k.sold ELSE (SELECT CAST(TOTAL(i.qty) AS INTEGER) FROM items i JOIN bills b ON b.id=i.bill_id "
    "WHERE i.product_id=p.id AND i.bill_id>0 AND b.status<>'void') END AS sold FROM products p "
    "LEFT JOIN product_sold k ON k.product_id=p.id)";

// The product's columns and, after them, its sold count.
Product scanWithSold(const db::Row& r) {
  Product p = db::scan<Product>(r);
  p.sold = r.i(db::columnCount<Product>());
  return p;
}

const std::string& selectWithSold() {
  static const std::string sql = "SELECT " + db::columns<Product>() + ",sold FROM " + kProductsWithSold;
  return sql;
}

}  // namespace

std::optional<Product> findProduct(db::Q& q, int64_t id) {
  auto r = q.queryOne(selectWithSold() + " WHERE id=? AND deleted=0", id);
  if (!r) return std::nullopt;
  return scanWithSold(*r);
}

std::vector<Product> listProducts(db::Q& q) {
  std::vector<Product> out;
  for (const auto& r : q.query(selectWithSold() + " WHERE deleted=0 ORDER BY sort,id")) out.push_back(scanWithSold(r));
  return out;
}

void normalizeProduct(Product& p) {
  p.name = cleanText(p.name, 60);
  p.code = cleanText(p.code, 20);
  p.icon = cleanText(p.icon, 8);
  if (p.name.empty()) throw ApiError(400, msg::kProductNameRequired);
  if (p.kind != "service") p.kind = "goods";
  if (p.price < 0 || p.cost < 0) throw ApiError(400, msg::kNegativePrice);
  // Held to the figures the client shows exactly, as every other amount is.
  if (!isExactNumber(p.price) || !isExactNumber(p.cost)) throw ApiError(400, msg::kNegativePrice);
  if (p.kind == "service") p.track_stock = false;
}

std::string nextProductCode(db::Q& q) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  bool any = false;
  int64_t largest = 0;
  for (const auto& r : q.query("SELECT code FROM products WHERE code GLOB '[0-9]*'")) {
    std::string code = r.s(0);
    size_t digits = 0;
    while (digits < code.size() && code[digits] >= '0' && code[digits] <= '9') ++digits;
    // A run beyond the 64-bit range reads as its largest value.
    int64_t v = parsePathID(std::string_view(code).substr(0, digits));
    if (!any || v > largest) largest = v;
    any = true;
  }
  if (!any || largest < 100) return "100";
  // Codes need not be unique: at the top of the range the next code stays
  // there rather than wrapping to a negative number.
  return std::to_string(largest == kMax ? kMax : largest + 1);
}

json getCategories(Ctx& c) { return json{{"items", listCategories(c.q())}}; }

json saveCategory(Ctx& c) {
  Category in;
  readJSON(c, in);
  in.name = cleanText(in.name, 40);
  in.icon = cleanText(in.icon, 8);
  in.color = cutCodePoints(in.color, 32);  // kept as sent, but cut: the bootstrap carries it
  if (in.name.empty()) throw ApiError(400, msg::kCategoryNameRequired);
  db::Q& q = c.q();
  int64_t id = pathID(c, "id");
  if (id >= 1) {
    q.exec("UPDATE categories SET name=?,icon=?,color=?,sort=? WHERE id=?", in.name, in.icon, in.color, in.sort, id);
    in.id = id;
  } else {
    in.id = db::insertRow(q, "categories", in).lastInsertId;
  }
  return json{{"category", in}};
}

json deleteCategory(Ctx& c) {
  int64_t id = pathID(c, "id");
  // Both writes or neither, and a failed one is the answer: "ok" would claim
  // a deletion that did not happen.
  c.app.tx([&](db::Tx& t) {
    t.exec("UPDATE categories SET deleted=1 WHERE id=?", id);
    t.exec("UPDATE products SET category_id=0 WHERE category_id=?", id);
  });
  return nullptr;
}

json getProducts(Ctx& c) {
  db::Q& q = c.q();
  return json{{"items", listProducts(q)}, {"categories", listCategories(q)}};
}

namespace {

Product readBack(db::Q& q, int64_t id) {
  auto p = findProduct(q, id);
  if (!p) throw NoRowError();  // gone under a write we hold the mutex for: not expected
  return *p;
}

}  // namespace

json createProduct(Ctx& c) {
  Product p;  // track_stock and active start true
  readJSON(c, p);
  db::Q& q = c.q();
  validateWarehouse(q, p.warehouse_id);
  normalizeProduct(p);
  // Only a creation writes the stock: an update ignores the body's.
  if (!isExactNumber(p.stock) || p.stock < -kMaxExactNumber) throw ApiError(400, msg::kBadQty);
  // Caller holds wmu: the largest code read here cannot be taken before the insert.
  if (p.code.empty()) p.code = nextProductCode(q);
  int64_t now = nowMs(c.app);
  std::string user = userName(c);
  int64_t id = c.app.tx([&](db::Tx& t) {
    p.created_at = now;
    int64_t id = db::insertRow(t, "products", p).lastInsertId;
    // No stock without its move: a failed move takes the product with it.
    if (p.stock != 0 && p.track_stock)
      money::writeOpeningMove(t, money::StockMove{id, p.stock, p.cost, "adjust", 0, msg::kInitialStock, now, user});
    return id;
  });
  logAction(q, now, user, "product", msg::kLogProductCreated + p.name);
  return json{{"product", readBack(q, id)}};
}

json updateProduct(Ctx& c) {
  db::Q& q = c.q();
  auto stored = findProduct(q, pathID(c, "id"));
  if (!stored) throw ApiError(404, msg::kProductNotFound);
  Product p = *stored;
  readJSON(c, p);
  p.id = stored->id;
  validateWarehouse(q, p.warehouse_id);
  normalizeProduct(p);
  q.exec(
      "UPDATE products SET code=?,name=?,category_id=?,kind=?,price=?,cost=?,track_stock=?,icon=?,active=?,"
      "sort=?,warehouse_id=? WHERE id=?",
      p.code, p.name, p.category_id, p.kind, p.price, p.cost, p.track_stock, p.icon, p.active, p.sort, p.warehouse_id,
      p.id);
  logAction(q, nowMs(c.app), userName(c), "product", msg::kLogProductEdited + p.name);
  return json{{"product", readBack(q, p.id)}};
}

json deleteProduct(Ctx& c) {
  int64_t id = pathID(c, "id");
  db::Q& q = c.q();
  // A failed write is the answer: "ok" would claim a deletion that did not happen.
  q.exec("UPDATE products SET deleted=1,active=0 WHERE id=?", id);
  logAction(q, nowMs(c.app), userName(c), "product", msg::kLogProductDeleted + faDigits(std::to_string(id)));
  return nullptr;
}

}  // namespace vt::backoffice
