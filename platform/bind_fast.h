#pragma once
// The fast reader of stored JSON: a record read from simdjson's parse of its
// text, over the record's own field list (bind.h), without a tree. A record
// read here can gain no field the fast path forgets: its fields are the ones
// the record declares, the same list that writes it.
//
// Two policies, each the fast form of one of the binding's readers:
// - strict (bind::strict of a stored document): false wherever a value needs
//   the tree's judgement (a wrong kind, a null but for an optional, a number
//   with a point or out of its range, a fraction, a key the record does not
//   know or a key twice); the caller then reads the text through the tree,
//   whose words name the fault.
// - lenient (bind::lenient): a value of the wrong kind is its field's zero
//   alone, unknown keys are ignored, a key twice keeps its last value, as the
//   tree does; false only for a member only the tree can hold (json).
//
// simdjson checks the whole text (structure, numbers, strings, UTF-8) before
// anything is read from it, so a text it takes is one nlohmann takes too, with
// the same values; what it refuses goes to the careful reader of the caller.
#include <simdjson.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/bind.h"

namespace vt::bind::fast {

using simdjson::dom::element;
using simdjson::dom::element_type;

enum class Policy { strict, lenient };

template <class T>
concept Record = requires(const T* p) {
  vtFields(p).list;
};

// Declared before any is defined, so each finds the others whatever the
// nesting.
template <Policy P>
bool read(element e, std::string& out);
template <Policy P>
bool read(element e, bool& out);
template <Policy P>
bool read(element e, double& out);
template <Policy P, class T>
requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) bool read(element e, T& out);
template <Policy P, class T>
bool read(element e, std::optional<T>& out);
template <Policy P, class T>
bool read(element e, std::vector<T>& out);
template <Policy P, class T, size_t N>
bool read(element e, std::array<T, N>& out);
template <Policy P, class T>
bool read(element e, std::map<std::string, T>& out);
template <Policy P, Record T>
bool read(element e, T& out);

// Only the tree holds a json member.
template <Policy P>
bool read(element, json&) {
  return false;
}

template <Policy P>
bool read(element e, std::string& out) {
  std::string_view v;
  if (e.get_string().get(v)) {
    if constexpr (P == Policy::strict) return false;
    out.clear();
    return true;
  }
  out.assign(v);
  return true;
}

template <Policy P>
bool read(element e, bool& out) {
  if (!e.get_bool().get(out)) return true;
  out = false;
  return P == Policy::lenient;
}

// Any number, as the double it parses to (simdjson and nlohmann both round a
// text to the nearest double); another kind is refused strictly, zero
// leniently.
template <Policy P>
bool read(element e, double& out) {
  switch (e.type()) {
    case element_type::INT64:
      out = static_cast<double>(e.get_int64().value_unsafe());
      return true;
    case element_type::UINT64:
      out = static_cast<double>(e.get_uint64().value_unsafe());
      return true;
    case element_type::DOUBLE:
      out = e.get_double().value_unsafe();
      return true;
    default:
      out = 0;
      return P == Policy::lenient;
  }
}

// Strictly, an integer without a point and within its type; a number with a
// point or beyond int64_t is the tree's to judge. Leniently, as
// bind::lenient: a whole number that went through floating point stays
// whole, anything else out of the type's range or of another kind is zero.
template <Policy P, class T>
requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) bool read(element e, T& out) {
  using L = std::numeric_limits<T>;
  auto fits = [](int64_t v) {
    return v >= static_cast<int64_t>(L::min()) &&
           (v <= 0 || static_cast<uint64_t>(v) <= static_cast<uint64_t>(L::max()));
  };
  if constexpr (P == Policy::strict) {
    int64_t v = 0;
    if (e.type() != element_type::INT64 || e.get_int64().get(v) || !fits(v)) return false;
    out = static_cast<T>(v);
    return true;
  } else {
    out = 0;
    switch (e.type()) {
      case element_type::INT64: {
        int64_t v = e.get_int64().value_unsafe();
        if (fits(v)) out = static_cast<T>(v);
        break;
      }
      case element_type::UINT64: {
        uint64_t v = e.get_uint64().value_unsafe();
        if (v <= static_cast<uint64_t>(L::max())) out = static_cast<T>(v);
        break;
      }
      case element_type::DOUBLE: {
        double d = e.get_double().value_unsafe();
        if (std::trunc(d) == d && d >= static_cast<double>(L::min()) && d < static_cast<double>(L::max()))
          out = static_cast<T>(d);
        break;
      }
      default:
        break;
    }
    return true;
  }
}

template <Policy P, class T>
bool read(element e, std::optional<T>& out) {
  if (e.is_null()) {
    out.reset();
    return true;
  }
  T v{};
  if (!read<P>(e, v)) return false;
  out = std::move(v);
  return true;
}

