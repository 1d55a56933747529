#include "floor/customers.h"

#include <map>

#include "core/actionlog.h"
#include "core/kept_answers.h"
#include "core/log.h"
#include "core/util.h"
#include "floor/messages.h"

namespace vt::floor {
namespace {

// Every customer with the aggregates of its bills that are not void, so one
// column list reads both. For lists: the aggregates kept beside the customer
// (core::schemaFigures), its spending read from its own bills where the kept
// sum is not exact. Sums are added as floating point and cut back with
// saturation, so no stored total makes the read fail.
constexpr const char* kCustomers =
    "(SELECT c.id,c.phone,c.name,c.note,c.discount_percent,c.wallet,c.debt,c.created_at,c.deleted,"
    "COALESCE(f.visits,0) AS visits,CASE WHEN f.customer_id IS NULL THEN 0 WHEN f.spent_weight IS NOT NULL AND "
    "typeof(f.spent)='integer' THEN f.spent ELSE (SELECT CAST(TOTAL(total) AS INTEGER) FROM bills WHERE "
    "customer_id=c.id AND status<>'void') END AS total_spent,COALESCE(f.last_visit,0) AS last_visit "
    "FROM customers c LEFT JOIN customer_figures f ON f.customer_id=c.id)";

// The same for the one customer the condition picks: its aggregates read
// through the customer's own bills only, which a play's every load asks for.
std::string selectOne(const char* condition) {
  return "SELECT " + db::columns<Customer>() +
         " FROM (SELECT c.id,c.phone,c.name,c.note,c.discount_percent,c.wallet,c.debt,c.created_at,"
         "(SELECT COUNT(DISTINCT day) FROM bills WHERE customer_id=c.id AND status<>'void') AS visits,"
         "(SELECT CAST(TOTAL(total) AS INTEGER) FROM bills WHERE customer_id=c.id AND status<>'void') AS total_spent,"
         "(SELECT COALESCE(MAX(created_at),0) FROM bills WHERE customer_id=c.id AND status<>'void') AS last_visit "
         "FROM customers c WHERE c.deleted=0 AND " +
         condition + ")";
}

// A phone as stored and looked up: normalised, and cut where no real number
// reaches, so one request cannot store megabytes that every list then reads.
std::string customerPhone(std::string_view text) { return cutCodePoints(normPhone(text), 30); }

std::string select() { return "SELECT " + db::columns<Customer>() + " FROM " + kCustomers + " WHERE deleted=0"; }

std::optional<Customer> findByPhone(db::Q& q, const std::string& phone) {
  static const std::string sql = selectOne("c.phone=?");
  auto r = q.queryOne(sql, phone);
  if (!r) return std::nullopt;
  return db::scan<Customer>(*r);
}

Customer readBack(db::Q& q, int64_t id) {
  auto c = getCustomer(q, id);
  if (!c) throw NoRowError();
  return *c;
}

}  // namespace

void norm(CustomerIn& in) {
  in.phone = customerPhone(in.phone);
  in.name = cleanText(in.name, 60);
  in.note = cleanText(in.note, 300);
  if (in.phone.empty() && in.name.empty()) throw ApiError(400, msg::kCustomerNeedsPhoneOrName);
  // Written so that a NaN is refused too.
  if (!(in.discount_percent >= 0 && in.discount_percent <= 100)) throw ApiError(400, msg::kBadDiscount);
}

std::optional<Customer> getCustomer(db::Q& q, int64_t id) {
  static const std::string sql = selectOne("c.id=?");
  auto r = q.queryOne(sql, id);
  if (!r) return std::nullopt;
  return db::scan<Customer>(*r);
}

json customerLite(db::Q& q, int64_t id) {
  if (id <= 0) return nullptr;
  // Only the visits of the aggregates: every load of a play reads this.
  static const std::string sql =
      "SELECT id,name,phone,wallet,debt,discount_percent,(SELECT COUNT(DISTINCT day) FROM bills WHERE "
      "customer_id=c.id AND status<>'void') FROM customers c WHERE id=? AND deleted=0";
  // A customer that cannot be read is shown as none.
  return orFallback("customer " + std::to_string(id), json(nullptr), [&]() -> json {
    auto r = q.queryOne(sql, id);
    if (!r) return nullptr;
    return json{{"id", r->i(0)},     {"name", r->s(1)}, {"phone", r->s(2)},           {"visits", r->i(6)},
                {"wallet", r->i(3)}, {"debt", r->i(4)}, {"discount_percent", r->d(5)}};
  });
}

int64_t resolveCustomer(App& app, db::Tx& t, int64_t id, const std::string& phoneIn, const std::string& nameIn) {
  if (id > 0) {
    if (!getCustomer(t, id)) throw ApiError(400, msg::kCustomerNotFound);
    return id;
  }
  std::string phone = customerPhone(phoneIn);
  std::string name = cleanText(nameIn, 60);
  if (phone.empty() && name.empty()) return 0;
  if (!phone.empty()) {
    if (auto c = findByPhone(t, phone)) {
      if (c->name.empty() && !name.empty()) t.exec("UPDATE customers SET name=? WHERE id=?", name, c->id);
      return c->id;
    }
  }
  return t.exec("INSERT INTO customers(phone,name,created_at) VALUES(?,?,?)", phone, name, nowMs(app)).lastInsertId;
}

std::string customerListSelect() { return select(); }

json listCustomers(Ctx& c) {
  static const std::map<std::string, std::string> kOrders = {
      {"visits", "visits DESC"}, {"spent", "total_spent DESC"},       {"debt", "debt DESC"},
      {"wallet", "wallet DESC"}, {"name", "name COLLATE NOCASE ASC"},
  };
  std::string text = trimSpace(c.req.get_param_value("q"));
  std::string phone = text.empty() ? "" : customerPhone(text);
  auto order = kOrders.find(c.req.get_param_value("sort"));
  std::string sql =
      select() +
      " AND (?1='' OR name LIKE ?2 OR phone LIKE ?2 OR note LIKE ?2 OR (?3<>'' AND phone LIKE ?4))"
      " ORDER BY " +
      (order != kOrders.end() ? order->second
                              : std::string("CASE WHEN last_visit>0 THEN last_visit ELSE created_at END DESC")) +
      " LIMIT ?5";
  json items = json::array();
  for (const auto& r : c.q().query(sql, text, "%" + text + "%", phone, "%" + phone + "%", qInt(c, "limit", 300)))
    items.push_back(db::scan<Customer>(r));
  return json{{"items", items}};
}

json lookupCustomer(Ctx& c) {
  std::string phone = customerPhone(c.req.get_param_value("phone"));
  if (phone.empty()) return json{{"customer", nullptr}};
  auto found = findByPhone(c.q(), phone);
  return json{{"customer", found ? json(*found) : json(nullptr)}};
}

json createCustomer(Ctx& c) {
  CustomerIn in;
  readJSON(c, in);
  norm(in);
  auto write = [&](db::Tx& t) {
    if (!in.phone.empty() && findByPhone(t, in.phone)) throw ApiError(409, msg::kPhoneTaken);
    return t
        .exec("INSERT INTO customers(phone,name,note,discount_percent,created_at) VALUES(?,?,?,?,?)", in.phone, in.name,
              in.note, in.discount_percent, nowMs(c.app))
        .lastInsertId;
  };
  return writeOnce(c, write, [](db::Q& q, int64_t id) { return json{{"customer", readBack(q, id)}}; });
}

json updateCustomer(Ctx& c) {
  CustomerIn in;  // the body replaces all four fields
  readJSON(c, in);
  norm(in);
  int64_t id = pathID(c, "id");
  db::Q& q = c.q();
  // Caller holds wmu: the phone checked here cannot be taken before the update.
  if (!in.phone.empty()) {
    auto other = findByPhone(q, in.phone);
    if (other && other->id != id) throw ApiError(409, msg::kPhoneTakenByAnother);
  }
  if (q.exec("UPDATE customers SET phone=?,name=?,note=?,discount_percent=? WHERE id=? AND deleted=0", in.phone,
             in.name, in.note, in.discount_percent, id)
          .rowsAffected == 0)
    throw ApiError(404, msg::kCustomerNotFound);
  return json{{"customer", readBack(q, id)}};
}

json deleteCustomer(Ctx& c) {
  db::Q& q = c.q();
  auto found = getCustomer(q, pathID(c, "id"));
  if (!found) throw ApiError(404, msg::kCustomerNotFound);
  if (found->wallet != 0 || found->debt != 0) throw ApiError(400, msg::kCustomerHasBalance);
  // Caller holds wmu: no play can take the customer between the check and the write.
  if (q.queryInt("SELECT COUNT(*) FROM sessions WHERE customer_id=? AND status IN ('active','paused')", found->id) > 0)
    throw ApiError(400, msg::kCustomerInPlay);
  q.exec("UPDATE customers SET deleted=1 WHERE id=?", found->id);
  logAction(q, nowMs(c.app), userName(c), "customer", msg::kLogCustomerDeleted + found->name + " " + found->phone);
  return nullptr;
}

}  // namespace vt::floor
