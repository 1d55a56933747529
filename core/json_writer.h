#pragma once
// The one streaming writer of JSON answers: values go straight into the
// answer's text, without a tree in between, byte for byte as the tree's dump
// writes them (writeJSON): keys in sorted order, no spaces, whole floating
// numbers as integers, other doubles in nlohmann's shortest form, strings
// without escaping beyond what JSON requires, invalid UTF-8 replaced by
// U+FFFD as nlohmann replaces it.
//
// Records declared with VT_RECORD write themselves from their own field list;
// anything else goes through its json form, so every value can be written.
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/bind.h"

namespace vt::jw {

using json = nlohmann::json;

// Appends to a text the caller owns; commas and colons are the writer's.
class Writer {
 public:
  explicit Writer(std::string& out) : out_(out) {}

  void null() {
    sep();
    out_ += "null";
  }
  void boolean(bool b) {
    sep();
    out_ += b ? "true" : "false";
  }
  void integer(int64_t v) {
    sep();
    digits(v);
  }
  void unsignedInteger(uint64_t v) {
    sep();
    char buf[24];
    char* e = buf + sizeof buf;
    char* p = e;
    do {
      *--p = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v);
    out_.append(p, static_cast<size_t>(e - p));
  }
  void number(double d);
  void string(std::string_view s) {
    sep();
    quoted(s);
  }
  void beginObject() {
    sep();
    out_ += '{';
  }
  void endObject() { out_ += '}'; }
  void beginArray() {
    sep();
    out_ += '[';
  }
  void endArray() { out_ += ']'; }
  // A key of the object being written; keys come in sorted order.
  void key(std::string_view k) {
    sep();
    quoted(k);
    out_ += ':';
  }
  // A key as key() writes it, quoted and with its colon, written before.
  void keyText(std::string_view quotedWithColon) {
    sep();
    out_ += quotedWithColon;
  }
  // Text that is one JSON value already written by this writer.
  void raw(std::string_view text) {
    sep();
    out_ += text;
  }
  // A tree, as its dump writes it; a binary value holds text written by this
  // writer and goes out as it is.
  void value(const json& j);

  std::string& text() { return out_; }

 private:
  // A value after another in the same list or object takes a comma.
  void sep() {
    if (!out_.empty()) {
      char c = out_.back();
      if (c != '[' && c != '{' && c != ':') out_ += ',';
    }
  }
  void digits(int64_t v) {
    char buf[24];
    char* e = buf + sizeof buf;
    char* p = e;
    uint64_t u = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    do {
      *--p = static_cast<char>('0' + u % 10);
      u /= 10;
    } while (u);
    if (v < 0) *--p = '-';
    out_.append(p, static_cast<size_t>(e - p));
  }
  void quoted(std::string_view s);