// Leniently in place: the list's room is kept from one text to the next.
template <Policy P, class T>
bool read(element e, std::vector<T>& out) {
  simdjson::dom::array list;
  if (e.get_array().get(list)) {
    if constexpr (P == Policy::strict) return false;
    out.clear();
    return true;
  }
  if constexpr (P == Policy::lenient) {
    out.clear();
    out.resize(list.size());
    size_t i = 0;
    for (element x : list)
      if (!read<P>(x, out[i++])) return false;
  } else {
    std::vector<T> v(list.size());
    size_t i = 0;
    for (element x : list)
      if (!read<P>(x, v[i++])) return false;
    out = std::move(v);
  }
  return true;
}

// Strictly, a list of exactly its length; leniently, what the text holds of
// it, the rest zero.
template <Policy P, class T, size_t N>
bool read(element e, std::array<T, N>& out) {
  simdjson::dom::array list;
  std::array<T, N> v{};
  if (e.get_array().get(list)) {
    if constexpr (P == Policy::strict) return false;
  } else {
    if (P == Policy::strict && list.size() != N) return false;
    size_t i = 0;
    for (element x : list) {
      if (i == N) break;
      if (!read<P>(x, v[i++])) return false;
    }
  }
  out = std::move(v);
  return true;
}

// The tree keeps a key's last value, as reading each in turn does.
template <Policy P, class T>
bool read(element e, std::map<std::string, T>& out) {
  static_assert(P == Policy::strict, "the binding reads no map leniently");
  simdjson::dom::object members;
  if (e.get_object().get(members)) return false;
  for (auto [k, v] : members)
    if (!read<P>(v, out[std::string(k)])) return false;
  return true;
}

// One field of a record: its key and what reads its value.
template <Policy P, class T>
struct FieldReader {
  std::string_view key;
  bool (*read)(element, T&);
};

template <Policy P, class T, size_t I>
bool readFieldAt(element e, T& v) {
  const auto& f = std::get<I>(vtFields(static_cast<const T*>(nullptr)).list);
  auto& m = v.*f.member;
  if (!read<P>(e, m)) return false;
  if constexpr (std::is_same_v<std::remove_cvref_t<decltype(m)>, int64_t>)
    if (f.ranged && (m < f.range.lo || m > f.range.hi)) {
      if constexpr (P == Policy::strict) return false;
      m = 0;
    }
  return true;
}

// The record's fields sorted by key, found once per record type and policy.
template <Policy P, class T>
const std::vector<FieldReader<P, T>>& readersOf() {
  static const std::vector<FieldReader<P, T>> sorted = [] {
    const auto& list = vtFields(static_cast<const T*>(nullptr)).list;
    std::vector<FieldReader<P, T>> out;
    [&]<size_t... I>(std::index_sequence<I...>) {
      (out.push_back(FieldReader<P, T>{std::get<I>(list).key, &readFieldAt<P, T, I>}), ...);
    }
    (std::make_index_sequence<std::tuple_size_v<std::remove_cvref_t<decltype(list)>>>{});
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.key < b.key; });
    return out;
  }();
  return sorted;
}

// Strictly read over what the target holds, as the tree's reader lays a
// document over its defaults (a key twice is refused, so nothing is read
// twice); leniently from the record's zero, as bind::lenient reads.
template <Policy P, Record T>
bool read(element e, T& out) {
  simdjson::dom::object members;
  if (e.get_object().get(members)) {
    if constexpr (P == Policy::strict) return false;
    out = T{};
    return true;
  }
  if constexpr (P == Policy::lenient) out = T{};
  const auto& fields = readersOf<P, T>();
  static_assert(std::tuple_size_v<std::remove_cvref_t<decltype(vtFields(static_cast<const T*>(nullptr)).list)>> <= 64);
  uint64_t seen = 0;
  // A text as the house writes it holds the keys in sorted order: the field
  // after the last one read is tried first.
  auto next = fields.begin();
  for (auto [k, x] : members) {
    auto it = next != fields.end() && next->key == k
                  ? next
                  : std::lower_bound(fields.begin(), fields.end(), k,
                                     [](const FieldReader<P, T>& f, std::string_view key) { return f.key < key; });
    if (it != fields.end()) next = it + 1;
    if (it == fields.end() || it->key != k) {
      if constexpr (P == Policy::strict) return false;
      continue;
    }
    if constexpr (P == Policy::strict) {
      uint64_t bit = uint64_t(1) << (it - fields.begin());
      if (seen & bit) return false;
      seen |= bit;
    }
    if (!it->read(x, out)) return false;
  }
  return true;
}

// A whole stored text read into `out`. False where the caller's careful reader
// must decide: a text simdjson does not take, or a value the policy leaves to
// the tree. A strict reading leaves `out` as it was then; a lenient one reads
// in place, reusing what `out` holds (a list's room), and may leave it part
// read.
template <Policy P, class T>
bool readText(simdjson::dom::parser& parser, std::string_view text, T& out) {
  element root;
  if (parser.parse(text.data(), text.size()).get(root)) return false;
  if constexpr (P == Policy::lenient) {
    return read<P>(root, out);
  } else {
    T v{};
    if (!read<P>(root, v)) return false;
    out = std::move(v);
    return true;
  }
}

}  // namespace vt::bind::fast
