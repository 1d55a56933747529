/*
 * Runs the schema scripts on an in-memory SQLite database and compares what the engine then
 * reports with lists of columns and indexes written out by hand. Db turns results into text cells,
 * and Migrate brings an empty database to the full schema, which most tests use as their start.
 * ExpectedTables and ExpectedIndexes are shared by the tests on columns, index definitions,
 * creation order and id counters, so a schema change is entered there once. Other tests insert
 * rows to see defaults, uniqueness and id assignment at work, or run scripts again to prove that
 * nothing moves. Each test opens a database of its own, and no state passes between them.
 */
#include "core/schema.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vt::core {
namespace {

using Cell = std::optional<std::string>;
using Row = std::vector<Cell>;

// A bare in-memory connection: the scripts must work on the engine alone,
// without any of the connection settings the server adds.
class Db {
 public:
  Db() { sqlite3_open(":memory:", &db_); }
  ~Db() { sqlite3_close(db_); }
  // A copy would hold the same handle, and both destructors would close it.
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;

  // Empty on success, otherwise the engine's message.
  std::string Exec(const char* sql) {
    // sqlite3_exec runs the statements of the string in turn and stops at the first that fails. It
    // allocates the message itself, so the text is copied into msg before sqlite3_free releases
    // it.
    char* err = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) == SQLITE_OK) return {};
    std::string msg = err ? err : "unknown error";
    sqlite3_free(err);
    return msg;
  }

  // Reads every cell as text, so numbers are compared as strings such as "3", and an SQL NULL
  // becomes nullopt rather than an empty string. SQL that does not compile marks the test failed
  // and gives no rows, without ending the test.
  std::vector<Row> Rows(const std::string& sql) {
    std::vector<Row> rows;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db_);
      return rows;
    }
    while (sqlite3_step(st) == SQLITE_ROW) {
      Row row;
      for (int i = 0; i < sqlite3_column_count(st); ++i) {
        // The engine owns this text and may release it at the next step or at finalize, so the
        // Cell takes a copy. A null pointer is how a NULL column shows.
        const unsigned char* text = sqlite3_column_text(st, i);
        row.push_back(text ? Cell(reinterpret_cast<const char*>(text)) : std::nullopt);
      }
      rows.push_back(std::move(row));
    }
    sqlite3_finalize(st);
    return rows;
  }

  std::string Value(const std::string& sql) {
    auto rows = Rows(sql);
    return rows.empty() || !rows[0][0] ? "<none>" : *rows[0][0];
  }

  sqlite3_int64 LastId() { return sqlite3_last_insert_rowid(db_); }

 private:
  sqlite3* db_ = nullptr;
};

// The scripts run oldest first, since V2 adds a column to a table of V1 and the indexes need their
// tables. The running figures are left out, so a test that needs them runs schemaFigures itself
// afterwards. It returns void because ASSERT_EQ does a plain return from the function it stands
// in.
void Migrate(Db& db) {
  ASSERT_EQ(db.Exec(kSchemaV1), "");
  ASSERT_EQ(db.Exec(kSchemaV2), "");
  ASSERT_EQ(db.Exec(kSchemaV3), "");
  ASSERT_EQ(db.Exec(kSchemaIndexes), "");
}

// One row of PRAGMA table_info: name, declared type, notnull, dflt_value, pk.
struct Col {
  std::string name;
  std::string type;
  int notnull;
  // The default as table_info gives it, which is SQL source and not a value: a text default keeps
  // its quotes, as in 'ps5', and a number is plain text, as in 0. It is nullopt when the column
  // declares no default.
  Cell dflt;
  // The column's place in the primary key counted from 1, or 0 outside the key. The keys here have
  // one column, so it is 0 or 1.
  int pk;
  // Compares all five fields, which lets a whole vector of columns be checked with one EXPECT_EQ.
  bool operator==(const Col&) const = default;
  // GoogleTest finds this by argument-dependent lookup and uses it to print the columns of a
  // failed comparison.
  friend void PrintTo(const Col& c, std::ostream* os) {
    *os << c.name << ' ' << c.type << " notnull=" << c.notnull << " default=" << c.dflt.value_or("<none>")
        << " pk=" << c.pk;
  }
};

