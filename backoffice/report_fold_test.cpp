// The report folded from one read of each table against the same figures
// worked out the long way, table by table as the report once did: the
// summary's and the products' own queries, and each bill's day, station,
// plans, hours and customer found one by one. The shops are random: days on
// both sides of a change of the clocks, every kind of payment, discounts,
// voids, goods with and without a product, and price lines stored in forms
// the program never writes; some hold amounts too large to add exactly and
// values stored as fractions or text, which the fold must leave to the
// queries. The tests run with TZ=Asia/Tehran.
#include <gtest/gtest.h>

#include <ctime>
#include <map>
#include <random>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "backoffice/reports.h"
#include "core/app.h"
#include "core/database.h"
#include "core/settings.h"
#include "floor/catalog.h"
#include "money/arith.h"
#include "testing/tempdir.h"
#include "testing/zone.h"

namespace vt::backoffice {
namespace {

using money::addSat;

using testing::utcMs;

// C++ division cuts toward zero, so one is taken off when a remainder is left and the signs
// differ: -1 / 1000 gives 0 and becomes -1. An instant just before 1970 then falls in the second
// it belongs to. b must not be zero.
int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

struct tm localOf(int64_t ms) {
  time_t secs = static_cast<time_t>(floorDiv(ms, 1000));
  struct tm tm {};
  localtime_r(&secs, &tm);
  return tm;
}

// The zero padding makes the order of the texts the order of the dates for four-digit years, which
// theLongWay relies on when it keys its days by this text. tm_year counts from 1900 and tm_mon
// from 0, hence the two corrections.
std::string localDate(int64_t ms) {
  struct tm tm = localOf(ms);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  return buf;
}

// The bills of the range that are not void, in the order they were written.
std::vector<BillRow> billRows(db::Q& q, Range range) {
  std::vector<BillRow> out;
  // Both ends of the range are included. The order matters beyond tidiness: it decides which plan,
  // customer or unlisted station is met first, and that order settles ties in the stable sorts of
  // theLongWay.
  for (const auto& row : q.query("SELECT " + db::columns<BillRow>() +
                                     " FROM bills WHERE status!='void' AND created_at>=? AND created_at<=? "
                                     "ORDER BY created_at,id",
                                 range.from, range.to))
    out.push_back(db::scan<BillRow>(row));
  return out;
}

// What the report gave before it read each table once.
Report theLongWay(App& app, db::Q& q, Range range) {
  Report rep;
  rep.from = range.from;
  rep.to = range.to;
  rep.summary = summarize(app, q, 0, range.from, range.to, loadSettings(q));

  // Ordered by date text, so the days come out sorted at the end with no sort of their own.
  std::map<std::string, DayRow> days;
  // Makes the row on first use, so a payment or expense on a day beyond the prefilled ones still
  // gets its row. The reference stays good while more days are added, because a std::map does not
  // move its entries.
  auto day = [&](int64_t ms) -> DayRow& {
    std::string d = localDate(ms);
    DayRow& row = days[d];
    row.date = d;
    return row;
  };
  // Gives every local day of the range a row, up to the same 800 as the fold, so that a day with
  // no rows shows zeros. The first midnight may lie before range.from; its day is still made, even
  // for a range of one instant.
  for (int i = 0; i < 800; ++i) {
    struct tm tm = localOf(range.from);
    // The day may run past the end of the month, and mktime carries it over: March 10 plus 25 is
    // March 35, read as April 4.
    tm.tm_mday += i;
    tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
    // Lets mktime work out for each date whether summer time holds. The flag of range.from, kept
    // across a change of the clocks, could put midnight an hour off.
    tm.tm_isdst = -1;
    int64_t midnight = static_cast<int64_t>(mktime(&tm)) * 1000;
    // A midnight exactly at range.to still gets its day, since a row may carry that instant.
    if (midnight > range.to) break;
    day(midnight);
  }

  std::vector<StationAgg> stations;
  // Holds places in the vector rather than pointers, because a push_back may move the rows.
  std::unordered_map<int64_t, size_t> stationAt;
  // Listed stations go in before any bill is read, so those nobody played on are reported with
  // zeros, and their listing order settles equal revenues.
  for (const auto& st : floor::listStations(q)) {
    stationAt.emplace(st.id, stations.size());
    stations.push_back({st.id, st.name, st.kind});
  }
  std::vector<PlanAgg> plans;
  std::unordered_map<std::string, size_t> planAt;
  std::vector<CustAgg> customers;
  std::unordered_map<int64_t, size_t> customerAt;
  // Runs beside customers: the entry at a place holds the local dates on which the customer at
  // that place had a bill.
  std::vector<std::set<std::string>> visits;
  // The same addSat as the fold uses, on bills taken in the same order, so sums of huge amounts go
  // through the same steps on both sides.
  auto add = [](int64_t& to, int64_t v) { to = addSat(to, v); };

  for (const BillRow& b : billRows(q, range)) {
    DayRow& d = day(b.created_at);
    add(d.sales, b.total);
    add(d.game, b.game_amount);
    add(d.buffet, b.buffet_amount);
    add(d.service, b.service_amount);
    if (b.type == "session") {
      add(d.sessions, 1);
      // A station missing from the listing gets its row from the first bill that names it. Later
      // bills with another name for the same id add to that row and leave its name alone.
      auto [it, fresh] = stationAt.try_emplace(b.station_id, stations.size());
      if (fresh) stations.push_back({b.station_id, b.station_name, "other"});
      StationAgg& st = stations[it->second];
      add(st.sessions, 1);
      add(st.seconds, b.played_seconds);
      add(st.revenue, b.game_amount);
      // New for each bill, so text that does not parse leaves it empty: the bill still counts for
      // its day and station but adds no plan and no hours.
      std::vector<floor::Line> lines;
      if (auto parsed = parseStored(b.lines)) {
        using bind::lenient;
        lenient(*parsed, lines);
      }
      for (const auto& line : lines) {
        auto [p, made] = planAt.try_emplace(line.plan_label, plans.size());
        if (made) plans.push_back({line.plan_label});
        add(plans[p->second].seconds, line.seconds);
        add(plans[p->second].amount, line.amount);
        // A line with no start, or with an end not after it, still counts for its plan but has no
        // stretch of time to spread. The splitting into hours is shared with the fold, so what is
        // compared here is which stretches get spread.
        if (line.started_at > 0 && line.started_at < line.ended_at)
          spreadOverHours(rep.hourly, line.started_at, line.ended_at);
      }
    }
    // A bill without a customer has been counted for its day and station by now and is only left
    // out of the customers.
    if (b.customer_id > 0) {
      auto [it, fresh] = customerAt.try_emplace(b.customer_id, customers.size());
      if (fresh) {
        customers.push_back(CustAgg{b.customer_id, "", "", 0, 0});
        visits.emplace_back();
      }
      add(customers[it->second].spent, b.total);
      // A visit is a local date, not a bill: three bills on one day insert the same text three
      // times and count once.
      visits[it->second].insert(localDate(b.created_at));
    }
  }
  // The conditions on method and kind are those the fold selects as its seventh column. There they
  // only mark a payment, since the summary's methods need the others as well; here they can filter
  // the rows.
  for (const auto& p : q.query("SELECT created_at,amount FROM payments WHERE void=0 AND method_id!='wallet' AND "
                               "kind IN ('bill','wallet_charge','debt_settle') AND created_at>=? AND created_at<=?",
                               range.from, range.to))
    add(day(p.i(0)).received, p.i(1));
  for (const auto& e : q.query("SELECT created_at,amount FROM expenses WHERE deleted=0 AND created_at>=? AND "
                               "created_at<=?",
                               range.from, range.to))
    add(day(e.i(0)).expenses, e.i(1));

  for (auto& [date, row] : days) rep.daily.push_back(row);
  // Stable, so that equal revenues keep the order in which the rows were made. An unstable sort
  // could order ties differently from one run of the code to another and fail the comparison for
  // no difference in figures.
  std::stable_sort(stations.begin(), stations.end(),
                   [](const StationAgg& a, const StationAgg& b) { return a.revenue > b.revenue; });
  rep.stations = stations;
  std::stable_sort(plans.begin(), plans.end(), [](const PlanAgg& a, const PlanAgg& b) { return a.amount > b.amount; });
  rep.plans = plans;
  // Has to come before the sort below, which moves customers but not visits and so ends the
  // pairing by place.
  for (size_t i = 0; i < customers.size(); ++i) customers[i].visits = static_cast<int64_t>(visits[i].size());
  std::stable_sort(customers.begin(), customers.end(),
                   [](const CustAgg& a, const CustAgg& b) { return a.spent > b.spent; });
  // Cuts only after the sort, so the thirty kept are the biggest spenders. fillShop makes 45
  // customers, enough for the cut to matter.
  if (customers.size() > 30) customers.resize(30);
  // Names are looked up only for the customers kept; one with no row in the table keeps its empty
  // name and phone.
  for (CustAgg& c : customers)
    if (auto r = q.queryOne("SELECT name,phone FROM customers WHERE id=?", c.id)) {
      c.name = r->s(0);
      c.phone = r->s(1);
    }
  rep.customers = customers;
  // Goods with a product group by its id whatever name they carry, while those with product 0 also
  // group by name, so tea and cake sold without a product stay two rows. TOTAL() adds in floating
  // point, and the cast back drops any fraction. Column 6 is the revenue; ties are left as the
  // grouping yields them.
  for (const auto& r :
       q.query("SELECT i.product_id,MAX(i.name),MAX(i.icon),MAX(i.kind),CAST(TOTAL(i.qty) AS INTEGER),"
               "CAST(TOTAL(i.qty*i.unit_price) AS INTEGER),CAST(TOTAL(i.qty*(i.unit_price-i.unit_cost)) AS INTEGER) "
               "FROM items i JOIN bills b ON b.id=i.bill_id WHERE i.bill_id>0 AND b.status!='void' AND "
               "b.created_at>=? AND b.created_at<=? "
               "GROUP BY i.product_id, CASE WHEN i.product_id=0 THEN i.name ELSE '' END "
               "ORDER BY 6 DESC",
               range.from, range.to))
    rep.products.push_back(db::scan<ProdAgg>(r));
  return rep;
}

// What a shop holds beyond what the program writes.
enum class Oddity { none, hugeAmounts, storedAsFractionsOrText };

// Price lines as written, and as a restored or hand-edited file may hold them.
const char* const kOddLines[] = {
    R"([{"plan_label":"شب","seconds":"12","amount":1.5,"price":2.0,"started_at":null}])",
    R"([{"plan_label":7,"amount":3000,"seconds":60.0},{"plan_label":"عادی","amount":-0.0}])",
    R"([1,null,"x",[{"amount":9}],{"amount":400,"plan_label":"عادی","plan_label":"ویژه"}])",
    R"({"plan_label":"not a list","amount":5})",
    "not json at all",
    "",
    "[]",
    R"([{"plan_label":"\u0639\u0627\u062f\u06cc","amount":250,"seconds":30}])",
    "\xEF\xBB\xBF[{\"plan_label\":\"bom\",\"amount\":70}]",
    R"([{"plan_label":"big","amount":18446744073709551615,"seconds":1e400}])",
    R"([{"plan_label":"deep","amount":[[[[[[[[[[1]]]]]]]]]],"seconds":5}])",
};

struct Shop {
  int64_t from = 0;  // the first instant a row may carry
  // The last instant a row may carry, itself included.
  int64_t to = 0;
};

// Every random choice comes from the one generator, so a seed gives the same shop again in the
// same build, and a failing seed can be rerun. Adding, removing or moving a draw changes all the
// rows made after it.
Shop fillShop(db::Q& db, uint32_t seed, Oddity odd) {
  std::mt19937 rng(seed);
  // Both ends can be drawn, and lo must not be above hi.
  auto pick = [&](int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(rng); };
  auto chance = [&](int percent) { return pick(1, 100) <= percent; };
  Shop shop;
  // Tehran put its clocks forward on 2022-03-22 and back on 2022-09-22.
  shop.from = utcMs(2022, 3, 10, 0, 0);
  shop.to = utcMs(2022, 4, 5, 0, 0);
  // Odd seeds get the autumn change of the clocks and even ones the spring change, so seeds 1 to 4
  // cover each twice.
  if (seed % 2) {
    shop.from = utcMs(2022, 9, 12, 0, 0);
    shop.to = utcMs(2022, 10, 2, 0, 0);
  }
  auto at = [&] { return pick(shop.from, shop.to); };
  auto amount = [&](int64_t lo, int64_t hi) {
    int64_t v = pick(lo, hi) / 1000 * 1000;  // round amounts tie often
    // Each such amount fits in int64_t, but two of 2^62 make 2^63, one more than it holds, and a
    // double cannot tell all whole numbers of this size apart. The chance is drawn only for this
    // oddity, so the same seed makes a different shop under each.
    if (odd == Oddity::hugeAmounts && chance(3)) v = pick(int64_t{1} << 60, int64_t{1} << 62);
    return v;
  };
  auto odd_value = [&](int64_t v) -> db::Value {
    if (odd != Oddity::storedAsFractionsOrText || !chance(4)) return v;
    // The added half matters: a whole number given as a double would be stored as an integer again
    // in a column of integer affinity, and nothing odd would be left to find.
    return chance(50) ? db::Value(static_cast<double>(v) + 0.5) : db::Value(std::string("n/a"));
  };
  // As odd_value, but never text.
  auto fraction_value = [&](int64_t v) -> db::Value {
    if (odd != Oddity::storedAsFractionsOrText || !chance(4)) return v;
    return db::Value(static_cast<double>(v) + 0.25);
  };

  std::vector<int64_t> stations, customers;
  // The sort values run against the ids, 6 for the first station down to 1 for the last, so an
  // order by one cannot pass for an order by the other. The last is marked deleted.
  for (int i = 0; i < 6; ++i)
    stations.push_back(db.exec("INSERT INTO stations(name,kind,sort,deleted) VALUES(?,?,?,?)",
                               "ایستگاه " + std::to_string(i + 1), i % 3 ? "ps5" : "billiard", 6 - i, i == 5 ? 1 : 0)
                           .lastInsertId);
  stations.push_back(99);  // a station deleted long ago, known only by the name on its bills
  for (int i = 0; i < 45; ++i)
    customers.push_back(db.exec("INSERT INTO customers(phone,name,created_at) VALUES(?,?,?)",
                                "0912" + std::to_string(2000000 + i), "مشتری " + std::to_string(i + 1), at())
                            .lastInsertId);
  const char* plans[] = {"عادی", "ویژه", "۱ دسته", "۲ دسته", ""};
  const char* goods[] = {"چای", "قهوه", "کیک", "نوشابه"};
  // Repeats are weights: half the bills are paid, and a sixth each are credit, open and void.
  const char* statuses[] = {"paid", "paid", "paid", "credit", "open", "void"};
  const int bills = 400 + static_cast<int>(seed % 7) * 30;
  for (int j = 0; j < bills; ++j) {
    bool play = chance(70);
    int64_t created = at();
    // Puts some bills on the very first and last instants, where a strict comparison in place of
    // an inclusive one would lose them.
    if (chance(5)) created = chance(50) ? shop.from : shop.to;  // on the range's edges
    // The places 0 to 6 are the six stations made above and the long-deleted 99; a sale has
    // station 0.
    int64_t station = play ? stations[static_cast<size_t>(pick(0, 6))] : 0;
    int64_t seconds = play ? pick(0, 5 * 3600) : 0;
    int64_t game = play ? amount(0, 300000) : 0, buffet = amount(0, 200000),
            service = chance(20) ? amount(0, 50000) : 0;
    int64_t discount = chance(25) ? amount(0, 40000) : 0, roundAdjust = chance(30) ? pick(-900, 900) : 0;
    int64_t total = game + buffet + service - discount + roundAdjust;
    const char* status = statuses[pick(0, 5)];
    // A discount can exceed the goods, as 1000 less 40000 is -39000, and the draw needs an upper
    // end no lower than 0.
    int64_t paid = std::string(status) == "paid" ? total : pick(0, std::max<int64_t>(0, total));
    int64_t credit = std::string(status) == "credit" ? total - paid : 0;
    json lines = json::array();
    std::string stored;
    if (play && chance(85)) {
      // The play ends at the instant its bill is written.
      int64_t start = created - seconds * 1000;
      int n = static_cast<int>(pick(1, 3));
      for (int k = 0; k < n; ++k) {
        // Each edge is worked out from the whole, so neighbouring pieces meet exactly and the last
        // ends at created: 10000 ms in three give 0 to 3333, 3333 to 6666 and 6666 to 10000. A
        // play of 0 seconds gives pieces with no length.
        int64_t a = start + (created - start) * k / n, b = start + (created - start) * (k + 1) / n;
        lines.push_back({{"station_name", "ایستگاه"},
                         {"plan_label", plans[pick(0, 4)]},
                         {"seconds", (b - a) / 1000},
                         {"normal_seconds", (b - a) / 1000},
                         {"special_seconds", 0},
                         {"price", 60000},
                         {"special_price", 0},
                         {"amount", amount(0, 100000)},
                         {"started_at", a},
                         {"ended_at", b}});
      }
      stored = lines.dump();
    } else if (play) {
      stored = kOddLines[pick(0, std::size(kOddLines) - 1)];
    } else {
      stored = chance(50) ? "[]" : kOddLines[0];  // a sale's lines are never read
    }
    int64_t customer = chance(75) ? customers[static_cast<size_t>(pick(0, 44))] : 0;
    // The values follow the order of the columns named. A braced list is evaluated from left to
    // right, so the draws inside it keep their order.
    int64_t bill =
        db.execv(
              "INSERT INTO bills(type,station_id,station_name,customer_id,played_seconds,game_exact,game_amount,"
              "buffet_amount,service_amount,buffet_cost,discount,round_adjust,rounding,total,paid,credit,status,lines,"
              "created_at) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
              {play ? "session" : "direct", station,
               station ? "ایستگاه قدیمی " + std::to_string(station) : std::string(), customer, fraction_value(seconds),
               odd_value(game + pick(0, 999)), fraction_value(game), fraction_value(buffet), service,
               odd_value(buffet / 3), odd_value(discount), roundAdjust, odd_value(pick(-500, 500)),
               fraction_value(total), odd_value(paid), credit, status, stored, created})
            .lastInsertId;
    // Goods that sell alike in every bill: their order is the grouping's.
    if (j % 3 == 0)
      for (const char* name : {"هم‌قیمت ب", "هم‌قیمت الف"})
        for (int64_t product : {int64_t{0}, int64_t{8 + j % 2 * 3}, int64_t{9 - j % 2}})
          db.exec(
              "INSERT INTO items(bill_id,product_id,name,qty,unit_price,unit_cost,created_at) "
              "VALUES(?,?,?,1,10000,4000,?)",
              bill, product, name, created);
    for (int g = static_cast<int>(pick(0, 3)); g > 0; --g) {
      int64_t product = pick(0, 3);
      int64_t price = pick(1, 3) * 10000;
      // A quantity of 4 at this price comes to 2^63, just past what an integer can hold, so even a
      // single row's product leaves exact arithmetic.
      if (odd == Oddity::hugeAmounts && chance(2)) price = int64_t{1} << 61;
      // The quantity runs from -1 to 4, so a row may add nothing or take away from its product's
      // figures.
      db.execv(
          "INSERT INTO items(bill_id,product_id,name,icon,kind,qty,unit_price,unit_cost,created_at) "
          "VALUES(?,?,?,?,?,?,?,?,?)",
          {bill, product, product ? "کالا " + std::to_string(product) : goods[pick(0, 3)], chance(50) ? "☕" : "",
           chance(80) ? "goods" : "service", fraction_value(pick(-1, 4)), price, price / 2 - pick(0, 1000), created});
    }
  }
  // Items of no bill yet: a play still running.
  db.exec("INSERT INTO items(bill_id,product_id,name,qty,unit_price,created_at) VALUES(0,1,'کالا 1',5,10000,?)", at());

  // Tournament and wallet_withdraw payments belong in the summary's methods but not in a day's
  // takings, and the same goes for the wallet method below.
  const char* kinds[] = {"bill", "bill", "tournament", "wallet_charge", "debt_settle", "wallet_withdraw"};
  const char* methods[] = {"cash", "pos1", "wallet", "card2"};
  for (int j = 0; j < 600; ++j) {
    // One method is stored under two names, with and without a suffix, so a grouped row has to
    // settle on one: the greater text, as MAX would give.
    std::string method = methods[pick(0, 3)];
    db.execv(
        "INSERT INTO payments(kind,customer_id,method_id,method_name,method_type,amount,void,created_at) "
        "VALUES(?,?,?,?,?,?,?,?)",
        {kinds[pick(0, 5)], customers[static_cast<size_t>(pick(0, 44))], method, method + (chance(50) ? " قدیم" : ""),
         method == "cash" ? "cash" : "card", fraction_value(amount(0, 500000)), chance(10) ? 1 : 0, at()});
  }
  for (int j = 0; j < 80; ++j) {
    std::string method = methods[pick(0, 3)];
    db.execv(
        "INSERT INTO expenses(title,amount,method_id,method_name,method_type,deleted,created_at) "
        "VALUES('شیر',?,?,?,?,?,?)",
        {fraction_value(amount(0, 200000)), method, method + (chance(50) ? " ۲" : ""),
         method == "cash" ? "cash" : "card", chance(10) ? 1 : 0, at()});
  }
  for (int j = 0; j < 30; ++j)
    db.exec("INSERT INTO ledger(customer_id,account,amount,ref_type,created_at) VALUES(?,'wallet',?,?,?)",
            customers[static_cast<size_t>(pick(0, 44))], amount(0, 90000), chance(50) ? "wallet_bonus" : "charge",
            at());
  return shop;
}

// The report's answer as a tree: what the text it is sent as must read.
json reportTree(const Report& r) {
  // The fields are listed by hand, so one added to Report must be added here before the comparison
  // of whole answers can cover it.
  return json{{"summary", r.summary},   {"daily", r.daily},   {"stations", r.stations},
              {"products", r.products}, {"hourly", r.hourly}, {"customers", r.customers},
              {"plans", r.plans},       {"from", r.from},     {"to", r.to}};
}

void expectSameReport(const Report& got, const Report& want) {
  // The parts are compared one at a time first, so a failure names the part that differs, and
  // EXPECT lets the others still be checked. The range's own from and to are compared only in the
  // whole answer.
  EXPECT_EQ(json(got.summary), json(want.summary));
  EXPECT_EQ(json(got.daily), json(want.daily));
  EXPECT_EQ(json(got.stations), json(want.stations));
  EXPECT_EQ(json(got.products), json(want.products));
  EXPECT_EQ(json(got.hourly), json(want.hourly));
  EXPECT_EQ(json(got.customers), json(want.customers));
  EXPECT_EQ(json(got.plans), json(want.plans));
  EXPECT_EQ(reportTree(got).dump(), reportTree(want).dump()) << "the whole answer";
  // The answer as it is sent, written without the tree.
  EXPECT_EQ(reportText(got), reportTree(got).dump());
}

// Three kinds of shop, four seeds and four ranges make 48 reports, each built both ways from the
// same stored rows.
TEST(ReportFold, GivesEveryFigureTheLongWayGives) {
  struct Case {
    const char* name;
    Oddity odd;
  };
  const Case kCases[] = {
      {"a shop as the program writes it", Oddity::none},
      {"amounts too large to add exactly", Oddity::hugeAmounts},
      {"values stored as fractions or text", Oddity::storedAsFractionsOrText},
  };
  for (const auto& c : kCases) {
    for (uint32_t seed = 1; seed <= 4; ++seed) {
      SCOPED_TRACE(std::string(c.name) + ", seed " + std::to_string(seed));
      // Declared before the database, so the directory outlives it even when the scope is left
      // early.
      testing::TempDir dir;
      auto db = openWorkspaceDB(dir / "shop.db");
      Shop shop = db->tx([&](db::Tx& t) { return fillShop(t, seed, c.odd); });
      App app;
      app.workspaceDir = dir.path();
      // A fixed 24 hours rather than a calendar day, so the ranges built from it need not begin or
      // end at a local midnight.
      const int64_t kDay = 86'400'000;
      // The odd millisecond starts the second range just past a whole day. The last range holds no
      // rows at all, yet its empty days and idle stations must still match.
      const Range kRanges[] = {
          {shop.from, shop.to},                               // everything, both edges included
          {shop.from + 3 * kDay + 1, shop.from + 10 * kDay},  // a week inside
          {shop.from + 5 * kDay, shop.from + 5 * kDay},       // one instant
          {shop.to + kDay, shop.to + 2 * kDay},               // after every row
      };
      for (const Range& r : kRanges) {
        SCOPED_TRACE("range " + std::to_string(r.from) + " to " + std::to_string(r.to));
        Report want = theLongWay(app, *db, r);
        expectSameReport(buildReport(app, *db, r), want);
      }
      db->close();
    }
  }
}

}  // namespace
}  // namespace vt::backoffice
