#pragma once
// Builders of a shop through its own API, held by every API fixture: the
// records a test needs made the way a client makes them, each answering its
// new id (a refusal fails the test where it happens).
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

namespace vt::testing {

using json = nlohmann::json;
struct Reply;

// The new record's id from the answer of its creation: the answer must be 200
// and carry the record under key (0, and a failure, otherwise).
int64_t created(const Reply& r, const char* key);

class Shop {
 public:
  using Call = std::function<Reply(const std::string& method, const std::string& path, const json& body)>;
  explicit Shop(Call call) : call_(std::move(call)) {}

  int64_t tariff(const json& body);
  int64_t station(const std::string& name, int64_t tariffID, const std::string& kind = "ps5");
  int64_t product(const json& body);
  int64_t category(const json& body);
  int64_t customer(const std::string& phone, const std::string& name);
  // Starts a play and gives the answer's session.
  json start(const json& body);

 private:
  Call call_;
};

}  // namespace vt::testing