// notnull is 0 because table_info reports only a declared NOT NULL, and the keys carry none. The
// id counter test also compares a table's first column with this value to tell id tables from
// those with a text key.
Col Id() { return {"id", "INTEGER", 0, std::nullopt, 1}; }
Col TextKey(std::string name) { return {std::move(name), "TEXT", 0, std::nullopt, 1}; }
// The three makers from here on describe NOT NULL columns outside the key. Leaving out dflt means
// that a writer must name the column in every insert.
Col Int(std::string name, Cell dflt = std::nullopt) { return {std::move(name), "INTEGER", 1, std::move(dflt), 0}; }
Col Text(std::string name, Cell dflt = std::nullopt) { return {std::move(name), "TEXT", 1, std::move(dflt), 0}; }
Col Real(std::string name, Cell dflt = std::nullopt) { return {std::move(name), "REAL", 1, std::move(dflt), 0}; }

// In creation order, which is part of the file as well.
using Tables = std::vector<std::pair<std::string, std::vector<Col>>>;

// Built once and handed out by reference. Column order counts, as the comparison is of whole
// vectors: warehouse_id stands last in products because V2 adds it to a table that already exists,
// and SQLite appends added columns. A new table goes in its place by creation order, and the count
// in the column test rises with it.
const Tables& ExpectedTables() {
  static const Tables tables = {
      {"meta", {TextKey("key"), Text("value")}},
      {"settings", {TextKey("key"), Text("value")}},
      {"tariffs",
       {Id(), Text("name"), Text("color", "''"), Text("plans", "'[]'"), Text("special", "'{}'"), Int("created_at", "0"),
        Int("deleted", "0")}},
      {"stations",
       {Id(), Text("name"), Text("kind", "'ps5'"), Int("tariff_id", "0"), Text("color", "''"), Int("sort", "0"),
        Int("active", "1"), Text("note", "''"), Int("deleted", "0")}},
      {"customers",
       {Id(), Text("phone", "''"), Text("name", "''"), Text("note", "''"), Real("discount_percent", "0"),
        Int("wallet", "0"), Int("debt", "0"), Int("created_at"), Int("deleted", "0")}},
      {"ledger",
       {Id(), Int("customer_id"), Text("account"), Int("amount"), Text("ref_type", "''"), Int("ref_id", "0"),
        Text("note", "''"), Int("created_at"), Int("workday_id", "0"), Text("user", "''")}},
      {"categories",
       {Id(), Text("name"), Text("icon", "''"), Text("color", "''"), Int("sort", "0"), Int("deleted", "0")}},
      {"products",
       {Id(), Text("code", "''"), Text("name"), Int("category_id", "0"), Text("kind", "'goods'"), Int("price", "0"),
        Int("cost", "0"), Int("stock", "0"), Int("track_stock", "1"), Text("icon", "''"), Int("active", "1"),
        Int("sort", "0"), Int("deleted", "0"), Int("created_at", "0"), Int("warehouse_id", "0")}},
      {"stock_moves",
       {Id(), Int("product_id"), Int("qty"), Int("unit_cost", "0"), Text("reason"), Int("ref_id", "0"),
        Text("note", "''"), Int("created_at"), Text("user", "''")}},
      {"workdays",
       {Id(), Int("opened_at"), Int("closed_at", "0"), Int("opening_cash", "0"), Int("counted_cash", "0"),
        Int("expected_cash", "0"), Text("note", "''"), Text("user", "''"), Text("summary", "''")}},
      {"sessions",
       {Id(), Int("station_id"), Int("customer_id", "0"), Text("status"), Text("plan_id", "''"), Int("started_at"),
        Int("ended_at", "0"), Int("planned_minutes", "0"), Text("note", "''"), Int("bill_id", "0"),
        Text("cancel_reason", "''"), Int("created_at"), Text("user", "''")}},
      {"segments",
       {Id(), Int("session_id"), Int("station_id"), Text("station_name", "''"), Int("tariff_id", "0"), Text("plan_id"),
        Text("plan_label", "''"), Int("price", "0"), Int("special_price", "0"), Text("special", "'{}'"),
        Int("started_at"), Int("ended_at", "0")}},
      {"items",
       {Id(), Int("session_id", "0"), Int("bill_id", "0"), Int("product_id", "0"), Text("name"),
        Text("kind", "'goods'"), Text("icon", "''"), Int("category_id", "0"), Int("qty"), Int("unit_price"),
        Int("unit_cost", "0"), Int("created_at")}},
      {"bills",
       {Id(),
        Text("type"),
        Int("session_id", "0"),
        Int("station_id", "0"),
        Text("station_name", "''"),
        Int("customer_id", "0"),
        Int("started_at", "0"),
        Int("ended_at", "0"),
        Int("played_seconds", "0"),
        Real("billed_minutes", "0"),
        Int("game_exact", "0"),
        Int("game_amount", "0"),
        Int("buffet_amount", "0"),
        Int("service_amount", "0"),
        Int("buffet_cost", "0"),
        Int("discount", "0"),
        Int("round_adjust", "0"),
        Int("rounding", "0"),
        Int("total", "0"),
        Int("paid", "0"),
        Int("credit", "0"),
        Text("status"),
        Text("note", "''"),
        Text("lines", "'[]'"),
        Text("void_reason", "''"),
        Int("voided_at", "0"),
        Int("workday_id", "0"),
        Int("day", "0"),
        Int("created_at"),
        Text("user", "''")}},
      {"payments",
       {Id(), Text("kind"), Int("bill_id", "0"), Int("customer_id", "0"), Text("method_id"), Text("method_name", "''"),
        Text("method_type", "''"), Int("amount"), Text("note", "''"), Int("void", "0"), Int("workday_id", "0"),
        Int("day", "0"), Int("created_at"), Text("user", "''")}},
      {"expenses",
       {Id(), Text("title"), Text("category", "''"), Int("amount"), Text("method_id", "'cash'"),
        Text("method_name", "''"), Text("method_type", "'cash'"), Text("note", "''"), Int("workday_id", "0"),
        Int("day", "0"), Int("created_at"), Text("user", "''"), Int("deleted", "0")}},
      {"users",
       {Id(), Text("name"), Text("role", "'operator'"), Text("pin_hash", "''"), Int("active", "1"),
        Int("created_at", "0"), Int("deleted", "0")}},
      {"logs", {Id(), Int("at"), Text("user", "''"), Text("action"), Text("details", "''")}},
      {"warehouses", {Id(), Text("name"), Int("deleted", "0")}},
      {"tournaments", {Id(), Int("version"), Text("state"), Text("document"), Int("updated_at")}},
      {"tournament_commands", {TextKey("request_id"), Text("payload_hash"), Int("cup_id"), Int("created_at")}},
      {"tournament_money",
       {Id(), Int("cup_id"), Text("entry_id", "''"), Text("kind"), Int("amount"), Text("method_id"), Int("created_at"),
        Int("workday_id"), Text("request_id"), Int("expense_id", "0")}},
  };
  return tables;
}

