// The report's products: the goods of the range's bills added up by product.
#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "backoffice/report_parts.h"
#include "money/arith.h"

namespace vt::backoffice {
namespace {

// An item as the products add it up, each figure only where it is stored as
// an integer; a text column read as the query's MAX compares it, by bytes.
struct ItemRow {
  std::optional<int64_t> bill_id;
  std::optional<int64_t> product_id;
  std::string name;
  std::string icon;
  std::string kind;
  std::optional<int64_t> qty;
  std::optional<int64_t> unit_price;
  std::optional<int64_t> unit_cost;
};
VT_ROW(ItemRow, bill_id, product_id, name, icon, kind, qty, unit_price, unit_cost)

// The products' query, for a range whose goods the fold cannot add up as it
// would.
std::vector<ProdAgg> productsByQuery(db::Q& s, Range range) {
  std::vector<ProdAgg> products;
  for (const auto& r :
       s.query("SELECT i.product_id,MAX(i.name),MAX(i.icon),MAX(i.kind),CAST(TOTAL(i.qty) AS INTEGER),"
               "CAST(TOTAL(i.qty*i.unit_price) AS INTEGER),CAST(TOTAL(i.qty*(i.unit_price-i.unit_cost)) AS INTEGER) "
               "FROM items i JOIN bills b ON b.id=i.bill_id WHERE i.bill_id>0 AND b.status!='void' AND "
               "b.created_at>=? AND b.created_at<=? "
               "GROUP BY i.product_id, CASE WHEN i.product_id=0 THEN i.name ELSE '' END "
               "ORDER BY 6 DESC",
               range.from, range.to))
    products.push_back(db::scan<ProdAgg>(r));
  return products;
}

// The goods of the given bills (sorted ids, all in the range and not void)
// added up as the products' query groups, orders and sums them. None when a
// stored value is not an integer or a sum would not be exact.
std::optional<std::vector<ProdAgg>> productsOfBills(db::Q& s, const std::vector<int64_t>& bills) {
  std::vector<ProdAgg> out;
  if (bills.empty()) return out;
  struct Group {
    ProdAgg row;
    ExactSum qty, revenue, profit;
  };
  // Ordered as the grouping orders its groups: the sort by revenue below is
  // stable over that order, as the query's is.
  std::map<std::pair<int64_t, std::string>, Group> groups;
  bool exact = true;
  auto greatest = [](std::string& to, const std::string& v, bool first) {
    if (first || to < v) to = v;
  };
  static const std::string sql = "SELECT " + db::columns<ItemRow>() + " FROM items WHERE bill_id>=? AND bill_id<=?";
  ItemRow item;
  s.eachInPlace(sql, {std::max<int64_t>(1, bills.front()), bills.back()}, [&](const db::Cursor& r) {
    if (!exact) return;
    db::readInPlace(r, item);
    if (!item.bill_id) {
      exact = false;
      return;
    }
    if (!std::binary_search(bills.begin(), bills.end(), *item.bill_id)) return;
    const auto product = item.product_id, qty = item.qty, price = item.unit_price, cost = item.unit_cost;
    int64_t revenue = 0, margin = 0, profit = 0;
    if (!product || !qty || !price || !cost || !money::mulFits(*qty, *price, revenue) ||
        !money::subFits(*price, *cost, margin) || !money::mulFits(*qty, margin, profit)) {
      exact = false;
      return;
    }
    auto [it, fresh] = groups.try_emplace({*product, *product == 0 ? item.name : std::string()});
    Group& g = it->second;
    g.row.product_id = *product;
    greatest(g.row.name, item.name, fresh);
    greatest(g.row.icon, item.icon, fresh);
    greatest(g.row.kind, item.kind, fresh);
    exact = g.qty.add(*qty) && g.revenue.add(revenue) && g.profit.add(profit);
  });
  if (!exact) return std::nullopt;
  for (auto& [key, g] : groups) {
    g.row.qty = g.qty.value();
    g.row.revenue = g.revenue.value();
    g.row.profit = g.profit.value();
    out.push_back(std::move(g.row));
  }
  std::stable_sort(out.begin(), out.end(), [](const ProdAgg& a, const ProdAgg& b) { return a.revenue > b.revenue; });
  return out;
}

}  // namespace

std::vector<ProdAgg> productsOf(db::Q& s, Range r, std::vector<int64_t> sold) {
  std::sort(sold.begin(), sold.end());
  auto products = productsOfBills(s, sold);
  return products ? std::move(*products) : productsByQuery(s, r);
}

}  // namespace vt::backoffice
