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
// of a play with a customer reads; the bills of a range that a report's
// products are joined to; the stock moves of one item, which a return or a
// void sums to know what the item took; and the tournaments that can hold a
// station, which every poll and play start reads while finished ones pile
// up beside them. The three of bills hold every column their queries read,
// so the reads never visit a bill row. Run on every open and
// never versioned: a file keeps its version, and a program that knows only the
// versioned schema still opens it (an index more changes no answer).
const char* const kSchemaIndexes = R"sql(
CREATE INDEX IF NOT EXISTS items_product ON items(product_id);
CREATE INDEX IF NOT EXISTS bills_open ON bills(status,total,paid,credit) WHERE status='open';
CREATE INDEX IF NOT EXISTS bills_visits ON bills(customer_id,status,day,total,created_at);
CREATE INDEX IF NOT EXISTS bills_range ON bills(created_at,status);
CREATE INDEX IF NOT EXISTS stock_moves_ref ON stock_moves(ref_id);
CREATE INDEX IF NOT EXISTS tournaments_holding ON tournaments(id)
  WHERE state NOT IN ('draft','registration','ready','finished','closed','cancelled');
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
  return "UPDATE workday_figures SET received=received" + std::string(1, sign) + r + ".amount, received_weight=" +
         weighed("received_weight", r + ".amount", sign) + " WHERE workday_id=" + r + ".workday_id AND " + r +
         ".void=0 AND " + r + ".method_id<>'wallet' AND " + r +
         ".kind IN ('bill','wallet_charge','debt_settle','tournament');\n";
}

// A day's figures read from its bills and payments, as the live state reads
// them when it has none kept; a weight is NULL when a value is not a whole
// number of at most 2^52, or when the values' magnitudes reach 2^53.
std::string figuresOf(const std::string& day) {
  auto weight = [](const char* v) {
    std::string abs = std::string("(CASE WHEN ") + v + "<0 THEN -" + v + " ELSE " + v + " END)";
    return std::string("CASE WHEN COUNT(CASE WHEN NOT (typeof(") + v + ")='integer' AND " + v +
           " BETWEEN -4503599627370496 AND 4503599627370496) THEN 1 END)=0 AND TOTAL(" + abs +
           ")<9007199254740992 THEN CAST(TOTAL(" + abs + ") AS INTEGER) END";
  };
  std::string bills = " FROM bills WHERE status<>'void' AND workday_id=" + day;
  std::string payments = " FROM payments WHERE void=0 AND method_id<>'wallet' AND kind IN "
                         "('bill','wallet_charge','debt_settle','tournament') AND workday_id=" + day;
  return "SELECT " + day + ", (SELECT CAST(TOTAL(total) AS INTEGER)" + bills +
         "), (SELECT COUNT(CASE WHEN type='session' THEN 1 END)" + bills + "), (SELECT " + weight("total") + bills +
         "), (SELECT CAST(TOTAL(amount) AS INTEGER)" + payments + "), (SELECT " + weight("amount") + payments + ")";
}

}  // namespace

// The open day's figures kept beside its bills, so that the live state reads
// one row after every sale instead of the whole day: triggers keep them in
// the same transaction as every write of a bill, a payment or a day, so they
// cannot drift from the rows, whoever writes them. They hold exact sums only
// while every value is a whole number of at most 2^52 and their magnitudes
// stay under 2^53 (a weight NULL otherwise, until the next open), where the
// engine's floating-point sum that the plain reading takes is exact too: a
// day with an absurd amount is read from its rows. Not versioned: run on
// every open in one transaction, the table and the triggers made anew from
// this text (so a file can bring no other code or shape under their names)
// and the open days' figures read again from their rows, which also takes in
// whatever a program that knew nothing of them wrote.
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
         "INSERT OR REPLACE INTO workday_figures " + figuresOf("NEW.id") + ";\nEND;\n";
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
    s += "INSERT INTO workday_figures " + figuresOf("w.id") +
         " FROM workdays w WHERE w.closed_at=0;\n";
    return s;
  }();
  return text;
}

}  // namespace vt::core
