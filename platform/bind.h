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
// - An integer is written as one: 16.0 is refused like 16.5, whatever record
//   it is for. No client writes a whole number with a point, and one rule for
//   every body means a field cannot take 16.0 while its neighbour refuses it.
//
// A record may bring its own texts (`Texts`): the words of its refusals and
// whether a null keeps a field or is refused like any other wrong kind. The
// tournament document brings its own, so a fault in it reads the same from a
// request as from a stored document. A stored document is read strictly too,
// except that a whole number written with a point is whole there
// (`From::stored`): a document is our own writing, and a fault in it is the
// server's, not the sender's.
//
// This header includes nothing of the house but nlohmann, so that the pure
// engines read through it without linking the core (target vt_bind).
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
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

// The words of a family of records' refusals: "<where>: expected <kind>, got
// <what came>", and the rule for null.
struct Texts {
  const char* whole;  // where, for the value itself (an empty path)
  const char* text;
  const char* boolean;
  const char* integer;
  const char* number;
  const char* list;
  const char* object;
  const char* (*came)(const json&);
  const char* fraction;  // an integer field given a number with a point
  const char* range;
  bool nullKeeps;  // a null member or map value keeps the field; else it is refused
};

inline const char* typeName(const json& j) { return j.type_name(); }

inline constexpr Texts kHouse{"value",
                              "a string",
                              "a boolean",
                              "an integer",
                              "a number",
                              "a list",
                              "an object",
                              typeName,
                              "expected an integer, got a fraction",
                              "number out of range",
                              true};

enum class From { body, stored };

// What a strict reading reads (a body or a stored document) and in whose
// words a container outside any record refuses; a record uses its own.
struct Reading {
  const Texts* texts = &kHouse;
  From from = From::body;
};

// The bounds of a ranged integer field, within its type's own.
struct Range {
  int64_t lo = 0;
  int64_t hi = 0;
};

inline std::string at(const std::string& path, const Texts& t = kHouse) {
  return path.empty() ? t.whole : "field \"" + path + "\"";
}

[[noreturn]] inline void fail(const std::string& path, const char* want, const json& got, const Texts& t = kHouse) {
  throw BindError(at(path, t) + ": expected " + want + ", got " + t.came(got));
}

// The templates are declared before any is defined, so each finds the others
// whatever the nesting (an optional list, a list of optionals). Their default
// arguments live here, since a template's later declaration may not add any.
template <class T>
void strict(const json& j, std::optional<T>& out, const std::string& path, const Reading& r = {});
template <class T>
void strict(const json& j, std::vector<T>& out, const std::string& path, const Reading& r = {});
template <class T, size_t N>
void strict(const json& j, std::array<T, N>& out, const std::string& path, const Reading& r = {});
template <class T>
void strict(const json& j, std::map<std::string, T>& out, const std::string& path, const Reading& r = {});
template <class T>
void lenient(const json& j, std::optional<T>& out);
template <class T>
void lenient(const json& j, std::vector<T>& out);
template <class T, size_t N>
void lenient(const json& j, std::array<T, N>& out);

inline void strict(const json& j, json& out, const std::string&, const Reading& = {}) { out = j; }

inline void strict(const json& j, std::string& out, const std::string& path, const Reading& r = {}) {
  if (!j.is_string()) fail(path, r.texts->text, j, *r.texts);
  out = j.get<std::string>();
}

inline void strict(const json& j, bool& out, const std::string& path, const Reading& r = {}) {
  if (!j.is_boolean()) fail(path, r.texts->boolean, j, *r.texts);
  out = j.get<bool>();
}

inline void strict(const json& j, double& out, const std::string& path, const Reading& r = {}) {
  if (!j.is_number()) fail(path, r.texts->number, j, *r.texts);
  out = j.get<double>();
}

template <class T>
requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) void strict(const json& j, T& out, const std::string& path,
                                                                        const Reading& r = {}) {
  const Texts& t = *r.texts;
  using L = std::numeric_limits<T>;
  int64_t v = 0;
  if (j.is_number_float()) {
    double d = j.get<double>();
    if (r.from == From::body || !std::isfinite(d) || std::trunc(d) != d)
      throw BindError(at(path, t) + ": " + t.fraction);
    if (d < -9223372036854775808.0 || d >= 9223372036854775808.0) throw BindError(at(path, t) + ": " + t.range);
    v = static_cast<int64_t>(d);
  } else if (!j.is_number_integer()) {
    fail(path, t.integer, j, t);
  } else if (j.is_number_unsigned()) {
    auto u = j.get<uint64_t>();
    if (u > static_cast<uint64_t>(L::max())) throw BindError(at(path, t) + ": " + t.range);
    out = static_cast<T>(u);
    return;
  } else {
    v = j.get<int64_t>();
  }
  if (v < static_cast<int64_t>(L::min()) || (v > 0 && static_cast<uint64_t>(v) > static_cast<uint64_t>(L::max())))
    throw BindError(at(path, t) + ": " + t.range);
  out = static_cast<T>(v);
}

