/*
 * Fills a shop database with a fixed set of rows and answers what opening stock that set gave a
 * product. One table built in memory serves both: writeSampleShop inserts from it and
 * sampleOpeningStock searches it, so the two cannot disagree on a figure. seed looks at the
 * workspace mode and the "seeded" mark, then runs the whole write in one transaction. Tariffs and
 * categories go in before the stations and products that refer to them, because their ids are
 * known only after the insert.
 */
#include "maintenance/demo_seed.h"

#include <cstdint>
#include <vector>

#include "core/database.h"
#include "core/util.h"
#include "maintenance/shop_rows.h"

namespace vt::maintenance {
namespace {

// The practice shop, row for row. Tariffs, categories and products refer to
// each other by their position from 1 in these tables; the ids come from the
// database in this order.
struct SampleTariff {
  const char* name;
  const char* color;
  std::vector<floor::Plan> plans;  // ids "p" + the position from 1
};

struct SampleStation {
  const char* name;
  const char* kind;
  // A position from 1 in the tariffs table. A 0 or a position past the end makes the at() in
  // writeSampleShop throw, which stops the filling.
  int tariff;
};

struct SampleCategory {
  const char* name;
  const char* icon;
  const char* color;
};

struct SampleProduct {
  const char* name;
  const char* icon;
  int category;
  const char* kind;
  int64_t price;
  int64_t cost;
  // For "goods", 0 means that the product's stock is not tracked.
  int64_t stock;
};

struct SampleShop {
  std::vector<SampleTariff> tariffs;
  std::vector<SampleStation> stations;
  std::vector<SampleCategory> categories;
  std::vector<SampleProduct> products;
};

// Built at the first call and kept until the process ends, so references into it stay valid. The
// order of the products is part of the data: their codes and sort values are counted from it, and
// a row put in the middle would shift the codes after it, so sampleOpeningStock would no longer
// recognise those products in shops already filled.
const SampleShop& sampleShop() {
  static const SampleShop kShop{
      {
          {"پلی‌استیشن ۵",
           "#3d8bff",
           {{"p1", "۱ دسته", 80000, 100000},
            {"p2", "۲ دسته", 100000, 125000},
            {"p3", "۳ دسته", 130000, 162500},
            {"p4", "۴ دسته", 160000, 200000},
            {"p5", "آنلاین", 90000, 110000}}},
          {"پلی‌استیشن ۴",
           "#5b7cff",
           {{"p1", "۱ دسته", 60000, 75000},
            {"p2", "۲ دسته", 80000, 100000},
            {"p3", "۳ دسته", 100000, 125000},
            {"p4", "۴ دسته", 120000, 150000}}},
          {"کامپیوتر (PC)", "#00e5ff", {{"p1", "عادی", 50000, 60000}, {"p2", "VIP", 70000, 84000}}},
          {"بیلیارد", "#2ee66b", {{"p1", "میز", 150000, 180000}}},
      },
      {
          {"PS5 ۱", "ps5", 1},
          {"PS5 ۲", "ps5", 1},
          {"PS5 ۳", "ps5", 1},
          {"PS5 VIP", "ps5", 1},
          {"PS4 ۱", "ps4", 2},
          {"PS4 ۲", "ps4", 2},
          {"PC ۱", "pc", 3},
          {"بیلیارد ۱", "billiard", 4},
      },
      {
          {"یخچال", "🧊", "#00e5ff"},
          {"تنقلات", "🍿", "#ffb020"},
          {"کافی‌شاپ", "☕", "#ff7a1a"},
          {"غذا", "🍔", "#ff3b5c"},
          {"خدمات ویژه", "⭐", "#9b6bff"},
      },
      {
          {"نوشابه", "🥤", 1, "goods", 25000, 17000, 24},
          {"آب معدنی", "💧", 1, "goods", 10000, 6000, 24},
          {"انرژی‌زا", "⚡", 1, "goods", 60000, 42000, 12},
          {"دوغ", "🥛", 1, "goods", 20000, 13000, 12},
          {"چیپس", "🍟", 2, "goods", 30000, 21000, 20},
          {"پفک", "🍿", 2, "goods", 25000, 17000, 20},
          {"شکلات", "🍫", 2, "goods", 20000, 14000, 30},
          {"کیک", "🧁", 2, "goods", 20000, 13000, 20},
          {"اسپرسو", "☕", 3, "goods", 50000, 15000, 0},
          {"چای", "🍵", 3, "goods", 20000, 4000, 0},
          {"هات‌چاکلت", "🍫", 3, "goods", 60000, 20000, 0},
          {"ساندویچ", "🥪", 4, "goods", 120000, 70000, 0},
          {"پیتزا", "🍕", 4, "goods", 250000, 150000, 0},
          {"اجاره هدست", "🎧", 5, "service", 30000, 0, 0},
          {"دسته اضافه", "🎮", 5, "service", 20000, 0, 0},
      },
  };
  return kShop;
}

// Every sample tariff's special hours: the night, every day, not switched on.
floor::Special nightHours() { return floor::Special{false, "ساعات شبانه", {floor::Window{"22:00", "02:00", {}}}}; }

void writeSampleShop(db::Tx& t, int64_t now) {
  const SampleShop& shop = sampleShop();
  std::vector<int64_t> tariffIDs, categoryIDs;
  for (const SampleTariff& s : shop.tariffs) {
    floor::Tariff tariff;
    tariff.name = s.name;
    tariff.color = s.color;
    tariff.plans = s.plans;
    tariff.special = nightHours();
    // Collected in table order, so position 3 is found at index 2 below.
    tariffIDs.push_back(db::insertRow(t, "tariffs", floor::tariffRow(tariff, now)).lastInsertId);
  }
  int64_t sort = 1;
  for (const SampleStation& s : shop.stations)
    db::insertRow(t, "stations", station(s.name, s.kind, tariffIDs.at(s.tariff - 1), sort++));
  // Categories are numbered from 1 again, apart from the stations.
  sort = 1;
  for (const SampleCategory& s : shop.categories)
    categoryIDs.push_back(
        db::insertRow(t, "categories", backoffice::Category{0, s.name, s.icon, s.color, sort++}).lastInsertId);
  for (size_t i = 0; i < shop.products.size(); ++i) {
    const SampleProduct& s = shop.products[i];
    money::Product row;
    // The first product gets code 100 and the fifteenth 114; sampleOpeningStock counts the same
    // way.
    row.code = std::to_string(100 + i);
    row.name = s.name;
    row.category_id = categoryIDs.at(s.category - 1);
    row.kind = s.kind;
    row.price = s.price;
    row.cost = s.cost;
    // The practice stock comes without a history: there was no purchase.
    row.stock = s.stock;
    // Goods with a stock of 24 are tracked, goods with 0 (made to order, such as the coffee) and
    // services are not.
    row.track_stock = row.kind == "goods" && s.stock > 0;
    row.icon = s.icon;
    row.sort = static_cast<int64_t>(i) + 1;
    row.created_at = now;
    db::insertRow(t, "products", row);
  }
  db::insertRow(t, "users", access::UserRow{0, "مدیر", "admin", true, "", now});
  // Written in the same transaction as the rows, so the mark is there exactly when they are.
  setMeta(t, "seeded", "1");
}

}  // namespace

int64_t sampleOpeningStock(const std::string& code, const std::string& name) {
  const auto& products = sampleShop().products;
  for (size_t i = 0; i < products.size(); ++i)
    // A shop seeded by an earlier version holds the names as spelled then, without U+200C.
    if (code == std::to_string(100 + i) && withoutZWNJ(name) == withoutZWNJ(products[i].name)) return products[i].stock;
  return 0;
}

void seed(App& app, db::DB& h, const std::string& mode) {
  if (mode == "work") return;
  // A missing mark, like a value other than "1", counts as not yet filled.
  if (lookupMeta(h, "seeded").value_or("") == "1") return;
  h.tx([&](db::Tx& t) { writeSampleShop(t, nowMs(app)); });
}

}  // namespace vt::maintenance