struct Index {
  std::string table;
  std::string column;  // its columns, comma-separated
  bool unique;
  const char* where;   // condition of a partial index, else nullptr
  bool later = false;  // added after the tables were made, so listed after them all
};

// In creation order within each table; the later ones in their own order.
using Indexes = std::vector<std::pair<std::string, Index>>;

// Columns are joined by commas without spaces, in key order, just as the index test builds its
// string. A condition must match the script's own text to the character, spacing included, since
// it is compared with the stored CREATE statement.
const Indexes& ExpectedIndexes() {
  static const Indexes indexes = {
      {"customers_phone", {"customers", "phone", true, "phone <> '' AND deleted = 0"}},
      {"ledger_customer", {"ledger", "customer_id", false, nullptr}},
      {"stock_moves_product", {"stock_moves", "product_id", false, nullptr}},
      {"sessions_status", {"sessions", "status", false, nullptr}},
      {"segments_session", {"segments", "session_id", false, nullptr}},
      {"items_session", {"items", "session_id", false, nullptr}},
      {"items_bill", {"items", "bill_id", false, nullptr}},
      {"bills_created", {"bills", "created_at", false, nullptr}},
      {"bills_workday", {"bills", "workday_id", false, nullptr}},
      {"bills_customer", {"bills", "customer_id", false, nullptr}},
      {"payments_created", {"payments", "created_at", false, nullptr}},
      {"payments_workday", {"payments", "workday_id", false, nullptr}},
      {"payments_bill", {"payments", "bill_id", false, nullptr}},
      {"tournament_money_cup", {"tournament_money", "cup_id", false, nullptr}},
      {"items_product", {"items", "product_id", false, nullptr, true}},
      {"bills_open", {"bills", "status,total,paid,credit", false, "status='open'", true}},
      {"bills_visits", {"bills", "customer_id,status,day,total,created_at", false, nullptr, true}},
      {"bills_listed", {"bills", "created_at,status,total", false, nullptr, true}},
      {"stock_moves_ref", {"stock_moves", "ref_id", false, nullptr, true}},
      {"tournaments_holding",
       {"tournaments", "id", false, "state NOT IN ('draft','registration','ready','finished','closed','cancelled')",
        true}},
  };
  return indexes;
}

