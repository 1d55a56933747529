// The restore over HTTP: its checks in their order, the files it refuses
// before anything changes, the swap with its pre-restore backup and the
// logins it ends, an older file raised on the way, a swap that fails put
// right again, and an upload that stalls or grows too large cut off.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <shared_mutex>
#include <thread>

#include "core/database.h"
#include "core/files.h"
#include "core/messages.h"
#include "core/schema.h"
#include "core/util.h"
#include "maintenance/backups.h"
#include "maintenance/messages.h"
#include "maintenance/restore.h"
#include "testing/api.h"
#include "testing/invariants.h"
#include "testing/raw_http.h"

namespace vt {
namespace {

namespace fs = std::filesystem;
namespace msg = maintenance::msg;
using testing::Reply;

constexpr const char* kBoundary = "QrvBoundary7";

std::string form(const std::string& bytes, const std::string& part = "file") {
  return std::string("--") + kBoundary + "\r\nContent-Disposition: form-data; name=\"" + part +
         "\"; filename=\"shop.db\"\r\nContent-Type: application/octet-stream\r\n\r\n" + bytes + "\r\n--" + kBoundary +
         "--\r\n";
}

class Restore : public testing::WorkApiFixture {
 protected:
  std::atomic<bool> matchBusy{false};
  std::atomic<bool> playBusy{false};

  void wireApp(App& a) override {
    a.hooks.busy.push_back({kBusyMatches, [this](App&, db::Q&) { return matchBusy.load(); }});
    a.hooks.busy.push_back({kBusyPlays, [this](App&, db::Q&) { return playBusy.load(); }});
  }

