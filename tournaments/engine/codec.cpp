// The document's one codec, over the records' declarations in engine.h. The
// records are declared there member by member, so the JSON stays exactly the
// document's whatever the C++ types do.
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

// The text as nlohmann's own lexer reads it, one token after another: the
// same strings, numbers and refusals as its tree, without the tree.
struct Token {
  enum Kind : unsigned char { object, objectEnd, array, arrayEnd, key, text, integer, boolean, null };
  Kind kind;
  int64_t number = 0;
  std::string s;
};

// Deeper than any document this house writes; the tree's reader judges the
// rest, with its own bound.
constexpr size_t kFastDepth = 8;

class Tape final : public nlohmann::json_sax<json> {
 public:
  std::vector<Token> tokens;

  bool null() override { return put(Token::null); }
  bool boolean(bool v) override { return put(Token::boolean, v ? 1 : 0); }
  bool number_integer(number_integer_t v) override { return put(Token::integer, v); }
  bool number_unsigned(number_unsigned_t v) override {
    // Beyond int64_t no field of the document takes it.
    if (v > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return false;
    return put(Token::integer, static_cast<int64_t>(v));
  }
  // A number with a point or an exponent: the tree's reader decides.
  bool number_float(number_float_t, const string_t&) override { return false; }
  bool string(string_t& v) override {
    tokens.push_back(Token{Token::text, 0, std::move(v)});
    return true;
  }
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override { return open(Token::object); }
  bool key(string_t& v) override {
    tokens.push_back(Token{Token::key, 0, std::move(v)});
    return true;
  }
  bool end_object() override { return close(Token::objectEnd); }
  bool start_array(std::size_t) override { return open(Token::array); }
  bool end_array() override { return close(Token::arrayEnd); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  bool put(Token::Kind k, int64_t n = 0) {
    tokens.push_back(Token{k, n, {}});
    return true;
  }
  bool open(Token::Kind k) {
    if (++depth_ > kFastDepth) return false;
    return put(k);
  }
  bool close(Token::Kind k) {
    --depth_;
    return put(k);
  }
  size_t depth_ = 0;
};

// Reads the document's types from the tape by the same rules as the strict
// binding reads them from a tree (kCupStored: null refused but for an
// optional, which it empties). False where a value would need the tree's
// judgement: a wrong kind, a number out of its range, a key the record does
// not know or a key twice (the tree keeps the last).
class Reader {
 public:
  explicit Reader(std::vector<Token>& t) : t_(t) {}

  bool done() const { return at_ == t_.size(); }

  bool read(std::string& out) {
    if (!is(Token::text)) return false;
    out = std::move(t_[at_++].s);
    return true;
  }
  bool read(bool& out) {
    if (!is(Token::boolean)) return false;
    out = t_[at_++].number != 0;
    return true;
  }
  bool read(int64_t& out) {
    if (!is(Token::integer)) return false;
    out = t_[at_++].number;
    return true;
  }
  template <class T>
  bool read(std::optional<T>& out) {
    if (is(Token::null)) {
      ++at_;
      out.reset();
      return true;
    }
    T v{};
    if (!read(v)) return false;
    out = std::move(v);
    return true;
  }
  template <class T>
  bool read(std::vector<T>& out) {
    if (!is(Token::array)) return false;
    ++at_;
    std::vector<T> v;
    while (!is(Token::arrayEnd)) {
      if (done()) return false;
      v.emplace_back();
      if (!read(v.back())) return false;
    }
    ++at_;
    out = std::move(v);
    return true;
  }
  template <class T>
  bool read(std::map<std::string, T>& out) {
    if (!is(Token::object)) return false;
    ++at_;
    while (is(Token::key)) {
      std::string k = std::move(t_[at_++].s);
      // The tree keeps a key's last value, as assigning each in turn does.
      if (!read(out[k])) return false;
    }
    if (!is(Token::objectEnd)) return false;
    ++at_;
    return true;
  }
  template <class T>
    requires requires(const T* p) { vtFields(p).list; }
  bool read(T& out);

 private:
  bool is(Token::Kind k) const { return at_ < t_.size() && t_[at_].kind == k; }

  std::vector<Token>& t_;
  size_t at_ = 0;
};

// One field of a record: its key and what reads its value.
template <class T>
struct FieldReader {
  std::string_view key;
  bool (*read)(Reader&, T&);
};

template <class T, size_t I>
bool readFieldAt(Reader& r, T& v) {
  const auto& f = std::get<I>(vtFields(static_cast<const T*>(nullptr)).list);
  auto& m = v.*f.member;
  if (!r.read(m)) return false;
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
bool Reader::read(T& out) {
  if (!is(Token::object)) return false;
  ++at_;
  const auto& fields = readersOf<T>();
  uint64_t seen = 0;
  static_assert(std::tuple_size_v<std::remove_cvref_t<decltype(vtFields(static_cast<const T*>(nullptr)).list)>> <= 64);
  while (is(Token::key)) {
    const std::string& k = t_[at_].s;
    auto it = std::lower_bound(fields.begin(), fields.end(), std::string_view(k),
                               [](const FieldReader<T>& f, std::string_view key) { return f.key < key; });
    if (it == fields.end() || it->key != k) return false;
    uint64_t bit = uint64_t(1) << (it - fields.begin());
    if (seen & bit) return false;
    seen |= bit;
    ++at_;
    if (!it->read(*this, out)) return false;
  }
  if (!is(Token::objectEnd)) return false;
  ++at_;
  return true;
}

}  // namespace

bool cupFromTextFast(std::string_view text, Cup& out) {
  Tape tape;
  tape.tokens.reserve(text.size() / 16);
  if (!json::sax_parse(text.begin(), text.end(), &tape, json::input_format_t::json, true)) return false;
  Reader r(tape.tokens);
  Cup c;
  if (!r.read(c) || !r.done()) return false;
  out = std::move(c);
  return true;
}

}  // namespace vt::tournaments::engine
