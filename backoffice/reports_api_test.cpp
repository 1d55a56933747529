// The reports of a range over HTTP: where each bill's figures land (its day,
// station, plans, hours, customer, products), what a void bill, a sale at the
// counter and a tournament fee count in, and the range the query gives.
#include <gtest/gtest.h>

#include <ctime>
#include <limits>

#include "money/money_fixture.h"

namespace vt {
namespace {

using testing::Reply;

// Each helper drives the HTTP API at the instant held in clockMs, so a test decides which day and
// hour a bill falls in by setting the clock before the call. The export and customer suites derive
// from this class to share the helpers.
class Reports : public testing::MoneyFixture {
 protected:
  // A fixed 24 hours: kMidnight + n * kDay is a local midnight only while the zone keeps one
  // offset over the days a test uses.
  static constexpr int64_t kDay = 24 * 60 * kMinute;
  // 2026-01-01, a Thursday, at 00:00 local time.
  static constexpr int64_t kMidnight = kTen - 10 * 60 * kMinute;
  // The row index in the hourly table, where 0 is Sunday; the row after it is Friday's.
  static constexpr int kThursday = 4;

  // The status check does not stop the test, so a refused request still goes on to have its body
  // parsed.
  json report(int64_t from, int64_t to) {
    Reply r = get("/api/reports?from=" + std::to_string(from) + "&to=" + std::to_string(to));
    EXPECT_EQ(r.status, 200) << r.text;
    return r.body();
  }
  // A play on the station from one instant to another, checked out unpaid.
  json playBill(int64_t stationID, int64_t from, int64_t to, int64_t customerID = 0) {
    // The clock stands at `from` for the start and at `to` for the checkout, so the play lasts to
    // - from and the bill is dated `to`. The clock stays at `to` afterwards, and whatever the test
    // does next happens then.
    clockMs = from;
    json body = {{"station_id", stationID}};
    if (customerID) body["customer_id"] = customerID;
    int64_t id = start(body)["id"];
    clockMs = to;
    return settled(checkout(id, json::object()));
  }
  // Sent with an empty payments list, so the bill stays unpaid until a test pays it.
  json sale(std::initializer_list<json> items, int64_t customerID = 0) {
    json body = {{"items", json::array()}, {"payments", json::array()}};
    // Pushed one at a time so that items is a JSON array even when there is a single line.
    for (const json& i : items) body["items"].push_back(i);
    if (customerID) body["customer_id"] = customerID;
    return settled(post("/api/sales", body));
  }
  // Names no product, so the line is stored under product_id 0 and the report groups it by its
  // name.
  static json line(const std::string& name, int64_t price, int64_t qty = 1) {
    return {{"name", name}, {"unit_price", price}, {"qty", qty}};
  }
  // Gives a copy of the first match. Each row must hold the key, since reading a missing one from
  // a const object is undefined.
  static json rowOf(const json& rows, const char* key, const json& value) {
    for (const auto& r : rows)
      if (r[key] == value) return r;
    // A JSON null, which tests compare with nullptr to show that a row is absent.
    return nullptr;
  }
};

TEST_F(Reports, EachBillLandsInItsDayStationPlansHoursAndProducts) {
  // 13:40 to 15:10 is 5400 seconds: 1200 in hour 13, 3600 in hour 14 and 600 in hour 15.
  json afternoon = playBill(s1, kMidnight + (13 * 60 + 40) * kMinute, kMidnight + (15 * 60 + 10) * kMinute);
  // 23:30 to 00:40 is 4200 seconds: 1800 on Thursday and 2400 on Friday. The checkout comes after
  // midnight, so the whole bill counts in Friday's row while its hours are split between the two
  // days.
  json night = playBill(s2, kMidnight + (23 * 60 + 30) * kMinute, kMidnight + kDay + 40 * kMinute);
  clockMs = kMidnight + kDay + 50 * kMinute;
  json counter = sale({line("چای", 20000, 3), line("چای", 20000, 1), line("قهوه", 50000)});
  // Has the same name as the sold tea, so if the void bill were counted the tea's revenue would be
  // 179000 instead of 80000.
  json voided = sale({line("چای", 99000)});
  ASSERT_EQ(post("/api/bills/" + std::to_string(voided["id"].get<int64_t>()) + "/void", {{"reason", "اشتباه"}}).status,
            200);

  json r = report(kMidnight, clockMs);
  EXPECT_EQ(r["from"], kMidnight);
  EXPECT_EQ(r["to"], clockMs.load());

  // The hours of each play in its weekday's row; the night continues into
  // Friday at hour 0.
  json hours = r["hourly"];
  ASSERT_EQ(hours.size(), 7u);
  EXPECT_EQ(hours[kThursday][13], 1200);
  EXPECT_EQ(hours[kThursday][14], 3600);
  EXPECT_EQ(hours[kThursday][15], 600);
  EXPECT_EQ(hours[kThursday][23], 1800);
  EXPECT_EQ(hours[kThursday + 1][0], 2400);
  // The five cells checked above already add up to 9600, so a second put in any other cell shows
  // up in this sum.
  int64_t all = 0;
  for (const auto& row : hours) {
    ASSERT_EQ(row.size(), 24u);
    for (const auto& cell : row) all += cell.get<int64_t>();
  }
  EXPECT_EQ(all, 5400 + 4200) << "the counter sale adds no play time";

  // Days by the bill's instant: the night's bill is Friday's.
  json days = r["daily"];
  ASSERT_EQ(days.size(), 2u);
  EXPECT_EQ(days[0]["date"], "2026-01-01");
  EXPECT_EQ(days[0]["sales"], afternoon["total"]);
  EXPECT_EQ(days[0]["sessions"], 1);
  EXPECT_EQ(days[1]["date"], "2026-01-02");
  EXPECT_EQ(days[1]["sales"], night["total"].get<int64_t>() + counter["total"].get<int64_t>());
  EXPECT_EQ(days[1]["buffet"], counter["buffet_amount"]);
  EXPECT_EQ(days[1]["sessions"], 1) << "the sale at the counter is not a play";

  // Every live station has a row, those without bills at zero; highest takings first.
  json stations = r["stations"];
  ASSERT_EQ(stations.size(), 4u);
  json first = rowOf(stations, "station_id", s1);
  EXPECT_EQ(first["sessions"], 1);
  EXPECT_EQ(first["seconds"], 5400);
  EXPECT_EQ(first["revenue"], afternoon["game_amount"]);
  EXPECT_EQ(
      rowOf(stations, "station_id", s4),
      json(
          {{"station_id", s4}, {"name", "بیلیارد"}, {"kind", "ps5"}, {"sessions", 0}, {"seconds", 0}, {"revenue", 0}}));
  // Only a non-increasing order is asked for, as the stations without takings tie at zero.
  for (size_t i = 1; i < stations.size(); ++i) EXPECT_GE(stations[i - 1]["revenue"], stations[i]["revenue"]);

  // Both plays were priced under one label, so their seconds meet in a single row.
  ASSERT_EQ(r["plans"].size(), 1u);
  EXPECT_EQ(r["plans"][0]["label"], "۱ دسته");
  EXPECT_EQ(r["plans"][0]["seconds"], 5400 + 4200);

  // Free-text lines of one name make one product row; the void bill's none.
  json products = r["products"];
  ASSERT_EQ(products.size(), 2u);
  // The lines of 3 and 1 at 20000 give a quantity of 4 and a revenue of 80000. No cost is stored
  // for them, so the profit equals the revenue. The coffee, at 50000, sorts after it.
  EXPECT_EQ(products[0], json({{"product_id", 0},
                               {"name", "چای"},
                               {"icon", "✨"},
                               {"kind", "service"},
                               {"qty", 4},
                               {"revenue", 80000},
                               {"profit", 80000}}))
      << products.dump();
  EXPECT_EQ(products[1]["name"], "قهوه");

  // The void bill is counted here, but its 99000 stays out of sales_total below.
  EXPECT_EQ(r["summary"]["void_count"], 1);
  EXPECT_EQ(r["summary"]["sales_total"],
            afternoon["total"].get<int64_t>() + night["total"].get<int64_t>() + counter["total"].get<int64_t>());
}

TEST_F(Reports, DaysOfTheRangeAreListedWithoutBills) {
  clockMs = kMidnight + kDay + 12 * 60 * kMinute;
  json b = sale({line("کیک", 70000)});
  // The last millisecond of 3 January. Both ends of a range are included, so one millisecond more
  // would bring in a fourth day.
  clockMs = kMidnight + 3 * kDay - 1;
  json days = report(kMidnight, clockMs)["daily"];
  ASSERT_EQ(days.size(), 3u);
  // Comparing the whole object also pins the set of fields a day has.
  EXPECT_EQ(days[0], json({{"date", "2026-01-01"},
                           {"sales", 0},
                           {"game", 0},
                           {"buffet", 0},
                           {"service", 0},
                           {"received", 0},
                           {"expenses", 0},
                           {"sessions", 0}}));
  EXPECT_EQ(days[1]["sales"], 70000);
  EXPECT_EQ(days[2]["date"], "2026-01-03");
  EXPECT_EQ(days[2]["sales"], 0);

  // No range at all: today from its local midnight to now, one row.
  json today = get("/api/reports").body();
  // The missing `from` reads as 0, which is below 1, and becomes the midnight of the clock's own
  // day, 3 January.
  EXPECT_EQ(today["from"], kMidnight + 2 * kDay);
  EXPECT_EQ(today["to"], clockMs.load());
  EXPECT_EQ(today["daily"].size(), 1u);
  // A `to` before `from` is now.
  EXPECT_EQ(report(kMidnight + kDay, kMidnight)["to"], clockMs.load());

  // Instants beyond any date stop at the last days of year 9999.
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  // In turn: both ends past the limit, only `to` past it, and one huge instant for both. Each end
  // is cut to the same 253402128000000, so a range cut at both ends shrinks to one instant and
  // `from` never passes `to`.
  for (auto [from, to] : {std::pair<int64_t, int64_t>{kMax - 1000, kMax}, {kMidnight, kMax}, {kMax / 2, kMax / 2}}) {
    json far = report(from, to);
    SCOPED_TRACE(far["from"].dump() + " " + far["to"].dump());
    // The limit used by the report lies almost two days before this instant, which leaves room for
    // the offset of any zone.
    EXPECT_LE(far["to"], 253402300799999) << "the end of year 9999";
    EXPECT_LE(far["from"], far["to"]);
    for (const auto& d : far["daily"]) {
      std::string date = d["date"];
      // Comparing dates as text follows the calendar only at a fixed width, so the length is
      // asserted first.
      ASSERT_EQ(date.size(), 10u) << date;
      EXPECT_LE(date, "9999-12-31");
    }
  }
  // The export takes its range from the same kind of query and must answer for far instants too.
  Reply csv = get("/api/reports/export?kind=bills&from=" + std::to_string(kMax - 1) + "&to=" + std::to_string(kMax));
  EXPECT_EQ(csv.status, 200);
}

TEST_F(Reports, ReceivedMoneyAndExpensesByDayLeaveTournamentFeesToTheSummary) {
  int64_t ali = customer("09120000001", "علی");
  // Money put in the wallet counts as received on its day, though no bill is involved.
  charge(ali, 40000);
  // Left unpaid: its 70000 is a sale but adds nothing to the received money.
  sale({line("کیک", 70000)});
  ASSERT_EQ(post("/api/bills/" + std::to_string(sale({line("نان", 5000)})["id"].get<int64_t>()) + "/pay",
                 {{"payments", {pay("cash", 5000)}}})
                .status,
            200);
  ASSERT_EQ(post("/api/expenses", {{"title", "شیر"}, {"amount", 15000}}).status, 200);
  int64_t day = app->db->queryInt("SELECT id FROM workdays WHERE closed_at=0");
  // Written straight to the table, with the open workday and the clock's instant, so that the fee
  // lies inside the range like the other payments.
  app->db->exec(
      "INSERT INTO payments(kind,method_id,method_name,method_type,amount,workday_id,day,created_at) "
      "VALUES('tournament','cash','نقدی','cash',50000,?,20260101,?)",
      day, clockMs.load());

  json r = report(kMidnight, clockMs);
  ASSERT_EQ(r["daily"].size(), 1u);
  // The 50000 fee is missing here and present in received_total below, which comes to 95000.
  EXPECT_EQ(r["daily"][0]["received"], 40000 + 5000);
  EXPECT_EQ(r["daily"][0]["expenses"], 15000);
  EXPECT_EQ(r["summary"]["received_total"], 40000 + 5000 + 50000);
  EXPECT_EQ(r["summary"]["tournament_income"], 50000);
}

TEST_F(Reports, TheThirtyBestCustomersWithTheirVisitDates) {
  std::vector<int64_t> ids;
  for (int i = 0; i < 31; ++i) {
    // Starting from 1000 keeps the last part at four digits, so the phone numbers all have the
    // same length.
    ids.push_back(customer("0912000" + std::to_string(1000 + i), "مشتری " + std::to_string(i)));
    sale({line("کیک", 10000 * (i + 1))}, ids.back());
  }
  // The least of them comes back twice the next day: spending 30000, two dates.
  clockMs = kTen + kDay;
  // With the first day's 10000 these two make 30000 over three bills, but visits counts the two
  // dates. That lifts this customer over ids[1] at 20000, who becomes the 31st.
  sale({line("کیک", 10000)}, ids[0]);
  sale({line("کیک", 10000)}, ids[0]);
  json best = report(kMidnight, clockMs)["customers"];
  ASSERT_EQ(best.size(), 30u);
  EXPECT_EQ(best[0],
            json({{"id", ids[30]}, {"name", "مشتری 30"}, {"phone", "09120001030"}, {"visits", 1}, {"spent", 310000}}));
  // Found by id, not by position, because ids[2] has also spent 30000.
  json least = rowOf(best, "id", ids[0]);
  EXPECT_EQ(least["visits"], 2);
  EXPECT_EQ(least["spent"], 30000);
  EXPECT_EQ(rowOf(best, "id", ids[1]), nullptr) << "the 31st, at 20000, is left out";
}

TEST_F(Reports, AStationDeletedSinceKeepsItsBillsUnderItsStoredName) {
  json b = playBill(s3, kTen, kTen + 30 * kMinute);
  ASSERT_EQ(del("/api/stations/" + std::to_string(s3)).status, 200);
  json r = report(kMidnight, clockMs);
  // Three stations are still live, and the fourth row exists only because a bill names the deleted
  // one.
  EXPECT_EQ(r["stations"].size(), 4u);
  json gone = rowOf(r["stations"], "station_id", s3);
  EXPECT_EQ(gone["name"], "VR");
  // A bill keeps its station's name but not its kind, so the row falls back to this one.
  EXPECT_EQ(gone["kind"], "other");
  EXPECT_EQ(gone["seconds"], 1800);
}

// A strict reader of the files: RFC 4180 fields, every record ended by LF
// alone. Fails the test on anything else.
std::vector<std::vector<std::string>> readCSV(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string field;
  // `quoted` holds while the reader is between quotes; `wasQuoted` stays set until the field ends,
  // so a field cannot open quotes twice.
  bool quoted = false, wasQuoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char ch = text[i];
    if (quoted) {
      // Two quotes inside a quoted field stand for one, and the second is skipped so that it does
      // not close the field.
      if (ch == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (ch == '"') {
        quoted = false;
      } else {
        field += ch;
      }
    } else if (ch == '"') {
      EXPECT_TRUE(field.empty() && !wasQuoted) << "a quote inside an unquoted field at " << i;
      quoted = wasQuoted = true;
    } else if (ch == ',' || ch == '\n') {
      row.push_back(field);
      field.clear();
      wasQuoted = false;
      // A moved-from vector has no promised content, so it is cleared before the next record is
      // gathered.
      if (ch == '\n') rows.push_back(std::move(row)), row.clear();
    } else {
      EXPECT_NE(ch, '\r') << "a bare CR at " << i;
      field += ch;
    }
  }
  // Each LF empties both the field and the row, so anything left over means the text stopped in
  // the middle of a record.
  EXPECT_TRUE(row.empty() && field.empty() && !quoted) << "the last record has no LF";
  return rows;
}

class Export : public Reports {
 protected:
  // The file's records after the byte-order mark, which it must begin with.
  std::vector<std::vector<std::string>> file(const std::string& query, std::string* name = nullptr) {
    // The query brings its own question mark.
    Reply r = get("/api/reports/export" + query);
    EXPECT_EQ(r.status, 200) << r.text;
    EXPECT_EQ(r.header("Content-Type"), "text/csv; charset=utf-8");
    if (name) *name = r.header("Content-Disposition");
    EXPECT_EQ(r.text.substr(0, 3), "\xEF\xBB\xBF");
    // Skips the three bytes of the mark. The check above does not stop the test, and substr throws
    // if the text is shorter than that.
    return readCSV(r.text.substr(3));
  }
  // Ends at the clock's present instant, so it must be called after the rows it should cover are
  // written.
  std::string range() { return "from=" + std::to_string(kMidnight) + "&to=" + std::to_string(clockMs.load()); }
  // Uses the machine's clock, not clockMs: the file's name bears the real date although its
  // records lie in 2026.
  static std::string today() {
    time_t t = std::time(nullptr);
    struct tm tm {};
    localtime_r(&t, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y%m%d", &tm);
    return buf;
  }
};

TEST_F(Export, BillsWithTheirCustomersLabelsAndRemainders) {
  // One name covers two rules: the leading equals sign must come back with an apostrophe before
  // it, so that a spreadsheet takes it as text, and the quotes and comma must survive the CSV
  // quoting.
  int64_t odd = customer("09120000009", "=HYPERLINK(\"x\"), ali");
  clockMs = kMidnight + (9 * 60 + 5) * kMinute;
  json b1 = playBill(s1, clockMs, clockMs + 90 * kMinute, odd);
  json b2 = sale({line("کیک", 70000)});
  // Paid in part before it is voided: 20000 of 70000 leaves the 50000 checked below.
  ASSERT_EQ(post("/api/bills/" + std::to_string(b2["id"].get<int64_t>()) + "/pay", {{"payments", {pay("cash", 20000)}}})
                .status,
            200);
  ASSERT_EQ(post("/api/bills/" + std::to_string(b2["id"].get<int64_t>()) + "/void", {{"reason", "x"}}).status, 200);

  std::string name;
  auto rows = file("?" + range(), &name);
  EXPECT_EQ(name, "attachment; filename=\"quorvante-bills-" + today() + ".csv\"");
  ASSERT_EQ(rows.size(), 3u);
  // The order of the columns matters to the checks below, which pick type, customer, paid,
  // remainder and status by index: 2, 4, 13, 15 and 16.
  EXPECT_EQ(rows[0], (std::vector<std::string>{"شماره", "تاریخ", "نوع", "ایستگاه", "مشتری", "موبایل", "دقیقه بازی",
                                               "هزینه بازی", "بوفه", "خدمات", "تخفیف", "گرد کردن", "جمع کل", "پرداختی",
                                               "نسیه", "مانده", "وضعیت"}));
  auto n = [](const json& v) { return std::to_string(v.get<int64_t>()); };
  // Dated by the checkout at 10:35, not the start at 09:05, and written in the Solar Hijri
  // calendar. Nothing was paid, so the remainder is the whole total.
  EXPECT_EQ(rows[1],
            (std::vector<std::string>{n(b1["id"]), "1404/10/11 10:35", "بازی", "PS5 ۱", "'=HYPERLINK(\"x\"), ali",
                                      "09120000009", "90", n(b1["game_amount"]), "0", "0", n(b1["discount"]),
                                      n(b1["rounding"]), n(b1["total"]), "0", "0", n(b1["total"]), "باز"}));
  EXPECT_EQ(rows[2][2], "بوفه");
  EXPECT_EQ(rows[2][4], "") << "no customer";
  EXPECT_EQ(rows[2][13], "20000");
  EXPECT_EQ(rows[2][15], "50000") << "a void bill's remainder as any other's";
  EXPECT_EQ(rows[2][16], "باطل");

  // Any kind but the four is the bills; the customers ignore the range.
  for (const char* kind : {"?kind=EXPENSES", "?kind=nothing", ""}) {
    // The upper-case kind shows that the match is case-sensitive. With no kind at all, the range
    // itself has to open the query.
    file(std::string(kind) + (kind[0] ? "&" : "?") + range(), &name);
    EXPECT_EQ(name, "attachment; filename=\"quorvante-bills-" + today() + ".csv\"") << kind;
  }
}

TEST_F(Export, ExpensesProductsStationsAndCustomers) {
  ASSERT_EQ(
      post("/api/expenses", {{"title", "@خرید"}, {"category", "بوفه"}, {"amount", 15000}, {"note", "دو خط\nو \"نقل\""}})
          .status,
      200);
  int64_t rich = customer("09120000001", "سارا, رضایی");
  customer("09120000002", "بی خرید");
  playBill(s2, kTen, kTen + 90 * kMinute, rich);
  sale({line("چای", 500000, 3)}, rich);
  std::string name;

  auto expenses = file("?kind=expenses&" + range(), &name);
  EXPECT_EQ(name, "attachment; filename=\"quorvante-expenses-" + today() + ".csv\"");
  ASSERT_EQ(expenses.size(), 2u);
  EXPECT_EQ(expenses[0], (std::vector<std::string>{"تاریخ", "عنوان", "دسته", "روش پرداخت", "مبلغ", "توضیحات"}));
  // The title gets an apostrophe before its at sign, and the note keeps its line break and quotes
  // within one field.
  EXPECT_EQ(expenses[1],
            (std::vector<std::string>{"1404/10/11 10:00", "'@خرید", "بوفه", "نقدی", "15000", "دو خط\nو \"نقل\""}));

  auto products = file("?kind=products&" + range());
  ASSERT_EQ(products.size(), 2u);
  EXPECT_EQ(products[0], (std::vector<std::string>{"کالا", "نوع", "تعداد فروش", "مبلغ فروش", "سود"}));
  EXPECT_EQ(products[1], (std::vector<std::string>{"چای", "service", "3", "1500000", "1500000"}));

  auto stations = file("?kind=stations&" + range());
  ASSERT_EQ(stations.size(), 5u);
  EXPECT_EQ(stations[0], (std::vector<std::string>{"ایستگاه", "تعداد بازی", "ساعت بازی", "درآمد"}));
  EXPECT_EQ(stations[1][0], "PS5 ۲");
  // Hours with two decimals: 90 minutes are 1.50.
  EXPECT_EQ(stations[1][2], "1.50");
  EXPECT_EQ(stations[2][2], "0.00");

  // The expected total is read from the API because it includes the play, whose price this test
  // does not fix.
  json spent = get("/api/customers/" + std::to_string(rich))["customer"];
  // The second range ends two milliseconds into 1970, before any bill, and must give the same
  // customers.
  for (const std::string& q : {std::string("?kind=customers&") + range(), std::string("?kind=customers&from=1&to=2")}) {
    auto customers = file(q);
    ASSERT_EQ(customers.size(), 3u) << q;
    EXPECT_EQ(customers[0], (std::vector<std::string>{"نام", "موبایل", "تعداد مراجعه", "جمع خرید", "کیف پول", "بدهی",
                                                      "آخرین مراجعه"}));
    // The play and the sale fall on one date, so two bills make one visit.
    EXPECT_EQ(customers[1], (std::vector<std::string>{"سارا, رضایی", "09120000001", "1",
                                                      std::to_string(spent["total_spent"].get<int64_t>()), "0", "0",
                                                      "1404/10/11 11:30"}));
    EXPECT_EQ(customers[2], (std::vector<std::string>{"بی خرید", "09120000002", "0", "0", "0", "0", ""}));
  }
}

TEST_F(Export, RefusedAsJSONWithoutALogin) {
  addUser("مدیر", "admin", "1234");
  requireLogins(true);
  // The refusal must arrive as an ordinary JSON error, without the header that would make a
  // browser save it as a file.
  Reply r = get("/api/reports/export?kind=customers");
  EXPECT_EQ(r.status, 401);
  EXPECT_TRUE(r.body().contains("error")) << r.text;
  EXPECT_EQ(r.header("Content-Disposition"), "");
}

// Adds nothing to its base; it gives these tests a suite name of their own.
class CustomerDetail : public Reports {};

TEST_F(CustomerDetail, TheCustomerItsNewestBillsAndLedger) {
  int64_t quiet = customer("09120000001", "بی سابقه");
  json empty = get("/api/customers/" + std::to_string(quiet)).body();
  EXPECT_EQ(empty["customer"]["id"], quiet);
  EXPECT_EQ(empty["bills"], json::array());
  EXPECT_EQ(empty["ledger"], json::array());
  EXPECT_EQ(get("/api/customers/lookup?phone=09120000001").status, 200) << "the literal route still wins";

  int64_t busy = customer("09120000002", "پرکار");
  charge(busy, 10000);
  std::vector<int64_t> bills;
  // Fifty more than the 200 bills the answer lists. The test does not move the clock between them,
  // so their order cannot rest on differing instants.
  for (int i = 0; i < 250; ++i) bills.push_back(sale({line("چای", 1000)}, busy)["id"]);
  ASSERT_EQ(post("/api/bills/" + std::to_string(bills.back()) + "/void", {{"reason", "x"}}).status, 200);
  json d = get("/api/customers/" + std::to_string(busy)).body();
  ASSERT_EQ(d["bills"].size(), 200u);
  EXPECT_EQ(d["bills"][0]["id"], bills.back());
  EXPECT_EQ(d["bills"][0]["status"], "void") << "void bills are listed with the others";
  // Newest first: index 0 is bills[249], so index 199 is bills[50], and the oldest fifty are left
  // out.
  EXPECT_EQ(d["bills"][199]["id"], bills[50]);
  // The unpaid sales and the void leave no ledger row, so the wallet charge stands alone.
  ASSERT_EQ(d["ledger"].size(), 1u);
  EXPECT_EQ(d["ledger"][0]["account"], "wallet");
  EXPECT_EQ(d["ledger"][0]["amount"], 10000);
  EXPECT_EQ(d["ledger"][0].size(), 8u);

  // Sold before the customer is deleted, so that a bill still refers to the customer afterwards.
  json kept = sale({line("چای", 1000)}, quiet);
  ASSERT_EQ(del("/api/customers/" + std::to_string(quiet)).status, 200);
  Reply gone = get("/api/customers/" + std::to_string(quiet));
  EXPECT_EQ(gone.status, 404);
  EXPECT_EQ(gone["error"], "مشتری یافت نشد");
  json listed = get("/api/bills")["items"][0];
  EXPECT_EQ(listed["id"], kept["id"]);
  EXPECT_EQ(listed["customer"]["name"], "بی سابقه") << "the bill list still shows its name";
  EXPECT_EQ(get("/api/customers/999").status, 404);
}

}  // namespace
}  // namespace vt
