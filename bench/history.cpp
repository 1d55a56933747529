/*
 * Fills a shop's database with a patterned history in one transaction, then reads back the ids and
 * time bounds it holds. Stations, products and customers go in first, because bills refer to them
 * by id; the closed days follow, oldest first, and the open day comes last. One running bill
 * number passes through all the days, and a bill's status, play, goods and payment follow from it
 * by remainders, so runs of the same size differ in their times but not in their pattern. Debts
 * are summed on the way and set on the customers at the end.
 */
#include "bench/history.h"

#include <algorithm>
#include <chrono>
#include <map>

#include <nlohmann/json.hpp>

#include "core/app.h"
#include "core/database.h"
#include "core/schema.h"
#include "core/util.h"

namespace vt::bench {
namespace {

using nlohmann::json;

constexpr int64_t kDayMs = 86'400'000, kOpenMs = 14 * 3'600'000;

// Times are in milliseconds, the two durations in whole seconds. The amount is the caller's and is
// not worked out here, so it has to agree with the fixed price of 60000 an hour: 4500 seconds go
// with 75000.
json priceLine(const std::string& station, const std::string& plan, int64_t from, int64_t to, int64_t amount) {
  return {{"station_name", station},
          {"plan_label", plan},
          {"seconds", (to - from) / 1000},
          {"normal_seconds", (to - from) / 1000},
          {"special_seconds", 0},
          {"price", 60000},
          {"special_price", 0},
          {"amount", amount},
          {"started_at", from},
          {"ended_at", to}};
}

// Gives eleven digits, distinct for each i: 0 becomes 09121000000. The base keeps the last part at
// seven digits up to i = 8,999,999.
std::string phoneOf(int i) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0912%07d", 1000000 + i);
  return buf;
}

struct Product {
  int64_t id, price, cost, category;
  std::string name, icon;
};

// Everything comes from the rows, so a file just written and one kept from an earlier run are
// described alike. Without bills end is 1, and without cash days firstDay is 0, so a caller
// needing a real time must bring its own.
History readBack(db::Q& q) {
  History h;
  for (const auto& r : q.query("SELECT id FROM customers ORDER BY id")) h.customers.push_back(r.i(0));
  for (const auto& r : q.query("SELECT id FROM products ORDER BY id")) h.products.push_back(r.i(0));
  for (const auto& r : q.query("SELECT id FROM stations ORDER BY id")) h.stations.push_back(r.i(0));
  h.end = q.queryInt("SELECT COALESCE(MAX(created_at),0) FROM bills") + 1;
  h.firstDay = q.queryInt("SELECT COALESCE(MIN(opened_at),0) FROM workdays");
  h.days = static_cast<int>(q.queryInt("SELECT COUNT(*) FROM workdays WHERE closed_at>0"));
  return h;
}

}  // namespace

