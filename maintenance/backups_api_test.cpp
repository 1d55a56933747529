// Backups over HTTP and through their functions: the copy and its name, the
// pruning with its exemptions, the second folder, the download's checks and
// its answers as a static file's, deletion, the backup a close makes, and
// what a download, an export or a copy under way leaves a restore and a switch.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <set>
#include <shared_mutex>
#include <thread>

#include "backoffice/csv.h"
#include "backoffice/messages.h"
#include "core/db.h"
#include "core/files.h"
#include "core/messages.h"
#include "core/sync.h"
#include "maintenance/backups.h"
#include "maintenance/messages.h"
#include "maintenance/restore.h"
#include "testing/api.h"
#include "testing/raw_http.h"

namespace vt {
namespace {

namespace fs = std::filesystem;
namespace msg = maintenance::msg;
using testing::Reply;

class Backups : public testing::WorkApiFixture {
 protected:
  std::string folder() { return maintenance::backupDir(*app); }
  // A file put into the folder by hand, dated seconds after a fixed instant.
  void place(const std::string& name, int seconds, const std::string& bytes = "x") {
    std::string path = folder() + "/" + name;
    testing::writeText(path, bytes);
    struct timespec t[2] = {{1700000000 + seconds, 0}, {1700000000 + seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), t, 0), 0);
  }
  std::set<std::string> names() {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(folder())) out.insert(e.path().filename().string());
    return out;
  }
  void setBackup(const json& group) {
    Reply r = put("/api/settings", {{"backup", group}});
    ASSERT_EQ(r.status, 200) << r.text;
  }
  std::string made() {
    Reply r = post("/api/backups");
    EXPECT_EQ(r.status, 200) << r.text;
    return r["item"]["name"];
  }
  std::string lastLog() {
    auto rows = app->db->query("SELECT action,details,user FROM logs ORDER BY id DESC LIMIT 1");
    return rows.empty() ? "" : rows[0].s(0) + "|" + rows[0].s(1) + "|" + rows[0].s(2);
  }
};

TEST_F(Backups, AManualBackupIsTheWholeDatabaseUnderItsStampedName) {
  Reply empty = get("/api/backups");
  ASSERT_EQ(empty.status, 200);
  EXPECT_EQ(empty.text, json({{"dir", folder()}, {"items", json::array()}}).dump() + "\n");

  ASSERT_EQ(post("/api/customers", {{"phone", "09120000001"}, {"name", "سارا"}}).status, 200);
  ASSERT_EQ(post("/api/categories", {{"name", "نوشیدنی"}}).status, 200);
  Reply r = post("/api/backups");
  ASSERT_EQ(r.status, 200) << r.text;
  json item = r["item"];
  std::string name = item["name"];
  EXPECT_TRUE(std::regex_match(name, std::regex(R"(vyratolme-\d{8}-\d{6}\.\d{9}-manual\.db)"))) << name;
  EXPECT_EQ(lastLog(), "backup|تهیه نسخه پشتیبان " + name + "|");

  std::string path = folder() + "/" + name;
  EXPECT_EQ(item["size"], fs::file_size(path));
  EXPECT_EQ(names(), std::set<std::string>{name}) << "no companion or partial file stays beside it";

  json list = get("/api/backups").body();
  ASSERT_EQ(list["items"].size(), 1u);
  EXPECT_EQ(list["items"][0], item);
  EXPECT_EQ(list["items"][0].dump(), item.dump()) << "name, size, created_at in that order";

  auto copy = db::DB::open(path);
  EXPECT_EQ(copy->queryInt("PRAGMA user_version"), app->db->queryInt("PRAGMA user_version"));
  for (const char* table : {"customers", "categories", "settings", "workdays", "meta"})
    EXPECT_EQ(testing::tableRows(*copy, table), rows(table)) << table;
  copy->close();
}

