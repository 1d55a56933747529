/*
 * Prices a cart or a play and settles it as a bill. Checkout and sale follow the same path: read
 * the request and settings, then in one transaction take a quote, copy it onto a bill, insert the
 * bill, tie the items to it, apply the payments and log. The bill goes in before its items and
 * payments because both need its id. The sale preview and the sale itself share one pricing
 * function, so equal input and stored data give equal figures.
 */
#include "floor/checkout.h"

#include "core/actionlog.h"
#include "core/kept_answers.h"
#include "core/settings.h"
#include "core/util.h"
#include "floor/bills.h"
#include "floor/customers.h"
#include "floor/messages.h"
#include "floor/pricing_cfg.h"
#include "floor/sessions.h"
#include "money/arith.h"
#include "money/bills.h"
#include "money/payments.h"
#include "money/products.h"

namespace vt::floor {
namespace {

// A bill's figures from its quote; the rest is the caller's.
void fillFromQuote(Bill& b, const Quote& q) {
  b.played_seconds = q.played_seconds;
  b.billed_minutes = q.billed_minutes;
  // A free play stores no exact game charge, even when its quote still carries one; the other
  // figures are copied unchanged.
  b.game_exact = q.free ? 0 : q.game_exact;
  b.game_amount = q.game_amount;
  b.buffet_amount = q.buffet_amount;
  b.service_amount = q.service_amount;
  b.buffet_cost = q.buffet_cost;
  b.discount = q.discount;
  b.round_adjust = q.round_adjust;
  b.rounding = q.rounding;
  b.total = q.total;
  b.price_lines = q.lines;
}

}  // namespace

// Goods and services are summed apart, and cost is gathered for goods alone. Two units of a
// product priced 50000 with cost 30000, plus one free-text item at 20000, give goods 100000,
// goods_cost 60000 and services 20000.
ItemsPrice priceItems(db::Q& q, const std::vector<ItemIn>& items) {
  ItemsPrice out;
  for (const ItemIn& in : items) {
    if (in.qty < 0 || !isExactNumber(in.qty)) throw ApiError(400, msg::kBadQty);
    // A quantity of zero means one; negative ones were refused just above.
    int64_t qty = in.qty == 0 ? 1 : in.qty;
    if (in.product_id > 0) {
      // For a product the stored price counts, and any unit price in the request is ignored.
      auto p = money::findProductToSell(q, in.product_id);
      if (!p) throw ApiError(400, msg::kProductNotFound);
      int64_t amount = money::exactMul(qty, p->price, msg::kBadQty);
      if (p->kind == "service") {
        out.services = money::exactAdd(out.services, amount, msg::kBadQty);
      } else {
        out.goods = money::exactAdd(out.goods, amount, msg::kBadQty);
        out.goods_cost = money::exactAdd(out.goods_cost, money::exactMul(qty, p->cost, msg::kBadQty), msg::kBadQty);
      }
      continue;
    }
    if (!isExactNumber(in.unit_price)) throw ApiError(400, msg::kBadPrice);
    out.services = money::exactAdd(out.services, money::exactMul(qty, in.unit_price, msg::kBadQty), msg::kBadQty);
  }
  // The cart's lines together, as its bill must hold them.
  money::exactAdd(out.goods, out.services, msg::kBadQty);
  return out;
}

// Writes nothing, so it serves both the preview and the sale's transaction. A customer id with no
// row leaves the percentage at 0 instead of failing.
Quote saleQuote(db::Q& q, const SaleIn& sale, const BillingCfg& billing, int64_t now) {
  ItemsPrice price = priceItems(q, sale.items);
  double percent = 0;
  if (sale.customer_id > 0 && billing.customer_discount_on == "all")
    // Read whether the customer is deleted or not: a quote only prices.
    if (auto r = q.queryOne("SELECT discount_percent FROM customers WHERE id=?", sale.customer_id)) percent = r->d(0);
  Quote out = buildQuote(price.goods, price.services, price.goods_cost, sale.manual_discount, percent, GameCharge{},
                         billingRules(billing));
  out.at = now;
  return out;
}

json checkoutSession(Ctx& c) {
  int64_t id = pathID(c, "id");
  SettleIn in;
  readJSON(c, in);
  Settings settings = loadSettings(c.q());
  int64_t now = nowMs(c.app);
  // The requested end is used only if it lies between 1 and now; otherwise the play ends now. With
  // now at 1000, an end of 900 is kept, while 0 or 1200 becomes 1000.
  int64_t end = in.end_at > 0 && in.end_at <= now ? in.end_at : now;
  std::string user = userName(c);
  auto write = [&](db::Tx& t) {
    Session s = loadSession(c.app, t, id, end, in.manual_discount, settings.billing);
    // Checked inside the transaction and before the first write, so a play that is already closed
    // cannot be billed a second time.
    if (!isLive(s.status)) throw ApiError(400, msg::kAlreadySettled);
    // An end typed before the last stretch began would bill less than was played.
    if (!s.segments.empty() && s.segments.back().started_at > end) {
      // With a last stretch begun at 950 and an end of 900, the end moves to now. The quote was
      // priced for the old end and must be taken again, or the bill's amounts would not match its
      // closing time.
      end = now;
      s.quote = quoteSession(c.app, s, end, in.manual_discount, settings.billing);
    }
    // Finds live stations only, so a play whose station is gone is billed with an empty station
    // name.
    auto station = findStation(t, s.station_id);
    Bill b;
    b.type = "session";
    b.session_id = s.id;
    b.station_id = s.station_id;
    b.station_name = station ? station->name : "";
    b.customer_id = s.customer_id;
    b.started_at = s.started_at;
    b.ended_at = end;
    b.note = in.note;
    fillFromQuote(b, s.quote);
    int64_t bill = money::insertBill(c.app, t, rowOf(b), user, now);
    closeSegments(t, s.id, end);
    // Takes only items not yet on a bill; one already billed stays where it is.
    t.exec("UPDATE items SET bill_id=? WHERE session_id=? AND bill_id=0", bill, s.id);
    t.exec("UPDATE sessions SET status='closed',ended_at=?,bill_id=? WHERE id=?", end, bill, s.id);
    money::applyPayments(c.app, t,
                         {.bill_id = bill, .payments = in.payments, .credit = in.credit, .user = user, .at = now},
                         settings.payment);
    logAction(t, now, user, "checkout",
              fillIn(msg::kLogCheckout, {b.station_name, faDigits(std::to_string(bill)), faNumber(b.total)}));
    return bill;
  };
  return writeOnce(c, write, [](db::Q& q, int64_t bill) { return billAnswer(loadBill(q, bill)); });
}

json quoteSale(Ctx& c) {
  SaleIn in;
  readJSON(c, in);
  BillingCfg billing = loadSettings(c.q()).billing;
  return json{{"quote", saleQuote(c.q(), in, billing, nowMs(c.app))}};
}

json sell(Ctx& c) {
  SaleIn in;
  readJSON(c, in);
  // An empty cart is refused here, while the preview accepts it and prices it at nothing.
  if (in.items.empty()) throw ApiError(400, msg::kEmptyCart);
  Settings settings = loadSettings(c.q());
  int64_t now = nowMs(c.app);
  std::string user = userName(c);
  auto write = [&](db::Tx& t) {
    int64_t customer = in.customer_id > 0 ? in.customer_id : 0;
    // Stricter than the quote, which also reads deleted customers: a bill may only name a live
    // one.
    if (customer > 0 && !getCustomer(t, customer)) throw ApiError(400, msg::kCustomerNotFound);
    // Priced afresh from the stored prices, so the sale does not rely on figures from an earlier
    // preview.
    Quote quote = saleQuote(t, in, settings.billing, now);
    Bill b;
    b.type = "direct";
    b.station_name = msg::kCounterSale;
    b.customer_id = customer;
    b.started_at = now;
    b.ended_at = now;
    b.note = in.note;
    fillFromQuote(b, quote);
    int64_t bill = money::insertBill(c.app, t, rowOf(b), user, now);
    // Session 0 marks items that belong to no play; they are tied to the bill directly.
    addItems(t, 0, bill, in.items, false, now, user);
    money::applyPayments(c.app, t,
                         {.bill_id = bill, .payments = in.payments, .credit = in.credit, .user = user, .at = now},
                         settings.payment);
    logAction(t, now, user, "sale", fillIn(msg::kLogSale, {faDigits(std::to_string(bill)), faNumber(b.total)}));
    return bill;
  };
  return writeOnce(c, write, [](db::Q& q, int64_t bill) { return billAnswer(loadBill(q, bill)); });
}

}  // namespace vt::floor
