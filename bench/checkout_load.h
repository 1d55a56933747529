/*
 * Sets up the goods through the server's API, then drives one client through start, item, quote
 * and payment in a loop, keeping a timed record of each checkout that succeeds. buildFloor must
 * run first, since the loop needs its ids. The loop writes its results and failure count through
 * plain references, so another thread should read them only after joining the loop's thread.
 */
#pragma once
// A floor of one station and one product, and whole checkouts on it without
// a pause: the load the benchmarks measure a checkout's wait under while
// something else runs beside it.
#include <httplib.h>

#include <atomic>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/bench_http.h"

namespace vt::bench {

struct Checkout {
  Clock::time_point start, end;
  double checkoutMs = 0;  // POST checkout alone
};

struct Floor {
  int64_t station = 0, product = 0;
};

// The tariff goes first because the station refers to its id. A refused request ends the whole
// program inside send.
inline Floor buildFloor(httplib::Client& c) {
  nlohmann::json tariff =
      send(c, "POST", "/api/tariffs",
           nlohmann::json::parse(R"({"name":"عادی","plans":[{"id":"a","label":"۱ دسته","price":60000}]})"))["tariff"];
  Floor f;
  f.station = send(c, "POST", "/api/stations", {{"name", "ایستگاه محک"}, {"tariff_id", tariff["id"]}})["station"]["id"];
  f.product = send(c, "POST", "/api/products",
                   {{"name", "نوشابه محک"}, {"price", 20000}, {"stock", 100'000'000}})["product"]["id"];
  return f;
}

// A null body makes it a GET. Failures throw instead of exiting, so the loop can count them and go
// on.
inline nlohmann::json call(httplib::Client& c, const std::string& path, const nlohmann::json* body) {
  auto r = body ? c.Post(path, body->dump(), "application/json") : c.Get(path);
  if (!r) throw std::runtime_error(path + ": no answer");
  if (r->status != 200) throw std::runtime_error(path + ": " + std::to_string(r->status) + " " + r->body);
  return nlohmann::json::parse(r->body);
}

// Whole checkouts until stop, each with its start and end.
inline void checkouts(int port, const Floor& f, std::atomic<bool>& stop, std::vector<Checkout>& out, int& failed) {
  httplib::Client c("127.0.0.1", port);
  vt::bench::keepAlive(c, 120);
  // The flag is read only between checkouts, so one already begun runs to its end.
  while (!stop) {
    Checkout k;
    k.start = Clock::now();
    // Stays 0 until the session exists, which tells the handler whether there is one to cancel.
    int64_t id = 0;
    try {
      nlohmann::json start = {{"station_id", f.station}};
      id = call(c, "/api/sessions", &start).at("session").at("id");
      std::string p = "/api/sessions/" + std::to_string(id);
      nlohmann::json item = {{"items", nlohmann::json::array({{{"product_id", f.product}, {"qty", 1}}})}};
      call(c, p + "/items", &item);
      int64_t total = call(c, p + "/quote", nullptr).at("quote").at("total");
      nlohmann::json pay = {{"payments", {{{"method_id", "cash"}, {"amount", total}}}}};
      // checkoutMs counts from here, while start to end spans all four requests.
      auto s = Clock::now();
      call(c, p + "/checkout", &pay);
      k.end = Clock::now();
      k.checkoutMs = ms(k.end - s);
      out.push_back(k);
    } catch (const std::exception& e) {
      if (failed++ < 3) std::fprintf(stderr, "checkout failed: %s\n", std::string(e.what()).substr(0, 300).c_str());
      if (id > 0)
        c.Post("/api/sessions/" + std::to_string(id) + "/cancel", R"({"reason":"bench"})", "application/json");
    }
  }
}

}  // namespace vt::bench