TEST_F(Backups, PruningKeepsTheNewestAutomaticOnesAndEveryExemptOne) {
  struct Case {
    const char* name;
    json keep;
    std::vector<std::string> placed;  // oldest first
    std::set<std::string> kept;       // besides the new one
  };
  std::vector<std::string> thirtyOne;
  std::set<std::string> newestTwentyNine;
  for (int i = 0; i < 31; ++i) {
    thirtyOne.push_back("old-" + std::to_string(100 + i) + ".db");
    if (i >= 2) newestTwentyNine.insert(thirtyOne.back());
  }
  const Case kCases[] = {
      {"mixed kinds",
       2,
       {"d-auto.db", "u-pre-update.db", "b-auto.db", "m-manual.db", "a-auto.db"},
       {"a-auto.db", "m-manual.db", "u-pre-update.db"}},
      {"files put there by hand", 1, {"x-manual.db", "notes.db", "notes.txt"}, {"x-manual.db", "notes.txt"}},
      {"a keep of zero keeps thirty", 0, thirtyOne, newestTwentyNine},
      {"a keep below zero keeps thirty", -4, thirtyOne, newestTwentyNine},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder());
    for (size_t i = 0; i < c.placed.size(); ++i) place(c.placed[i], static_cast<int>(i));
    app->db->exec(
        "INSERT INTO settings(key,value) VALUES('backup',?) ON CONFLICT(key) DO UPDATE SET value=excluded.value",
        json({{"keep", c.keep}}).dump());
    maintenance::BackupItem n = maintenance::makeBackup(*app, "auto");
    std::set<std::string> want = c.kept;
    want.insert(n.name);
    EXPECT_EQ(names(), want);
  }
}

TEST_F(Backups, TheSecondFolderGetsACopyAndItsFaultsNeverFailTheBackup) {
  std::string extra = dir / "second/copies";
  setBackup({{"extra_dir", extra}});
  std::string name = made();
  EXPECT_EQ(readFile(extra + "/" + name), readFile(folder() + "/" + name));

  // A folder that cannot be made: its parent is a file.
  testing::writeText(dir / "plain-file", "x");
  setBackup({{"extra_dir", dir / "plain-file/sub"}});
  std::string second = made();
  EXPECT_TRUE(fs::is_regular_file(folder() + "/" + second));
  EXPECT_EQ(names(), (std::set<std::string>{name, second}));

  // The copy's own failures, which the backup only logs.
  fs::create_directories(extra + "/taken.db");
  EXPECT_THROW(maintenance::copyFile(folder() + "/" + second, extra + "/taken.db"), Error);
  EXPECT_THROW(maintenance::copyFile(folder() + "/missing.db", extra + "/x.db"), Error);
  EXPECT_FALSE(fs::exists(extra + "/x.db"));
}

// The copies hold PIN hashes, phones and the books: the folders we make and
// every copy we write are the shop's account's alone; a folder the user made
// keeps its mode.
TEST_F(Backups, TheCopiesAndTheFoldersWeMakeAreTheShopsAccountsAlone) {
  auto mode = [](const std::string& p) { return static_cast<int>(fs::status(p).permissions() & fs::perms::all); };
  std::string extra = dir / "second/copies";
  setBackup({{"extra_dir", extra}});
  std::string name = made();
  EXPECT_EQ(mode(folder()), 0700);
  EXPECT_EQ(mode(folder() + "/" + name), 0600);
  EXPECT_EQ(mode(dir / "second"), 0700);
  EXPECT_EQ(mode(extra), 0700);
  EXPECT_EQ(mode(extra + "/" + name), 0600);

  std::string mine = dir / "mine";
  fs::create_directories(mine);
  fs::permissions(mine, static_cast<fs::perms>(0755));
  // A ".part" a crash left with a wide mode is written over with ours.
  testing::writeText(mine + "/leftover.db.part", "x");
  fs::permissions(mine + "/leftover.db.part", static_cast<fs::perms>(0644));
  setBackup({{"extra_dir", mine}});
  std::string second = made();
  EXPECT_EQ(mode(mine), 0755) << "the user's folder as it was";
  EXPECT_EQ(mode(mine + "/" + second), 0600);
  maintenance::copyFile(folder() + "/" + second, mine + "/leftover.db");
  EXPECT_EQ(mode(mine + "/leftover.db"), 0600);
}