History seedHistory(const std::string& dbPath, const HistorySize& size) {
  auto db = openWorkspaceDB(dbPath);
  // Products, not bills, mark a file as filled, so a catalogue without a history is also kept. The
  // size asked for is then not compared with what is there, and the times stay those of the run
  // that wrote it.
  if (db->queryInt("SELECT COUNT(*) FROM products") > 0) {
    History h = readBack(*db);
    db->close();
    return h;
  }
  const int64_t now =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  History h;
  // 100,000 bills make 365 days, 1000 make 3, and 100 would round down to none, hence the floor of
  // one day.
  h.days = size.bills > 0 ? static_cast<int>(std::max<int64_t>(1, size.bills * 365 / 100'000)) : 0;
  // The open day began 11 hours ago and its bills run up to a minute ago;
  // the closed days lie one after the other before it.
  const int64_t openedToday = now - 11 * 3'600'000;
  h.firstDay = openedToday - h.days * kDayMs;
  db->tx([&](db::Tx& t) {
    // Without the running figures' triggers, which would read a customer's
    // every bill again for each new one: the server's open makes the figures
    // from the rows, as it does for a file from before them.
    for (std::string_view name : core::kSchemaCode) t.exec("DROP TRIGGER IF EXISTS " + std::string(name));
    const char* kinds[] = {"ps5", "ps5", "billiard"};
    for (int i = 0; i < size.stations; ++i)
      h.stations.push_back(t.exec("INSERT INTO stations(name,kind,tariff_id,sort) VALUES(?,?,0,?)",
                                  "ایستگاه " + std::to_string(i + 1), kinds[i % 3], i)
                               .lastInsertId);
    const char* categories[] = {"نوشیدنی گرم", "نوشیدنی سرد", "تنقلات", "غذا", "خدمات"};
    std::vector<int64_t> categoryIDs;
    for (int i = 0; i < 5; ++i)
      categoryIDs.push_back(t.exec("INSERT INTO categories(name,sort) VALUES(?,?)", categories[i], i).lastInsertId);
    // The bills' lines below hold pointers into this vector, so it must not grow once the
    // catalogue loop is done.
    std::vector<Product> products;
    for (int i = 0; i < size.products; ++i) {
      Product p;
      p.category = categoryIDs[static_cast<size_t>(i) % categoryIDs.size()];
      // Prices run from 10,000 to 90,000 and the cost is two fifths: product 10 sells at 20,000
      // and costs 8,000.
      p.price = 10'000 + (i % 9) * 10'000;
      p.cost = p.price * 2 / 5;
      p.name = std::string(categories[i % 5]) + " " + std::to_string(i / 5 + 1);
      // The icon is also the mark of a service: Product carries no kind, so the bill's sums and
      // its item rows compare this icon. Change it in all of these places together.
      p.icon = i % 5 == 4 ? "🎧" : "🥤";
      bool service = i % 5 == 4;
      p.id = t.exec(
                  "INSERT INTO products(code,name,category_id,kind,price,cost,stock,track_stock,icon,sort,"
                  "created_at) VALUES(?,?,?,?,?,?,?,?,?,?,?)",
                  std::to_string(100 + i), p.name, p.category, service ? "service" : "goods", p.price, p.cost,
                  service ? 0 : 100'000'000, service ? 0 : 1, p.icon, i, h.firstDay)
                 .lastInsertId;
      products.push_back(p);
      h.products.push_back(p.id);
    }
    // Customers are made a second apart from one day before the first opening, so that up to
    // 86,400 of them are older than any bill.
    for (int i = 0; i < size.customers; ++i)
      h.customers.push_back(t.exec("INSERT INTO customers(phone,name,created_at) VALUES(?,?,?)", phoneOf(i),
                                   "مشتری " + std::to_string(i + 1), h.firstDay - kDayMs + i * 1000)
                                .lastInsertId);
    // Past this point the station, customer and product lists serve as divisors of remainders, so
    // none of them may be empty.
    if (size.bills + size.openBills <= 0 || products.empty() || h.customers.empty() || h.stations.empty()) return;

    std::map<int64_t, int64_t> debt;
    // Writes one cash day; closed is 0 for a day still open. first is the running number of its
    // first bill, and span the stretch of milliseconds over which its count bills are spread
    // evenly.
    auto writeDay = [&](int64_t opened, int64_t closed, int64_t first, int64_t count, int64_t span) {
      int64_t wd = t.exec("INSERT INTO workdays(opened_at,closed_at) VALUES(?,?)", opened, closed).lastInsertId;
      int64_t cash = 0;
      for (int64_t k = 0; k < count; ++k) {
        const int64_t j = first + k;
        const size_t uj = static_cast<size_t>(j);
        // The first bill comes a minute after opening. With 274 bills on a closed day the next
        // ones follow about 183.5 seconds apart, and none reaches the end of the span.
        int64_t at = opened + 60'000 + k * span / std::max<int64_t>(1, count);
        bool play = j % 4 != 3;
        // Every fifth bill has no customer (0). A debt never falls on one of these: its number
        // leaves 7 when divided by 50, so 2 when divided by 5. Keep that when changing either
        // remainder, as a debt needs someone to owe it.
        int64_t customer = j % 5 == 4 ? 0 : h.customers[uj % h.customers.size()];
        // Every 50th a debt, every 200th voided, every 500th still open; the
        // rest paid, half in cash and half by card.
        std::string status = j % 50 == 7 ? "credit" : j % 200 == 111 ? "void" : j % 500 == 17 ? "open" : "paid";
        size_t station = uj % h.stations.size();
        std::string stationName = play ? "ایستگاه " + std::to_string(1 + station) : "";
        // Length and price grow together, 15,000 for each 900 seconds, which keeps to 60,000 an
        // hour: bill 9 plays 5400 seconds for 90,000.
        int64_t seconds = play ? 3600 + (j % 7) * 900 : 0;
        int64_t game = play ? 60'000 + (j % 7) * 15'000 : 0;
        json lines = json::array();
        if (play) {
          int64_t start = at - seconds * 1000;
          if (j % 2) {
            // Half of the play in milliseconds, seconds * 1000 / 2. The second line takes what the
            // first leaves of the amount, so the two add up to the game's price.
            int64_t mid = start + seconds * 500;
            lines.push_back(priceLine(stationName, "۱ دسته", start, mid, game / 2));
            lines.push_back(priceLine(stationName, "۲ دسته", mid, at, game - game / 2));
          } else {
            lines.push_back(priceLine(stationName, "۱ دسته", start, at, game));
          }
        }
        // Goods of real products, spread over the whole catalogue: a play has
        // none to three, a sale at the counter one to three.
        int goods = play ? static_cast<int>(j % 4) : 1 + static_cast<int>(j % 3);
        struct Line {
          const Product* p;
          int64_t qty;
        };
        std::vector<Line> sold;
        int64_t buffet = 0, service = 0, cost = 0;
        for (int g = 0; g < goods; ++g) {
          // With 40 products, 7 shares no factor with the count, so the starting place passes over
          // all of them before repeating, and 13 sets the goods of one bill apart. Bill 10 takes
          // products 30 and 3, in quantities 2 and 3.
          const Product& p = products[static_cast<size_t>(j * 7 + g * 13) % products.size()];
          int64_t qty = 1 + (j + g) % 3;
          sold.push_back({&p, qty});
          (p.icon == "🎧" ? service : buffet) += qty * p.price;
          cost += qty * p.cost;
        }
        int64_t total = game + buffet + service;
        // A voided bill keeps its paid figure; an open one has neither paid nor credit.
        int64_t paid = status == "paid" || status == "void" ? total : 0;
        int64_t credit = status == "credit" ? total : 0;
        // The bill goes in before its items, payment and ledger row, which all carry its id.
        int64_t bill =
            t.exec(
                 "INSERT INTO bills(type,station_id,station_name,customer_id,started_at,ended_at,played_seconds,"
                 "billed_minutes,game_exact,game_amount,buffet_amount,service_amount,buffet_cost,total,paid,credit,"
                 "status,lines,void_reason,voided_at,workday_id,day,created_at,user) "
                 "VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,'مدیر')",
                 play ? "session" : "direct", play ? h.stations[station] : 0, stationName, customer,
                 play ? at - seconds * 1000 : 0, play ? at : 0, seconds, seconds / 60.0, game, game, buffet, service,
                 cost, total, paid, credit, status, lines.dump(), status == "void" ? "اشتباه" : "",
                 status == "void" ? at + 60'000 : 0, wd, dayKey(at), at)
                .lastInsertId;
        for (const Line& l : sold)
          t.exec(
              "INSERT INTO items(bill_id,product_id,name,kind,icon,category_id,qty,unit_price,unit_cost,"
              "created_at) VALUES(?,?,?,?,?,?,?,?,?,?)",
              bill, l.p->id, l.p->name, l.p->icon == "🎧" ? "service" : "goods", l.p->icon, l.p->category, l.qty,
              l.p->price, l.p->cost, at);
        if (paid > 0) {
          bool cashPaid = j % 2 == 1;
          t.exec(
              "INSERT INTO payments(kind,bill_id,customer_id,method_id,method_name,method_type,amount,void,"
              "workday_id,day,created_at) VALUES('bill',?,?,?,?,?,?,?,?,?,?)",
              bill, customer, cashPaid ? "cash" : "card", cashPaid ? "نقدی" : "کارت", cashPaid ? "cash" : "card", paid,
              status == "void" ? 1 : 0, wd, dayKey(at), at);
          // Voided bills have odd numbers, so their payments are in cash; they are written with
          // the void flag and left out of the drawer's sum.
          if (cashPaid && status == "paid") cash += paid;
        }
        if (credit > 0) {
          t.exec(
              "INSERT INTO ledger(customer_id,account,amount,ref_type,ref_id,created_at,workday_id) "
              "VALUES(?,'debt',?,'bill',?,?,?)",
              customer, credit, bill, at, wd);
          // The same amount as the ledger row just written, so that the customer's balance equals
          // the sum of their ledger.
          debt[customer] += credit;
        }
      }
      for (int e = 0; e < 3; ++e)
        t.exec(
            "INSERT INTO expenses(title,category,amount,workday_id,day,created_at) VALUES('شیر','بوفه',150000,?,?,?)",
            wd, dayKey(opened + e * 3'600'000), opened + e * 3'600'000);
      // Expected and counted cash are equal, so a closed day shows no difference; the open day has
      // not been counted yet.
      if (closed > 0) t.exec("UPDATE workdays SET expected_cash=?,counted_cash=? WHERE id=?", cash, cash, wd);
    };
    int64_t j = 0;
    for (int d = 0; d < h.days; ++d) {
      // The difference of two running shares loses no bill to rounding: 1000 bills over 3 days
      // give 333, 333 and 334. Without closed bills there are no days, and the division is not
      // reached.
      int64_t count = (d + 1) * size.bills / h.days - d * size.bills / h.days;
      int64_t opened = h.firstDay + d * kDayMs;
      // The span is two minutes short of the 14 open hours: one before the first bill, and one at
      // the end so that a void, stamped a minute after its bill, still falls before closing.
      writeDay(opened, opened + kOpenMs, j, count, kOpenMs - 120'000);
      j += count;
    }
    writeDay(openedToday, 0, j, size.openBills, now - 60'000 - openedToday - 60'000);
    for (const auto& [id, owed] : debt) t.exec("UPDATE customers SET debt=? WHERE id=?", owed, id);
  });
  History out = readBack(*db);
  db->close();
  return out;
}

}  // namespace vt::bench
