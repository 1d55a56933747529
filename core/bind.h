#pragma once
// The one binding layer between JSON and our records. Request bodies bind
// strictly: a value of the wrong kind, a fraction for an integer or a number out
// of range is refused (nlohmann itself would convert silently, so nothing here
// gives a record a from_json, and get<Record>() does not compile). Stored data
// binds leniently: a field that does not fit falls back alone.
//
// What a body means for a record's fields, the one rule every handler builds on:
// - A key the body leaves out keeps what the handler put into the field before
//   reading. Whether a PUT replaces or edits is therefore the handler's choice
//   of what it reads into: an empty record replaces the whole (a left-out field
//   ends empty or at its default), a copy of the stored record edits it (a
//   left-out field keeps its stored value).
// - A null counts as left out: it keeps the field. No field clears on null; a
//   body that must tell "clear" from "keep" is read into a json field and the
//   handler decides.
// - No field is required by the binding: where a value must be given, the
//   handler checks it and answers with the system's own message.
// - Inside a list every element must have the element's kind: a null element is
//   refused, never read as zero. A list replaces the field's list whole.
// - Keys the record does not know are ignored.
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

// An empty optional goes out as null (this nlohmann has no optional support).
// Reading goes through the binders below only.
namespace nlohmann {
template <class T>
struct adl_serializer<std::optional<T>> {
  static void to_json(json& j, const std::optional<T>& v) {
    if (v) j = *v;
    else j = nullptr;
  }
};
}  // namespace nlohmann