// Rebuilds Col values from the engine's report so that they compare directly with the expected
// ones. An unknown table gives no rows, hence an empty vector that matches no expected table.
std::vector<Col> ActualColumns(Db& db, const std::string& table) {
  std::vector<Col> cols;
  for (const Row& r : db.Rows("PRAGMA table_info(" + table + ")")) {
    // The cells of table_info are cid, name, type, notnull, dflt_value and pk. Only the default
    // can be NULL here, so it is passed on as a Cell while the others are dereferenced.
    cols.push_back({*r[1], *r[2], std::stoi(*r[3]), r[4], std::stoi(*r[5])});
  }
  return cols;
}

// Everything the engine records about the schema, to prove a rerun left it alone.
std::vector<Row> SchemaSnapshot(Db& db) {
  // Ordered by name and without rowid, so an object dropped and made again from the same text
  // counts as unchanged. The sql cell is NULL for the indexes SQLite makes by itself.
  auto rows = db.Rows("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY name");
  // The version lives in the database header and not in sqlite_master, so it is added as a last
  // row of one cell.
  rows.push_back({db.Value("PRAGMA user_version")});
  return rows;
}

TEST(Schema, EveryTableHasExactlyTheExpectedColumns) {
  Db db;
  Migrate(db);
  std::set<std::string> actual;
  for (const Row& r : db.Rows("SELECT name FROM sqlite_master WHERE type = 'table'")) {
    actual.insert(*r[0]);
  }
  // SQLite makes this table by itself as soon as a table uses AUTOINCREMENT, so it shows in the
  // list although no expected table names it.
  std::set<std::string> expected{"sqlite_sequence"};
  for (const auto& [name, cols] : ExpectedTables()) expected.insert(name);
  // The 22 listed tables and sqlite_sequence. A name entered twice would vanish in the set, and
  // this count would catch it.
  ASSERT_EQ(expected.size(), 23u);
  EXPECT_EQ(actual, expected);

  for (const auto& [name, cols] : ExpectedTables()) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ActualColumns(db, name), cols);
  }
  // Migrate does not run the figures' script, so no trigger or view may exist yet.
  EXPECT_EQ(db.Value("SELECT count(*) FROM sqlite_master WHERE type NOT IN ('table', 'index')"), "0");
  EXPECT_EQ(db.Value("PRAGMA user_version"), "3");
}

TEST(Schema, NamedIndexesAreExactlyTheExpectedOnes) {
  Db db;
  Migrate(db);
  std::set<std::string> actual;
  // The sqlite_autoindex_ names belong to indexes SQLite makes for UNIQUE constraints and text
  // primary keys. They are left out here, and the uniqueness test covers those rules by what they
  // refuse.
  for (const Row& r : db.Rows("SELECT name FROM sqlite_master WHERE type = 'index' "
                              "AND name NOT LIKE 'sqlite_autoindex_%'")) {
    actual.insert(*r[0]);
  }
  std::set<std::string> expected;
  for (const auto& [name, idx] : ExpectedIndexes()) expected.insert(name);
  ASSERT_EQ(expected.size(), 20u);
  EXPECT_EQ(actual, expected);

  for (const auto& [name, idx] : ExpectedIndexes()) {
    SCOPED_TRACE(name);
    std::optional<Row> listed;
    // A row of index_list holds seq, name, unique, origin and partial, so cells 1, 2 and 4 are
    // read. Asking by table also proves that the index sits on the expected one.
    for (const Row& r : db.Rows("PRAGMA index_list(" + idx.table + ")")) {
      if (*r[1] == name) listed = r;
    }
    // Stops the test before the lines below dereference an index that was not found.
    ASSERT_TRUE(listed) << "not on " << idx.table;
    EXPECT_EQ(*(*listed)[2], idx.unique ? "1" : "0");
    EXPECT_EQ(*(*listed)[4], idx.where ? "1" : "0");

    std::string columns;
    // index_info lists the key columns in their order in the index, with the name in cell 2. For
    // bills_open this gives status,total,paid,credit, and the same columns in another order would
    // fail.
    for (const Row& r : db.Rows("PRAGMA index_info(" + name + ")")) columns += (columns.empty() ? "" : ",") + *r[2];
    EXPECT_EQ(columns, idx.column);

    if (idx.where) {
      // The partial flag tells only that there is a condition, so its wording is taken from the
      // stored CREATE statement. For bills_open that statement must end in " WHERE status='open'".
      std::string sql = db.Value("SELECT sql FROM sqlite_master WHERE name = '" + name + "'");
      std::string tail = std::string(" WHERE ") + idx.where;
      EXPECT_TRUE(sql.ends_with(tail)) << sql;
    }
  }
}

