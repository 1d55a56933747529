// The books' arithmetic at its edges, and the rule the types hold: every
// writer of money or stock runs inside a transaction.
#include <gtest/gtest.h>

#include <type_traits>

#include "money/arith.h"
#include "money/bills.h"
#include "money/expenses.h"
#include "money/ledger.h"
#include "money/payments.h"
#include "money/stock.h"
#include "money/workday.h"

namespace vt::money {
namespace {

// Each writer takes db::Tx&: neither the pool nor a plain query interface can
// be handed in by mistake.
template <class Db>
constexpr bool kLedgerTakes = std::is_invocable_v<decltype(&addLedger), Db&, const LedgerMove&>;
// Both directions are asserted. Without the first term, a changed signature would make every check
// false and the refusals would pass for the wrong reason.
static_assert(kLedgerTakes<db::Tx> && !kLedgerTakes<db::Q> && !kLedgerTakes<db::DB>);

template <class Db>
constexpr bool kStockTakes = std::is_invocable_v<decltype(&moveStock), Db&, const StockMove&, const char*>;
static_assert(kStockTakes<db::Tx> && !kStockTakes<db::Q> && !kStockTakes<db::DB>);
// For the opening move only the refusal of db::Q is asserted.
static_assert(!std::is_invocable_v<decltype(&writeOpeningMove), db::Q&, const StockMove&>);

template <class Db>
constexpr bool kPaymentTakes = std::is_invocable_v<decltype(&insertPayment), Db&, const NewPayment&>;
static_assert(kPaymentTakes<db::Tx> && !kPaymentTakes<db::Q> && !kPaymentTakes<db::DB>);

template <class Db>
constexpr bool kBillTakes = std::is_invocable_v<decltype(&insertBill), App&, Db&, BillRow, const std::string&, int64_t>;
// The row is passed by value, as the type list spells it. A changed parameter list makes the first
// term fail at compile time.
static_assert(kBillTakes<db::Tx> && !kBillTakes<db::Q> && !kBillTakes<db::DB>);

template <class Db>
constexpr bool kExpenseTakes = std::is_invocable_v<decltype(&insertExpense), App&, Db&, const NewExpense&>;
static_assert(kExpenseTakes<db::Tx> && !kExpenseTakes<db::Q> && !kExpenseTakes<db::DB>);

template <class Db>
constexpr bool kExpenseDeleteTakes = std::is_invocable_v<decltype(&deleteExpense), Db&, int64_t>;
static_assert(kExpenseDeleteTakes<db::Tx> && !kExpenseDeleteTakes<db::Q> && !kExpenseDeleteTakes<db::DB>);

template <class Db>
constexpr bool kPaymentsTake =
    std::is_invocable_v<decltype(&applyPayments), App&, Db&, const BillPayments&, const PaymentCfg&>;
// Covers the whole settling of a bill, not only the single payment row checked above.
static_assert(kPaymentsTake<db::Tx> && !kPaymentsTake<db::Q> && !kPaymentsTake<db::DB>);

template <class Db>
constexpr bool kVoidTakes = std::is_invocable_v<decltype(&voidBill), App&, Db&, const BillVoid&>;
static_assert(kVoidTakes<db::Tx> && !kVoidTakes<db::Q> && !kVoidTakes<db::DB>);

template <class Db>
constexpr bool kNextDayTakes = std::is_invocable_v<decltype(&openNextDay), Db&, int64_t, int64_t>;
// The two numbers are plain int64_t, so the check guards their count and not their order.
static_assert(kNextDayTakes<db::Tx> && !kNextDayTakes<db::Q> && !kNextDayTakes<db::DB>);

// Each pair of numbers goes through the three families: the saturating functions, the throwing
// ones and those that report by a bool. One table serves them all, so they must agree on where the
// bounds lie.
TEST(Arithmetic, SaturatesAndChecksAtTheBounds) {
  struct Case {
    const char* name;
    int64_t a, b;
    int64_t add, sub, mul;  // saturated
    bool addFits, subFits, mulFits;
  };
  // The range reaches one further below zero than above. So the bottom times -1 is one more than
  // the top and saturates there, and 0 minus the bottom does the same, while 0 plus the bottom
  // fits.
  const Case kCases[] = {
      {"small", 6, -4, 2, 10, -24, true, true, true},
      {"top plus one", kMaxInt, 1, kMaxInt, kMaxInt - 1, kMaxInt, false, true, true},
      {"bottom minus one", kMinInt, 1, kMinInt + 1, kMinInt, kMinInt, true, false, true},
      {"bottom minus a negative", kMinInt, -1, kMinInt, kMinInt + 1, kMaxInt, false, true, false},
      {"top times two", kMaxInt, 2, kMaxInt, kMaxInt - 2, kMaxInt, false, true, false},
      {"top times minus two", kMaxInt, -2, kMaxInt - 2, kMaxInt, kMinInt, true, false, false},
      {"zero times the bottom", 0, kMinInt, kMinInt, kMaxInt, 0, true, false, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(addSat(c.a, c.b), c.add);
    EXPECT_EQ(subSat(c.a, c.b), c.sub);
    EXPECT_EQ(mulSat(c.a, c.b), c.mul);
    // True only for an ApiError with status 400 and the very text handed in. No throw gives false,
    // and an exception of another type escapes and fails the test.
    auto refused = [](auto fn) {
      try {
        fn();
      } catch (const ApiError& e) {
        return e.status() == 400 && e.message() == "caller's text";
      }
      return false;
    };
    EXPECT_EQ(refused([&] { checkedAdd(c.a, c.b, "caller's text"); }), !c.addFits);
    EXPECT_EQ(refused([&] { checkedSub(c.a, c.b, "caller's text"); }), !c.subFits);
    EXPECT_EQ(refused([&] { checkedMul(c.a, c.b, "caller's text"); }), !c.mulFits);
    // Asked only where the result fits, since the call would throw otherwise. The empty text is
    // never used.
    if (c.addFits) EXPECT_EQ(checkedAdd(c.a, c.b, ""), c.add);
    if (c.mulFits) EXPECT_EQ(checkedMul(c.a, c.b, ""), c.mul);
    int64_t sum = 0, difference = 0, product = 0;
    EXPECT_EQ(addFits(c.a, c.b, sum), c.addFits);
    EXPECT_EQ(subFits(c.a, c.b, difference), c.subFits);
    EXPECT_EQ(mulFits(c.a, c.b, product), c.mulFits);
    // The output is compared only when the function reported a fit. Nothing is asserted about what
    // it holds after an overflow.
    if (c.addFits) EXPECT_EQ(sum, c.add);
    if (c.subFits) EXPECT_EQ(difference, c.sub);
    if (c.mulFits) EXPECT_EQ(product, c.mul);
  }
}

}  // namespace
}  // namespace vt::money