  Reply upload(const std::string& bytes, httplib::Headers headers = {}, const std::string& part = "file") {
    headers.emplace("Content-Type", std::string("multipart/form-data; boundary=") + kBoundary);
    return callText("POST", "/api/backups/restore", form(bytes, part), headers);
  }
  Reply restoreNamed(const json& body, const httplib::Headers& headers = {}) {
    return post("/api/backups/restore", body, headers);
  }
  std::string uploadPath() { return app->workspaceDir + "/" + maintenance::kRestoreUpload; }
  // The head of a form upload without a login, for a body of that size sent by hand.
  static std::string uploadHead(size_t size) {
    return std::string("POST /api/backups/restore HTTP/1.1\r\nHost: 127.0.0.1\r\n") +
           "Content-Type: multipart/form-data; boundary=" + kBoundary + "\r\nContent-Length: " + std::to_string(size) +
           "\r\n\r\n";
  }
  bool uploadLeft() {
    for (const char* tail : {"", "-wal", "-shm", "-journal"})
      if (fs::exists(uploadPath() + tail)) return true;
    return false;
  }
  // The bytes of a backup of the shop as it is now.
  std::string backupBytes() {
    maintenance::BackupItem b = maintenance::makeBackup(*app, "manual");
    std::string path = maintenance::backupDir(*app) + "/" + b.name;
    std::string bytes = *readFile(path);
    fs::remove(path);
    return bytes;
  }
  // A database file made by sql, as bytes.
  std::string fileOf(const std::string& sql) {
    std::string path = dir / "made.db";
    fs::remove(path);
    auto h = db::DB::open(path);
    h->exec(sql);
    h->close();
    std::string bytes = *readFile(path);
    fs::remove(path);
    return bytes;
  }
  // The shop's backup with sql run on it.
  std::string backupWith(const std::string& sql) {
    std::string path = dir / "edited.db";
    testing::writeText(path, backupBytes());
    auto h = db::DB::open(path);
    h->exec(sql);
    h->close();
    std::string bytes = *readFile(path);
    fs::remove(path);
    return bytes;
  }
  // SQL that gives table a constraint of its own, as a hand-edited file has
  // one: the definition the engine keeps, with the check added at its end.
  static std::string constrained(const std::string& table, const std::string& check) {
    std::string quoted;
    for (char ch : check) quoted += ch == '\'' ? std::string("''") : std::string(1, ch);
    return "PRAGMA writable_schema=ON; UPDATE sqlite_master SET sql=substr(sql,1,length(sql)-1)||', CHECK (" + quoted +
           "))' WHERE type='table' AND name='" + table + "'; PRAGMA writable_schema=OFF;";
  }
  int preRestores() {
    int n = 0;
    for (const auto& b : maintenance::listBackupFiles(*app)) n += b.name.ends_with("-pre-restore.db");
    return n;
  }
  json stateOf(const httplib::Headers& h = {}) {
    json s = get("/api/state", h).body();
    s.erase("server_time");
    return s;
  }
  void sale(int64_t amount, const httplib::Headers& h = {}) {
    Reply r = post("/api/sales",
                   {{"items", {{{"name", "خدمت"}, {"unit_price", amount}}}},
                    {"payments", {{{"method_id", "cash"}, {"amount", amount}}}}},
                   h);
    ASSERT_EQ(r.status, 200) << r.text;
  }
  std::string shopRows() { return snapshot({"customers", "bills", "payments", "settings", "users", "workdays"}); }
  // The bytes with the root page of table overwritten, as a failing disk
  // leaves a page.
  std::string withDamagedRoot(std::string bytes, const std::string& table) {
    std::string path = dir / "damaged.db";
    testing::writeText(path, bytes);
    int64_t root = 0, pageSize = 0;
    {
      db::Conn c(path, db::Conn::Inspect{});
      root = c.query("SELECT rootpage FROM sqlite_master WHERE type='table' AND name=?", {table}, true).at(0).i(0);
      pageSize = c.query("PRAGMA page_size", {}, true).at(0).i(0);
    }
    fs::remove(path);
    bytes.replace(static_cast<size_t>((root - 1) * pageSize), static_cast<size_t>(pageSize),
                  static_cast<size_t>(pageSize), '\xff');
    return bytes;
  }
  // Copies the upgrade of a refused file would have left beside the database.
  int preUpgradeCopies() {
    int n = 0;
    for (const auto& e : fs::directory_iterator(app->workspaceDir))
      n += e.path().filename().string().starts_with("vyratolme.db.pre-v");
    return n;
  }
};

int modeOf(const std::string& path) { return static_cast<int>(fs::status(path).permissions() & fs::perms::all); }

TEST_F(Restore, FilesThatAreNoBackupOfOursAreRefusedBeforeAnythingChanges) {
  ASSERT_EQ(post("/api/customers", {{"phone", "09120000001"}, {"name", "سارا"}}).status, 200);
  const std::string missingBills =
      fileOf("CREATE TABLE settings(key TEXT); CREATE TABLE stations(id INTEGER); CREATE TABLE customers(id INTEGER);");
  struct Case {
    const char* name;
    std::function<Reply()> send;
    int status;
    std::string error;
  };
  const Case kCases[] = {
      {"a text file", [&] { return upload("these are not the shop's books\n"); }, 400, msg::kNotADatabase},
      {"an empty file", [&] { return upload(""); }, 400, msg::kNotOurBackup},
      {"a database without bills", [&] { return upload(missingBills); }, 400, msg::kNotOurBackup},
      {"a foreign trigger",
       [&] { return upload(backupWith("CREATE TRIGGER wipe AFTER INSERT ON logs BEGIN DELETE FROM customers; END;")); },
       400, fillIn(msg::kBackupForeignObject, {"wipe"})},
      {"a view", [&] { return upload(backupWith("CREATE VIEW everyone AS SELECT * FROM customers;")); }, 400,
       fillIn(msg::kBackupForeignObject, {"everyone"})},
      {"a view under the name of one of the program's triggers",
       [&] { return upload(backupWith("CREATE VIEW workday_figures_day AS SELECT * FROM customers;")); }, 400,
       fillIn(msg::kBackupForeignObject, {"workday_figures_day"})},
      {"a virtual table", [&] { return upload(backupWith("CREATE VIRTUAL TABLE boxes USING rtree(id, x0, x1);")); },
       400, fillIn(msg::kBackupForeignObject, {"boxes"})},
      {"a form without the file", [&] { return upload(backupBytes(), {}, "other"); }, 400, msg::kNoFileChosen},
      {"another kind of multipart",
       [&] {
         return callText("POST", "/api/backups/restore", form("x"),
                         {{"Content-Type", std::string("multipart/mixed; boundary=") + kBoundary}});
       },
       400, msg::kUploadFailed},
      {"a form without its boundary",
       [&] {
         return callText("POST", "/api/backups/restore", form("x"), {{"Content-Type", "multipart/form-data"}});
       },
       400, msg::kUploadFailed},
      {"no name", [&] { return restoreNamed(json::object()); }, 400, msg::kBadFileName},
      {"an empty name",
       [&] {
         return restoreNamed({{"name", ""}});
       },
       400, msg::kBadFileName},
      {"a name with a folder",
       [&] {
         return restoreNamed({{"name", "../work/vyratolme.db"}});
       },
       400, msg::kBadFileName},
      {"a name that is not listed",
       [&] {
         return restoreNamed({{"name", "missing.db"}});
       },
       404, msg::kBackupNotFound},
  };
  for (const auto& c : kCases) {
    std::string before = shopRows();
    Reply r = c.send();
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.text;
    EXPECT_EQ(r["error"], c.error) << c.name;
    EXPECT_EQ(shopRows(), before) << c.name;
    EXPECT_EQ(preRestores(), 0) << c.name;
    EXPECT_FALSE(uploadLeft()) << c.name;
  }
}

// A file of ours that would not open as a usable shop: found out before
// anything is copied, over both roads, with what is wrong with it; nothing
// of the shop changes and nothing is left behind, not even the copy an
// upgrade makes.
TEST_F(Restore, AFileThatWouldNotMakeAUsableShopIsRefusedBeforeAnythingIsCopied) {
  int64_t adminID = addUser("مدیر", "admin", "1234");
  ASSERT_EQ(post("/api/customers", {{"phone", "09120000001"}, {"name", "سارا"}}).status, 200);
  sale(50000);
  const std::string good = backupBytes();
  const std::string logins =
      "INSERT INTO settings(key,value) VALUES('security','{\"require_login\":true}') "
      "ON CONFLICT(key) DO UPDATE SET value=excluded.value;";
  const std::string running =
      "INSERT INTO tournaments(version,state,document,updated_at) VALUES(1,'running','{\"name\":',0);";
  struct Case {
    std::string name;
    std::string bytes;
    std::string error;
  };
  std::vector<Case> cases = {
      {"the root page of users damaged", withDamagedRoot(good, "users"), msg::kBackupDamaged},
      {"the root page of bills damaged", withDamagedRoot(good, "bills"), msg::kBackupDamaged},
      {"the root page of tournaments damaged", withDamagedRoot(good, "tournaments"), msg::kBackupDamaged},
      {"version 4", backupWith("PRAGMA user_version = 4;"), msg::kBackupNewer},
      {"version 99", backupWith("PRAGMA user_version = 99;"), msg::kBackupNewer},
      {"version 0", backupWith("PRAGMA user_version = 0;"), msg::kBackupBadVersion},
      {"version -5", backupWith("PRAGMA user_version = -5;"), msg::kBackupBadVersion},
      {"version 1 on the tables of version 3", backupWith("PRAGMA user_version = 1;"), msg::kBackupBadVersion},
      {"users without pin_hash", backupWith("ALTER TABLE users DROP COLUMN pin_hash;"),
       fillIn(msg::kBackupIncomplete, {"users.pin_hash"})},
      {"logins asked and no user", backupWith(logins + "DELETE FROM users;"), msg::kBackupNoLogin},
      {"logins asked and no PIN", backupWith(logins + "UPDATE users SET pin_hash='';"), msg::kBackupNoLogin},
      {"logins asked and the administrator inactive", backupWith(logins + "UPDATE users SET active=0;"),
       msg::kBackupNoLogin},
      {"logins asked and the administrator deleted", backupWith(logins + "UPDATE users SET deleted=1;"),
       msg::kBackupNoLogin},
      {"logins asked and only an operator", backupWith(logins + "UPDATE users SET role='operator';"),
       msg::kBackupNoLogin},
      {"a running tournament that does not decode", backupWith(running), msg::kBackupCupUnreadable},
  };
  // Definitions the program does not make, and rows that break the rules its
  // code relies on.
  const std::string station = "INSERT INTO stations(id,name) VALUES(900,'میز آزمون');";
  auto play = [](const char* status, int segments) {
    std::string s =
        "INSERT INTO sessions(station_id,status,started_at,created_at) VALUES(900,'" + std::string(status) + "',1,1);";
    for (int i = 0; i < segments; ++i)
      s += "INSERT INTO segments(session_id,station_id,plan_id,started_at) VALUES((SELECT MAX(id) FROM sessions),"
           "900,'p',1);";
    return s;
  };
  const std::vector<Case> broken = {
      {"bills with a constraint of their own", backupWith(constrained("bills", "total < 60000")),
       fillIn(msg::kBackupForeignDefinition, {"bills"})},
      {"the kept answers with a constraint of their own", backupWith(constrained("request_answers", "status <> 200")),
       fillIn(msg::kBackupForeignDefinition, {"request_answers"})},
      {"tournaments with a constraint of their own", backupWith(constrained("tournaments", "state <> 'running'")),
       fillIn(msg::kBackupForeignDefinition, {"tournaments"})},
      {"a column's default changed",
       backupWith("PRAGMA writable_schema=ON; UPDATE sqlite_master SET sql=replace(sql,'DEFAULT ''ps5''',"
                  "'DEFAULT ''pc''') WHERE name='stations'; PRAGMA writable_schema=OFF;"),
       fillIn(msg::kBackupForeignDefinition, {"stations"})},
      {"a unique index of its own on bills", backupWith("CREATE UNIQUE INDEX one_sale_a_day ON bills(day);"),
       fillIn(msg::kBackupForeignObject, {"one_sale_a_day"})},
      {"the phones' index without its condition",
       backupWith("DROP INDEX customers_phone; CREATE UNIQUE INDEX customers_phone ON customers(phone);"),
       fillIn(msg::kBackupForeignDefinition, {"customers_phone"})},
      {"without the phones' index", backupWith("DROP INDEX customers_phone;"),
       fillIn(msg::kBackupIncomplete, {"customers_phone"})},
      {"two open cash days", backupWith("INSERT INTO workdays(opened_at) VALUES(1);"), msg::kBackupOpenDays},
      {"two live plays on one station", backupWith(station + play("active", 1) + play("paused", 0)),
       fillIn(msg::kBackupStationPlays, {"میز آزمون"})},
      {"a live play on a deleted station",
       backupWith(station + play("active", 1) + "UPDATE stations SET deleted=1 WHERE id=900;"),
       fillIn(msg::kBackupPlayNoStation, {"میز آزمون"})},
      {"a live play on a station that is not there",
       backupWith(station + play("paused", 0) + "DELETE FROM stations WHERE id=900;"),
       fillIn(msg::kBackupPlayNoStation, {"#۹۰۰"})},
      {"a running play with two unfinished segments", backupWith(station + play("active", 2)),
       fillIn(msg::kBackupPlaySegments, {"میز آزمون"})},
      {"a paused play with an unfinished segment", backupWith(station + play("paused", 1)),
       fillIn(msg::kBackupPlaySegments, {"میز آزمون"})},
  };
  cases.insert(cases.end(), broken.begin(), broken.end());
  for (const char* table : {"items", "meta", "tournaments", "workdays", "sessions", "payments"})
    cases.push_back({std::string("without ") + table, backupWith(std::string("DROP TABLE ") + table + ";"),
                     fillIn(msg::kBackupIncomplete, {table})});

  const std::string listed = maintenance::backupDir(*app) + "/candidate.db";
  for (const auto& c : cases) {
    for (bool uploaded : {true, false}) {
      std::string name = c.name + (uploaded ? " (uploaded)" : " (listed)");
      std::string before = shopRows();
      if (!uploaded) testing::writeText(listed, c.bytes);
      Reply r = uploaded ? upload(c.bytes) : restoreNamed({{"name", "candidate.db"}});
      EXPECT_EQ(r.status, 400) << name << ": " << r.text;
      EXPECT_EQ(r["error"], c.error) << name;
      EXPECT_EQ(shopRows(), before) << name;
      EXPECT_EQ(preRestores(), 0) << name;
      EXPECT_EQ(preUpgradeCopies(), 0) << name;
      EXPECT_FALSE(uploadLeft()) << name;
      if (!uploaded) {
        EXPECT_EQ(*readFile(listed), c.bytes) << name << ": the listed file is only read";
        for (const char* tail : {"-wal", "-shm", "-journal"}) EXPECT_FALSE(fs::exists(listed + tail)) << name << tail;
        fs::remove(listed);
      }
    }
  }
  EXPECT_EQ(post("/api/customers", {{"phone", "09120000002"}, {"name", "مینا"}}).status, 200) << "the shop goes on";

  // What the checks let through: logins asked with an administrator who has
  // a PIN, and a finished tournament, which holds no station, unreadable.
  std::string fine = backupWith(logins + std::string(running).replace(running.find("'running'"), 9, "'finished'"));
  Reply r = upload(fine);
  ASSERT_EQ(r.status, 200) << r.text;
  EXPECT_EQ(get("/api/state").status, 401) << "the restored shop asks for logins";
  EXPECT_EQ(preUpgradeCopies(), 0);

  // A file of the first version lacks what its upgrade makes, and is raised.
  std::string v1 = fileOf(std::string(core::kSchemaV1) + "PRAGMA user_version = 1;" +
                          "INSERT INTO customers(phone,name,created_at) VALUES('09121112233','نخستین',1);");
  r = upload(v1, cookie(tokenOf(adminID, "1234")));
  ASSERT_EQ(r.status, 200) << r.text;
  EXPECT_EQ(schemaVersion(*app->db), kSchemaVersion);
  EXPECT_EQ(app->db->queryInt("SELECT COUNT(*) FROM customers WHERE name='نخستین'"), 1);
  EXPECT_EQ(preUpgradeCopies(), 1) << "the copy of the file as it came, made by its upgrade";

  // The shop's own backup taken back to what its older versions hold, with
  // everything an open of theirs made beside the versioned tables (the
  // indexes, the kept answers, the running figures and their triggers): the
  // definitions are compared with the program's own for that version.
  const std::string toV2 =
      "DROP TABLE tournament_money; DROP TABLE tournament_commands; DROP TABLE tournaments; "
      "PRAGMA user_version=2;";
  const std::string toV1 = toV2 +
                           "DROP TABLE warehouses; ALTER TABLE products DROP COLUMN warehouse_id; "
                           "PRAGMA user_version=1;";
  for (const std::string& older : {toV2, toV1}) {
    r = upload(good);
    ASSERT_EQ(r.status, 200) << r.text;
    r = upload(backupWith(older));
    ASSERT_EQ(r.status, 200) << older << ": " << r.text;
    EXPECT_EQ(schemaVersion(*app->db), kSchemaVersion) << older;
    EXPECT_EQ(app->db->queryInt("SELECT COUNT(*) FROM customers WHERE name='سارا'"), 1) << older;
  }

  // The same statements spaced, cased and quoted otherwise define the same.
  std::string respaced;
  for (char ch : std::string(core::kSchemaV1)) {
    if (ch == '\n' || ch == ' ') {
      if (!respaced.empty() && respaced.back() != ' ') respaced += ' ';
    } else {
      respaced += ch;
    }
  }
  const std::pair<const char*, const char*> kOtherwise[] = {
      {"CREATE TABLE IF NOT EXISTS users (", "create table \"users\"(\n"},
      {"NOT NULL DEFAULT 'operator'", "not null  default 'operator'"},
  };
  for (const auto& [from, to] : kOtherwise) {
    size_t at = respaced.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    respaced.replace(at, std::string_view(from).size(), to);
  }
  r = upload(fileOf(respaced + "PRAGMA user_version = 1;"));
  ASSERT_EQ(r.status, 200) << r.text;
  EXPECT_EQ(schemaVersion(*app->db), kSchemaVersion);
}

// The figures a file keeps beside its rows (the open day's, each product's
// and each customer's) are the program's to make: whatever a restored file
// holds under their names, the restored shop reads them from its rows, and
// goes on selling.
TEST_F(Restore, TheRestoredShopsRunningFiguresAreMadeAnewFromItsRows) {
  int64_t cola = shop.product({{"name", "نوشابه"}, {"price", 20000}});
  int64_t sara = shop.customer("09120000001", "سارا");
  auto sell = [&](int64_t qty) {
    return post("/api/sales", {{"items", {{{"product_id", cola}, {"qty", qty}}}},
                               {"customer_id", sara},
                               {"payments", {{{"method_id", "cash"}, {"amount", 20000 * qty}}}}});
  };
  ASSERT_EQ(sell(2).status, 200);
  struct Case {
    const char* name;
    std::string sql;
  };
  const Case kCases[] = {
      {"the sold counts off", "UPDATE product_sold SET sold=sold+40, weight=weight+40;"},
      {"the customers' figures off", "UPDATE customer_figures SET visits=9, spent=1, spent_weight=1, last_visit=5;"},
      {"the open day's figures off",
       "UPDATE workday_figures SET sales=1, sales_weight=1, received=2, received_weight=2;"},
      {"the sold counts' table with a constraint of its own", constrained("product_sold", "sold < 3")},
      {"the customers' figures' table with a constraint of its own", constrained("customer_figures", "spent < 50000")},
      {"the open day's figures' table with a constraint of its own", constrained("workday_figures", "sales < 50000")},
      // The open once failed on it: "CHECK constraint failed: 0".
      {"the sold counts' table empty, with a constraint no row keeps",
       "DELETE FROM product_sold;" + constrained("product_sold", "0")},
      {"one of the program's triggers with a body of its own",
       "DROP TRIGGER product_sold_item_in; CREATE TRIGGER product_sold_item_in AFTER INSERT ON items BEGIN DELETE "
       "FROM customers; END;"},
  };
  // Each made from the shop as it is now, before any of them is restored.
  std::vector<std::string> files;
  for (const auto& c : kCases) files.push_back(backupWith(c.sql));
  for (size_t i = 0; i < files.size(); ++i) {
    const Case& c = kCases[i];
    SCOPED_TRACE(c.name);
    Reply r = upload(files[i]);
    ASSERT_EQ(r.status, 200) << r.text;
    testing::expectMoneyInvariants(*app->db);
    r = sell(2);
    EXPECT_EQ(r.status, 200) << r.text;
    testing::expectMoneyInvariants(*app->db);
    EXPECT_EQ(app->db->queryInt("SELECT COUNT(*) FROM customers"), 1);
  }
}

// A listed file beside its write-ahead log, as a copy of a running database
// is: the commits still in the log are not dropped without a word.
TEST_F(Restore, AListedBackupWithItsLogBesideItIsRefusedUntilTheLogIsFoldedIn) {
  const std::string listed = maintenance::backupDir(*app) + "/copied.db";
  testing::writeText(listed, backupBytes());
  auto writer = std::make_unique<db::Conn>(listed);  // WAL, and no checkpoint until it closes
  writer->exec("INSERT INTO customers(phone,name,created_at) VALUES('09121112233','در لاگ',1)", {});
  ASSERT_GT(fs::file_size(listed + "-wal"), 0u);
  std::string before = shopRows();
  Reply r = restoreNamed({{"name", "copied.db"}});
  EXPECT_EQ(r.status, 400) << r.text;
  EXPECT_EQ(r["error"], fillIn(msg::kBackupHasWAL, {"copied.db-wal"}));
  EXPECT_EQ(shopRows(), before);
  EXPECT_EQ(preRestores(), 0);
  EXPECT_FALSE(uploadLeft());

  writer.reset();  // the last connection folds the log in and removes it
  ASSERT_FALSE(fs::exists(listed + "-wal"));
  r = restoreNamed({{"name", "copied.db"}});
  ASSERT_EQ(r.status, 200) << r.text;
  EXPECT_EQ(app->db->queryInt("SELECT COUNT(*) FROM customers WHERE name='در لاگ'"), 1);

  // An empty log holds nothing: the file is whole without it.
  testing::writeText(listed + "-wal", "");
  EXPECT_EQ(restoreNamed({{"name", "copied.db"}}).status, 200);
}

// A shop whose own file is damaged cannot be copied page by page: the copy
// kept before the restore is its file as it lies, and the good backup takes
// its place.
TEST_F(Restore, ADamagedShopIsReplacedByAGoodBackup) {
  ASSERT_EQ(post("/api/customers", {{"phone", "09120000001"}, {"name", "سارا"}}).status, 200);
  sale(50000);
  std::string good = backupBytes();
  std::string rowsBefore = shopRows();
  sale(30000);
  std::string damagedFile;
  betweenRequests([&] {
    app->db->exec("PRAGMA wal_checkpoint(TRUNCATE)");
    app->db->close();
    damagedFile = withDamagedRoot(*readFile(app->dbPath), "bills");
    testing::writeText(app->dbPath, damagedFile);
    app->db = db::DB::open(app->dbPath);
  });
  ASSERT_EQ(get("/api/bills").status, 500) << "the shop is damaged";

  Reply r = upload(good);
  ASSERT_EQ(r.status, 200) << r.text;
  EXPECT_EQ(shopRows(), rowsBefore);
  EXPECT_EQ(get("/api/bills").status, 200);
  ASSERT_EQ(preRestores(), 1);
  for (const auto& b : maintenance::listBackupFiles(*app))
    if (b.name.ends_with("-pre-restore.db")) {
      std::string path = maintenance::backupDir(*app) + "/" + b.name;
      EXPECT_EQ(*readFile(path), damagedFile) << "the damaged shop, kept as it lay";
      EXPECT_EQ(modeOf(path), 0600);
    }
  EXPECT_FALSE(uploadLeft());
}

TEST_F(Restore, TheChecksComeInTheirOrderAndAMatchRefusesBeforeTheUploadIsRead) {
  std::string bytes = backupBytes();
  auto admin = cookie(tokenOf(addUser("مدیر", "admin", "1234"), "1234"));
  auto op = cookie(tokenOf(addUser("اپراتور", "operator", "1234"), "1234"));
  requireLogins(true);
  betweenRequests([&] { app->updatePending = true; });
  setMeta(*app->db, "setup_complete", "0");
  matchBusy = true;
  auto with = [](httplib::Headers h, const char* k, const char* v) {
    h.emplace(k, v);
    return h;
  };
  struct Step {
    const char* name;
    std::function<void()> before;
    httplib::Headers headers;
    int status;
    std::string error;
  };
  // The header and the login come before any lock, the shop's own state after.
  const Step kSteps[] = {
      {"the workspace header first", [] {}, with(op, "X-Vyra-Environment", "demo"), 409, vt::msg::kWorkspaceChanged},
      {"then the login", [] {}, {}, 401, vt::msg::kLoginRequired},
      {"then the role", [] {}, op, 403, vt::msg::kAdminOnly},
      {"then an installation under way", [] {}, admin, 409, vt::msg::kSwitchUpdating},
      {"then the setup", [&] { betweenRequests([&] { app->updatePending = false; }); }, admin, 409,
       vt::msg::kSetupFirst},
      {"then a match", [&] { setMeta(*app->db, "setup_complete", "1"); }, admin, 409, msg::kMatchRunning},
  };
  for (const auto& s : kSteps) {
    s.before();
    Reply r = upload(bytes, s.headers);
    EXPECT_EQ(r.status, s.status) << s.name << ": " << r.text;
    EXPECT_EQ(r["error"], s.error) << s.name;
    if (s.error == vt::msg::kWorkspaceChanged) {
      EXPECT_EQ(r["environment_changed"], true);
    }
  }

  // The refusal comes while most of the upload is still to be sent.
  std::string body = form(bytes);
  std::string head =
      "POST /api/backups/restore HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: " + admin.find("Cookie")->second +
      "\r\nContent-Type: multipart/form-data; boundary=" + kBoundary +
      "\r\nContent-Length: " + std::to_string(body.size() + (50 << 20)) + "\r\n\r\n";
  testing::RawAnswer a = testing::rawExchange(port, head + body.substr(0, 200), 5000);
  ASSERT_TRUE(a.answered);
  EXPECT_EQ(a.status, 409);
  EXPECT_NE(a.body.find(msg::kMatchRunning), std::string::npos);
  EXPECT_EQ(a.header("Connection"), "close") << "the unread body is not taken for a request";
  EXPECT_FALSE(uploadLeft());
  EXPECT_EQ(preRestores(), 0);

  // Live plays are the restored shop's own: they hold nothing.
  matchBusy = false;
  playBusy = true;
  EXPECT_EQ(upload(bytes, admin).status, 200);
}

TEST_F(Restore, TheBackupTakesTheShopsPlaceAndEveryLoginEnds) {
  int64_t adminID = addUser("مدیر", "admin", "1234");
  requireLogins(true);
  auto admin = cookie(tokenOf(adminID, "1234"));
  ASSERT_EQ(post("/api/customers", {{"phone", "09120000001"}, {"name", "سارا"}}, admin).status, 200);
  sale(50000, admin);
  json before = stateOf(admin);
  std::string rowsBefore = shopRows();
  std::string bytes = backupBytes();

  ASSERT_EQ(post("/api/customers", {{"phone", "09120000002"}, {"name", "مینا"}}, admin).status, 200);
  sale(30000, admin);
  ASSERT_NE(stateOf(admin), before);

  Reply r = upload(bytes, admin);
  ASSERT_EQ(r.status, 200) << r.text;
  EXPECT_EQ(r.text, "{\"ok\":true}\n");
  EXPECT_EQ(get("/api/state", admin).status, 401) << "logins given out before no longer count";
  auto again = cookie(tokenOf(adminID, "1234"));
  EXPECT_EQ(stateOf(again), before);
  EXPECT_EQ(shopRows(), rowsBefore);
  EXPECT_FALSE(uploadLeft());

  json list = get("/api/backups", again).body();
  std::string saved;
  for (const auto& item : list["items"])
    if (item["name"].get<std::string>().ends_with("-pre-restore.db")) saved = item["name"];
  ASSERT_FALSE(saved.empty()) << list.dump();
  auto copy = db::DB::open(maintenance::backupDir(*app) + "/" + saved);
  EXPECT_EQ(copy->queryInt("SELECT COUNT(*) FROM customers"), 2) << "the shop as it was before the restore";
  copy->close();

  auto last = app->db->query("SELECT action,details,user FROM logs WHERE action='restore'");
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(last[0].s(0) + "|" + last[0].s(1) + "|" + last[0].s(2),
            "restore|" + std::string(msg::kLogRestored) + "|مدیر");
}

// The answers kept under request ids are part of the shop: a restored backup
// answers a sale sent again under an id it had kept with that sale's answer
// and makes no bill, while an id kept only after the backup is unknown to it.
TEST_F(Restore, KeptAnswersComeBackWithTheShop) {
  auto saleWith = [](const std::string& id, int64_t amount) {
    return json{{"items", {{{"name", "خدمت"}, {"unit_price", amount}}}},
                {"payments", {{{"method_id", "cash"}, {"amount", amount}}}},
                {"request_id", id}};
  };
  auto bills = [this] { return app->db->queryInt("SELECT COUNT(*) FROM bills"); };
  Reply first = post("/api/sales", saleWith("before-the-backup", 30000));
  ASSERT_EQ(first.status, 200) << first.text;
  std::string bytes = backupBytes();
  Reply later = post("/api/sales", saleWith("after-the-backup", 40000));
  ASSERT_EQ(later.status, 200) << later.text;

  ASSERT_EQ(upload(bytes).status, 200);
  ASSERT_EQ(bills(), 1);
  Reply again = post("/api/sales", saleWith("before-the-backup", 30000));
  EXPECT_EQ(again.status, 200);
  EXPECT_EQ(again.text, first.text) << "the answer kept in the backup, byte for byte";
  EXPECT_EQ(bills(), 1) << "and no second bill";
  Reply unknown = post("/api/sales", saleWith("after-the-backup", 40000));
  EXPECT_EQ(unknown.status, 200) << unknown.text;
  EXPECT_EQ(bills(), 2) << "the restored shop never took the later sale, so it takes it now";
}

// What nearly every request reads (the settings, the users, the setup flag) is
// kept between writes: a restored shop is served on its own from the first
// request on, never on what was kept of the shop it replaced.
TEST_F(Restore, TheNextRequestReadsTheRestoredShopsSettingsAndUsers) {
  int64_t adminID = addUser("مدیر", "admin", "1234");
  std::string open = backupBytes();  // no login asked, no operator yet
  requireLogins(true);
  int64_t opID = addUser("پویا", "operator", "5678");
  ASSERT_EQ(get("/api/state").status, 401);
  ASSERT_EQ(get("/api/state", cookie(tokenOf(opID, "5678"))).status, 200);
  std::string closed = backupBytes();

  ASSERT_EQ(upload(open, cookie(tokenOf(adminID, "1234"))).status, 200);
  EXPECT_EQ(get("/api/state").status, 200) << "the restored shop asks for no login";
  json users = get("/api/users").body();
  ASSERT_EQ(users["items"].size(), 1u) << users.dump();
  EXPECT_EQ(users["items"][0]["name"], "مدیر");

  ASSERT_EQ(upload(closed).status, 200);
  EXPECT_EQ(get("/api/state").status, 401) << "and back: logins are asked for again";
  EXPECT_EQ(get("/api/state", cookie(tokenOf(opID, "5678"))).status, 200);
}

TEST_F(Restore, ARestoredWorkDatabaseCountsAsSetUp) {
  std::string bytes = backupWith("UPDATE meta SET value='0' WHERE key='setup_complete';");
  ASSERT_EQ(upload(bytes).status, 200);
  EXPECT_EQ(getMeta(*app->db, "setup_complete"), "1");
  EXPECT_EQ(post("/api/customers", {{"phone", "09120000003"}, {"name", "رضا"}}).status, 200);
}

TEST_F(Restore, AnOlderBackupIsRaisedWithItsPreUpgradeCopy) {
  std::string v2 = std::string(core::kSchemaV1) + "PRAGMA user_version = 1;" + core::kSchemaV2 +
                   "INSERT INTO customers(phone,name,created_at) VALUES('09121112233','قدیمی',1);";
  testing::writeText(maintenance::backupDir(*app) + "/older-v2.db", fileOf(v2));
  Reply r = restoreNamed({{"name", "older-v2.db"}});
  ASSERT_EQ(r.status, 200) << r.text;
  EXPECT_EQ(schemaVersion(*app->db), kSchemaVersion);
  EXPECT_EQ(app->db->queryInt("SELECT COUNT(*) FROM customers WHERE name='قدیمی'"), 1);
  int copies = 0;
  for (const auto& e : fs::directory_iterator(app->workspaceDir)) {
    std::string name = e.path().filename().string();
    if (name.starts_with("vyratolme.db.pre-v3-") && name.ends_with(".db")) {
      ++copies;
      auto h = db::DB::open(e.path().string());
      EXPECT_EQ(schemaVersion(*h), 2);
      h->close();
      EXPECT_EQ(modeOf(e.path().string()), 0600);
    }
  }
  EXPECT_EQ(copies, 1);
  EXPECT_TRUE(fs::exists(maintenance::backupDir(*app) + "/older-v2.db")) << "the listed backup stays";
  EXPECT_FALSE(uploadLeft());
}

// A copy cut off by the file-size limit, and a file the reopening refuses:
// the shop as it was is open again, whole. The copy's failure is the
// server's, answered with what failed; the file the opening refused is the
// backup's fault, answered as a refused backup is.
TEST_F(Restore, ASwapThatFailsLeavesTheOldShopOpenAndWhole) {
  ::signal(SIGXFSZ, SIG_IGN);  // as the program does: a write past the limit fails instead
  ASSERT_EQ(post("/api/customers", {{"phone", "09120000001"}, {"name", "سارا"}}).status, 200);
  sale(50000);
  std::string big = backupWith("CREATE TABLE ballast(b BLOB); INSERT INTO ballast VALUES(zeroblob(2000000));");
  std::string before = shopRows();
  json state = stateOf();

  auto& limits = maintenance::restoreLimits(*app);
  betweenRequests([&] {
    limits.copyOver = [](const std::string& from, const std::string& to) {
      rlimit old{};
      ::getrlimit(RLIMIT_FSIZE, &old);
      rlimit cut = old;
      cut.rlim_cur = 1000000;
      ::setrlimit(RLIMIT_FSIZE, &cut);
      try {
        maintenance::copyFile(from, to);
      } catch (...) {
        ::setrlimit(RLIMIT_FSIZE, &old);
        throw;
      }
      ::setrlimit(RLIMIT_FSIZE, &old);
    };
  });
  Reply cut = upload(big);
  EXPECT_EQ(cut.status, 500);
  std::string text = cut["error"];
  EXPECT_TRUE(text.starts_with(std::string(vt::msg::kServerError) + "restore: copying the backup into place: "))
      << text;
  EXPECT_NE(text.find("File too large"), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with("the database as it was is open again")) << text;
  EXPECT_EQ(shopRows(), before);
  EXPECT_EQ(stateOf(), state);
  EXPECT_FALSE(fs::exists(app->dbPath + ".part"));
  EXPECT_EQ(post("/api/customers", {{"phone", "09120000002"}, {"name", "مینا"}}).status, 200) << "and it writes";
  betweenRequests([&] { limits.copyOver = nullptr; });

  // A file in place that the opening refuses after all: what it replaced is
  // put back from the pre-restore backup.
  before = shopRows();
  state = stateOf();
  betweenRequests([&] {
    limits.copyOver = [](const std::string&, const std::string& to) {
      testing::writeText(to, "these are not the shop's books\n");
    };
  });
  Reply refused = upload(backupBytes());
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(refused["error"], msg::kRestoredWontOpen);
  EXPECT_EQ(shopRows(), before);
  EXPECT_EQ(stateOf(), state);
  EXPECT_EQ(schemaVersion(*app->db), kSchemaVersion);
  EXPECT_EQ(preRestores(), 2) << "each attempt kept what it replaced";
  EXPECT_FALSE(uploadLeft());
  betweenRequests([&] { limits.copyOver = nullptr; });
}

// The upload holds no lock while it comes: a poll is answered at once, a
// second restore is told one is running, and the stalled one is cut off
// after its wait with nothing changed.
TEST_F(Restore, AStalledUploadHoldsNoPollAndIsCutOff) {
  betweenRequests([&] { maintenance::restoreLimits(*app).stall = std::chrono::milliseconds(3000); });
  std::string bytes = backupBytes();
  std::string before = shopRows();
  std::string body = form(bytes);
  testing::RawAnswer stalled;
  // Half of the file, then nothing more.
  std::thread client(
      [&] { stalled = testing::rawExchange(port, uploadHead(body.size()) + body.substr(0, body.size() / 2), 15000); });
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       !fs::exists(uploadPath()) && std::chrono::steady_clock::now() < until;)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(fs::exists(uploadPath())) << "the upload has begun";

