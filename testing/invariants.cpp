#include "testing/invariants.h"

#include <gtest/gtest.h>

#include "maintenance/demo_seed.h"

namespace vt::testing {

void expectFloorInvariants(db::Q& q) {
  EXPECT_EQ(q.queryInt("SELECT COUNT(*) FROM (SELECT station_id FROM sessions WHERE status IN ('active','paused') "
                       "GROUP BY station_id HAVING COUNT(*)>1)"),
            0);
  EXPECT_EQ(q.queryInt("SELECT COUNT(*) FROM sessions s WHERE (SELECT COUNT(*) FROM segments g WHERE "
                       "g.session_id=s.id AND g.ended_at=0)<>(CASE WHEN s.status='active' THEN 1 ELSE 0 END)"),
            0);
  EXPECT_EQ(q.queryInt("SELECT COUNT(*) FROM segments WHERE ended_at<>0 AND ended_at<started_at"), 0);
  EXPECT_EQ(q.queryInt("SELECT COUNT(*) FROM segments a JOIN segments b ON a.session_id=b.session_id AND a.id<>b.id "
                       "WHERE a.started_at<=b.started_at AND (a.ended_at=0 OR a.ended_at>b.started_at) "
                       "AND NOT (a.started_at=b.started_at AND a.id>b.id)"),
            0);
  // The demo's sample goods are given their stock without a move (a practice
  // shop has no purchase history): beyond that opening their moves explain
  // their stock too. A sample is known by its code and name and by sharing
  // its instant with the sample administrator, the first user.
  for (const auto& r : q.query("SELECT id,code,name,stock,(SELECT COALESCE(SUM(qty),0) FROM stock_moves m WHERE "
                               "m.product_id=p.id),created_at=(SELECT created_at FROM users WHERE id=1 AND "
                               "name='مدیر' AND role='admin') FROM products p WHERE kind='goods' AND track_stock=1 "
                               "ORDER BY id")) {
    int64_t opening = r.i(5) == 1 ? maintenance::sampleOpeningStock(r.s(1), r.s(2)) : 0;
    EXPECT_EQ(r.i(3), r.i(4) + opening) << "the stock of product " << r.i(0) << " that its moves do not explain";
  }
  // Each item's own moves: it never gives back more than it took, nor takes
  // more than its quantity, and an item gone from its play or on a void bill
  // has given back all it took.
  EXPECT_EQ(q.queryInt("SELECT COUNT(*) FROM (SELECT ref_id,SUM(qty) AS net FROM stock_moves WHERE reason IN "
                       "('sale','return','void') GROUP BY ref_id) m LEFT JOIN items i ON i.id=m.ref_id LEFT JOIN "
                       "bills b ON b.id=i.bill_id WHERE m.net>0 OR (i.id IS NOT NULL AND -m.net>i.qty) OR "
                       "(m.net<>0 AND (i.id IS NULL OR b.status='void'))"),
            0)
      << "an item's stock moves that do not add up to what it holds";
}

void expectMoneyInvariants(db::Q& q) {
  EXPECT_EQ(q.queryInt("SELECT COUNT(*) FROM customers c WHERE wallet<>(SELECT COALESCE(SUM(amount),0) FROM ledger "
                       "l WHERE l.customer_id=c.id AND account='wallet') OR debt<>(SELECT COALESCE(SUM(amount),0) "
                       "FROM ledger l WHERE l.customer_id=c.id AND account='debt')"),
            0)
      << "a balance the ledger does not explain";
  EXPECT_EQ(q.queryInt("SELECT COUNT(*) FROM bills b WHERE status<>'void' AND (paid<>(SELECT COALESCE(SUM(amount),0) "
                       "FROM payments p WHERE p.bill_id=b.id AND kind='bill' AND void=0) OR credit<>(SELECT "
                       "COALESCE(SUM(amount),0) FROM ledger l WHERE l.ref_type='bill' AND l.ref_id=b.id AND "
                       "account='debt'))"),
            0)
      << "a bill's paid amount or credit its rows do not explain";
  EXPECT_EQ(q.queryInt("SELECT COUNT(*) FROM bills WHERE status<>CASE WHEN status='void' THEN 'void' WHEN "
                       "total-paid-credit>0 THEN 'open' WHEN credit>0 THEN 'credit' ELSE 'paid' END"),
            0)
      << "a status that does not follow from the figures";
  EXPECT_EQ(q.queryInt("SELECT COUNT(*) FROM payments p JOIN bills b ON b.id=p.bill_id WHERE b.status='void' AND "
                       "p.kind='bill' AND p.void=0"),
            0)
      << "a live payment on a void bill";
  EXPECT_EQ(q.queryInt("SELECT COUNT(*) FROM workdays WHERE closed_at=0"), 1) << "exactly one open cash day";
  EXPECT_EQ(q.queryInt("SELECT (SELECT COUNT(*) FROM bills WHERE workday_id NOT IN (SELECT id FROM workdays))+"
                       "(SELECT COUNT(*) FROM payments WHERE workday_id NOT IN (SELECT id FROM workdays))+"
                       "(SELECT COUNT(*) FROM ledger WHERE workday_id NOT IN (SELECT id FROM workdays))"),
            0)
      << "a money row bound to no cash day";
  // The running figures the live state reads, against the plain reading of
  // the rows: each open day has them, and each figure held as exact is.
  EXPECT_EQ(q.queryInt("SELECT COUNT(*) FROM workdays w WHERE closed_at=0 AND NOT EXISTS (SELECT 1 FROM "
                       "workday_figures f WHERE f.workday_id=w.id)"),
            0)
      << "an open cash day without its running figures";
  for (const auto& r : q.query("SELECT workday_id, sales_weight IS NOT NULL, sales, sessions, received_weight IS NOT "
                               "NULL, received FROM workday_figures")) {
    const int64_t day = r.i(0);
    auto bills = q.queryOne(
        "SELECT CAST(TOTAL(total) AS INTEGER), COUNT(CASE WHEN type='session' THEN 1 END) "
        "FROM bills WHERE status<>'void' AND workday_id=?",
        day);
    int64_t received = q.queryInt(
        "SELECT CAST(TOTAL(amount) AS INTEGER) FROM payments WHERE void=0 AND "
        "method_id<>'wallet' AND kind IN ('bill','wallet_charge','debt_settle',"
        "'tournament') AND workday_id=?",
        day);
    EXPECT_EQ(r.i(3), bills->i(1)) << "the running count of plays of day " << day;
    if (r.i(1) == 1) EXPECT_EQ(r.i(2), bills->i(0)) << "the running sales of day " << day;
    if (r.i(4) == 1) EXPECT_EQ(r.i(5), received) << "the running receipts of day " << day;
  }
  // Each product's kept sold count against its items on bills that are not
  // void: every product sold has one, and each held as exact is, weight and
  // all; a product never sold shows nothing.
  EXPECT_EQ(q.queryInt("SELECT COUNT(*) FROM (SELECT DISTINCT i.product_id FROM items i JOIN bills b ON "
                       "b.id=i.bill_id WHERE i.bill_id>0 AND b.status<>'void' AND typeof(i.product_id)='integer') s "
                       "WHERE NOT EXISTS (SELECT 1 FROM product_sold k WHERE k.product_id=s.product_id)"),
            0)
      << "a product sold without its kept count";
  for (const auto& r : q.query("SELECT k.product_id, k.sold, k.weight, (SELECT CAST(TOTAL(i.qty) AS INTEGER) FROM "
                               "items i JOIN bills b ON b.id=i.bill_id WHERE i.product_id=k.product_id AND "
                               "i.bill_id>0 AND b.status<>'void'), (SELECT CAST(TOTAL(abs(i.qty)) AS INTEGER) FROM "
                               "items i JOIN bills b ON b.id=i.bill_id WHERE i.product_id=k.product_id AND "
                               "i.bill_id>0 AND b.status<>'void') FROM product_sold k WHERE k.weight IS NOT NULL")) {
    EXPECT_EQ(r.i(1), r.i(3)) << "the kept sold count of product " << r.i(0);
    EXPECT_EQ(r.i(2), r.i(4)) << "the weight of the kept sold count of product " << r.i(0);
  }
  // Each customer's kept figures against its bills that are not void.
  EXPECT_EQ(q.queryInt("SELECT COUNT(*) FROM (SELECT DISTINCT customer_id FROM bills WHERE status<>'void' AND "
                       "customer_id>0 AND typeof(customer_id)='integer') s WHERE NOT EXISTS (SELECT 1 FROM "
                       "customer_figures f WHERE f.customer_id=s.customer_id)"),
            0)
      << "a customer with bills without its kept figures";
  for (const auto& r :
       q.query("SELECT f.customer_id, f.visits, COALESCE(f.last_visit,0), f.spent_weight IS NOT NULL, "
               "f.spent, (SELECT COUNT(DISTINCT day) FROM bills WHERE customer_id=f.customer_id AND "
               "status<>'void'), (SELECT COALESCE(MAX(created_at),0) FROM bills WHERE "
               "customer_id=f.customer_id AND status<>'void'), (SELECT CAST(TOTAL(total) AS INTEGER) "
               "FROM bills WHERE customer_id=f.customer_id AND status<>'void') FROM customer_figures f")) {
    EXPECT_EQ(r.i(1), r.i(5)) << "the kept visits of customer " << r.i(0);
    EXPECT_EQ(r.i(2), r.i(6)) << "the kept last visit of customer " << r.i(0);
    if (r.i(3) == 1) EXPECT_EQ(r.i(4), r.i(7)) << "the kept spending of customer " << r.i(0);
  }
}

}  // namespace vt::testing
