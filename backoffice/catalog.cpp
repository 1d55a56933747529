#include "backoffice/catalog.h"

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
// column list reads both.
constexpr const char* kProductsWithSold =
    "(SELECT p.*, COALESCE((SELECT SUM(i.qty) FROM items i JOIN bills b ON b.id=i.bill_id "
    "WHERE i.product_id=p.id AND i.bill_id>0 AND b.status<>'void'),0) AS sold FROM products p)";

}  // namespace

std::vector<Product> listProducts(db::Q& q) {
  std::vector<Product> out;
  for (const auto& r : q.query("SELECT " + db::columns<Product>() + " FROM " + kProductsWithSold +
                               " WHERE deleted=0 ORDER BY sort,id"))
    out.push_back(db::scan<Product>(r));
  return out;
}

}  // namespace vt::backoffice