// A second folder that is the backups folder itself, by its own name or
// through a link: the copy would open its own source for writing.
TEST_F(Backups, ASecondFolderThatIsTheFirstLeavesEveryBackupWhole) {
  ASSERT_EQ(post("/api/customers", {{"phone", "09120000001"}, {"name", "سارا"}}).status, 200);
  fs::create_directory_symlink(folder(), std::string(dir / "link"));
  for (std::string extra : {folder(), folder() + "/", dir / "link"}) {
    SCOPED_TRACE(extra);
    setBackup({{"extra_dir", extra}, {"keep", 2}});
    for (int i = 0; i < 3; ++i) {
      Reply r = post("/api/backups");
      ASSERT_EQ(r.status, 200) << r.text;
      EXPECT_GT(r["item"]["size"], 0);
      EXPECT_EQ(r["item"]["size"], fs::file_size(folder() + "/" + r["item"]["name"].get<std::string>()));
    }
    maintenance::makeBackup(*app, "auto");
    maintenance::makeBackup(*app, "auto");
    maintenance::makeBackup(*app, "auto");
  }
  int autos = 0;
  for (const auto& name : names()) {
    EXPECT_TRUE(name.ends_with(".db")) << name << ": no partial copy is left";
    EXPECT_GT(fs::file_size(folder() + "/" + name), 0u) << name;
    autos += name.ends_with("-auto.db");
    auto copy = db::DB::open(folder() + "/" + name);
    EXPECT_EQ(copy->queryInt("SELECT COUNT(*) FROM customers"), 1) << name;
    copy->close();
  }
  EXPECT_EQ(autos, 2) << "pruned to keep, never beyond";
}

TEST_F(Backups, TheSecondCopyIsWrittenAsideAndRenamedWhenWhole) {
  std::string extra = dir / "second";
  fs::create_directories(extra);
  std::string name = made();
  std::string source = folder() + "/" + name;
  // An older copy under the same name stays as it was until the new one is
  // whole: a source that opens but cannot be read (a folder) fails midway.
  testing::writeText(extra + "/" + name, "older");
  EXPECT_THROW(maintenance::copyFile(folder(), extra + "/" + name), Error);
  EXPECT_EQ(readFile(extra + "/" + name), std::optional<std::string>("older"));
  EXPECT_FALSE(fs::exists(extra + "/" + name + ".part"));
  maintenance::copyFile(source, extra + "/" + name);
  EXPECT_EQ(readFile(extra + "/" + name), readFile(source));
  // A copy that cannot be renamed into place leaves no partial file.
  fs::create_directories(extra + "/taken.db/inside");
  EXPECT_THROW(maintenance::copyFile(source, extra + "/taken.db"), Error);
  std::set<std::string> left;
  for (const auto& e : fs::directory_iterator(extra)) left.insert(e.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{name, "taken.db"}));
}

