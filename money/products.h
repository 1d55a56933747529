#pragma once
// A product of the buffet as selling reads it: the catalogue's record, and
// the lookup that items and counter sales price and move stock by.
#include <cstdint>
#include <optional>
#include <string>

#include "core/db.h"
#include "platform/bind.h"

namespace vt::money {

// The one row type of the products table: the catalogue reads it, the setup,
// the demo and the catalogue write it. sold is no column of the table: a
// reader that wants it selects it after the columns.
struct Product {
  int64_t warehouse_id = 0;
  int64_t id = 0;
  std::string code;
  std::string name;
  int64_t category_id = 0;
  std::string kind = "goods";
  int64_t price = 0;
  int64_t cost = 0;
  int64_t stock = 0;
  bool track_stock = true;
  std::string icon;
  bool active = true;
  int64_t sort = 0;
  int64_t created_at = 0;  // held, not sent
  int64_t sold = 0;        // units on bills that are not void
};
VT_RECORD(Product, warehouse_id, id, code, name, category_id, kind, price, cost, stock, track_stock, icon, active, sort,
          sold)
VT_ROW(Product, warehouse_id, id, code, name, category_id, kind, price, cost, stock, track_stock, icon, active, sort,
       created_at)

// The product with that id that is not deleted, inactive ones included, with
// its sold count left 0: what selling needs, read without the product's items.
std::optional<Product> findProductToSell(db::Q& q, int64_t id);

// Whether selling the product takes it out of stock.
inline bool tracksStock(const Product& p) { return p.kind == "goods" && p.track_stock; }

}  // namespace vt::money