// Compares the sets both ways: a trigger added to the figures without an entry in kSchemaCode
// fails, and so does an entry whose trigger is no longer made. A virtual table has type 'table' in
// sqlite_master, so it is recognised by its CREATE text.
TEST(Schema, MakesNoTriggerViewOrVirtualTableButThoseListed) {
  Db db;
  Migrate(db);
  ASSERT_EQ(db.Exec(schemaFigures().c_str()), "");
  std::set<std::string> made, listed(kSchemaCode.begin(), kSchemaCode.end());
  for (const Row& r : db.Rows("SELECT name FROM sqlite_master WHERE type IN ('trigger','view') "
                              "OR (type='table' AND sql LIKE 'CREATE VIRTUAL TABLE%')"))
    made.insert(*r[0]);
  EXPECT_EQ(made, listed) << "the restore refuses what is not listed";
}

// The running figures' script, after the versioned scripts and the indexes,
// on the engine alone: run again and again, it leaves the schema as the first
// run made it, with the one table they keep.
TEST(Schema, TheRunningFiguresCanBeMadeAgainAndAgain) {
  Db db;
  Migrate(db);
  ASSERT_EQ(db.Exec(schemaFigures().c_str()), "");
  auto once = SchemaSnapshot(db);
  ASSERT_EQ(db.Exec(schemaFigures().c_str()), "");
  EXPECT_EQ(SchemaSnapshot(db), once);
  // notnull is 0 on the weights because a NULL weight is the mark of a figure not held as exact.
  EXPECT_EQ(ActualColumns(db, "workday_figures"),
            (std::vector<Col>{{"workday_id", "INTEGER", 0, std::nullopt, 1},
                              {"sales", "INTEGER", 0, std::nullopt, 0},
                              {"sessions", "INTEGER", 0, std::nullopt, 0},
                              {"sales_weight", "INTEGER", 0, std::nullopt, 0},
                              {"received", "INTEGER", 0, std::nullopt, 0},
                              {"received_weight", "INTEGER", 0, std::nullopt, 0}}));
  EXPECT_EQ(db.Value("PRAGMA user_version"), "3") << "not versioned";
}

// A file an earlier version opened holds bills_range, which no plan chose
// over bills_created: the next open drops it, and again changes nothing.
TEST(Schema, AnOpenDropsTheIndexNoPlanChose) {
  Db db;
  Migrate(db);
  ASSERT_EQ(db.Exec("CREATE INDEX bills_range ON bills(created_at,status)"), "");
  ASSERT_EQ(db.Exec(kSchemaIndexes), "");
  EXPECT_EQ(db.Value("SELECT COUNT(*) FROM sqlite_master WHERE name='bills_range'"), "0");
  // Taken after the drop, so the second run is measured against the cleaned schema and not the one
  // holding bills_range.
  auto once = SchemaSnapshot(db);
  ASSERT_EQ(db.Exec(kSchemaIndexes), "");
  EXPECT_EQ(SchemaSnapshot(db), once);
}

// Builds the expected list as each table followed by its own indexes, then the later indexes at
// the end. It runs customers, customers_phone, ledger, ledger_customer and so on, and closes with
// the six from items_product to tournaments_holding.
TEST(Schema, EachIndexFollowsItsTableInListedOrder) {
  Db db;
  Migrate(db);
  std::vector<Row> expected;
  for (const auto& [table, cols] : ExpectedTables()) {
    expected.push_back({table});
    for (const auto& [name, idx] : ExpectedIndexes()) {
      if (idx.table == table && !idx.later) expected.push_back({name});
    }
  }
  for (const auto& [name, idx] : ExpectedIndexes())
    if (idx.later) expected.push_back({name});
  // In a freshly made database the rowids of sqlite_master rise as objects are created, so this is
  // creation order. The filter drops sqlite_sequence and the automatic indexes.
  EXPECT_EQ(db.Rows("SELECT name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY rowid"), expected);
}