  auto start = std::chrono::steady_clock::now();
  Reply poll = get("/api/state");
  auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  EXPECT_EQ(poll.status, 200);
  // Well under the stall's 3 s, which a poll queued behind the upload waits out.
  EXPECT_LT(waited.count(), 2000) << "a poll does not wait for a stalled upload";
  Reply second = upload(bytes);
  EXPECT_EQ(second.status, 409);
  EXPECT_EQ(second["error"], msg::kRestoreRunning);
  client.join();
  ASSERT_TRUE(stalled.answered);
  EXPECT_EQ(stalled.status, 400);
  EXPECT_NE(stalled.body.find(msg::kUploadBroken), std::string::npos) << stalled.body;
  EXPECT_EQ(shopRows(), before);
  EXPECT_FALSE(uploadLeft());
  EXPECT_EQ(preRestores(), 0);
}

// While the shop is held (a swap has the write side, or a download the read
// side with a writer waiting), a request that its login refuses is answered
// at once, a restore and a switch among them, and the ping is never held.
TEST_F(Restore, RefusalsAndThePingAnswerWhileTheShopIsHeld) {
  auto admin = cookie(tokenOf(addUser("مدیر", "admin", "1234"), "1234"));
  requireLogins(true);
  std::string bytes = backupBytes();
  struct Ask {
    const char* name;
    std::function<Reply()> send;
    int status;
  };
  const Ask kAsks[] = {
      {"a poll without a login", [&] { return get("/api/state"); }, 401},
      {"a write without a login",
       [&] {
         return post("/api/customers", {{"phone", "09120000001"}});
       },
       401},
      {"a restore without a login", [&] { return upload(bytes); }, 401},
      {"a switch without a login",
       [&] {
         return post("/api/workspace/switch", {{"mode", "demo"}});
       },
       401},
      {"the ping", [&] { return get("/api/ping"); }, 200},
  };
  for (bool swap : {true, false}) {
    SCOPED_TRACE(swap ? "during a swap" : "during a download, a restore without a login arriving");
    // Held until every ask is answered, however slow the machine; a request
    // that waits for the shop ends the hold too, after a while, and fails.
    std::atomic<bool> held{false}, asked{false};
    std::thread holder([&] {
      auto hold = [&] {
        held = true;
        for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
             !asked && std::chrono::steady_clock::now() < until;)
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
      };
      if (swap) {
        std::unique_lock l(app->mu);
        hold();
      } else {
        std::shared_lock l(app->mu);
        hold();
      }
    });
    while (!held) std::this_thread::yield();
    std::thread early;
    if (!swap) {
      // A restore once queued every poll behind its wait for the write side.
      early = std::thread([&] { EXPECT_EQ(upload(bytes).status, 401); });
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    for (const auto& a : kAsks) {
      auto start = std::chrono::steady_clock::now();
      Reply r = a.send();
      auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
      EXPECT_EQ(r.status, a.status) << a.name << ": " << r.text;
      EXPECT_LT(waited.count(), 1000) << a.name;
    }
    if (!swap) {
      auto start = std::chrono::steady_clock::now();
      EXPECT_EQ(get("/api/state", admin).status, 200);
      EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count(),
                1000)
          << "a logged-in poll beside the download";
    }
    asked = true;
    if (early.joinable()) early.join();
    holder.join();
  }
  EXPECT_EQ(preRestores(), 0);
  EXPECT_EQ(app->mode, "work");
}

