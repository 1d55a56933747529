#pragma once
// The buffet's catalogue: categories and products.
#include <cstdint>
#include <string>
#include <vector>

#include "core/api.h"
#include "money/products.h"

namespace vt::backoffice {

struct Category {
  int64_t id = 0;
  std::string name;
  std::string icon;
  std::string color;
  int64_t sort = 0;
};
VT_RECORD(Category, id, name, icon, color, sort)
VT_ROW(Category, id, name, icon, color, sort)

// The catalogue's product is the record selling reads.
using money::Product;

// The categories that are not deleted, by sort and then id; throws on a failed read.
std::vector<Category> listCategories(db::Q& q);

// The product with that id that is not deleted, inactive ones included, with
// its sold count; none when there is no such product.
std::optional<Product> findProduct(db::Q& q, int64_t id);

// Trims and cuts the texts, makes the kind "goods" or "service", refuses an
// empty name and a negative price or cost (ApiError 400); a service tracks no stock.
void normalizeProduct(Product& p);

// The code a product created without one gets: one more than the largest
// numeric code (read by its leading digits, deleted products included), or
// "100" below that.
std::string nextProductCode(db::Q& q);

json getCategories(Ctx& c);
json saveCategory(Ctx& c);
json deleteCategory(Ctx& c);
json getProducts(Ctx& c);
json createProduct(Ctx& c);
json updateProduct(Ctx& c);
json deleteProduct(Ctx& c);

// The products that are not deleted, active or not, by sort and then id, each
// with its sold count; throws on a failed read.
std::vector<Product> listProducts(db::Q& q);

}  // namespace vt::backoffice