namespace vt {

using json = nlohmann::json;

// A body that does not fit its target; what() describes the fault.
class BindError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

namespace bind {

inline std::string at(const std::string& path) { return path.empty() ? "value" : "field \"" + path + "\""; }

[[noreturn]] inline void fail(const std::string& path, const char* want, const json& got) {
  throw BindError(at(path) + ": expected " + want + ", got " + got.type_name());
}

// The templates are declared before any is defined, so each finds the others
// whatever the nesting (an optional list, a list of optionals).
template <class T>
void strict(const json& j, std::optional<T>& out, const std::string& path);
template <class T>
void strict(const json& j, std::vector<T>& out, const std::string& path);
template <class T>
void strict(const json& j, std::map<std::string, T>& out, const std::string& path);
template <class T>
void lenient(const json& j, std::optional<T>& out);
template <class T>
void lenient(const json& j, std::vector<T>& out);

inline void strict(const json& j, json& out, const std::string&) { out = j; }

inline void strict(const json& j, std::string& out, const std::string& path) {
  if (!j.is_string()) fail(path, "a string", j);
  out = j.get<std::string>();
}

inline void strict(const json& j, bool& out, const std::string& path) {
  if (!j.is_boolean()) fail(path, "a boolean", j);
  out = j.get<bool>();
}

inline void strict(const json& j, double& out, const std::string& path) {
  if (!j.is_number()) fail(path, "a number", j);
  out = j.get<double>();
}

template <class T>
  requires(std::is_integral_v<T> && !std::is_same_v<T, bool>)
void strict(const json& j, T& out, const std::string& path) {
  if (j.is_number_float()) throw BindError(at(path) + ": expected an integer, got a fraction");
  if (!j.is_number_integer()) fail(path, "an integer", j);
  using L = std::numeric_limits<T>;
  if (j.is_number_unsigned()) {
    auto u = j.get<uint64_t>();
    if (u > static_cast<uint64_t>(L::max())) throw BindError(at(path) + ": number out of range");
    out = static_cast<T>(u);
    return;
  }
  auto v = j.get<int64_t>();
  if (v < static_cast<int64_t>(L::min()) ||
      (v > 0 && static_cast<uint64_t>(v) > static_cast<uint64_t>(L::max())))
    throw BindError(at(path) + ": number out of range");
  out = static_cast<T>(v);
}

template <class T>
void strict(const json& j, std::optional<T>& out, const std::string& path) {
  T v = out.value_or(T{});
  strict(j, v, path);
  out = std::move(v);
}

template <class T>
void strict(const json& j, std::vector<T>& out, const std::string& path) {
  if (!j.is_array()) fail(path, "a list", j);
  std::vector<T> v(j.size());
  for (size_t i = 0; i < j.size(); ++i) {
    std::string where = path + "[" + std::to_string(i) + "]";
    if (j[i].is_null()) throw BindError(at(where) + ": expected a value, got null");
    strict(j[i], v[i], where);
  }
  out = std::move(v);
}

template <class T>
void strict(const json& j, std::map<std::string, T>& out, const std::string& path) {
  if (!j.is_object()) fail(path, "an object", j);
  for (auto it = j.begin(); it != j.end(); ++it) {
    if (it->is_null()) continue;
    strict(*it, out[it.key()], path.empty() ? it.key() : path + "." + it.key());
  }
}

// One member of a record: absent or null keeps the field.
template <class T>
void field(const json& obj, const char* key, T& out, const std::string& path) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return;
  strict(*it, out, path.empty() ? std::string(key) : path + "." + key);
}

// Stored data binds leniently: a field of the wrong kind (a fraction or an
// out-of-range number for an integer included) or null becomes its zero value
// alone, and everything else is still read.
inline void lenient(const json& j, json& out) { out = j; }
inline void lenient(const json& j, std::string& out) { out = j.is_string() ? j.get<std::string>() : ""; }
inline void lenient(const json& j, bool& out) { out = j.is_boolean() && j.get<bool>(); }
inline void lenient(const json& j, double& out) { out = j.is_number() ? j.get<double>() : 0; }

template <class T>
  requires(std::is_integral_v<T> && !std::is_same_v<T, bool>)
void lenient(const json& j, T& out) {
  out = 0;
  if (j.is_number_float()) {
    // Numbers that went through floating point keep whole values whole.
    double d = j.get<double>();
    if (std::trunc(d) == d && d >= static_cast<double>(std::numeric_limits<T>::min()) &&
        d < static_cast<double>(std::numeric_limits<T>::max()))
      out = static_cast<T>(d);
    return;
  }
  try {
    T v{};
    strict(j, v, "");
    out = v;
  } catch (const BindError&) {
  }
}

template <class T>
void lenient(const json& j, std::optional<T>& out) {
  if (j.is_null()) {
    out.reset();
    return;
  }
  T v{};
  lenient(j, v);
  out = std::move(v);
}

template <class T>
void lenient(const json& j, std::vector<T>& out) {
  out.clear();
  if (!j.is_array()) return;
  out.resize(j.size());
  for (size_t i = 0; i < j.size(); ++i) lenient(j[i], out[i]);
}

template <class T>
void lenientField(const json& obj, const char* key, T& out) {
  auto it = obj.find(key);
  if (it == obj.end()) return;
  lenient(*it, out);
}

}  // namespace bind
}  // namespace vt

#define VT_TO_JSON_FIELD(f) j[#f] = t.f;
#define VT_BIND_FIELD(f) ::vt::bind::field(j, #f, t.f, path);
#define VT_LENIENT_FIELD(f) ::vt::bind::lenientField(j, #f, t.f);

// Declares a record's JSON: written under its field names, read strictly from
// request bodies and leniently from stored data. Fields held but never sent
// are left out of the list.
#define VT_RECORD(Type, ...)                                                          \
  inline void to_json(nlohmann::json& j, const Type& t) {                            \
    j = nlohmann::json::object();                                                    \
    NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(VT_TO_JSON_FIELD, __VA_ARGS__))         \
  }                                                                                  \
  inline void strict(const nlohmann::json& j, Type& t, const std::string& path) {    \
    if (!j.is_object()) ::vt::bind::fail(path, "an object", j);                      \
    NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(VT_BIND_FIELD, __VA_ARGS__))            \
  }                                                                                  \
  inline void lenient(const nlohmann::json& j, Type& t) {                            \
    t = Type{};                                                                      \
    if (!j.is_object()) return;                                                      \
    NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(VT_LENIENT_FIELD, __VA_ARGS__))         \
  }