// Behind a long hold of the read side that names nothing the restore and the
// switch give up after their bounded wait with the neutral words, with
// nothing changed, and polls are answered meanwhile.
TEST_F(Restore, TheSwapAndTheSwitchBehindALongHoldGiveUpAndHoldNoPoll) {
  std::string bytes = backupBytes();
  struct Case {
    const char* name;
    std::function<Reply()> send;
    const char* error;
  };
  const Case kCases[] = {
      {"a restore", [&] { return upload(bytes); }, vt::msg::kShopBusy},
      {"a switch",
       [&] {
         return post("/api/workspace/switch", {{"mode", "demo"}});
       },
       vt::msg::kShopBusy},
  };
  for (const auto& c : kCases) {
    std::string before = shopRows();
    std::atomic<bool> held{false}, done{false};
    std::thread download([&] {
      std::shared_lock l(app->mu);
      held = true;
      // Past its wait, however slow the machine, but not for ever: a writer
      // that waited without bound still ends.
      auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!done && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    while (!held) std::this_thread::yield();
    Reply r;
    int64_t took = 0;
    std::thread asker([&] {
      auto start = std::chrono::steady_clock::now();
      r = c.send();
      took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    });
    int64_t slowest = 0;
    for (int i = 0; i < 25; ++i) {
      auto t = std::chrono::steady_clock::now();
      EXPECT_EQ(get("/api/state").status, 200) << c.name;
      slowest = std::max<int64_t>(
          slowest, std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t).count());
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    asker.join();
    done = true;
    download.join();
    EXPECT_EQ(r.status, 409) << c.name << ": " << r.text;
    EXPECT_EQ(r["error"], c.error) << c.name;
    EXPECT_GE(took, 1900) << c.name << " waits about two seconds";
    EXPECT_LT(slowest, 1000) << c.name << ": the polls beside its wait";
    EXPECT_EQ(shopRows(), before) << c.name;
    EXPECT_EQ(app->mode, "work") << c.name;
    EXPECT_EQ(preRestores(), 0) << c.name;
    EXPECT_FALSE(uploadLeft()) << c.name;
  }
  EXPECT_EQ(upload(bytes).status, 200) << "with the download done";
}

// A switch is not held by an upload in progress; the upload's swap then
// refuses, as the shop it was meant for is no longer the active one.
TEST_F(Restore, AWorkspaceSwitchedDuringTheUploadIsNotRestoredInto) {
  std::string bytes = backupBytes();
  ASSERT_EQ(post("/api/customers", {{"phone", "09120000001"}, {"name", "سارا"}}).status, 200);
  std::string before = shopRows();
  std::string body = form(bytes);
  int fd = testing::connectTo(port);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(testing::sendAll(fd, uploadHead(body.size()) + body.substr(0, body.size() / 2)));
  std::string folder = app->workspaceDir;
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       !fs::exists(uploadPath()) && std::chrono::steady_clock::now() < until;)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(fs::exists(uploadPath())) << "the upload has begun";
  Reply sw = post("/api/workspace/switch", {{"mode", "demo"}});
  ASSERT_EQ(sw.status, 200) << sw.text;
  ASSERT_TRUE(testing::sendAll(fd, body.substr(body.size() / 2)));
  testing::RawAnswer a = testing::readAnswer(fd, 10000);
  ASSERT_TRUE(a.answered);
  EXPECT_EQ(a.status, 409) << a.body;
  EXPECT_NE(a.body.find(vt::msg::kWorkspaceChanged), std::string::npos) << a.body;
  EXPECT_NE(a.body.find("\"environment_changed\":true"), std::string::npos) << a.body;
  EXPECT_EQ(app->mode, "demo");
  EXPECT_FALSE(fs::exists(folder + "/" + maintenance::kRestoreUpload));
  ASSERT_EQ(post("/api/workspace/switch", {{"mode", "work"}}).status, 200);
  EXPECT_EQ(shopRows(), before) << "the work shop as it was";
  EXPECT_EQ(preRestores(), 0);
}

TEST_F(Restore, AnUploadBeyondItsCapIsCutOff) {
  std::string bytes = backupBytes();
  std::string before = shopRows();
  auto& limits = maintenance::restoreLimits(*app);
  struct Case {
    const char* name;
    int64_t maxBytes;
    int64_t reserve;
    int status;
    const char* error;
  };
  const Case kCases[] = {
      {"larger than the largest upload", static_cast<int64_t>(bytes.size()) - 1, 0, 400, msg::kUploadBroken},
      // Said as what it is, and what to do about it.
      {"more than the disk holds beyond its reserve", int64_t{2} << 30, std::numeric_limits<int64_t>::max(), 507,
       vt::msg::kDiskFull},
  };
  for (const auto& c : kCases) {
    betweenRequests([&] {
      limits.maxBytes = c.maxBytes;
      limits.diskReserve = c.reserve;
    });
    Reply r = upload(bytes);
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r["error"], c.error) << c.name;
    EXPECT_EQ(shopRows(), before) << c.name;
    EXPECT_FALSE(uploadLeft()) << c.name;
  }
  betweenRequests([&] {
    limits.maxBytes = static_cast<int64_t>(bytes.size());
    limits.diskReserve = 0;
  });
  EXPECT_EQ(upload(bytes).status, 200) << "exactly the cap fits";
}