inline void strict(const json& j, int64_t& out, const std::string& path, const Reading& r, const Range& range) {
  int64_t v = 0;
  strict(j, v, path, r);
  if (v < range.lo || v > range.hi) throw BindError(at(path, *r.texts) + ": " + r.texts->range);
  out = v;
}

// Reached only where a null is a value: an absent optional.
template <class T>
void strict(const json& j, std::optional<T>& out, const std::string& path, const Reading& r) {
  if (j.is_null()) {
    out.reset();
    return;
  }
  T v = out.value_or(T{});
  strict(j, v, path, r);
  out = std::move(v);
}

template <class T>
void strict(const json& j, std::vector<T>& out, const std::string& path, const Reading& r) {
  if (!j.is_array()) fail(path, r.texts->list, j, *r.texts);
  std::vector<T> v(j.size());
  for (size_t i = 0; i < j.size(); ++i) {
    std::string where = path + "[" + std::to_string(i) + "]";
    // Where a null keeps a field, a null element would be read as nothing.
    if (j[i].is_null() && r.texts->nullKeeps) throw BindError(at(where, *r.texts) + ": expected a value, got null");
    strict(j[i], v[i], where, r);
  }
  out = std::move(v);
}

// A list of a fixed length: one of another length is refused whole.
template <class T, size_t N>
void strict(const json& j, std::array<T, N>& out, const std::string& path, const Reading& r) {
  if (!j.is_array() || j.size() != N) fail(path, r.texts->list, j, *r.texts);
  std::vector<T> v;
  strict(j, v, path, r);
  for (size_t i = 0; i < N; ++i) out[i] = std::move(v[i]);
}

template <class T>
void strict(const json& j, std::map<std::string, T>& out, const std::string& path, const Reading& r) {
  if (!j.is_object()) fail(path, r.texts->object, j, *r.texts);
  for (auto it = j.begin(); it != j.end(); ++it) {
    if (it->is_null() && r.texts->nullKeeps) continue;
    strict(*it, out[it.key()], path.empty() ? it.key() : path + "." + it.key(), r);
  }
}

// One member of an object read outside a record: absent or null keeps the
// field, in the house's texts.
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
requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) void lenient(const json& j, T& out) {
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

// A fixed-length list read leniently: elements beyond the text's stay zero.
template <class T, size_t N>
void lenient(const json& j, std::array<T, N>& out) {
  out = {};
  if (!j.is_array()) return;
  for (size_t i = 0; i < N && i < j.size(); ++i) lenient(j[i], out[i]);
}

// Whether a value a record leaves out while empty is empty: an optional
// without a value, a list or text without elements.
template <class M>
bool isEmpty(const M& m) {
  if constexpr (requires { m.has_value(); }) return !m.has_value();
  else if constexpr (requires { m.empty(); }) return m.empty();
  else return false;
}

// One field of a record: its key (the member's name unless given), its
// member, and for an integer its range.
template <class R, class M>
struct Field {
  const char* key;
  M R::*member;
  Range range{};
  bool ranged = false;
  bool omitEmpty = false;  // an empty optional or list is left out, not written as null or []
};

// R is the record the field belongs to, named by the caller, since a member
// a record takes from a row type it extends names that row type as its class.
template <class R, class B, class M>
requires std::is_base_of_v<B, R>
constexpr Field<R, M> field(const char* key, M B::*member) { return {key, member}; }
template <class R, class B>
requires std::is_base_of_v<B, R>
constexpr Field<R, int64_t> ranged(const char* key, int64_t B::*member, Range range) {
  return {key, member, range, true};
}
template <class R, class B, class M>
requires std::is_base_of_v<B, R>
constexpr Field<R, M> omittedEmpty(const char* key, M B::*member) { return {key, member, {}, false, true}; }

// A record's fields in their declared order, with the texts they refuse in.
template <class... F>
struct Fields {
  const Texts* texts;
  std::tuple<F...> list;
};
template <class... F>
constexpr Fields<F...> fields(const Texts& texts, F... f) {
  return {&texts, {f...}};
}

template <class R, class M>
void writeField(json& j, const R& t, const Field<R, M>& f) {
  if (f.omitEmpty && isEmpty(t.*f.member)) return;
  j[f.key] = t.*f.member;
}

template <class R, class... F>
void writeRecord(json& j, const R& t, const Fields<F...>& fs) {
  j = json::object();
  std::apply([&](const auto&... f) { (writeField(j, t, f), ...); }, fs.list);
}

// One member of a record: absent keeps the field, and so does null where the
// record's texts say so.
template <class R, class M>
void strictField(const json& obj, R& t, const std::string& path, const Reading& r, const Field<R, M>& f) {
  auto it = obj.find(f.key);
  if (it == obj.end() || (it->is_null() && r.texts->nullKeeps)) return;
  std::string where = path.empty() ? std::string(f.key) : path + "." + f.key;
  if constexpr (std::is_same_v<M, int64_t>)
    if (f.ranged) return strict(*it, t.*f.member, where, r, f.range);
  strict(*it, t.*f.member, where, r);
}

template <class R, class... F>
void strictRecord(const json& j, R& t, const std::string& path, const Reading& in, const Fields<F...>& fs) {
  Reading r{fs.texts, in.from};
  if (!j.is_object()) fail(path, r.texts->object, j, *r.texts);
  std::apply([&](const auto&... f) { (strictField(j, t, path, r, f), ...); }, fs.list);
}

template <class R, class M>
void lenientField(const json& obj, R& t, const Field<R, M>& f) {
  auto it = obj.find(f.key);
  if (it == obj.end()) return;
  lenient(*it, t.*f.member);
  if constexpr (std::is_same_v<M, int64_t>)
    if (f.ranged && (t.*f.member < f.range.lo || t.*f.member > f.range.hi)) t.*f.member = 0;
}

template <class R, class... F>
void lenientRecord(const json& j, R& t, const Fields<F...>& fs) {
  t = R{};
  if (!j.is_object()) return;
  std::apply([&](const auto&... f) { (lenientField(j, t, f), ...); }, fs.list);
}

}  // namespace bind
}  // namespace vt

