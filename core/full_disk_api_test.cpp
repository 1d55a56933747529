// A store that refuses the shop's writes (a full disk, a file that takes no
// writes): every refusal said in Persian with what to do, the shop started on
// it and serving its reads, figures and all, and the client told why
// (storage in the live state and the bootstrap). The store is the engine's own
// layer with a refusal put in front of it (testing/refusing_store.h), and
// where this machine lets a test make one, a file the system will not write.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "core/messages.h"
#include "testing/refusing_store.h"
#include "testing/shop_fixture.h"

namespace vt {
namespace {

using testing::json;
using testing::Reply;
using Refusal = testing::RefusingStore::Refusal;

class FullDisk : public testing::ShopFixture {
 protected:
  void SetUp() override {
    ShopFixture::SetUp();
    cola = product({{"name", "نوشابه"}, {"price", 20000}, {"stock", 50}});
    ali = customer("09121111111", "علی");
    sell(3);
  }
  // A sale of n colas to ali, paid in cash.
  Reply sale(int64_t n) {
    return post("/api/sales", {{"items", {{{"product_id", cola}, {"qty", n}}}},
                               {"customer_id", ali},
                               {"payments", {pay("cash", 20000 * n)}}});
  }
  void sell(int64_t n) { ASSERT_EQ(sale(n).status, 200); }
  // Stopped while the store takes its writes, started again with the
  // refusal in place: a start after a clean stop, as a shop's next day is.
  void restartWith(Refusal r) {
    stopServer();
    store.refuse(r);
    startServer();
  }
  // What the shop shows of its figures: the colas sold (catalogue), ali's
  // visits and spending (customer list), the day's sales (live state).
  json shown() {
    json boot = get("/api/bootstrap").body(), state = get("/api/state").body(),
         customers = get("/api/customers").body();
    json figures = {{"sold", nullptr}, {"visits", nullptr}, {"spent", nullptr}, {"sales", state["today"]["sales"]}};
    for (const json& p : boot["products"])
      if (p["id"] == cola) figures["sold"] = p["sold"];
    for (const json& c : customers["items"])
      if (c["id"] == ali) {
        figures["visits"] = c["visits"];
        figures["spent"] = c["total_spent"];
      }
    return figures;
  }
  json storage() { return get("/api/state")["storage"]; }
  // A write refused for the reason, with the text that says what to do,
  // leaving every row as it was.
  void expectRefused(const char* text) {
    std::string before = snapshot(kMoneyTables);
    Reply r = sale(1);
    EXPECT_EQ(r.status, 507) << r.text;
    EXPECT_EQ(r["error"], text) << r.text;
    r = post("/api/customers", {{"phone", "09122222222"}, {"name", "رضا"}});
    EXPECT_EQ(r.status, 507) << r.text;
    EXPECT_EQ(r["error"], text) << r.text;
    EXPECT_EQ(snapshot(kMoneyTables), before);
  }
  static json figuresOf(int64_t colas) {
    return {{"sold", colas}, {"visits", 1}, {"spent", 20000 * colas}, {"sales", 20000 * colas}};
  }

