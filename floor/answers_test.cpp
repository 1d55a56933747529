// The answers of plays, quotes and bills, written straight to their text,
// against the trees they replaced: byte for byte what writeJSON sent for the
// tree, over bills and plays of every shape a shop stores.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "core/http.h"
#include "floor/bills.h"
#include "floor/sessions.h"

namespace vt::floor {
namespace {

// What the client receives for a handler's value.
std::string sent(const json& v) {
  // The body comes from the real writeJSON, so it carries the line end that call adds; tests that
  // write text themselves append "\n" before they compare.
  httplib::Response res;
  writeJSON(res, 200, v);
  return res.body;
}

// The quotes in the name need escaping and the wallet is negative. The percent is a parameter so
// that cases can send both a fraction, 12.5, and a whole double, 0.0.
json customerShort(double percent) {
  return json{{"id", 7},      {"name", "مریم \"م\""}, {"phone", "09121234567"},     {"visits", 3},
              {"wallet", -5}, {"debt", 120000},       {"discount_percent", percent}};
}

// The special part is the remainder, not a second half, so the two always add up to seconds: 1875
// gives 937 normal and 938 special. The end follows from the fixed start, seconds turned into
// milliseconds.
Line line(const char* station, int64_t seconds, int64_t amount) {
  Line l;
  l.station_name = station;
  l.plan_label = "۲ دسته";
  l.seconds = seconds;
  l.normal_seconds = seconds / 2;
  l.special_seconds = seconds - seconds / 2;
  l.price = 90000;
  l.special_price = 120000;
  l.amount = amount;
  l.started_at = 1767249000000;
  l.ended_at = 1767249000000 + seconds * 1000;
  return l;
}

// The tab in the service name must come out escaped. The total is worked out from its factors, so
// 2 at 20000 gives 40000, the play's buffet amount below.
Item item(int64_t id, const char* kind, int64_t qty, int64_t price) {
  Item it;
  it.id = id;
  it.product_id = id * 3;
  it.name = kind == std::string("service") ? "شارژ\tدسته" : "نوشابه";
  it.kind = kind;
  it.icon = "🥤";
  it.category_id = 2;
  it.qty = qty;
  it.unit_price = price;
  it.unit_cost = 1;
  it.total = qty * price;
  it.created_at = 1767249000000 + id;
  return it;
}

// Any method but cash gets a name with a backslash, another character that JSON must escape.
Payment payment(int64_t id, const char* method, int64_t amount) {
  Payment p;
  p.id = id;
  p.method_id = method;
  p.method_name = std::string(method) == "cash" ? "نقدی" : "کارت\\پوز";
  p.amount = amount;
  p.created_at = 1767250000000;
  p.user = "admin";
  return p;
}

// The bill's tree as the answers built it before they were written straight
// to text, member by member: the oracle of the bill's one declaration.
json billTree(const Bill& b) {
  json j = json{{"id", b.id},
                {"number", b.number},
                {"type", b.type},
                {"session_id", b.session_id},
                {"station_id", b.station_id},
                {"station_name", b.station_name},
                {"customer", b.customer},
                {"started_at", b.started_at},
                {"ended_at", b.ended_at},
                {"played_seconds", b.played_seconds},
                {"billed_minutes", b.billed_minutes},
                {"game_exact", b.game_exact},
                {"game_amount", b.game_amount},
                {"buffet_amount", b.buffet_amount},
                {"service_amount", b.service_amount},
                {"discount", b.discount},
                {"round_adjust", b.round_adjust},
                {"rounding", b.rounding},
                {"total", b.total},
                {"paid", b.paid},
                {"credit", b.credit},
                {"due", b.due},
                {"status", b.status},
                {"note", b.note},
                {"user", b.user},
                {"created_at", b.created_at},
                {"workday_id", b.workday_id},
                {"void_reason", b.void_reason}};
  // The three lists are added only when they hold something, so an empty one leaves no key at all,
  // not an empty array. "lines" comes from price_lines, never from the stored text in b.lines.
  if (!b.items.empty()) j["items"] = b.items;
  if (!b.price_lines.empty()) j["lines"] = b.price_lines;
  if (!b.payments.empty()) j["payments"] = b.payments;
  return j;
}

// The name is printed when a comparison fails, to tell which shape broke.
struct BillCase {
  const char* name;
  Bill bill;
};

// Later cases are copies of earlier ones with a few fields changed, so an edit to play or sale
// also changes the cases built from it.
std::vector<BillCase> billCases() {
  std::vector<BillCase> out;
  out.push_back({"empty", Bill{}});

  // The figures agree with the lists: lines of 1800 and 1875 seconds make 3675, which is 61.25
  // minutes, and their 30000 and 31000 make the game amount. The payments add up to the 50000
  // paid, and 93000 less 50000 less 40000 leaves 3000 due.
  Bill play;
  play.id = play.number = 41;
  play.type = "session";
  play.session_id = 9;
  play.station_id = 2;
  play.station_name = "PS5 ۱";
  play.customer_id = 7;
  play.customer = customerShort(12.5);
  play.started_at = 1767249000000;
  play.ended_at = 1767252600000;
  play.played_seconds = 3600;
  play.billed_minutes = 61.25;
  play.game_exact = 60833;
  play.game_amount = 61000;
  play.buffet_amount = 40000;
  play.service_amount = 5000;
  play.buffet_cost = 24000;
  play.discount = 12750;
  play.round_adjust = -83;
  play.rounding = 1000;
  play.total = 93000;
  play.paid = 50000;
  play.credit = 40000;
  play.due = 3000;
  play.status = "open";
  play.note = "مهمان \"ویژه\"\nخط دوم";
  play.user = "admin";
  play.created_at = 1767252600001;
  play.workday_id = 3;
  play.items = {item(1, "goods", 2, 20000), item(2, "service", 1, 5000)};
  play.price_lines = {line("PS5 ۱", 1800, 30000), line("PS5 ۲", 1875, 31000)};
  play.payments = {payment(5, "cash", 20000), payment(6, "card", 30000)};
  // Set to text unlike price_lines, so an answer that sent the stored column under "lines" would
  // not match the tree.
  play.lines = "[\"held, not sent\"]";
  out.push_back({"a play with every list", play});

  // With goods and payments cleared, "lines" is the only optional list left, which checks that a
  // dropped neighbour leaves no stray comma or key.
  Bill whole = play;
  whole.billed_minutes = 60.0;  // a whole double goes out as an integer
  whole.customer = customerShort(0.0);
  whole.items.clear();
  whole.payments.clear();
  out.push_back({"whole minutes, lines only", whole});

  // The customer is an explicit null, which must still be sent as a member, unlike the empty price
  // lines, which must vanish.
  Bill sale;
  sale.id = sale.number = 42;
  sale.type = "direct";
  sale.station_name = "پیشخوان";
  sale.customer = nullptr;
  sale.items = {item(3, "goods", 1, 35000)};
  sale.payments = {payment(7, "wallet", 35000)};
  sale.total = sale.paid = 35000;
  sale.status = "paid";
  out.push_back({"a sale without lines", sale});

  // Goods and price lines stay while the payments go, and void_reason is filled in this case only.
  Bill voided = play;
  voided.status = "void";
  voided.due = 0;
  voided.void_reason = "اشتباه\\ثبت";
  voided.payments.clear();
  voided.customer = json{{"id", 7}, {"name", ""}, {"phone", ""}};  // a list's short form
  out.push_back({"void, the list's customer", voided});

  // E2 82 is the start of a three-byte character without its last byte, and FF and FE never occur
  // in UTF-8. The written text must treat such bytes just as writeJSON does for a tree.
  Bill broken = sale;
  broken.note = std::string("cut \xE2\x82 here");  // broken UTF-8 from a restored file
  broken.station_name = std::string("\xFF\xFE");
  out.push_back({"broken UTF-8", broken});

  // The two ends of int64_t check that no digit is lost or passed through a double; 1e-7 checks a
  // fraction small enough to take an exponent.
  Bill edges = sale;
  edges.total = std::numeric_limits<int64_t>::max();
  edges.due = std::numeric_limits<int64_t>::min();
  edges.billed_minutes = 1e-7;
  out.push_back({"edges", edges});
  return out;
}

// Each bill goes three ways against the hand-built tree: through billAnswer with its "bill"
// wrapper, through the writer alone, and through the record's own conversion to json. When one
// fails and the others hold, the fault lies in that path.
TEST(WrittenAnswers, BillsAsTheirTrees) {
  for (const auto& c : billCases()) {
    EXPECT_EQ(sent(billAnswer(c.bill)), sent(json{{"bill", billTree(c.bill)}})) << c.name;
    std::string text;
    jw::Writer w(text);
    jw::put(w, c.bill);
    EXPECT_EQ(text + "\n", sent(billTree(c.bill))) << c.name;
    // The record's own tree is the oracle's too.
    EXPECT_EQ(sent(json(c.bill)), sent(billTree(c.bill))) << c.name;
  }
}

TEST(WrittenAnswers, BillListsAsTheirTrees) {
  // The list's object: its bills, then the two figures, as the tree sorted them.
  std::vector<Bill> bills;
  for (const auto& c : billCases()) bills.push_back(c.bill);
  // None, one and all: bare brackets, an element without a comma, then commas between elements.
  for (size_t n : {size_t(0), size_t(1), bills.size()}) {
    std::vector<Bill> some(bills.begin(), bills.begin() + static_cast<std::ptrdiff_t>(n));
    json items = json::array();
    for (const Bill& b : some) items.push_back(billTree(b));
    std::string text;
    jw::Writer w(text);
    w.beginArray();
    for (const Bill& b : some) jw::put(w, b);
    w.endArray();
    EXPECT_EQ(text + "\n", sent(items)) << n;
  }
}

// An end of std::nullopt stands for a segment that is still open, as in the running play below.
Segment segment(int64_t id, int64_t start, std::optional<int64_t> end) {
  Segment g;
  g.id = id;
  g.station_id = 2;
  g.station_name = "PS5 ۲";
  g.tariff_id = 1;
  g.plan_id = "b";
  g.plan_label = "۲ دسته";
  g.price = 90000;
  g.special_price = 120000;
  g.started_at = start;
  g.ended_at = end;
  return g;
}

struct PlayCase {
  const char* name;
  Session play;
};

std::vector<PlayCase> playCases() {
  std::vector<PlayCase> out;
  out.push_back({"empty", Session{}});

  // The second segment starts at the very millisecond the first ends and has no end of its own.
  // The quote is taken 3600 seconds after the start, matching its played seconds.
  Session live;
  live.id = 12;
  live.station_id = 2;
  live.status = "active";
  live.started_at = 1767249000000;
  live.note = "تولد \"علی\"";
  live.customer_id = 7;
  live.customer = customerShort(12.5);
  live.plan_id = "b";
  live.plan_label = "۲ دسته";
  live.tariff_id = 1;
  live.segments = {segment(1, 1767249000000, 1767250800000), segment(2, 1767250800000, std::nullopt)};
  live.items = {item(1, "goods", 2, 20000), item(2, "service", 1, 5000)};
  live.quote.at = 1767252600000;
  live.quote.played_seconds = 3600;
  live.quote.billed_minutes = 60.5;
  live.quote.game_amount = 61000;
  live.quote.total = 93000;
  live.quote.running = true;
  live.quote.lines = {line("PS5 ۲", 3600, 61000)};
  live.user = "admin";
  out.push_back({"a running play", live});

  // Only the closed segment is kept. Its 1800 seconds are 30 minutes, given as 30.0 to send a
  // whole double; the planned minutes and the null customer are the other differences from the
  // live play.
  Session paused = live;
  paused.status = "paused";
  paused.planned_minutes = 90;
  paused.customer = nullptr;
  paused.items.clear();
  paused.segments = {segment(1, 1767249000000, 1767250800000)};
  paused.quote.running = false;
  paused.quote.billed_minutes = 30.0;
  out.push_back({"a paused countdown", paused});

  // C3 opens a two-byte character that never follows, so the note ends in the middle of a
  // character.
  Session broken = live;
  broken.note = std::string("\xC3");
  out.push_back({"broken UTF-8", broken});
  return out;
}

// Here the expected side is the session's own conversion to json, not a tree listed by hand, so
// the test shows that the two forms agree. The quote is covered as part of the play.
TEST(WrittenAnswers, PlaysAndQuotesAsTheirTrees) {
  for (const auto& c : playCases()) {
    EXPECT_EQ(sent(sessionAnswer(c.play)), sent(json{{"session", c.play}})) << c.name;
  }
}

}  // namespace
}  // namespace vt::floor