  std::string& out_;
};

// Writing a value of any type: the overloads below, a record's own field list
// (VT_RECORD, platform/bind.h), or its json form.
template <class T>
void put(Writer& w, const T& v);
template <class T>
void put(Writer& w, const std::optional<T>& v);
template <class T>
void put(Writer& w, const std::vector<T>& v);
template <class T, size_t N>
void put(Writer& w, const std::array<T, N>& v);
template <class T>
void put(Writer& w, const std::map<std::string, T>& m);

inline void put(Writer& w, const json& v) { w.value(v); }
inline void put(Writer& w, const std::string& v) { w.string(v); }
inline void put(Writer& w, std::string_view v) { w.string(v); }
inline void put(Writer& w, const char* v) { w.string(v); }
inline void put(Writer& w, bool v) { w.boolean(v); }
inline void put(Writer& w, double v) { w.number(v); }
inline void put(Writer& w, float v) { w.number(v); }
inline void put(Writer& w, std::nullptr_t) { w.null(); }

template <class T>
void put(Writer& w, const std::optional<T>& v) {
  if (v) put(w, *v);
  else w.null();
}

template <class T>
void put(Writer& w, const std::vector<T>& v) {
  w.beginArray();
  for (const auto& e : v) put(w, e);
  w.endArray();
}

template <class T, size_t N>
void put(Writer& w, const std::array<T, N>& v) {
  w.beginArray();
  for (const auto& e : v) put(w, e);
  w.endArray();
}

template <class T>
void put(Writer& w, const std::map<std::string, T>& m) {
  w.beginObject();
  for (const auto& [k, v] : m) {
    w.key(k);
    put(w, v);
  }
  w.endObject();
}

// A record declared with VT_RECORD: its binding's field list is the one list
// of its members, so the text and the tree cannot drift apart.
template <class T>
concept Recorded = requires(const T* p) {
  vtFields(p).list;
};

// One field of a record, with what writes its key and value (nothing for an
// empty optional the record leaves out).
template <class T>
struct Field {
  const char* name;
  void (*write)(Writer&, const T&);
};

template <class T, size_t I>
void writeFieldAt(Writer& w, const T& v) {
  const auto& f = std::get<I>(vtFields(static_cast<const T*>(nullptr)).list);
  const auto& m = v.*f.member;
  if (f.omitEmpty && bind::isEmpty(m)) return;
  // A record's field names are quoted once, not on every write.
  static const std::string key = [&] {
    std::string out;
    Writer(out).key(f.key);
    return out;
  }();
  w.keyText(key);
  put(w, m);
}

// The record's fields in the order its tree holds them (sorted by key, as a
// json object keeps its members), found once per record type.
template <Recorded T>
const std::vector<Field<T>>& fieldsOf() {
  static const std::vector<Field<T>> sorted = [] {
    const auto& list = vtFields(static_cast<const T*>(nullptr)).list;
    std::vector<Field<T>> out;
    [&]<size_t... I>(std::index_sequence<I...>) {
      (out.push_back(Field<T>{std::get<I>(list).key, &writeFieldAt<T, I>}), ...);
    }
    (std::make_index_sequence<std::tuple_size_v<std::remove_cvref_t<decltype(list)>>>{});
    std::stable_sort(out.begin(), out.end(), [](const Field<T>& a, const Field<T>& b) {
      return std::string_view(a.name) < std::string_view(b.name);
    });
    return out;
  }();
  return sorted;
}

template <Recorded T>
void putRecord(Writer& w, const T& v) {
  w.beginObject();
  for (const auto& f : fieldsOf<T>()) f.write(w, v);
  w.endObject();
}

template <class T>
void put(Writer& w, const T& v) {
  if constexpr (std::is_same_v<T, bool>) {
    w.boolean(v);
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    w.integer(static_cast<int64_t>(v));
  } else if constexpr (std::is_integral_v<T>) {
    w.unsignedInteger(static_cast<uint64_t>(v));
  } else if constexpr (Recorded<T>) {
    putRecord(w, v);
  } else {
    w.value(json(v));
  }
}

// The record's fields and the extra members after them in one object, every
// key in sorted order; an extra of the same name as a field replaces it, as
// assigning it to the record's json would. The extras come sorted.
template <class T>
struct Extra {
  const char* name;
  std::function<void(Writer&)> write;
};

template <Recorded T, class Extras>
void recordWith(Writer& w, const T& v, const Extras& extras) {
  const auto& fields = fieldsOf<T>();
  w.beginObject();
  size_t i = 0, j = 0;
  while (i < fields.size() || j < std::size(extras)) {
    int order;
    if (i == fields.size()) order = 1;
    else if (j == std::size(extras)) order = -1;
    else order = std::string_view(fields[i].name).compare(extras[j].name);
    if (order < 0) {
      fields[i].write(w, v);
      ++i;
    } else {
      w.key(extras[j].name);
      extras[j].write(w);
      ++j;
      if (order == 0) ++i;
    }
  }
  w.endObject();
}

// The text of one value.
template <class T>
std::string text(const T& v) {
  std::string out;
  Writer w(out);
  put(w, v);
  return out;
}

// A json leaf that holds text already written (see Writer::value): lets a
// small tree carry a large written part.
json rawLeaf(std::string_view text);

// Whole numbers that arrive as floating point (settings hold every number as
// one) go out as integers: 2, not 2.0.
bool wholeFloat(double d);

}  // namespace vt::jw
