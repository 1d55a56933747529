#include "core/schema.h"

#include <string>

namespace vt::core {

// Every statement is IF NOT EXISTS because the version number is written by a
// separate call afterwards: a process stopped in between reruns this script on
// the next open, and the rerun must be harmless. The text is stored verbatim in
// every database file, so it is never edited once released; later changes go
// into a new version script instead.
const char* const kSchemaV1 = R"sql(
CREATE TABLE IF NOT EXISTS meta (
  key   TEXT PRIMARY KEY,
  value TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS settings (
  key   TEXT PRIMARY KEY,
  value TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS tariffs (
  id         INTEGER PRIMARY KEY AUTOINCREMENT,
  name       TEXT    NOT NULL,
  color      TEXT    NOT NULL DEFAULT '',
  plans      TEXT    NOT NULL DEFAULT '[]',
  special    TEXT    NOT NULL DEFAULT '{}',
  created_at INTEGER NOT NULL DEFAULT 0,
  deleted    INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE IF NOT EXISTS stations (
  id        INTEGER PRIMARY KEY AUTOINCREMENT,
  name      TEXT    NOT NULL,
  kind      TEXT    NOT NULL DEFAULT 'ps5',
  tariff_id INTEGER NOT NULL DEFAULT 0,
  color     TEXT    NOT NULL DEFAULT '',
  sort      INTEGER NOT NULL DEFAULT 0,
  active    INTEGER NOT NULL DEFAULT 1,
  note      TEXT    NOT NULL DEFAULT '',
  deleted   INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE IF NOT EXISTS customers (
  id               INTEGER PRIMARY KEY AUTOINCREMENT,
  phone            TEXT    NOT NULL DEFAULT '',
  name             TEXT    NOT NULL DEFAULT '',
  note             TEXT    NOT NULL DEFAULT '',
  discount_percent REAL    NOT NULL DEFAULT 0,
  wallet           INTEGER NOT NULL DEFAULT 0,
  debt             INTEGER NOT NULL DEFAULT 0,
  created_at       INTEGER NOT NULL,
  deleted          INTEGER NOT NULL DEFAULT 0
);
CREATE UNIQUE INDEX IF NOT EXISTS customers_phone ON customers(phone) WHERE phone <> '' AND deleted = 0;

CREATE TABLE IF NOT EXISTS ledger (
  id          INTEGER PRIMARY KEY AUTOINCREMENT,
  customer_id INTEGER NOT NULL,
  account     TEXT    NOT NULL,
  amount      INTEGER NOT NULL,
  ref_type    TEXT    NOT NULL DEFAULT '',
  ref_id      INTEGER NOT NULL DEFAULT 0,
  note        TEXT    NOT NULL DEFAULT '',
  created_at  INTEGER NOT NULL,
  workday_id  INTEGER NOT NULL DEFAULT 0,
  user        TEXT    NOT NULL DEFAULT ''
);
CREATE INDEX IF NOT EXISTS ledger_customer ON ledger(customer_id);

CREATE TABLE IF NOT EXISTS categories (
  id      INTEGER PRIMARY KEY AUTOINCREMENT,
  name    TEXT    NOT NULL,
  icon    TEXT    NOT NULL DEFAULT '',
  color   TEXT    NOT NULL DEFAULT '',
  sort    INTEGER NOT NULL DEFAULT 0,
  deleted INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE IF NOT EXISTS products (
  id          INTEGER PRIMARY KEY AUTOINCREMENT,
  code        TEXT    NOT NULL DEFAULT '',
  name        TEXT    NOT NULL,
  category_id INTEGER NOT NULL DEFAULT 0,
  kind        TEXT    NOT NULL DEFAULT 'goods',
  price       INTEGER NOT NULL DEFAULT 0,
  cost        INTEGER NOT NULL DEFAULT 0,
  stock       INTEGER NOT NULL DEFAULT 0,
  track_stock INTEGER NOT NULL DEFAULT 1,
  icon        TEXT    NOT NULL DEFAULT '',
  active      INTEGER NOT NULL DEFAULT 1,
  sort        INTEGER NOT NULL DEFAULT 0,
  deleted     INTEGER NOT NULL DEFAULT 0,
  created_at  INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE IF NOT EXISTS stock_moves (
  id         INTEGER PRIMARY KEY AUTOINCREMENT,
  product_id INTEGER NOT NULL,
  qty        INTEGER NOT NULL,
  unit_cost  INTEGER NOT NULL DEFAULT 0,
  reason     TEXT    NOT NULL,
  ref_id     INTEGER NOT NULL DEFAULT 0,
  note       TEXT    NOT NULL DEFAULT '',
  created_at INTEGER NOT NULL,
  user       TEXT    NOT NULL DEFAULT ''
);
CREATE INDEX IF NOT EXISTS stock_moves_product ON stock_moves(product_id);

CREATE TABLE IF NOT EXISTS workdays (
  id            INTEGER PRIMARY KEY AUTOINCREMENT,
  opened_at     INTEGER NOT NULL,
  closed_at     INTEGER NOT NULL DEFAULT 0,
  opening_cash  INTEGER NOT NULL DEFAULT 0,
  counted_cash  INTEGER NOT NULL DEFAULT 0,
  expected_cash INTEGER NOT NULL DEFAULT 0,
  note          TEXT    NOT NULL DEFAULT '',
  user          TEXT    NOT NULL DEFAULT '',
  summary       TEXT    NOT NULL DEFAULT ''
);

CREATE TABLE IF NOT EXISTS sessions (
  id              INTEGER PRIMARY KEY AUTOINCREMENT,
  station_id      INTEGER NOT NULL,
  customer_id     INTEGER NOT NULL DEFAULT 0,
  status          TEXT    NOT NULL,
  plan_id         TEXT    NOT NULL DEFAULT '',
  started_at      INTEGER NOT NULL,
  ended_at        INTEGER NOT NULL DEFAULT 0,
  planned_minutes INTEGER NOT NULL DEFAULT 0,
  note            TEXT    NOT NULL DEFAULT '',
  bill_id         INTEGER NOT NULL DEFAULT 0,
  cancel_reason   TEXT    NOT NULL DEFAULT '',
  created_at      INTEGER NOT NULL,
  user            TEXT    NOT NULL DEFAULT ''
);
CREATE INDEX IF NOT EXISTS sessions_status ON sessions(status);

CREATE TABLE IF NOT EXISTS segments (
  id            INTEGER PRIMARY KEY AUTOINCREMENT,
  session_id    INTEGER NOT NULL,
  station_id    INTEGER NOT NULL,
  station_name  TEXT    NOT NULL DEFAULT '',
  tariff_id     INTEGER NOT NULL DEFAULT 0,
  plan_id       TEXT    NOT NULL,
  plan_label    TEXT    NOT NULL DEFAULT '',
  price         INTEGER NOT NULL DEFAULT 0,
  special_price INTEGER NOT NULL DEFAULT 0,
  special       TEXT    NOT NULL DEFAULT '{}',
  started_at    INTEGER NOT NULL,
  ended_at      INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS segments_session ON segments(session_id);

CREATE TABLE IF NOT EXISTS items (
  id          INTEGER PRIMARY KEY AUTOINCREMENT,
  session_id  INTEGER NOT NULL DEFAULT 0,
  bill_id     INTEGER NOT NULL DEFAULT 0,
  product_id  INTEGER NOT NULL DEFAULT 0,
  name        TEXT    NOT NULL,
  kind        TEXT    NOT NULL DEFAULT 'goods',
  icon        TEXT    NOT NULL DEFAULT '',
  category_id INTEGER NOT NULL DEFAULT 0,
  qty         INTEGER NOT NULL,
  unit_price  INTEGER NOT NULL,
  unit_cost   INTEGER NOT NULL DEFAULT 0,
  created_at  INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS items_session ON items(session_id);
CREATE INDEX IF NOT EXISTS items_bill ON items(bill_id);

CREATE TABLE IF NOT EXISTS bills (
  id             INTEGER PRIMARY KEY AUTOINCREMENT,
  type           TEXT    NOT NULL,
  session_id     INTEGER NOT NULL DEFAULT 0,
  station_id     INTEGER NOT NULL DEFAULT 0,
  station_name   TEXT    NOT NULL DEFAULT '',
  customer_id    INTEGER NOT NULL DEFAULT 0,
  started_at     INTEGER NOT NULL DEFAULT 0,
  ended_at       INTEGER NOT NULL DEFAULT 0,
  played_seconds INTEGER NOT NULL DEFAULT 0,
  billed_minutes REAL    NOT NULL DEFAULT 0,
  game_exact     INTEGER NOT NULL DEFAULT 0,
  game_amount    INTEGER NOT NULL DEFAULT 0,
  buffet_amount  INTEGER NOT NULL DEFAULT 0,
  service_amount INTEGER NOT NULL DEFAULT 0,
  buffet_cost    INTEGER NOT NULL DEFAULT 0,
  discount       INTEGER NOT NULL DEFAULT 0,
  round_adjust   INTEGER NOT NULL DEFAULT 0,
  rounding       INTEGER NOT NULL DEFAULT 0,
  total          INTEGER NOT NULL DEFAULT 0,
  paid           INTEGER NOT NULL DEFAULT 0,
  credit         INTEGER NOT NULL DEFAULT 0,
  status         TEXT    NOT NULL,
  note           TEXT    NOT NULL DEFAULT '',
  lines          TEXT    NOT NULL DEFAULT '[]',
  void_reason    TEXT    NOT NULL DEFAULT '',
  voided_at      INTEGER NOT NULL DEFAULT 0,
  workday_id     INTEGER NOT NULL DEFAULT 0,
  day            INTEGER NOT NULL DEFAULT 0,
  created_at     INTEGER NOT NULL,
  user           TEXT    NOT NULL DEFAULT ''
);
CREATE INDEX IF NOT EXISTS bills_created ON bills(created_at);
CREATE INDEX IF NOT EXISTS bills_workday ON bills(workday_id);
CREATE INDEX IF NOT EXISTS bills_customer ON bills(customer_id);

CREATE TABLE IF NOT EXISTS payments (
  id          INTEGER PRIMARY KEY AUTOINCREMENT,
  kind        TEXT    NOT NULL,
  bill_id     INTEGER NOT NULL DEFAULT 0,
  customer_id INTEGER NOT NULL DEFAULT 0,
  method_id   TEXT    NOT NULL,
  method_name TEXT    NOT NULL DEFAULT '',
  method_type TEXT    NOT NULL DEFAULT '',
  amount      INTEGER NOT NULL,
  note        TEXT    NOT NULL DEFAULT '',
  void        INTEGER NOT NULL DEFAULT 0,
  workday_id  INTEGER NOT NULL DEFAULT 0,
  day         INTEGER NOT NULL DEFAULT 0,
  created_at  INTEGER NOT NULL,
  user        TEXT    NOT NULL DEFAULT ''
);
CREATE INDEX IF NOT EXISTS payments_created ON payments(created_at);
CREATE INDEX IF NOT EXISTS payments_workday ON payments(workday_id);
CREATE INDEX IF NOT EXISTS payments_bill ON payments(bill_id);

CREATE TABLE IF NOT EXISTS expenses (
  id          INTEGER PRIMARY KEY AUTOINCREMENT,
  title       TEXT    NOT NULL,
  category    TEXT    NOT NULL DEFAULT '',
  amount      INTEGER NOT NULL,
  method_id   TEXT    NOT NULL DEFAULT 'cash',
  method_name TEXT    NOT NULL DEFAULT '',
  method_type TEXT    NOT NULL DEFAULT 'cash',
  note        TEXT    NOT NULL DEFAULT '',
  workday_id  INTEGER NOT NULL DEFAULT 0,
  day         INTEGER NOT NULL DEFAULT 0,
  created_at  INTEGER NOT NULL,
  user        TEXT    NOT NULL DEFAULT '',
  deleted     INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE IF NOT EXISTS users (
  id         INTEGER PRIMARY KEY AUTOINCREMENT,
  name       TEXT    NOT NULL,
  role       TEXT    NOT NULL DEFAULT 'operator',
  pin_hash   TEXT    NOT NULL DEFAULT '',
  active     INTEGER NOT NULL DEFAULT 1,
  created_at INTEGER NOT NULL DEFAULT 0,
  deleted    INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE IF NOT EXISTS logs (
  id      INTEGER PRIMARY KEY AUTOINCREMENT,
  at      INTEGER NOT NULL,
  user    TEXT    NOT NULL DEFAULT '',
  action  TEXT    NOT NULL,
  details TEXT    NOT NULL DEFAULT ''
);
)sql";

// ALTER TABLE has no IF NOT EXISTS, so this script is not rerunnable; it sets
// its own version number so that it lands in the same transaction as the change.
const char* const kSchemaV2 = R"sql(
CREATE TABLE IF NOT EXISTS warehouses (
  id      INTEGER PRIMARY KEY AUTOINCREMENT,
  name    TEXT    NOT NULL,
  deleted INTEGER NOT NULL DEFAULT 0
);

ALTER TABLE products ADD COLUMN warehouse_id INTEGER NOT NULL DEFAULT 0;

PRAGMA user_version=2;
)sql";

// tournament_money.workday_id has no default, unlike every other workday_id:
// tournament money is always booked to a cash day explicitly.
const char* const kSchemaV3 = R"sql(
CREATE TABLE IF NOT EXISTS tournaments (
  id         INTEGER PRIMARY KEY AUTOINCREMENT,
  version    INTEGER NOT NULL,
  state      TEXT    NOT NULL,
  document   TEXT    NOT NULL,
  updated_at INTEGER NOT NULL
);

CREATE TABLE IF NOT EXISTS tournament_commands (
  request_id   TEXT PRIMARY KEY,
  payload_hash TEXT    NOT NULL,
  cup_id       INTEGER NOT NULL,
  created_at   INTEGER NOT NULL
);

CREATE TABLE IF NOT EXISTS tournament_money (
  id         INTEGER PRIMARY KEY AUTOINCREMENT,
  cup_id     INTEGER NOT NULL,
  entry_id   TEXT    NOT NULL DEFAULT '',
  kind       TEXT    NOT NULL,
  amount     INTEGER NOT NULL,
  method_id  TEXT    NOT NULL,
  created_at INTEGER NOT NULL,
  workday_id INTEGER NOT NULL,
  request_id TEXT    NOT NULL UNIQUE,
  expense_id INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS tournament_money_cup ON tournament_money(cup_id);

PRAGMA user_version=3;
)sql";

// Indexes beside the versioned schema, for reads that would otherwise run over
// whole tables, or over many scattered rows, on every request: a product's
// sold count, read item by item of the product; the open bills the live state
// counts on every poll; and a customer's visits and spending, which every load
// of a play with a customer reads; the bills of a range that the bill list
// counts and sums on every page (bills_listed: a range of years is read
// from it alone); the stock moves of one item, which a return or a
// void sums to know what the item took; and the tournaments that can hold a
// station, which every poll and play start reads while finished ones pile
// up beside them. The three of bills hold every column their queries read,
// so the reads never visit a bill row. bills_range, which an earlier version
// made for the report and which no plan chose over bills_created, is dropped.
// Run on every open and never versioned: a file keeps its version, and a
// program that knows only the versioned schema still opens it (an index more
// or less changes no answer).
const char* const kSchemaIndexes = R"sql(
CREATE INDEX IF NOT EXISTS items_product ON items(product_id);
CREATE INDEX IF NOT EXISTS bills_open ON bills(status,total,paid,credit) WHERE status='open';
CREATE INDEX IF NOT EXISTS bills_visits ON bills(customer_id,status,day,total,created_at);
DROP INDEX IF EXISTS bills_range;
CREATE INDEX IF NOT EXISTS bills_listed ON bills(created_at,status,total);
CREATE INDEX IF NOT EXISTS stock_moves_ref ON stock_moves(ref_id);
CREATE INDEX IF NOT EXISTS tournaments_holding ON tournaments(id)
  WHERE state NOT IN ('draft','registration','ready','finished','closed','cancelled');
)sql";

// The answers kept under the writes' request ids. Not versioned, like the
// indexes: an older program opens a file that has it (and leaves it alone),
// and nothing in it is lost for good when an older file lacks it. What it
// holds only stops a write from being applied twice within two days.
const char* const kSchemaAnswers = R"sql(
CREATE TABLE IF NOT EXISTS request_answers (
  request_id   TEXT PRIMARY KEY,
  route        TEXT    NOT NULL,
  payload_hash TEXT    NOT NULL,
  status       INTEGER NOT NULL,
  answer       TEXT    NOT NULL,
  created_at   INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS request_answers_created ON request_answers(created_at);
)sql";

namespace {

// |v| where v is a whole number of at most 2^52, added to a weight that stays
// under 2^53; anything else leaves the weight NULL (see kSchemaFigures).
std::string weighed(const std::string& weight, const std::string& v, char sign) {
  std::string abs = "(CASE WHEN " + v + "<0 THEN -" + v + " ELSE " + v + " END)";
  std::string safe = "typeof(" + v + ")='integer' AND " + v + " BETWEEN -4503599627370496 AND 4503599627370496";
  if (sign == '-') return "CASE WHEN " + safe + " THEN " + weight + "-" + abs + " END";
  return "CASE WHEN " + safe + " THEN (CASE WHEN " + weight + "+" + abs + "<9007199254740992 THEN " + weight + "+" +
         abs + " END) END";
}

// The statements of a trigger that take a bill's (row r of bills) and a
// payment's share out of its day's figures (sign '-') or put it in ('+').
std::string billShare(const std::string& r, char sign) {
  return "UPDATE workday_figures SET sales=sales" + std::string(1, sign) + r + ".total, sessions=sessions" + sign +
         "(" + r + ".type IS 'session'), sales_weight=" + weighed("sales_weight", r + ".total", sign) +
         " WHERE workday_id=" + r + ".workday_id AND " + r + ".status<>'void';\n";
}
std::string paymentShare(const std::string& r, char sign) {
  return "UPDATE workday_figures SET received=received" + std::string(1, sign) + r +
         ".amount, received_weight=" + weighed("received_weight", r + ".amount", sign) + " WHERE workday_id=" + r +
         ".workday_id AND " + r + ".void=0 AND " + r + ".method_id<>'wallet' AND " + r +
         ".kind IN ('bill','wallet_charge','debt_settle','tournament');\n";
}

// The weight of the values v of a group of rows: the sum of their magnitudes,
// or NULL when one is not a whole number of at most 2^52 or the sum reaches
// 2^53.
std::string groupWeight(const std::string& v) {
  std::string abs = "(CASE WHEN " + v + "<0 THEN -" + v + " ELSE " + v + " END)";
  return "CASE WHEN COUNT(CASE WHEN NOT (typeof(" + v + ")='integer' AND " + v +
         " BETWEEN -4503599627370496 AND 4503599627370496) THEN 1 END)=0 AND TOTAL(" + abs +
         ")<9007199254740992 THEN CAST(TOTAL(" + abs + ") AS INTEGER) END";
}

// A day's figures read from its bills and payments, as the live state reads
// them when it has none kept; a weight is NULL when a value is not a whole
// number of at most 2^52, or when the values' magnitudes reach 2^53.
std::string figuresOf(const std::string& day) {
  auto weight = [](const char* v) { return groupWeight(v); };
  std::string bills = " FROM bills WHERE status<>'void' AND workday_id=" + day;
  std::string payments =
      " FROM payments WHERE void=0 AND method_id<>'wallet' AND kind IN "
      "('bill','wallet_charge','debt_settle','tournament') AND workday_id=" +
      day;
  return "SELECT " + day + ", (SELECT CAST(TOTAL(total) AS INTEGER)" + bills +
         "), (SELECT COUNT(CASE WHEN type='session' THEN 1 END)" + bills + "), (SELECT " + weight("total") + bills +
         "), (SELECT CAST(TOTAL(amount) AS INTEGER)" + payments + "), (SELECT " + weight("amount") + payments + ")";
}

// A share put into (sign '+') or taken out of ('-') a product's sold count,
// given as the product's id, the units and their weight (NULL for a share
// that is not exact): a new count starts from the share, a kept one adds it,
// and its weight stays only while both are exact and the sum stays under
// 2^53.
std::string soldShare(const std::string& select) {
  return "INSERT INTO product_sold(product_id,sold,weight) " + select +
         " ON CONFLICT(product_id) DO UPDATE SET sold=sold+excluded.sold, weight=CASE WHEN weight IS NOT NULL AND "
         "excluded.weight IS NOT NULL AND weight+excluded.weight<9007199254740992 THEN weight+excluded.weight END;\n";
}

// One item's (row r of items) units in its product's sold count, when it is
// on a bill that is not void, as the plain reading joins them.
std::string itemSold(const std::string& r, char sign) {
  std::string qty = r + ".qty", neg = sign == '-' ? "-" : "";
  std::string abs = "(CASE WHEN " + qty + "<0 THEN -" + qty + " ELSE " + qty + " END)";
  return soldShare("SELECT " + r + ".product_id, " + neg + qty + ", CASE WHEN typeof(" + qty + ")='integer' AND " +
                   qty + " BETWEEN -4503599627370496 AND 4503599627370496 THEN " + neg + abs + " END WHERE typeof(" +
                   r + ".product_id)='integer' AND " + r +
                   ".bill_id>0 AND EXISTS (SELECT 1 FROM bills b WHERE b.id=" + r + ".bill_id AND b.status<>'void')");
}

// The units of a bill's (row r of bills) items, product by product, when the
// bill is not void.
std::string billSold(const std::string& r, char sign) {
  std::string neg = sign == '-' ? "-" : "";
  return soldShare("SELECT product_id, " + neg + "CAST(TOTAL(qty) AS INTEGER), " + neg + "(" + groupWeight("qty") +
                   ") FROM items WHERE bill_id=" + r + ".id AND " + r + ".id>0 AND " + r +
                   ".status<>'void' AND typeof(product_id)='integer' GROUP BY product_id");
}

// Every product's sold count read from the rows, as the catalogue read it
// before it was kept.
const char* const kSoldOfRows =
    "SELECT i.product_id, CAST(TOTAL(i.qty) AS INTEGER), $weight FROM items i JOIN bills b ON b.id=i.bill_id "
    "WHERE i.bill_id>0 AND b.status<>'void' AND typeof(i.product_id)='integer' GROUP BY i.product_id";

// A customer's figures (customer c, an expression) read again from its bills
// that are not void, through the index that holds every column they read.
std::string customerFigures(const std::string& c) {
  return "DELETE FROM customer_figures WHERE customer_id=" + c +
         ";\nINSERT INTO customer_figures(customer_id,visits,spent,spent_weight,last_visit) SELECT customer_id, "
         "COUNT(DISTINCT day), CAST(TOTAL(total) AS INTEGER), " +
         groupWeight("total") + ", MAX(created_at) FROM bills WHERE customer_id=" + c + " AND typeof(" + c +
         ")='integer' AND " + c + ">0 AND status<>'void' GROUP BY customer_id;\n";
}

}  // namespace

// The open day's figures kept beside its bills, so that the live state reads
// one row after every sale instead of the whole day: triggers keep them in
// the same transaction as every write of a bill, a payment or a day, so they
// cannot drift from the rows, whoever writes them. They hold exact sums only
// while every value is a whole number of at most 2^52 and their magnitudes
// stay under 2^53 (a weight NULL otherwise), where the engine's
// floating-point sum that the plain reading takes is exact too: a day with an
// absurd amount is read from its rows. Not versioned: run in one
// transaction by an open that finds them missing or made by another text
// (migrate, with the meta row "figures"), the table and the triggers made
// anew from this text (so a file can bring no other code or shape under
// their names) and the open days' figures read again from their rows. A
// program that knew nothing of them leaves the triggers in the file, which
// keep the figures while it writes.
// Beside them, kept by triggers the same way, what the catalogue and the
// customer list would otherwise read from every bill ever written on each of
// their reads (the bootstrap after every sale among them): each product's
// units on bills that are not void (product_sold, exact while its weight is
// not NULL) and each customer's visits, spending and last visit
// (customer_figures, read again from that customer's own bills through
// bills_visits whenever one of them changes in a way that counts; its
// spending exact while its weight is not NULL). Made from every item ever
// sold against its bill, which costs seconds on ten years of a shop: this text
// fills them only when they are empty (a new file, or the open that made them
// anew) and reads again from the rows those whose sum is not held as exact
// (figuresNotExact); their triggers are made anew with it, so nothing written
// with them in place can pass them by.
const std::string& schemaFigures() {
  static const std::string text = [] {
    std::string s;
    for (std::string_view name : kSchemaCode) s += "DROP TRIGGER IF EXISTS " + std::string(name) + ";\n";
    s += "DROP TABLE IF EXISTS workday_figures;\n"
         "CREATE TABLE workday_figures (\n"
         "  workday_id      INTEGER PRIMARY KEY,\n"
         "  sales           INTEGER,\n"
         "  sessions        INTEGER,\n"
         "  sales_weight    INTEGER,\n"
         "  received        INTEGER,\n"
         "  received_weight INTEGER\n"
         ");\n";
    s += "CREATE TRIGGER workday_figures_day AFTER INSERT ON workdays BEGIN\n"
         "INSERT OR REPLACE INTO workday_figures " +
         figuresOf("NEW.id") + ";\nEND;\n";
    s += "CREATE TRIGGER workday_figures_bill_in AFTER INSERT ON bills BEGIN\n" + billShare("NEW", '+') + "END;\n";
    s += "CREATE TRIGGER workday_figures_bill_out AFTER DELETE ON bills BEGIN\n" + billShare("OLD", '-') + "END;\n";
    s += "CREATE TRIGGER workday_figures_bill_change AFTER UPDATE OF total,status,type,workday_id ON bills\n"
         "WHEN OLD.total IS NOT NEW.total OR (OLD.status<>'void') IS NOT (NEW.status<>'void') OR OLD.type IS NOT "
         "NEW.type OR OLD.workday_id IS NOT NEW.workday_id BEGIN\n" +
         billShare("OLD", '-') + billShare("NEW", '+') + "END;\n";
    s += "CREATE TRIGGER workday_figures_payment_in AFTER INSERT ON payments BEGIN\n" + paymentShare("NEW", '+') +
         "END;\n";
    s += "CREATE TRIGGER workday_figures_payment_out AFTER DELETE ON payments BEGIN\n" + paymentShare("OLD", '-') +
         "END;\n";
    s += "CREATE TRIGGER workday_figures_payment_change AFTER UPDATE OF amount,void,method_id,kind,workday_id ON "
         "payments\n"
         "WHEN OLD.amount IS NOT NEW.amount OR OLD.void IS NOT NEW.void OR OLD.method_id IS NOT NEW.method_id OR "
         "OLD.kind IS NOT NEW.kind OR OLD.workday_id IS NOT NEW.workday_id BEGIN\n" +
         paymentShare("OLD", '-') + paymentShare("NEW", '+') + "END;\n";
    s += "INSERT INTO workday_figures " + figuresOf("w.id") + " FROM workdays w WHERE w.closed_at=0;\n";

    s += "CREATE TABLE IF NOT EXISTS product_sold (\n"
         "  product_id INTEGER PRIMARY KEY,\n"
         "  sold       INTEGER,\n"
         "  weight     INTEGER\n"
         ");\n";
    s += "CREATE TRIGGER product_sold_item_in AFTER INSERT ON items BEGIN\n" + itemSold("NEW", '+') + "END;\n";
    s += "CREATE TRIGGER product_sold_item_out AFTER DELETE ON items BEGIN\n" + itemSold("OLD", '-') + "END;\n";
    s += "CREATE TRIGGER product_sold_item_change AFTER UPDATE OF qty,bill_id,product_id ON items\n"
         "WHEN OLD.qty IS NOT NEW.qty OR OLD.bill_id IS NOT NEW.bill_id OR OLD.product_id IS NOT NEW.product_id "
         "BEGIN\n" +
         itemSold("OLD", '-') + itemSold("NEW", '+') + "END;\n";
    s += "CREATE TRIGGER product_sold_bill_in AFTER INSERT ON bills BEGIN\n" + billSold("NEW", '+') + "END;\n";
    s += "CREATE TRIGGER product_sold_bill_out AFTER DELETE ON bills BEGIN\n" + billSold("OLD", '-') + "END;\n";
    s += "CREATE TRIGGER product_sold_bill_change AFTER UPDATE OF status,id ON bills\n"
         "WHEN (OLD.status<>'void') IS NOT (NEW.status<>'void') OR OLD.id IS NOT NEW.id BEGIN\n" +
         billSold("OLD", '-') + billSold("NEW", '+') + "END;\n";
    std::string sold = kSoldOfRows;
    sold.replace(sold.find("$weight"), 7, groupWeight("i.qty"));
    s += "INSERT INTO product_sold " +
         sold.replace(sold.find(" GROUP BY"), 0, " AND NOT EXISTS (SELECT 1 FROM product_sold)") + ";\n";

    s += "CREATE TABLE IF NOT EXISTS customer_figures (\n"
         "  customer_id  INTEGER PRIMARY KEY,\n"
         "  visits       INTEGER,\n"
         "  spent        INTEGER,\n"
         "  spent_weight INTEGER,\n"
         "  last_visit\n"
         ");\n";
    s += "CREATE TRIGGER customer_figures_bill_in AFTER INSERT ON bills WHEN NEW.customer_id>0 BEGIN\n" +
         customerFigures("NEW.customer_id") + "END;\n";
    s += "CREATE TRIGGER customer_figures_bill_out AFTER DELETE ON bills WHEN OLD.customer_id>0 BEGIN\n" +
         customerFigures("OLD.customer_id") + "END;\n";
    s += "CREATE TRIGGER customer_figures_bill_change AFTER UPDATE OF customer_id,status,day,total,created_at ON "
         "bills\n"
         "WHEN (OLD.customer_id>0 OR NEW.customer_id>0) AND (OLD.customer_id IS NOT NEW.customer_id OR "
         "(OLD.status<>'void') IS NOT (NEW.status<>'void') OR OLD.day IS NOT NEW.day OR OLD.total IS NOT NEW.total OR "
         "OLD.created_at IS NOT NEW.created_at) BEGIN\n" +
         customerFigures("OLD.customer_id") + customerFigures("NEW.customer_id") + "END;\n";
    s += "INSERT INTO customer_figures SELECT customer_id, COUNT(DISTINCT day), CAST(TOTAL(total) AS INTEGER), " +
         groupWeight("total") +
         ", MAX(created_at) FROM bills WHERE status<>'void' AND customer_id>0 AND typeof(customer_id)='integer' "
         "AND NOT EXISTS (SELECT 1 FROM customer_figures) GROUP BY customer_id;\n";
    return s + figuresNotExact();
  }();
  return text;
}

const std::string& figuresNotExact() {
  static const std::string text = [] {
    std::string one = "SELECT CAST(TOTAL(i.qty) AS INTEGER), " + groupWeight("i.qty") +
                      " FROM items i JOIN bills b ON b.id=i.bill_id WHERE i.product_id=product_sold.product_id AND "
                      "i.bill_id>0 AND b.status<>'void'";
    return "INSERT OR REPLACE INTO workday_figures " + figuresOf("w.id") +
           " FROM workdays w WHERE w.closed_at=0 AND w.id IN (SELECT workday_id FROM workday_figures WHERE "
           "sales_weight IS NULL OR received_weight IS NULL);\n" +
           "UPDATE product_sold SET (sold,weight)=(" + one + ") WHERE weight IS NULL;\n" +
           "UPDATE customer_figures SET (spent,spent_weight)=(SELECT CAST(TOTAL(total) AS INTEGER), " +
           groupWeight("total") +
           " FROM bills WHERE customer_id=customer_figures.customer_id AND status<>'void') WHERE spent_weight IS "
           "NULL;\n";
  }();
  return text;
}

const std::string& figuresFromRows() {
  static const std::string text =
      "PRAGMA temp_store = MEMORY;\n"
      "CREATE TEMP VIEW IF NOT EXISTS workday_figures(workday_id,sales,sessions,sales_weight,received,"
      "received_weight) AS SELECT NULL,NULL,NULL,NULL,NULL,NULL WHERE 0;\n"
      "CREATE TEMP VIEW IF NOT EXISTS product_sold(product_id,sold,weight) AS SELECT id,NULL,NULL FROM "
      "main.products;\n"
      "CREATE TEMP VIEW IF NOT EXISTS customer_figures(customer_id,visits,spent,spent_weight,last_visit) AS SELECT "
      "c.id, (SELECT COUNT(DISTINCT day) FROM main.bills b WHERE b.customer_id=c.id AND b.status<>'void'), NULL, "
      "NULL, (SELECT MAX(created_at) FROM main.bills b WHERE b.customer_id=c.id AND b.status<>'void') FROM "
      "main.customers c;\n";
  return text;
}

}  // namespace vt::core