  testing::RefusingStore store;
  int64_t cola = 0, ali = 0;
};

TEST_F(FullDisk, AWriteTheDiskRefusesIsSaidPlainlyAndTheShopGoesOn) {
  EXPECT_TRUE(storage().is_null());
  store.refuse(Refusal::Writes);
  expectRefused(msg::kDiskFull);
  EXPECT_EQ(storage(), "full") << "the client is told";
  EXPECT_EQ(get("/api/bootstrap")["storage"], "full");
  EXPECT_EQ(shown(), figuresOf(3));

  // Once there is room, the next write lands and the notice goes.
  store.refuse(Refusal::None);
  sell(2);
  EXPECT_TRUE(storage().is_null());
  EXPECT_EQ(shown(), figuresOf(5));
  checkMoney();
}

// The start on a full disk: with the figures as this program's triggers kept
// them, nothing needs writing; with figures another program made, which the
// open cannot make anew, the readers read the rows (the kept ones below are
// wrong on purpose, as such a program could have left them).
TEST_F(FullDisk, TheShopStartsOnAFullDiskAndServesItsReads) {
  struct Case {
    const char* name;
    const char* before;  // run on the file before the start
  };
  const Case kCases[] = {
      {"the figures this program made", ""},
      {"figures another program made",
       "UPDATE meta SET value='another' WHERE key='figures'; UPDATE product_sold SET sold=99, weight=99; "
       "UPDATE customer_figures SET visits=7, spent=1, spent_weight=1; UPDATE workday_figures SET sales=5, "
       "sales_weight=5"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    if (*c.before) app->db->exec(c.before);
    ASSERT_NO_THROW(restartWith(Refusal::Writes));
    EXPECT_EQ(storage(), *c.before ? json("full") : json(nullptr))
        << "an open that needs no write learns nothing of the disk";
    EXPECT_EQ(shown(), figuresOf(3));
    expectRefused(msg::kDiskFull);
    EXPECT_EQ(storage(), "full");

    // Space freed: the next start makes them anew, and all is as it was.
    restartWith(Refusal::None);
    EXPECT_TRUE(storage().is_null());
    EXPECT_EQ(shown(), figuresOf(3));
    sell(1);
    EXPECT_EQ(shown(), figuresOf(4));
    ASSERT_EQ(post("/api/bills/" + std::to_string(app->db->queryInt("SELECT MAX(id) FROM bills")) + "/void",
                   {{"reason", "آزمون"}})
                  .status,
              200);
    EXPECT_EQ(shown(), figuresOf(3));
    checkMoney();
  }
}

// A disk with no room even for the write-ahead log's shared index, which the
// engine makes beside the file at the first open after a clean stop: the
// file is read as it lies, and every write is refused until the next start.
TEST_F(FullDisk, ADiskWithNoRoomForTheLogsIndexStillOpensForReading) {
  ASSERT_NO_THROW(restartWith(Refusal::WritesAndIndex));
  EXPECT_EQ(storage(), "opened_full");
  EXPECT_EQ(get("/api/bootstrap")["storage"], "opened_full");
  EXPECT_EQ(shown(), figuresOf(3));
  expectRefused(msg::kOpenedFull);
  store.refuse(Refusal::None);
  expectRefused(msg::kOpenedFull);

  restartWith(Refusal::None);
  EXPECT_TRUE(storage().is_null());
  sell(1);
  EXPECT_EQ(shown(), figuresOf(4));
  checkMoney();
}

// Makes the database file one the system will not write, where this machine
// lets a test: read-only for an ordinary account, immutable for root (whom
// the mode does not stop). Undone at the end.
class UnwritableFile {
 public:
  explicit UnwritableFile(std::string path) : path_(std::move(path)) {
    if (::geteuid() == 0) {
      immutable_ = std::system(("chattr +i '" + path_ + "' 2>/dev/null").c_str()) == 0;
    } else {
      ::chmod(path_.c_str(), 0444);
    }
    int fd = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
    made_ = fd < 0;
    if (fd >= 0) ::close(fd);
  }
  ~UnwritableFile() { undo(); }
  void undo() {
    if (immutable_) std::system(("chattr -i '" + path_ + "' 2>/dev/null").c_str());
    immutable_ = false;
    ::chmod(path_.c_str(), 0600);
  }
  bool made() const { return made_; }

 private:
  std::string path_;
  bool immutable_ = false;
  bool made_ = false;
};

TEST_F(FullDisk, AReadOnlyFileOpensForReading) {
  struct Case {
    const char* name;
    bool realFile;
  };
  const Case kCases[] = {{"the layer refuses its open for writing", false},
                         {"the system will not write the file", true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    stopServer();
    std::optional<UnwritableFile> unwritable;
    if (!c.realFile) {
      store.refuse(Refusal::OpenForWriting);
    } else {
      unwritable.emplace(dir / "work/vyratolme.db");
      if (!unwritable->made()) {
        startServer();
        std::printf("skipped: %s: this machine lets no test make a file it will not write\n", c.name);
        continue;
      }
    }
    ASSERT_NO_THROW(startServer());
    EXPECT_EQ(storage(), "read_only");
    EXPECT_EQ(shown(), figuresOf(3));
    expectRefused(msg::kReadOnlyData);

    stopServer();
    store.refuse(Refusal::None);
    if (unwritable) unwritable->undo();
    startServer();
    EXPECT_TRUE(storage().is_null());
    sell(1);
    EXPECT_EQ(shown(), figuresOf(4));
    ASSERT_EQ(post("/api/bills/" + std::to_string(app->db->queryInt("SELECT MAX(id) FROM bills")) + "/void",
                   {{"reason", "آزمون"}})
                  .status,
              200);
  }
}

}  // namespace
}  // namespace vt
