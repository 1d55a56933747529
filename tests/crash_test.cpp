// The built executable killed at random moments while a client streams
// checkouts, and started again on the same folder: the file is whole, the
// floor's and the money's invariants hold, and every checkout that was
// answered before a kill is there with its payment.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <iostream>
#include <limits>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <set>
#include <thread>

#include "core/db.h"
#include "core/sync.h"
#include "testing/invariants.h"
#include "testing/process.h"
#include "testing/tempdir.h"
#include "testing/work_folder.h"

namespace vt {
namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

// Starts the server on the folder from port and gives the port it bound, as
// its banner says: it may move on from a port the killed one left in use, or
// that another program took.
std::unique_ptr<testing::Process> serve(const std::string& data, int& port) {
  for (int attempt = 0;; ++attempt) {
    auto p = std::make_unique<testing::Process>(
        VT_EXE_PATH, std::vector<std::string>{"-no-browser", "-data", data, "-port", std::to_string(port)},
        std::map<std::string, std::string>{{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
    if (std::optional<int> bound = testing::waitForPort(*p, 60s)) {
      port = *bound;
      return p;
    }
    // While the killed server was down its ports were free to the look of a
    // test beside this one, whose server may now sit among the twenty the
    // start tries: the start handed over to it. The folder's server starts
    // again from a run of ports free now.
    if (attempt < 3 && testing::handedOver(p->out())) {
      p->wait(60s);
      port = testing::freePortRun();
      continue;
    }
    ADD_FAILURE() << "no start: " << p->out() << p->err();
    return p;
  }
}

json post(httplib::Client& c, const std::string& path, const json& body, bool& sent) {
  auto r = c.Post(path, body.dump(), "application/json");
  if (!r) {
    sent = r.error() == httplib::Error::Read;  // asked, and no answer came
    throw std::runtime_error("no answer");
  }
  json j = json::parse(r->body, nullptr, false);
  j["status"] = r->status;
  return j;
}

struct Confirmed {
  int64_t bill = 0;
  int64_t total = 0;
};

TEST(Crash, CheckoutsSurviveAKillAtAnyMoment) {
  testing::TempDir d;
  std::string dbPath = testing::prepareWorkFolder(d.path());
  uint64_t seed = std::random_device{}();
  std::cout << "seed " << seed << "\n";
  std::mt19937_64 rng(seed);
  int port = testing::freePortRun();
  auto server = serve(d.path(), port);

  int64_t station = 0, cola = 0;
  {
    httplib::Client c("127.0.0.1", port);
    bool sent = false;
    json t =
        post(c, "/api/tariffs", json::parse(R"({"name":"عادی","plans":[{"id":"a","label":"۱","price":60000}]})"), sent);
    station = post(c, "/api/stations", {{"name", "PS5"}, {"tariff_id", t["tariff"]["id"]}}, sent)["station"]["id"];
    cola = post(c, "/api/products", {{"name", "نوشابه"}, {"price", 5000}, {"stock", 1000000}}, sent)["product"]["id"];
  }
  auto db = db::DB::open(dbPath);

  std::vector<Confirmed> confirmed;
  int rounds = 0, cut = 0;
  for (; rounds < 20; ++rounds) {
    std::atomic<bool> wasCut{false};
    std::thread client([&] {
      httplib::Client c("127.0.0.1", port);
      c.set_keep_alive(true);
      c.set_read_timeout(10, 0);
      bool sent = false;
      try {
        for (;;) {
          json play = post(c, "/api/sessions", {{"station_id", station}}, sent);
          int64_t id = 0;
          if (play["status"] == 200) {
            id = play["session"]["id"];
          } else {
            // A play left running by a kill: settle that one.
            auto r =
                db->queryOne("SELECT id FROM sessions WHERE station_id=? AND status IN ('active','paused')", station);
            if (!r) continue;
            id = r->i(0);
          }
          std::string p = "/api/sessions/" + std::to_string(id);
          post(c, p + "/items", {{"items", {{{"product_id", cola}}}}}, sent);
          auto q = c.Get(p + "/quote");
          if (!q) {
            sent = q.error() == httplib::Error::Read;
            throw std::runtime_error("no answer");
          }
          int64_t total = json::parse(q->body)["quote"]["total"];
          json bill =
              post(c, p + "/checkout", {{"payments", json::array({{{"method_id", "cash"}, {"amount", total}}})}}, sent);
          if (bill["status"] == 200) confirmed.push_back({bill["bill"]["id"], bill["bill"]["total"]});
        }
      } catch (const std::exception&) {
        wasCut = sent;
      }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(50, 400)(rng)));
    server->signal(SIGKILL);
    server->wait(60s);
    client.join();
    if (wasCut) ++cut;

    server = serve(d.path(), port);
    SCOPED_TRACE("after kill " + std::to_string(rounds + 1));
    EXPECT_EQ(db->queryOne("PRAGMA integrity_check")->s(0), "ok");
    testing::expectFloorInvariants(*db);
    testing::expectMoneyInvariants(*db);
    for (const Confirmed& c : confirmed) {
      auto b = db->queryOne(
          "SELECT status,paid,(SELECT COALESCE(SUM(amount),0) FROM payments WHERE bill_id=bills.id "
          "AND kind='bill' AND void=0) FROM bills WHERE id=?",
          c.bill);
      ASSERT_TRUE(b) << "bill " << c.bill << " was answered and is gone";
      EXPECT_EQ(b->s(0), "paid") << c.bill;
      EXPECT_EQ(b->i(1), c.total) << c.bill;
      EXPECT_EQ(b->i(2), c.total) << c.bill;
    }
  }
  std::cout << rounds << " rounds, " << cut << " requests cut short, " << confirmed.size()
            << " checkouts answered before a kill\n";
  EXPECT_GT(cut, 0) << "no kill cut a request short, so the test showed nothing";
  EXPECT_FALSE(confirmed.empty());
  server->signal(SIGTERM);
  server->wait(60s);
}

// Sales sent under request ids while the executable is killed at random
// moments: after each start the sale a kill cut short is sent again with its
// id, and so is the last one answered before the kill. The one answered
// answers its first answer, byte for byte; every id, answered or cut, made
// exactly one bill.
TEST(Crash, ASaleSentAgainAfterAKillIsTakenOnce) {
  testing::TempDir d;
  std::string dbPath = testing::prepareWorkFolder(d.path());
  uint64_t seed = std::random_device{}();
  std::cout << "seed " << seed << "\n";
  std::mt19937_64 rng(seed);
  int port = testing::freePortRun();
  auto server = serve(d.path(), port);
  auto saleOf = [](const std::string& id) {
    return json{{"items", json::array({{{"name", "خدمت"}, {"unit_price", 1000}}})},
                {"payments", json::array({{{"method_id", "cash"}, {"amount", 1000}}})},
                {"note", id},
                {"request_id", id}};
  };
  auto billsOf = [&](const std::string& id) {
    auto db = db::DB::open(dbPath);
    int64_t n = db->queryInt("SELECT COUNT(*) FROM bills WHERE note=?", id);
    db->close();
    return n;
  };

  std::vector<std::string> ids;
  int rounds = 0, cut = 0, resentAnswered = 0;
  for (; rounds < 15; ++rounds) {
    std::string inFlight, lastID, lastAnswer;
    // The kill comes once a random number of sales were answered: the next
    // is then on its way, sent or about to be.
    const int killAfter = std::uniform_int_distribution<int>(1, 12)(rng);
    std::mutex m;
    std::condition_variable cv;
    int answered = 0;
    bool ended = false;
    std::thread client([&] {
      struct Ended {
        std::mutex& m;
        std::condition_variable& cv;
        bool& ended;
        ~Ended() {
          std::lock_guard l(m);
          ended = true;
          cv.notify_all();
        }
      } end{m, cv, ended};
      httplib::Client c("127.0.0.1", port);
      c.set_keep_alive(true);
      c.set_read_timeout(10, 0);
      for (int k = 0;; ++k) {
        std::string id = "sale-" + std::to_string(rounds) + "-" + std::to_string(k) + "-abcdef";
        inFlight = id;
        ids.push_back(id);
        auto r = c.Post("/api/sales", saleOf(id).dump(), "application/json");
        if (!r) return;  // killed: inFlight may or may not have been committed
        if (r->status != 200) {
          ADD_FAILURE() << r->status << " " << r->body;
          return;
        }
        lastID = id;
        lastAnswer = r->body;
        inFlight.clear();
        std::lock_guard l(m);
        ++answered;
        cv.notify_all();
      }
    });
    {
      std::unique_lock l(m);
      cv.wait_for(l, 60s, [&] { return answered >= killAfter || ended; });
    }
    server->signal(SIGKILL);
    server->wait(10s);
    client.join();

    server = serve(d.path(), port);
    SCOPED_TRACE("after kill " + std::to_string(rounds + 1));
    httplib::Client c("127.0.0.1", port);
    if (!inFlight.empty()) {
      ++cut;
      auto r = c.Post("/api/sales", saleOf(inFlight).dump(), "application/json");
      ASSERT_TRUE(r);
      EXPECT_EQ(r->status, 200) << r->body;
      EXPECT_EQ(billsOf(inFlight), 1) << inFlight << ": cut by the kill and sent again";
    }
    if (!lastID.empty()) {
      ++resentAnswered;
      auto r = c.Post("/api/sales", saleOf(lastID).dump(), "application/json");
      ASSERT_TRUE(r);
      EXPECT_EQ(r->status, 200) << r->body;
      EXPECT_EQ(r->body, lastAnswer) << lastID << ": answered before the kill";
      EXPECT_EQ(billsOf(lastID), 1) << lastID;
    }
    auto db = db::DB::open(dbPath);
    EXPECT_EQ(db->queryOne("PRAGMA integrity_check")->s(0), "ok");
    testing::expectFloorInvariants(*db);
    testing::expectMoneyInvariants(*db);
    db->close();
  }
  auto db = db::DB::open(dbPath);
  for (const std::string& id : ids) EXPECT_EQ(db->queryInt("SELECT COUNT(*) FROM bills WHERE note=?", id), 1) << id;
  db->close();
  std::cout << rounds << " rounds, " << cut << " sales cut short, " << resentAnswered << " answered sales sent again, "
            << ids.size() << " ids\n";
  EXPECT_GT(resentAnswered, 0);
  server->signal(SIGTERM);
  server->wait(10s);
}

std::set<std::string> customerNames(const std::string& dbPath) {
  auto db = db::DB::open(dbPath);
  std::set<std::string> out;
  for (const auto& r : db->query("SELECT name FROM customers ORDER BY id")) out.insert(r.s(0));
  EXPECT_EQ(db->queryOne("PRAGMA integrity_check")->s(0), "ok");
  db->close();
  return out;
}

// Restores of a listed backup and of the same file uploaded, with sales of
// the restored shop between them, killed at random moments: every start
// after finds the shop as it was before the restore in flight or the
// restored one, never a mix, with every change that was answered, and
// nothing of the swap left in the workspace folder.
TEST(Crash, RestoresLeaveTheOldShopOrTheRestoredOneAfterAKill) {
  testing::TempDir d;
  std::string dbPath = testing::prepareWorkFolder(d.path());
  {
    // Enough pages that the copies take a while to kill inside.
    auto db = db::DB::open(dbPath);
    db->exec("CREATE TABLE ballast(b BLOB)");
    db->exec("INSERT INTO ballast VALUES(zeroblob(8000000))");
    db->close();
  }
  uint64_t seed = std::random_device{}();
  std::cout << "seed " << seed << "\n";
  std::mt19937_64 rng(seed);
  int port = testing::freePortRun();
  auto server = serve(d.path(), port);
  std::string backup;
  {
    httplib::Client c("127.0.0.1", port);
    bool sent = false;
    post(c, "/api/customers", {{"phone", "09120000000"}, {"name", "پیش از پشتیبان"}}, sent);
    backup = post(c, "/api/backups", json::object(), sent)["item"]["name"];
    post(c, "/api/customers", {{"phone", "09120000001"}, {"name", "پس از پشتیبان"}}, sent);
  }
  const std::string work = d.path() + "/work";
  const std::string bytes = testing::readText(work + "/backups/" + backup);
  const std::set<std::string> restored = {"پیش از پشتیبان"};
  std::set<std::string> shop = customerNames(dbPath);

  // The steps in turn: a restore of the listed backup, the same file
  // uploaded, a customer added to the restored shop. Runs count steps from
  // the kind first on, each kind handed to begins as its step is sent; what
  // is in flight stays in doing until it is answered and the shop it leaves
  // is noted.
  enum Doing { kNothing, kByName, kByUpload, kCustomer };
  int answeredRestores = 0, next = 2;
  std::string adding;
  auto steps = [&](Doing first, int count, Doing& doing, const std::function<void(Doing)>& begins) {
    httplib::Client c("127.0.0.1", port);
    c.set_read_timeout(60, 0);
    for (int step = 0; step < count; ++step) {
      doing = static_cast<Doing>(kByName + (first - kByName + step) % 3);
      begins(doing);
      auto send = [&]() -> httplib::Result {
        if (doing == kCustomer) {
          adding = "مشتری " + std::to_string(next);
          std::string phone = "0912" + std::to_string(1000000 + next++);
          return c.Post("/api/customers", json{{"phone", phone}, {"name", adding}}.dump(), "application/json");
        }
        if (doing == kByName) return c.Post("/api/backups/restore", json{{"name", backup}}.dump(), "application/json");
        return c.Post("/api/backups/restore",
                      httplib::MultipartFormDataItems{{"file", bytes, "shop.db", "application/octet-stream"}});
      };
      httplib::Result r = send();
      if (!r) return;  // killed
      if (r->status != 200) {
        ADD_FAILURE() << "step " << step << ": " << r->status << " " << r->body;
        doing = kNothing;
        return;
      }
      if (doing == kCustomer) shop.insert(adding);
      else {
        shop = restored;
        ++answeredRestores;
      }
      doing = kNothing;
    }
  };
  // The copies kept before each restore are never pruned; the disk is not.
  auto removePreRestores = [&] {
    for (const auto& e : std::filesystem::directory_iterator(work + "/backups"))
      if (e.path().filename().string().ends_with("-pre-restore.db")) std::filesystem::remove(e.path());
  };

  // One cycle of the three steps, with no kill, shows how long each takes on
  // this machine. Each round then begins with one kind of step, the three in
  // turn, and kills the server between its sending and a little past the
  // time it took: on a fast machine and a slow one alike every kind of step
  // is cut, the short customer write too, and no round waits out seconds
  // that would only repeat the same steps.
  using Clock = std::chrono::steady_clock;
  Clock::time_point at[kCustomer + 2];
  Doing doing = kNothing;
  steps(kByName, 3, doing, [&](Doing kind) { at[kind] = Clock::now(); });
  at[kCustomer + 1] = Clock::now();
  ASSERT_EQ(doing, kNothing) << "the cycle without a kill was not answered";
  std::chrono::microseconds took[kCustomer + 1] = {};
  for (Doing kind : {kByName, kByUpload, kCustomer})
    took[kind] = std::chrono::duration_cast<std::chrono::microseconds>(at[kind + 1] - at[kind]);
  std::uniform_real_distribution<double> into(0, 1.25);
  removePreRestores();

  int rounds = 0, cut[kCustomer + 1] = {};
  for (; rounds < 60; ++rounds) {
    Doing first = static_cast<Doing>(kByName + rounds % 3);
    doing = kNothing;
    Event begun;
    std::thread client([&] {
      steps(first, std::numeric_limits<int>::max(), doing, [&](Doing kind) {
        if (kind == first) begun.fire();
      });
    });
    EXPECT_TRUE(begun.waitFor(60s)) << "the round's first step was not sent";
    std::this_thread::sleep_for(std::chrono::duration_cast<std::chrono::microseconds>(took[first] * into(rng)));
    server->signal(SIGKILL);
    server->wait(60s);
    client.join();

    server = serve(d.path(), port);
    SCOPED_TRACE("after kill " + std::to_string(rounds + 1));
    std::set<std::string> got = customerNames(dbPath);
    std::set<std::string> withAdded = shop;
    withAdded.insert(adding);
    bool restoring = doing == kByName || doing == kByUpload;
    bool whole = got == shop || (doing == kCustomer && got == withAdded) || (restoring && got == restored);
    EXPECT_TRUE(whole) << got.size() << " customers, " << shop.size() << " answered";
    ++cut[doing];
    if (restoring && got == restored) shop = restored;
    else if (doing == kCustomer && got == withAdded) shop = withAdded;
    // The start's own backup, made again when a kill cut the last one, is
    // copied beside the serving; what a kill left is swept before it.
    auto leftovers = [&] {
      std::vector<std::string> out;
      for (const std::string& folder : {work, work + "/backups"})
        for (const auto& e : std::filesystem::directory_iterator(folder)) {
          std::string name = e.path().filename().string();
          if (name.ends_with(".part") || name.starts_with("restore-upload")) out.push_back(name);
        }
      return out;
    };
    auto until = std::chrono::steady_clock::now() + 60s;
    while (!leftovers().empty() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(100ms);
    for (const std::string& name : leftovers()) ADD_FAILURE() << name << " left behind";
    removePreRestores();
  }
  int cutRestores = cut[kByName] + cut[kByUpload];
  auto ms = [&](Doing kind) { return std::to_string(took[kind].count() / 1000); };
  std::cout << rounds << " rounds, " << answeredRestores << " restores answered, " << cutRestores << " cut by a kill ("
            << cut[kByName] << " by name, " << cut[kByUpload] << " by upload), " << cut[kCustomer]
            << " customer writes cut; the steps took " << ms(kByName) << " ms by name, " << ms(kByUpload)
            << " ms by upload, " << ms(kCustomer) << " ms for a customer\n";
  EXPECT_GT(cutRestores, 0) << "no kill came during a restore, so the test showed nothing";
  server->signal(SIGTERM);
  server->wait(60s);
}

}  // namespace
}  // namespace vt
