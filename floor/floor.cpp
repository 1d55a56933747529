/*
 * Joins the floor to the application: install appends entries to the hook lists of the App it is
 * given and runs none of the handlers itself. The bootstrap hooks read lists through a db::Q, the
 * routes hook binds methods and paths to handlers from the floor's headers once it is given a
 * Router, and the busy hook tells whether a play is still open. As entries are appended and not
 * replaced, a second install on the same App would register them twice.
 */
#include "floor/floor.h"

#include "core/router.h"
#include "floor/bill_actions.h"
#include "floor/bills.h"
#include "floor/board.h"
#include "floor/catalog.h"
#include "floor/checkout.h"
#include "floor/customers.h"
#include "floor/items.h"
#include "floor/plays.h"
#include "floor/sessions.h"
#include "floor/wallets.h"

namespace vt::floor {

// The lambdas below capture nothing and get the App, the Q or the Router as arguments, so they can
// outlive this call.
void install(App& app) {
  Hooks& h = app.hooks;
  h.state.push_back({"floor board", boardState});
  // Marked to fail the whole bootstrap when the stations cannot be read, unlike the tariffs below,
  // whose failure reaches the client as null.
  h.bootstrap.push_back(
      {"stations", [](App&, db::Q& q) { return json(listStations(q)); }, BootstrapPart::OnFailure::FailsRequest});
  h.bootstrap.push_back(
      {"tariffs", [](App&, db::Q& q) { return json(listTariffs(q)); }, BootstrapPart::OnFailure::SentAsNull});
  h.routes.push_back([](Router& r) {
    r.handle("GET", "/api/tariffs", getTariffs);
    r.handle("POST", "/api/tariffs", createTariff, kAdminOnly);
    r.handle("PUT", "/api/tariffs/{id}", updateTariff, kAdminOnly);
    r.handle("DELETE", "/api/tariffs/{id}", deleteTariff, kAdminOnly);
    r.handle("GET", "/api/stations", getStations);
    r.handle("POST", "/api/stations", createStation, kAdminOnly);
    // No other POST route has the form /api/stations/{id}, so "reorder" cannot be taken for an id.
    r.handle("POST", "/api/stations/reorder", reorderStations, kAdminOnly);
    r.handle("PUT", "/api/stations/{id}", updateStation, kAdminOnly);
    r.handle("DELETE", "/api/stations/{id}", deleteStation, kAdminOnly);
    r.handle("GET", "/api/customers", listCustomers);
    // This path also fits /api/customers/{id} below, with "lookup" in place of the id; keep it
    // ahead of that route.
    r.handle("GET", "/api/customers/lookup", lookupCustomer);
    r.handle("GET", "/api/customers/{id}", customerDetail);
    // Among the customer, session, sale and bill routes, the POSTs that create a record, move
    // money or end a play carry kKeepsAnswer; those that set a value of a play, such as its note,
    // do not.
    r.handle("POST", "/api/customers", createCustomer, kKeepsAnswer);
    r.handle("PUT", "/api/customers/{id}", updateCustomer);
    r.handle("DELETE", "/api/customers/{id}", deleteCustomer, kAdminOnly);
    r.handle("POST", "/api/customers/{id}/wallet", chargeWallet, kKeepsAnswer);
    r.handle("POST", "/api/customers/{id}/wallet-withdraw", withdrawWallet, kKeepsAnswer);
    r.handle("POST", "/api/customers/{id}/settle", settleDebt, kKeepsAnswer);
    r.handle("GET", "/api/debts", listDebts);
    r.handle("GET", "/api/sessions/{id}", getSession);
    r.handle("GET", "/api/sessions/{id}/quote", sessionQuote);
    r.handle("POST", "/api/sessions", startSession, kKeepsAnswer);
    r.handle("POST", "/api/sessions/{id}/plan", changePlan);
    r.handle("POST", "/api/sessions/{id}/pause", pauseSession);
    r.handle("POST", "/api/sessions/{id}/resume", resumeSession);
    r.handle("POST", "/api/sessions/{id}/transfer", transferSession);
    r.handle("POST", "/api/sessions/{id}/start-time", setStartTime);
    r.handle("POST", "/api/sessions/{id}/countdown", setCountdown);
    r.handle("POST", "/api/sessions/{id}/customer", setSessionCustomer);
    r.handle("POST", "/api/sessions/{id}/note", setSessionNote);
    r.handle("POST", "/api/sessions/{id}/cancel", cancelSession, kKeepsAnswer);
    r.handle("POST", "/api/sessions/{id}/items", addSessionItems, kKeepsAnswer);
    // The item handlers ask pathID for "item", so the name in the braces has to change together
    // with them.
    r.handle("PUT", "/api/sessions/{id}/items/{item}", updateSessionItem);
    r.handle("DELETE", "/api/sessions/{id}/items/{item}", deleteSessionItem);
    r.handle("POST", "/api/sessions/{id}/checkout", checkoutSession, kKeepsAnswer);
    r.handle("POST", "/api/sales/quote", quoteSale);
    r.handle("POST", "/api/sales", sell, kKeepsAnswer);
    r.handle("GET", "/api/bills", listBills);
    r.handle("GET", "/api/bills/{id}", getBill);
    r.handle("POST", "/api/bills/{id}/pay", payBill, kKeepsAnswer);
    r.handle("POST", "/api/bills/{id}/void", voidBill, kAdminOnly | kKeepsAnswer);
  });
  // A paused play counts like an active one, and a single play is enough for the reason to hold.
  h.busy.push_back({kBusyPlays, [](App&, db::Q& q) {
                      return q.queryInt("SELECT COUNT(*) FROM sessions WHERE status IN ('active','paused')") > 0;
                    }});
}

}  // namespace vt::floor