// The disk fills while the upload is written (the upload's file leads to
// /dev/full, which answers every write as a full disk does): the answer says
// so, in place of the system's English.
TEST_F(Restore, AnUploadTheDiskCannotHoldIsSaidAsAFullDisk) {
  std::string bytes = backupBytes();
  std::string before = shopRows();
  fs::create_symlink("/dev/full", uploadPath());
  Reply r = upload(bytes);
  EXPECT_EQ(r.status, 507) << r.text;
  EXPECT_EQ(r["error"], vt::msg::kDiskFull) << r.text;
  EXPECT_EQ(shopRows(), before);
  EXPECT_FALSE(fs::is_symlink(uploadPath())) << "the upload is cleared away";
}

TEST_F(Restore, UploadsACrashLeftAreSweptAtStart) {
  // The upload with the engine's files, and the copies a kill during the
  // swap leaves: the listed backup on its way to the upload, the upload on
  // its way over the database.
  const std::vector<std::string> left = {std::string(maintenance::kRestoreUpload),
                                         std::string(maintenance::kRestoreUpload) + "-wal",
                                         std::string(maintenance::kRestoreUpload) + "-shm",
                                         std::string(maintenance::kRestoreUpload) + ".part", "vyratolme.db.part"};
  for (const char* mode : {"work", "demo"}) {
    std::string folder = dir / mode;
    makeDirs(folder, 0700);
    for (const std::string& name : left) testing::writeText(folder + "/" + name, "x");
  }
  maintenance::sweepOnStart(*app);
  for (const char* mode : {"work", "demo"})
    for (const std::string& name : left) EXPECT_FALSE(fs::exists(dir / mode + "/" + name)) << mode << " " << name;
  EXPECT_EQ(get("/api/state").status, 200) << "the shop's own file stays";
}

}  // namespace
}  // namespace vt