TEST_F(Backups, TheDownloadAnswersAsAStaticFileAfterItsChecks) {
  std::string name = made();
  std::string path = folder() + "/" + name;
  std::string bytes = *readFile(path);
  place("..db", 5, "dots");

  Reply whole = get("/api/backups/" + name);
  ASSERT_EQ(whole.status, 200);
  EXPECT_EQ(whole.text, bytes);
  EXPECT_EQ(whole.header("Content-Type"), "application/octet-stream");
  EXPECT_EQ(whole.header("Content-Disposition"), "attachment; filename=\"" + name + "\"");
  EXPECT_EQ(whole.header("Content-Length"), std::to_string(bytes.size()));
  std::string modified = whole.header("Last-Modified");
  EXPECT_FALSE(modified.empty());
  EXPECT_EQ(get("/api/backups/..db").text, "dots") << "a well-formed name of the folder";

  Reply part = get("/api/backups/" + name, {{"Range", "bytes=0-15"}});
  EXPECT_EQ(part.status, 206);
  EXPECT_EQ(part.text, std::string("SQLite format 3\0", 16));
  Reply fresh = get("/api/backups/" + name, {{"If-Modified-Since", modified}});
  EXPECT_EQ(fresh.status, 304);
  EXPECT_EQ(fresh.text, "");
  EXPECT_EQ(get("/api/backups/" + name, {{"If-None-Match", whole.header("ETag")}}).status, 304);
  EXPECT_EQ(get("/api/backups", {{"Range", "bytes=0-3"}}).status, 200) << "the list stays whole";

  struct Case {
    std::string path;
    int status;
    std::string error;
  };
  const Case kCases[] = {
      {"/api/backups/a%2Fb.db", 400, msg::kBadFileName},
      {"/api/backups/..%2Fvyratolme.db", 400, msg::kBadFileName},
      {"/api/backups/a%5Cb.db", 400, msg::kBadFileName},
      {"/api/backups/notes.txt", 400, msg::kBadFileName},
      {"/api/backups/", 400, msg::kBadFileName},
      {"/api/backups/a%0Ab.db", 400, msg::kBadFileName},
      {"/api/backups/a%0Db.db", 400, msg::kBadFileName},
      {"/api/backups/%0A", 400, msg::kBadFileName},
      {"/api/backups/missing.db", 404, msg::kBackupNotFound},
  };
  for (const auto& c : kCases) {
    for (const char* method : {"GET", "DELETE"}) {
      Reply r = call(method, c.path);
      EXPECT_EQ(r.status, c.status) << method << " " << c.path;
      EXPECT_EQ(r["error"], c.error) << method << " " << c.path;
      EXPECT_EQ(r.header("Content-Disposition"), "") << method << " " << c.path;
    }
  }
  EXPECT_EQ(*readFile(path), bytes);
}

TEST_F(Backups, OnlyAdministratorsReachThem) {
  std::string name = made();
  auto admin = loginAs("admin");
  auto operatorCookie = loginAs("operator");
  requireLogins(true);

  EXPECT_EQ(get("/api/backups/" + name).status, 401);
  EXPECT_EQ(get("/api/backups/" + name, admin).status, 200);
  for (auto [method, path] : std::vector<std::pair<std::string, std::string>>{{"GET", "/api/backups"},
                                                                              {"POST", "/api/backups"},
                                                                              {"GET", "/api/backups/" + name},
                                                                              {"DELETE", "/api/backups/" + name}}) {
    Reply r = call(method, path, nullptr, operatorCookie);
    EXPECT_EQ(r.status, 403) << method << " " << path;
    EXPECT_EQ(r["error"], vt::msg::kAdminOnly) << method << " " << path;
  }
  EXPECT_EQ(names().size(), 1u);

  Reply gone = del("/api/backups/" + name, admin);
  EXPECT_EQ(gone.status, 200);
  EXPECT_EQ(gone.text, "{\"ok\":true}\n");
  EXPECT_TRUE(lastLog().starts_with("backup|حذف نسخه پشتیبان " + name + "|admin ")) << lastLog();
  EXPECT_EQ(del("/api/backups/" + name, admin).status, 404);
  EXPECT_TRUE(names().empty());
}

