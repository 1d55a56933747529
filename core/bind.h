#pragma once
// The one binding layer between JSON and our records. Request bodies bind
// strictly: a value of the wrong kind, a fraction for an integer or a number out
// of range is refused (nlohmann itself would convert silently). A JSON null, or
// a key the body leaves out, keeps what the caller put in the field.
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
namespace nlohmann {
template <class T>
struct adl_serializer<std::optional<T>> {
  static void to_json(json& j, const std::optional<T>& v) {
    if (v) j = *v;
    else j = nullptr;
  }
  static void from_json(const json& j, std::optional<T>& v) {
    if (j.is_null()) v.reset();
    else v = j.get<T>();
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
    if (!j[i].is_null()) strict(j[i], v[i], path + "[" + std::to_string(i) + "]");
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

#define VT_BIND_FIELD(f) ::vt::bind::field(j, #f, t.f, path);
#define VT_LENIENT_FIELD(f) ::vt::bind::lenientField(j, #f, t.f);

// Declares a record's JSON: written under its field names (nlohmann's
// to_json), read strictly from request bodies and leniently from stored data.
#define VT_RECORD(Type, ...)                                                          \
  NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(Type, __VA_ARGS__)                              \
  inline void strict(const nlohmann::json& j, Type& t, const std::string& path) {    \
    if (!j.is_object()) ::vt::bind::fail(path, "an object", j);                      \
    NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(VT_BIND_FIELD, __VA_ARGS__))            \
  }                                                                                  \
  inline void lenient(const nlohmann::json& j, Type& t) {                            \
    t = Type{};                                                                      \
    if (!j.is_object()) return;                                                      \
    NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(VT_LENIENT_FIELD, __VA_ARGS__))         \
  }
