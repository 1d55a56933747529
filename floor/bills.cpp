#include "floor/bills.h"

#include <map>

#include "core/http.h"
#include "core/log.h"
#include "core/util.h"
#include "floor/customers.h"
#include "floor/messages.h"
#include "money/arith.h"

namespace vt::floor {

using money::subSat;

json billAnswer(const Bill& b) {
  std::string text;
  text.reserve(2048);
  jw::Writer w(text);
  w.beginObject();
  w.key("bill");
  jw::put(w, b);
  w.endObject();
  return jw::rawLeaf(std::move(text));
}

Bill scanBill(const db::Row& r) {
  Bill b = db::scan<Bill>(r);
  b.number = b.id;
  // Stored figures from elsewhere may be anything: what is due never wraps.
  b.due = b.status == "void" ? 0 : subSat(subSat(b.total, b.paid), b.credit);
  return b;
}

Bill loadBill(db::Q& q, int64_t id) {
  return db::snapshot(q, [&](db::Q& s) {
    auto r = s.queryOne("SELECT " + db::columns<Bill>() + " FROM bills WHERE id=?", id);
    if (!r) throw ApiError(404, msg::kBillNotFound);
    Bill b = scanBill(*r);
    b.customer = customerLite(s, b.customer_id);
    b.items = loadItems(s, ItemsOf::Bill, b.id);
    if (auto lines = parseStored(b.lines)) {
      using bind::lenient;
      lenient(*lines, b.price_lines);
    }
    for (const auto& p : s.query("SELECT " + db::columns<Payment>() +
                                     " FROM payments WHERE bill_id=? AND kind='bill' AND void=0 ORDER BY id",
                                 b.id))
      b.payments.push_back(db::scan<Payment>(p));
    return b;
  });
}

namespace {

// A page of the bill list with the figures of every matching bill.
struct BillPage {
  std::vector<Bill> items;
  int64_t sum_total = 0;
  int64_t total_count = 0;
};
VT_WRITTEN(BillPage, items, sum_total, total_count)

// The page's bills in list form: each customer read once per page.
std::vector<Bill> listed(db::Q& q, const std::string& sql, const std::vector<db::Value>& args) {
  std::vector<Bill> out;
  for (const auto& r : q.queryv(sql, args)) out.push_back(scanBill(r));
  std::map<int64_t, json> customers;
  for (Bill& b : out) {
    if (b.customer_id <= 0) continue;
    auto [known, fresh] = customers.try_emplace(b.customer_id);
    if (fresh) {
      // The stored name and phone, whether the customer is deleted or not.
      // A row that cannot be read shows an empty name and phone.
      json short_ = {{"id", b.customer_id}, {"name", ""}, {"phone", ""}};
      known->second = orFallback("customer " + std::to_string(b.customer_id), short_, [&] {
        json found = short_;
        if (auto c = q.queryOne("SELECT name,phone FROM customers WHERE id=?", b.customer_id)) {
          found["name"] = c->s(0);
          found["phone"] = c->s(1);
        }
        return found;
      });
    }
    b.customer = known->second;
  }
  return out;
}

// Where the matching bills lie among all bills, read with the list's totals:
// how many there are and the least and greatest of their numbers.
struct Span {
  int64_t count = 0, low = 0, high = 0;
};

// The rows a walk down the bills' numbers from the greatest matching one
// visits, at most, before it has the page, below which it beats reading every
// matching bill's number from an index and sorting them.
constexpr double kWalkRows = 20000;

// A page of the matching bills, newest first, in the same order and of the
// same bills as "ORDER BY id DESC LIMIT ? OFFSET ?" over the filter, at a
// cost of what the page holds rather than of what lies before it. When the
// matching bills are most of the numbers between their least and greatest
// (a range of days, the whole history), the page is a walk down the numbers
// from the greatest, which reads about as many rows as the page and the
// offset hold and sorts nothing; otherwise (a few bills scattered over the
// years: a status, a customer, a search) their numbers are sorted from the
// filter's index, and only the page's rows are read whole.
std::vector<Bill> pageOf(db::Q& q, const BillFilter& filter, int64_t limit, int64_t offset, const Span& span) {
  if (span.count <= 0 || (offset > 0 && offset >= span.count)) return {};
  std::vector<db::Value> args = filter.args;
  args.emplace_back(limit);
  args.emplace_back(offset);
  const double wanted =
      (limit < 0 || limit > span.count ? double(span.count) : double(limit)) + (offset > 0 ? double(offset) : 0);
  const double numbers = double(span.high) - double(span.low) + 1;
  if (wanted * numbers / double(span.count) <= kWalkRows) {
    args.insert(args.begin(), {db::Value(span.low), db::Value(span.high)});
    // NOT INDEXED keeps the planner on the table's own order by number,
    // which the bounds make a range of.
    return listed(q,
                  "SELECT " + db::columns<Bill>() + " FROM bills NOT INDEXED WHERE id BETWEEN ? AND ? AND (" +
                      filter.where + ") ORDER BY id DESC LIMIT ? OFFSET ?",
                  args);
  }
  return listed(q,
                "SELECT " + db::columns<Bill>() + " FROM bills WHERE id IN (SELECT id FROM bills WHERE " +
                    filter.where + " ORDER BY id DESC LIMIT ? OFFSET ?) ORDER BY id DESC",
                args);
}

// Whether no bill lies outside the range of days (0 for an open end): a
// bill is outside when its time is before, after or missing, which a text or
// any other stored value that is no number compares as after. Three looks
// into bills_listed at the range's ends.
bool holdsEveryBill(db::Q& q, int64_t from, int64_t to) {
  std::string outside = "EXISTS(SELECT 1 FROM bills WHERE created_at IS NULL)";
  std::vector<db::Value> args;
  if (from > 0) {
    outside += " OR EXISTS(SELECT 1 FROM bills WHERE created_at<?)";
    args.emplace_back(from);
  }
  if (to > 0) {
    outside += " OR EXISTS(SELECT 1 FROM bills WHERE created_at>?)";
    args.emplace_back(to);
  }
  auto r = q.queryOnev("SELECT " + outside, args);
  return r && r->i(0) == 0;
}

}  // namespace

std::vector<Bill> queryBills(db::Q& q, const BillFilter& filter, int64_t limit, int64_t offset) {
  std::vector<db::Value> args = filter.args;
  args.emplace_back(limit);
  args.emplace_back(offset);
  return listed(
      q, "SELECT " + db::columns<Bill>() + " FROM bills WHERE " + filter.where + " ORDER BY id DESC LIMIT ? OFFSET ?",
      args);
}

money::BillRow rowOf(const Bill& b) {
  money::BillRow r = b;
  r.lines = dumpJSON(json(b.price_lines));
  return r;
}

json listBills(Ctx& c) {
  BillFilter f;
  const int64_t from = qInt(c, "from", 0), to = qInt(c, "to", 0);
  if (from > 0) f.add("created_at>=?", {from});
  if (to > 0) f.add("created_at<=?", {to});
  const std::string rangeOnly = f.where;
  if (int64_t day = qInt(c, "workday_id", 0); day > 0) f.add("workday_id=?", {day});
  if (int64_t customer = qInt(c, "customer_id", 0); customer > 0) f.add("customer_id=?", {customer});
  if (std::string status = c.req.get_param_value("status"); !status.empty() && status != "all")
    f.add("status=?", {status});
  if (std::string type = c.req.get_param_value("type"); !type.empty()) f.add("type=?", {type});
  if (std::string text = trimSpace(c.req.get_param_value("q")); !text.empty()) {
    std::string like = "%" + text + "%";
    std::string phone = normPhone(text);
    f.add(
        "(station_name LIKE ? OR CAST(id AS TEXT)=? OR note LIKE ? OR customer_id IN "
        "(SELECT id FROM customers WHERE name LIKE ? OR (?<>'' AND phone LIKE ?)))",
        {like, text, like, like, phone, "%" + phone + "%"});
  }
  return db::snapshot(c.q(), [&](db::Q& q) {
    // Added as floating point and cut back with saturation, so no stored
    // total, however absurd, makes the sum fail. Every column they read is
    // in bills_listed (a range of days, a status) or bills_visits (a
    // customer), so no bill's row is read for them. When the list is every
    // bill (no filter, or a range of days that holds them all, as the whole
    // history is asked for) their least and greatest numbers are the
    // table's, read at its two ends instead of from every bill.
    const bool all = f.where == rangeOnly && holdsEveryBill(q, from, to);
    auto totals = all ? q.queryOne(
                            "SELECT COUNT(*), CAST(TOTAL(CASE WHEN status<>'void' THEN total END) AS INTEGER), "
                            "COALESCE((SELECT MIN(id) FROM bills),0), COALESCE((SELECT MAX(id) FROM bills),0) "
                            "FROM bills")
                      : q.queryOnev(
                            "SELECT COUNT(*), CAST(TOTAL(CASE WHEN status<>'void' THEN total END) AS INTEGER), "
                            "COALESCE(MIN(id),0), COALESCE(MAX(id),0) FROM bills WHERE " +
                                f.where,
                            f.args);
    if (!totals) throw Error("sql: no row from the bill totals");
    std::vector<Bill> bills =
        pageOf(q, f, qInt(c, "limit", 200), qInt(c, "offset", 0), Span{totals->i(0), totals->i(2), totals->i(3)});
    BillPage page{std::move(bills), totals->i(1), totals->i(0)};
    std::string text;
    text.reserve(64 + 640 * page.items.size());
    jw::Writer w(text);
    jw::put(w, page);
    return jw::rawLeaf(std::move(text));
  });
}

json getBill(Ctx& c) { return billAnswer(loadBill(c.q(), pathID(c, "id"))); }

}  // namespace vt::floor
