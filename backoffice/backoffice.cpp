/*
 * Adds the back office to the App's hook lists: one live-state part, three bootstrap lists and a
 * callback that fills the router. Installing reads no data; the readers and handlers run later,
 * when those lists are walked. Entries are appended, so the place of the call to install among the
 * rooms' calls fixes where these parts run.
 */
#include "backoffice/backoffice.h"

#include "backoffice/catalog.h"
#include "backoffice/csv.h"
#include "backoffice/expenses.h"
#include "backoffice/reports.h"
#include "backoffice/stock.h"
#include "backoffice/warehouses.h"
#include "backoffice/workday.h"
#include "core/router.h"

namespace vt::backoffice {

void install(App& app) {
  Hooks& h = app.hooks;
  h.state.push_back({"cash day", cashDayState});
  using F = BootstrapPart::OnFailure;
  // Each list is sent as a bare array, while getProducts wraps the same listProducts result in
  // "items". A failed read throws out of listCategories or listProducts, and SentAsNull is the
  // outcome chosen for that.
  h.bootstrap.push_back({"categories", [](App&, db::Q& q) { return json(listCategories(q)); }, F::SentAsNull});
  h.bootstrap.push_back({"products", [](App&, db::Q& q) { return json(listProducts(q)); }, F::SentAsNull});
  h.bootstrap.push_back({"warehouses", [](App&, db::Q& q) { return json(listWarehouses(q)); }, F::SentAsNull});
  h.routes.push_back([](Router& r) {
    r.handle("GET", "/api/workday", getWorkday);
    r.handle("POST", "/api/workday/close", closeWorkday, kKeepsAnswer);
    r.handle("GET", "/api/workdays", listWorkdays);
    r.handle("GET", "/api/workdays/{id}", getWorkdayByID);
    r.handle("GET", "/api/warehouses", getWarehouses);
    r.handle("POST", "/api/warehouses", saveWarehouse, kAdminOnly);
    r.handle("PUT", "/api/warehouses/{id}", saveWarehouse, kAdminOnly);
    r.handle("DELETE", "/api/warehouses/{id}", deleteWarehouse, kAdminOnly);
    r.handle("GET", "/api/categories", getCategories);
    // One handler serves POST and PUT: without an {id} in the path saveCategory inserts, with an
    // id of 1 or more it updates.
    r.handle("POST", "/api/categories", saveCategory, kAdminOnly);
    r.handle("PUT", "/api/categories/{id}", saveCategory, kAdminOnly);
    r.handle("DELETE", "/api/categories/{id}", deleteCategory, kAdminOnly);
    r.handle("GET", "/api/products", getProducts);
    r.handle("POST", "/api/products", createProduct, kAdminOnly);
    r.handle("PUT", "/api/products/{id}", updateProduct, kAdminOnly);
    r.handle("DELETE", "/api/products/{id}", deleteProduct, kAdminOnly);
    r.handle("POST", "/api/products/{id}/purchase", purchaseStock, kAdminOnly | kKeepsAnswer);
    r.handle("POST", "/api/products/{id}/adjust", adjustStock, kAdminOnly | kKeepsAnswer);
    r.handle("GET", "/api/products/{id}/moves", productMoves);
    r.handle("GET", "/api/reports", getReports);
    r.raw("GET", "/api/reports/export", exportCSV);
    r.handle("GET", "/api/expenses", listExpenses);
    r.handle("POST", "/api/expenses", createExpense, kKeepsAnswer);
    r.handle("DELETE", "/api/expenses/{id}", deleteExpense, kAdminOnly);
  });
}

}  // namespace vt::backoffice