TEST_F(Backups, EachCloseMakesOneAutomaticBackupWhenTheSettingIsOn) {
  auto autos = [&] {
    int n = 0;
    for (const auto& item : maintenance::listBackupFiles(*app)) n += item.name.ends_with("-auto.db");
    return n;
  };
  ASSERT_EQ(post("/api/workday/close", json::object()).status, 200);
  ASSERT_EQ(post("/api/workday/close", json::object()).status, 200);
  maintenance::awaitBackupsBehind(*app);
  EXPECT_EQ(autos(), 2);
  setBackup({{"auto_on_close_day", false}});
  ASSERT_EQ(post("/api/workday/close", json::object()).status, 200);
  maintenance::awaitBackupsBehind(*app);
  EXPECT_EQ(autos(), 2);
}

// A backup copies from a snapshot of its own, outside the write mutex: while
// its copy is held, a write is answered; the close answers without waiting
// for its copy at all; and each copy holds what was committed before it.
TEST_F(Backups, WritesAndTheCloseGoOnWhileABackupCopies) {
  struct Case {
    const char* name;
    const char* path;
    bool answersWhileHeld;
  };
  const Case kCases[] = {{"by hand", "/api/backups", false}, {"at the close", "/api/workday/close", true}};
  int phone = 0;
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.name);
    auto entered = std::make_shared<Event>(), release = std::make_shared<Event>();
    betweenRequests([&] {
      maintenance::backupSteps(*app).copied = [entered, release] {
        entered->fire();
        release->wait();
      };
    });
    auto answered = std::make_shared<Event>();
    Reply asked;
    std::thread asker([&] {
      asked = post(k.path, json::object());
      answered->fire();
    });
    EXPECT_TRUE(entered->waitFor(std::chrono::seconds(20))) << "no copy began";
    httplib::Client c = client();
    c.set_read_timeout(10, 0);
    json customer = {{"phone", "0912000010" + std::to_string(phone++)}, {"name", "سارا"}};
    auto w = c.Post("/api/customers", customer.dump(), "application/json");
    EXPECT_TRUE(w && w->status == 200) << "a write waited for the copy";
    if (k.answersWhileHeld)
      EXPECT_TRUE(answered->waitFor(std::chrono::seconds(10))) << "the answer waited for the copy";
    release->fire();
    asker.join();
    maintenance::awaitBackupsBehind(*app);
    EXPECT_EQ(asked.status, 200) << asked.text;
  }
  betweenRequests([&] { maintenance::backupSteps(*app).copied = nullptr; });
  std::vector<maintenance::BackupItem> items = maintenance::listBackupFiles(*app);
  ASSERT_EQ(items.size(), 2u);
  for (const auto& item : items) {
    auto copy = db::DB::open(folder() + "/" + item.name);
    // The manual copy began before the first customer's write, the close's
    // after its own commit.
    bool manual = item.name.ends_with("-manual.db");
    EXPECT_EQ(copy->queryInt("SELECT COUNT(*) FROM customers"), manual ? 0 : 1) << item.name;
    EXPECT_EQ(copy->queryInt("SELECT COUNT(*) FROM workdays WHERE closed_at>0"), manual ? 0 : 1) << item.name;
    copy->close();
  }
}

constexpr const char* kFormBoundary = "QrvBoundary7";

std::string uploadForm(const std::string& bytes) {
  return std::string("--") + kFormBoundary +
         "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"shop.db\"\r\n"
         "Content-Type: application/octet-stream\r\n\r\n" +
         bytes + "\r\n--" + kFormBoundary + "--\r\n";
}

// An answer read as far as its head and then left unread, as a paused
// browser download leaves it: once the socket's buffers are full the
// server's writes wait for the reader.
class PausedReader {
 public:
  PausedReader(int port, const std::string& path) {
    // A small window, so the buffers between us fill with a few megabytes.
    fd_ = testing::connectTo(port, 4096);
    if (fd_ < 0 || !testing::sendAll(fd_, "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")) return;
    std::string data;
    size_t end = std::string::npos;
    while (end == std::string::npos && receive(data)) end = data.find("\r\n\r\n");
    if (end == std::string::npos) return;
    testing::RawAnswer head;
    head.head = data.substr(0, end + 2);
    status = std::atoi(head.head.c_str() + 9);
    length = std::stoull("0" + head.header("Content-Length"));
    got = data.size() - end - 4;
  }
  ~PausedReader() {
    if (fd_ >= 0) ::close(fd_);
  }
  PausedReader(const PausedReader&) = delete;
  PausedReader& operator=(const PausedReader&) = delete;

