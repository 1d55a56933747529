// The built executable killed at random moments while a client streams
// checkouts, and started again on the same folder: the file is whole, the
// floor's and the money's invariants hold, and every checkout that was
// answered before a kill is there with its payment.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <atomic>
#include <filesystem>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <regex>
#include <thread>

#include "core/db.h"
#include "testing/invariants.h"
#include "testing/process.h"
#include "testing/tempdir.h"
#include "testing/work_folder.h"

namespace vt {
namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

// Starts the server on the folder and gives its port (it may move on from a
// port the killed one left in use).
std::unique_ptr<testing::Process> serve(const std::string& data, int& port) {
  auto p = std::make_unique<testing::Process>(
      VT_EXE_PATH, std::vector<std::string>{"-no-browser", "-data", data, "-port", std::to_string(port)},
      std::map<std::string, std::string>{{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
  if (!p->waitForOutput("Open in your browser", 20s)) {
    ADD_FAILURE() << "no start: " << p->out() << p->err();
    return p;
  }
  std::smatch m;
  std::string out = p->out();
  if (std::regex_search(out, m, std::regex(R"(http://127\.0\.0\.1:(\d+)/)"))) port = std::stoi(m[1]);
  return p;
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
    server->wait(10s);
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

  int rounds = 0, cutRestores = 0, answeredRestores = 0, next = 2;
  for (; rounds < 40; ++rounds) {
    enum class Doing { Nothing, Restore, Customer } doing = Doing::Nothing;
    std::string adding;
    std::thread client([&] {
      httplib::Client c("127.0.0.1", port);
      c.set_read_timeout(20, 0);
      for (int step = 0;; ++step) {
        auto send = [&]() -> httplib::Result {
          if (step % 3 == 2) {
            doing = Doing::Customer;
            adding = "مشتری " + std::to_string(next);
            std::string phone = "0912" + std::to_string(1000000 + next++);
            return c.Post("/api/customers", json{{"phone", phone}, {"name", adding}}.dump(), "application/json");
          }
          doing = Doing::Restore;
          if (step % 3 == 0) return c.Post("/api/backups/restore", json{{"name", backup}}.dump(), "application/json");
          return c.Post("/api/backups/restore",
                        httplib::MultipartFormDataItems{{"file", bytes, "shop.db", "application/octet-stream"}});
        };
        httplib::Result r = send();
        if (!r) return;  // killed: what was in flight stays in doing
        if (r->status != 200) {
          ADD_FAILURE() << "step " << step << ": " << r->status << " " << r->body;
          doing = Doing::Nothing;
          return;
        }
        if (doing == Doing::Customer) shop.insert(adding);
        else {
          shop = restored;
          ++answeredRestores;
        }
        doing = Doing::Nothing;
      }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(30, 2500)(rng)));
    server->signal(SIGKILL);
    server->wait(10s);
    client.join();

    server = serve(d.path(), port);
    SCOPED_TRACE("after kill " + std::to_string(rounds + 1));
    std::set<std::string> got = customerNames(dbPath);
    std::set<std::string> withAdded = shop;
    withAdded.insert(adding);
    bool whole =
        got == shop || (doing == Doing::Customer && got == withAdded) || (doing == Doing::Restore && got == restored);
    EXPECT_TRUE(whole) << got.size() << " customers, " << shop.size() << " answered";
    if (doing == Doing::Restore) {
      ++cutRestores;
      if (got == restored) shop = restored;
    } else if (doing == Doing::Customer && got == withAdded) {
      shop = withAdded;
    }
    // The start-up's sweep runs beside the serving, before any restore can.
    auto leftovers = [&] {
      std::vector<std::string> out;
      for (const std::string& folder : {work, work + "/backups"})
        for (const auto& e : std::filesystem::directory_iterator(folder)) {
          std::string name = e.path().filename().string();
          if (name.ends_with(".part") || name.starts_with("restore-upload")) out.push_back(name);
        }
      return out;
    };
    for (int i = 0; i < 100 && !leftovers().empty(); ++i) std::this_thread::sleep_for(100ms);
    for (const std::string& name : leftovers()) ADD_FAILURE() << name << " left behind";
    // The copies kept before each restore are never pruned; the disk is not.
    for (const auto& e : std::filesystem::directory_iterator(work + "/backups"))
      if (e.path().filename().string().ends_with("-pre-restore.db")) std::filesystem::remove(e.path());
  }
  std::cout << rounds << " rounds, " << answeredRestores << " restores answered, " << cutRestores << " cut by a kill\n";
  EXPECT_GT(cutRestores, 0) << "no kill came during a restore, so the test showed nothing";
  server->signal(SIGTERM);
  server->wait(10s);
}

}  // namespace
}  // namespace vt