// After V1 alone the version is still 0, the value of a new database, so 0 does not prove that a
// file is empty. V2 writes 2, V3 writes 3, and the index script leaves the number alone.
TEST(Schema, VersionNumberIsSetOnlyByTheLaterScripts) {
  Db db;
  ASSERT_EQ(db.Exec(kSchemaV1), "");
  EXPECT_EQ(db.Value("PRAGMA user_version"), "0");
  ASSERT_EQ(db.Exec(kSchemaV2), "");
  EXPECT_EQ(db.Value("PRAGMA user_version"), "2");
  ASSERT_EQ(db.Exec(kSchemaV3), "");
  EXPECT_EQ(db.Value("PRAGMA user_version"), "3");
  ASSERT_EQ(db.Exec(kSchemaIndexes), "");
  EXPECT_EQ(db.Value("PRAGMA user_version"), "3");
}

TEST(Schema, RerunOverCompleteFileChangesNothing) {
  struct Case {
    const char* label;
    const char* script;
    std::string error;
  };
  // V2 adds a column, and SQLite refuses to add one that exists, so its rerun must end in exactly
  // this error. The snapshot check then shows that the failed run left nothing behind, the version
  // included: it stays 3 and does not fall back to 2.
  const Case cases[] = {
      {"v1", kSchemaV1, ""},
      {"v2", kSchemaV2, "duplicate column name: warehouse_id"},
      {"v3", kSchemaV3, ""},
      {"indexes", kSchemaIndexes, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A fresh database for each case, so one script's rerun cannot hide or cause a change in the
    // next.
    Db db;
    Migrate(db);
    auto before = SchemaSnapshot(db);
    EXPECT_EQ(db.Exec(c.script), c.error);
    EXPECT_EQ(SchemaSnapshot(db), before);
  }
}

// The row is inserted between V1 and V2, while products has no warehouse_id. SQLite gives rows
// already present the default of an added column, so the old product reads 0.
TEST(Schema, ProductsPresentBeforeWarehousesGetNone) {
  Db db;
  ASSERT_EQ(db.Exec(kSchemaV1), "");
  ASSERT_EQ(db.Exec("INSERT INTO products(name) VALUES('tea')"), "");
  ASSERT_EQ(db.Exec(kSchemaV2), "");
  EXPECT_EQ(db.Value("SELECT warehouse_id FROM products"), "0");
}

// Checks the stored values where the column test checks the declarations: table_info reports 'ps5'
// with its quotes, while the row must hold ps5 without them.
TEST(Schema, OmittedColumnsTakeTheirDefaults) {
  struct Case {
    const char* insert;
    const char* select;
    Row expected;
  };
  const Case cases[] = {
      {"INSERT INTO stations(name) VALUES('PS 1')", "SELECT kind FROM stations", {"ps5"}},
      {"INSERT INTO products(name) VALUES('cola')",
       "SELECT kind, track_stock, active FROM products",
       {"goods", "1", "1"}},
      {"INSERT INTO users(name) VALUES('sara')", "SELECT role FROM users", {"operator"}},
      {"INSERT INTO expenses(title, amount, created_at) VALUES('rent', 100, 1)",
       "SELECT method_id, method_type FROM expenses",
       {"cash", "cash"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.insert);
    Db db;
    Migrate(db);
    ASSERT_EQ(db.Exec(c.insert), "");
    EXPECT_EQ(db.Rows(c.select), std::vector<Row>{c.expected});
  }
}

// AUTOINCREMENT is invisible to table_info; a table has it exactly when its
// first insert leaves a counter in sqlite_sequence. The minimal insert also
// proves that the columns without a default are the only ones a writer must name.
TEST(Schema, IdTablesKeepAnIdCounter) {
  Db db;
  Migrate(db);
  std::set<std::string> expected;
  for (const auto& [table, cols] : ExpectedTables()) {
    SCOPED_TRACE(table);
    std::string names, values;
    for (const Col& c : cols) {
      // Leaves out what the engine can fill in: columns with a default, and an INTEGER primary
      // key, which SQLite assigns. A text key stays in, as it has neither. For ledger this leaves
      // customer_id, account, amount and created_at, with the values 1, 'x', 1, 1.
      if (c.dflt || (c.pk && c.type == "INTEGER")) continue;
      names += (names.empty() ? "" : ", ") + c.name;
      // The std::string is needed because both sides of the plus would otherwise be character
      // pointers, which cannot be added.
      values += std::string(values.empty() ? "" : ", ") + (c.type == "TEXT" ? "'x'" : "1");
    }
    EXPECT_EQ(db.Exec(("INSERT INTO " + table + "(" + names + ") VALUES(" + values + ")").c_str()), "");
    // Tables keyed by text, such as meta, take their insert too but must leave no counter.
    if (cols.front() == Id()) expected.insert(table);
  }
  std::set<std::string> counted;
  for (const Row& r : db.Rows("SELECT name FROM sqlite_sequence")) counted.insert(*r[0]);
  EXPECT_EQ(counted, expected);
}

// Without AUTOINCREMENT SQLite takes the highest id present plus one, so a deleted newest id would
// be given out again. Here the inserts get 1 and 2, row 2 is deleted, and the next insert must get
// 3.
TEST(Schema, IdOfDeletedNewestRowIsNotReused) {
  Db db;
  Migrate(db);
  const char* insert = "INSERT INTO items(name, qty, unit_price, created_at) VALUES('chips', 1, 5, 1)";
  ASSERT_EQ(db.Exec(insert), "");
  ASSERT_EQ(db.Exec(insert), "");
  const sqlite3_int64 newest = db.LastId();
  ASSERT_EQ(db.Exec(("DELETE FROM items WHERE id = " + std::to_string(newest)).c_str()), "");
  ASSERT_EQ(db.Exec(insert), "");
  EXPECT_GT(db.LastId(), newest);
}

// Runs each case's setup, which must be accepted, then compares the outcome of one statement with
// the engine's exact message. The phone rule comes from the partial index customers_phone, which
// holds only live customers with a phone. A deleted row is outside it, and setting deleted back to
// 0 brings the row in, so the UPDATE is checked like an insert. The tournament request ids are
// guarded by the tables' own constraints, as no named index covers them.
TEST(Schema, UniquenessRules) {
  struct Case {
    const char* label;
    std::vector<const char*> setup;
    const char* statement;
    std::string error;  // empty when the statement is accepted
  };
  const Case cases[] = {
      {"live customers may all lack a phone",
       {"INSERT INTO customers(phone, created_at) VALUES('', 1)"},
       "INSERT INTO customers(phone, created_at) VALUES('', 2)",
       ""},
      {"live customers may not share a phone",
       {"INSERT INTO customers(phone, created_at) VALUES('0912', 1)"},
       "INSERT INTO customers(phone, created_at) VALUES('0912', 2)",
       "UNIQUE constraint failed: customers.phone"},
      {"a deleted customer keeps the phone of a live one",
       {"INSERT INTO customers(phone, created_at, deleted) VALUES('0912', 1, 1)"},
       "INSERT INTO customers(phone, created_at) VALUES('0912', 2)",
       ""},
      {"undeleting into a taken phone is refused",
       {"INSERT INTO customers(phone, created_at) VALUES('0912', 1)",
        "INSERT INTO customers(phone, created_at, deleted) VALUES('0912', 2, 1)"},
       "UPDATE customers SET deleted = 0 WHERE deleted = 1",
       "UNIQUE constraint failed: customers.phone"},
      {"tournament money request ids are unique",
       {"INSERT INTO tournament_money(cup_id, kind, amount, method_id, created_at, workday_id, "
        "request_id) VALUES(1, 'entry', 10, 'cash', 1, 1, 'r1')"},
       "INSERT INTO tournament_money(cup_id, kind, amount, method_id, created_at, workday_id, "
       "request_id) VALUES(2, 'prize', 20, 'cash', 2, 1, 'r1')",
       "UNIQUE constraint failed: tournament_money.request_id"},
      {"tournament command request ids are unique",
       {"INSERT INTO tournament_commands VALUES('r1', 'h1', 1, 1)"},
       "INSERT INTO tournament_commands VALUES('r1', 'h2', 2, 2)",
       "UNIQUE constraint failed: tournament_commands.request_id"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Db db;
    Migrate(db);
    for (const char* sql : c.setup) ASSERT_EQ(db.Exec(sql), "");
    EXPECT_EQ(db.Exec(c.statement), c.error);
  }
}

}  // namespace
}  // namespace vt::core