// A record's fields for VT_RECORD_WITH, named by their members (the JSON key is
// the member's name unless given): a plain field, an int64_t field within a
// bind::Range, and an optional or a list left out of the JSON while empty.
// A member held but never sent is left out of the list.
#define VT_FIELD(f) ::vt::bind::field<VtSelf>(#f, &VtSelf::f)
#define VT_FIELD_AS(key, f) ::vt::bind::field<VtSelf>(key, &VtSelf::f)
#define VT_RANGED(f, range) ::vt::bind::ranged<VtSelf>(#f, &VtSelf::f, range)
#define VT_OMITTED_EMPTY(f) ::vt::bind::omittedEmpty<VtSelf>(#f, &VtSelf::f)
#define VT_OMITTED_EMPTY_AS(key, f) ::vt::bind::omittedEmpty<VtSelf>(key, &VtSelf::f)

// The field list alone, for a record only written.
#define VT_FIELDS_OF(texts, Type, ...)                                      \
  inline const auto& vtFields(const Type*) {                                \
    using VtSelf = Type;                                                    \
    static constexpr auto kFields = ::vt::bind::fields(texts, __VA_ARGS__); \
    return kFields;                                                         \
  }                                                                         \
  inline void to_json(nlohmann::json& j, const Type& t) { ::vt::bind::writeRecord(j, t, vtFields(&t)); }

// A record that is only ever written, never read: an answer's projection of
// a record held (the public face of a document), whose members may view the
// texts of the record it projects. Written like any other record.
#define VT_WRITTEN(Type, ...) \
  VT_FIELDS_OF_EXPANDED(::vt::bind::kHouse, Type NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(VT_FIELD_AFTER, __VA_ARGS__)))
#define VT_FIELDS_OF_EXPANDED(...) VT_FIELDS_OF(__VA_ARGS__)

// Declares a record's JSON in the given texts: written under its field names,
// read strictly from request bodies and stored documents, and leniently from
// stored data. Fields held but never sent are left out of the list.
#define VT_RECORD_WITH(texts, Type, ...)                                                                             \
  VT_FIELDS_OF(texts, Type, __VA_ARGS__)                                                                             \
  inline void strict(const nlohmann::json& j, Type& t, const std::string& path, const ::vt::bind::Reading& r = {}) { \
    ::vt::bind::strictRecord(j, t, path, r, vtFields(&t));                                                           \
  }                                                                                                                  \
  /* A template, so that a record never read leniently needs no lenient reader */                                    \
  /* for each of its fields' types. */                                                                               \
  template <class J>                                                                                                 \
  requires std::is_same_v<J, nlohmann::json>                                                                         \
  void lenient(const J& j, Type& t) { ::vt::bind::lenientRecord(j, t, vtFields(&t)); }

#define VT_FIELD_AFTER(f) , VT_FIELD(f)
// Expanded first, so that the commas of the field list part the arguments.
#define VT_RECORD_EXPANDED(...) VT_RECORD_WITH(__VA_ARGS__)

// The house's records: every field plain, in the house's texts.
#define VT_RECORD(Type, ...) \
  VT_RECORD_EXPANDED(::vt::bind::kHouse, Type NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(VT_FIELD_AFTER, __VA_ARGS__)))