  // Reads on to the end of the body; gives the body's bytes read in all.
  size_t readRest() {
    std::string data;
    while (got < length && receive(data)) {
      got += data.size();
      data.clear();
    }
    return got;
  }

  int status = 0;
  size_t length = 0;
  size_t got = 0;  // of the body

 private:
  // Appends what the next read gives; false once the server closed or
  // nothing came within the ceiling.
  bool receive(std::string& data) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 60000) <= 0) return false;
    char buf[1 << 16];
    ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) return false;
    data.append(buf, static_cast<size_t>(n));
    return true;
  }
  int fd_ = -1;
};

class HeldShop : public Backups {
 protected:
  Reply upload(const std::string& bytes) {
    return callText("POST", "/api/backups/restore", uploadForm(bytes),
                    {{"Content-Type", std::string("multipart/form-data; boundary=") + kFormBoundary}});
  }
  // The bytes of a backup of the shop as it is now, the backup itself gone.
  std::string shopBytes() {
    maintenance::BackupItem b = maintenance::makeBackup(*app, "manual");
    std::string path = folder() + "/" + b.name;
    std::string bytes = *readFile(path);
    fs::remove(path);
    return bytes;
  }
  int preRestores() {
    int n = 0;
    for (const auto& b : maintenance::listBackupFiles(*app)) n += b.name.ends_with("-pre-restore.db");
    return n;
  }
};

// A download or an export left unread by its client goes out from what it
// already holds (the open file, the built file): a restore and a switch
// meanwhile go through at once, and the reader still gets every byte once it
// reads on, the download's even with its file deleted in between.
TEST_F(HeldShop, AnUnreadDownloadOrExportKeepsNoRestoreOrSwitchWaiting) {
  struct Case {
    const char* name;
    std::function<std::string()> prepare;  // gives the path to read
    std::string gone;                      // a file deleted while the answer is unread
  };
  const Case kCases[] = {
      {"an export",
       [&] {
         // About 17 MB of sheet.
         app->db->exec(
             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<150000) "
             "INSERT INTO customers(name,created_at) SELECT printf('%0100d',i),1 FROM n");
         return std::string("/api/reports/export?kind=customers");
       },
       ""},
      {"a download",
       [&] {
         // 64 MiB that take no room on the disk.
         std::string path = folder() + "/big.db";
         testing::writeText(path, "");
         fs::resize_file(path, 64u << 20);
         return std::string("/api/backups/big.db");
       },
       "/api/backups/big.db"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string bytes = shopBytes();
    PausedReader reader(port, c.prepare());
    ASSERT_EQ(reader.status, 200);
    ASSERT_GT(reader.length, 8u << 20) << "more than the buffers between us hold";
    if (!c.gone.empty()) EXPECT_EQ(del(c.gone).status, 200);

    Reply restored = upload(bytes);
    EXPECT_EQ(restored.status, 200) << restored.text;
    std::string other = app->mode == "work" ? "demo" : "work";
    Reply switched = post("/api/workspace/switch", {{"mode", other}});
    EXPECT_EQ(switched.status, 200) << switched.text;
    EXPECT_EQ(app->mode, other);
    EXPECT_EQ(reader.readRest(), reader.length) << "every byte of the answer";
  }
}

