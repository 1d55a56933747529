// The document's one codec, over the records' declarations in engine.h. The
// records are declared there member by member, so the JSON stays exactly the
// document's whatever the C++ types do. A stored text is read through
// simdjson where the text lets its rules be nlohmann's, and through the tree
// everywhere else.
#include <simdjson.h>

#include <algorithm>
#include <string_view>
#include <tuple>
#include <utility>

#include "tournaments/engine/engine.h"

namespace vt::tournaments::engine {

json cupToJSON(const Cup& c) {
  json j;
  to_json(j, c);
  return j;
}

std::optional<CupErr> cupFromJSON(const json& j, Cup& out) {
  Cup c;
  try {
    strict(j, c, "", kCupStored);
  } catch (const BindError& e) {
    return CupErr{500, std::string("cup document: ") + e.what()};
  }
  out = std::move(c);
  return std::nullopt;
}

namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

// Reads the document's types from simdjson's parse by the same rules as the
// strict binding reads them from a tree (kCupStored: null refused but for an
// optional, which it empties). False where a value would need the tree's
// judgement: a wrong kind, a number with a point or out of its range, a key
// the record does not know or a key twice (the tree keeps the last).
bool read(element e, std::string& out) {
  std::string_view v;
  if (e.get_string().get(v)) return false;
  out.assign(v);
  return true;
}
bool read(element e, bool& out) { return !e.get_bool().get(out); }
bool read(element e, int64_t& out) {
  // A number with a point, or beyond int64_t, is neither here: the tree
  // decides what a whole number written with a point is.
  return e.type() == element_type::INT64 && !e.get_int64().get(out);
}
template <class T>
bool read(element e, std::optional<T>& out);
template <class T>
bool read(element e, std::vector<T>& out);
template <class T>
bool read(element e, std::map<std::string, T>& out);
template <class T>
  requires requires(const T* p) { vtFields(p).list; }
bool read(element e, T& out);

template <class T>
bool read(element e, std::optional<T>& out) {
  if (e.is_null()) {
    out.reset();
    return true;
  }
  T v{};
  if (!read(e, v)) return false;
  out = std::move(v);
  return true;
}
template <class T>
bool read(element e, std::vector<T>& out) {
  simdjson::dom::array list;
  if (e.get_array().get(list)) return false;
  std::vector<T> v(list.size());
  size_t i = 0;
  for (element x : list)
    if (!read(x, v[i++])) return false;
  out = std::move(v);
  return true;
}
template <class T>
bool read(element e, std::map<std::string, T>& out) {
  simdjson::dom::object members;
  if (e.get_object().get(members)) return false;
  // The tree keeps a key's last value, as reading each in turn does.
  for (auto [k, v] : members)
    if (!read(v, out[std::string(k)])) return false;
  return true;
}

// One field of a record: its key and what reads its value.
template <class T>
struct FieldReader {
  std::string_view key;
  bool (*read)(element, T&);
};

template <class T, size_t I>
bool readFieldAt(element e, T& v) {
  const auto& f = std::get<I>(vtFields(static_cast<const T*>(nullptr)).list);
  auto& m = v.*f.member;
  if (!read(e, m)) return false;
  if constexpr (std::is_same_v<std::remove_cvref_t<decltype(m)>, int64_t>)
    if (f.ranged && (m < f.range.lo || m > f.range.hi)) return false;
  return true;
}

// The record's fields sorted by key, found once per record type.
template <class T>
const std::vector<FieldReader<T>>& readersOf() {
  static const std::vector<FieldReader<T>> sorted = [] {
    const auto& list = vtFields(static_cast<const T*>(nullptr)).list;
    std::vector<FieldReader<T>> out;
    [&]<size_t... I>(std::index_sequence<I...>) {
      (out.push_back(FieldReader<T>{std::get<I>(list).key, &readFieldAt<T, I>}), ...);
    }(std::make_index_sequence<std::tuple_size_v<std::remove_cvref_t<decltype(list)>>>{});
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.key < b.key; });
    return out;
  }();
  return sorted;
}

template <class T>
  requires requires(const T* p) { vtFields(p).list; }
bool read(element e, T& out) {
  simdjson::dom::object members;
  if (e.get_object().get(members)) return false;
  const auto& fields = readersOf<T>();
  static_assert(std::tuple_size_v<std::remove_cvref_t<decltype(vtFields(static_cast<const T*>(nullptr)).list)>> <= 64);
  uint64_t seen = 0;
  for (auto [k, v] : members) {
    auto it = std::lower_bound(fields.begin(), fields.end(), k,
                               [](const FieldReader<T>& f, std::string_view key) { return f.key < key; });
    if (it == fields.end() || it->key != k) return false;
    uint64_t bit = uint64_t(1) << (it - fields.begin());
    if (seen & bit) return false;
    seen |= bit;
    if (!it->read(v, out)) return false;
  }
  return true;
}

// Where simdjson's rules are not nlohmann's, or might not be, the text goes
// to the tree: a raw control character (which JSON forbids inside a text and
// no document holds outside one), an escaped surrogate (nlohmann refuses a
// lone one), anything before the opening brace (a byte order mark).
bool plainEnough(std::string_view text) {
  if (text.empty() || text.front() != '{') return false;
  for (unsigned char c : text)
    if (c < 0x20) return false;
  // Also where the "u" follows an escaped back slash: the tree reads those too.
  for (std::string_view surrogate : {"\\ud", "\\uD"})
    if (text.find(surrogate) != std::string_view::npos) return false;
  return true;
}

}  // namespace

bool cupFromTextFast(std::string_view text, Cup& out) {
  if (!plainEnough(text)) return false;
  simdjson::dom::parser parser;
  element root;
  if (parser.parse(text.data(), text.size()).get(root)) return false;
  Cup c;
  if (!read(root, c)) return false;
  out = std::move(c);
  return true;
}

}  // namespace vt::tournaments::engine
