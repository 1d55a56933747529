#pragma once
// A customer's two running balances, the wallet (paid in advance, plus gifts)
// and the debt (bills taken on credit), and the ledger that explains them:
// each balance moves only together with a ledger row, in one transaction.
#include <cstdint>
#include <string>

#include "core/db.h"

namespace vt::money {

enum class Account { Wallet, Debt };

// Moves the customer's balance by amount and writes its ledger row, through
// the caller's transaction; 0 does nothing. A move that takes the balance past
// the exact numbers (isExactAmount), or further past them, is refused with
// ApiError 400 and the move's overflow text before anything is written; a
// balance an older file left past them may still be brought back. Does not
// check that the customer exists or is not deleted: the callers do. The
// balance is read and written back, so only a transaction may hold it still.
struct LedgerMove {
  int64_t customer_id = 0;
  Account account = Account::Wallet;
  int64_t amount = 0;  // signed: what the balance moves by
  std::string ref_type;
  int64_t ref_id = 0;
  std::string note;
  std::string user;
  int64_t workday_id = 0;
  int64_t at = 0;
  const char* overflow = nullptr;  // the refusal's text; nullptr for msg::kBadAmount
};
void addLedger(db::Tx& t, const LedgerMove& m);

}  // namespace vt::money