// Behind a hold that is still at work (an export being built, a backup being
// copied), the restore and the switch give up after their bounded wait and
// say what holds the shop, or, for a hold that names nothing, that something
// does; the restore says so before its file is sent, and nothing changes.
TEST_F(HeldShop, ARestoreOrASwitchBehindAHoldSaysWhatHoldsTheShopBeforeTheFileIsSent) {
  struct Case {
    const char* name;
    // Starts the hold and makes it wait for release once it has begun.
    std::function<std::thread(std::shared_ptr<Event> entered, std::shared_ptr<Event> release)> hold;
    std::string error;
  };
  auto blockCopy = [&](std::shared_ptr<Event> entered, std::shared_ptr<Event> release) {
    betweenRequests([&] {
      maintenance::backupSteps(*app).copied = [entered, release] {
        entered->fire();
        release->wait();
      };
    });
  };
  const Case kCases[] = {
      {"an export being built",
       [&](std::shared_ptr<Event> entered, std::shared_ptr<Event> release) {
         betweenRequests([&] {
           backoffice::exportSteps(*app).built = [entered, release] {
             entered->fire();
             release->wait();
           };
         });
         return std::thread([this] { EXPECT_EQ(get("/api/reports/export?kind=bills").status, 200); });
       },
       backoffice::msg::kExportHolds},
      {"a backup made by hand",
       [&](std::shared_ptr<Event> entered, std::shared_ptr<Event> release) {
         blockCopy(entered, release);
         return std::thread([this] { EXPECT_EQ(post("/api/backups").status, 200); });
       },
       msg::kBackupHolds},
      {"the close's backup",
       [&](std::shared_ptr<Event> entered, std::shared_ptr<Event> release) {
         blockCopy(entered, release);
         EXPECT_EQ(post("/api/workday/close", json::object()).status, 200);
         return std::thread([] {});
       },
       msg::kCloseBackupHolds},
      {"a hold that names nothing",
       [&](std::shared_ptr<Event> entered, std::shared_ptr<Event> release) {
         return std::thread([this, entered, release] {
           std::shared_lock l(app->mu);
           entered->fire();
           release->wait();
         });
       },
       vt::msg::kShopBusy},
  };
  std::string bytes = shopBytes();
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    auto entered = std::make_shared<Event>(), release = std::make_shared<Event>();
    std::thread holder = c.hold(entered, release);
    ASSERT_TRUE(entered->waitFor(std::chrono::seconds(60))) << "the hold never began";
    std::string before = snapshot({"customers", "bills", "settings", "users", "workdays"});

    // The head of a large upload and none of its body.
    int fd = testing::connectTo(port);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(testing::sendAll(fd, std::string("POST /api/backups/restore HTTP/1.1\r\nHost: 127.0.0.1\r\n") +
                                         "Content-Type: multipart/form-data; boundary=" + kFormBoundary +
                                         "\r\nContent-Length: " + std::to_string(256u << 20) + "\r\n\r\n"));
    testing::RawAnswer refused = testing::readAnswer(fd, 60000);
    ASSERT_TRUE(refused.answered) << "no answer while the file was not sent";
    EXPECT_EQ(refused.status, 409) << refused.body;
    EXPECT_EQ(json::parse(refused.body, nullptr, false).value("error", ""), c.error) << refused.body;

    Reply switched = post("/api/workspace/switch", {{"mode", "demo"}});
    EXPECT_EQ(switched.status, 409) << switched.text;
    EXPECT_EQ(switched["error"], c.error);

    release->fire();
    holder.join();
    maintenance::awaitBackupsBehind(*app);
    betweenRequests([&] {
      maintenance::backupSteps(*app).copied = nullptr;
      backoffice::exportSteps(*app).built = nullptr;
    });
    EXPECT_EQ(app->mode, "work");
    EXPECT_EQ(preRestores(), 0);
    EXPECT_FALSE(fs::exists(app->workspaceDir + "/" + maintenance::kRestoreUpload));
    EXPECT_EQ(snapshot({"customers", "bills", "settings", "users", "workdays"}), before);
  }
  Reply restored = upload(bytes);
  EXPECT_EQ(restored.status, 200) << "with no hold left: " << restored.text;
}

}  // namespace
}  // namespace vt
