#pragma once
// A record with every field set, each to a value of its own, made from the
// record's field list (platform/bind.h): a field added to a record is set here
// without a word, so a writer or reader that leaves it out fails the test that
// reads back what was written, instead of passing on samples that lack it.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "platform/bind.h"

namespace vt::testing {

// Declared before any is defined, so each finds the others whatever the
// nesting.
template <class T>
void fillEvery(T& v, int64_t& n);
template <class T>
void fillEvery(std::optional<T>& v, int64_t& n);
template <class T>
void fillEvery(std::vector<T>& v, int64_t& n);
template <class T, size_t N>
void fillEvery(std::array<T, N>& v, int64_t& n);
template <class T>
void fillEvery(std::map<std::string, T>& v, int64_t& n);

template <class T>
void fillOne(T& v, int64_t& n) {
  ++n;
  if constexpr (std::is_same_v<T, bool>) {
    v = true;
  } else if constexpr (std::is_integral_v<T>) {
    v = static_cast<T>(n);
  } else if constexpr (std::is_floating_point_v<T>) {
    v = static_cast<T>(n) + 0.25;
  } else if constexpr (std::is_same_v<T, std::string>) {
    v = "f" + std::to_string(n) + " «" + std::to_string(n) + "»";
  } else if constexpr (std::is_same_v<T, nlohmann::json>) {
    v = nlohmann::json{{"n", n}};
  } else {
    fillEvery(v, n);
  }
}

template <class T>
void fillEvery(std::optional<T>& v, int64_t& n) {
  v.emplace();
  fillOne(*v, n);
}
template <class T>
void fillEvery(std::vector<T>& v, int64_t& n) {
  v.resize(2);
  for (auto& e : v) fillOne(e, n);
}
template <class T, size_t N>
void fillEvery(std::array<T, N>& v, int64_t& n) {
  for (auto& e : v) fillOne(e, n);
}
template <class T>
void fillEvery(std::map<std::string, T>& v, int64_t& n) {
  for (int i = 0; i < 2; ++i) fillOne(v["k" + std::to_string(n + i)], n);
}

template <class T>
void fillEvery(T& v, int64_t& n) {
  static_assert(
      requires(const T* p) { vtFields(p).list; }, "a record, declared with its fields");
  std::apply([&](const auto&... f) { (fillOne(v.*f.member, n), ...); }, vtFields(&v).list);
}

// Whole numbers count up from `from`, so they stay inside any range a field
// of the house declares.
template <class T>
T everyField(int64_t from = 0) {
  T v{};
  fillEvery(v, from);
  return v;
}

}  // namespace vt::testing
