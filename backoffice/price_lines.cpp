#include "backoffice/price_lines.h"

#include <simdjson.h>

#include <cmath>
#include <limits>
#include <string_view>

#include "core/api.h"
#include "core/log.h"

namespace vt::backoffice {
namespace {

// One member of the line being read: where its value goes.
struct Field {
  int64_t* number = nullptr;
  std::string* text = nullptr;
  void setInt(int64_t v) {
    if (number) *number = v;
  }
  void setText(std::string_view v) {
    if (text) text->assign(v);
  }
  // A value of the wrong kind is the field's zero.
  void clear() {
    if (number) *number = 0;
    if (text) text->clear();
  }
  // A number that went through floating point keeps a whole value whole.
  void setDouble(double v) {
    if (std::trunc(v) == v && v >= static_cast<double>(std::numeric_limits<int64_t>::min()) &&
        v < static_cast<double>(std::numeric_limits<int64_t>::max()))
      setInt(static_cast<int64_t>(v));
  }
  void setUnsigned(uint64_t v) {
    if (v <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) setInt(static_cast<int64_t>(v));
  }
};

Field fieldOf(floor::Line& l, std::string_view k) {
  if (k == "station_name") return {nullptr, &l.station_name};
  if (k == "plan_label") return {nullptr, &l.plan_label};
  if (k == "seconds") return {&l.seconds, nullptr};
  if (k == "normal_seconds") return {&l.normal_seconds, nullptr};
  if (k == "special_seconds") return {&l.special_seconds, nullptr};
  if (k == "price") return {&l.price, nullptr};
  if (k == "special_price") return {&l.special_price, nullptr};
  if (k == "amount") return {&l.amount, nullptr};
  if (k == "started_at") return {&l.started_at, nullptr};
  if (k == "ended_at") return {&l.ended_at, nullptr};
  return {};
}

// The careful reader, for every text the fast one leaves: nlohmann's events,
// with the nesting and size bounds of every stored text checked first.
class Events : public nlohmann::json_sax<json> {
 public:
  explicit Events(std::vector<floor::Line>& out) : out_(out) {}

  bool null() override { return scalar([](Field&) {}); }
  bool boolean(bool) override { return scalar([](Field&) {}); }
  bool number_integer(number_integer_t v) override {
    return scalar([&](Field& f) { f.setInt(v); });
  }
  bool number_unsigned(number_unsigned_t v) override {
    return scalar([&](Field& f) { f.setUnsigned(v); });
  }
  bool number_float(number_float_t v, const string_t&) override {
    return scalar([&](Field& f) { f.setDouble(v); });
  }
  bool string(string_t& v) override {
    return scalar([&](Field& f) { f.setText(v); });
  }
  bool binary(binary_t&) override { return scalar([](Field&) {}); }
  bool start_object(std::size_t) override {
    if (depth_ == 1) out_.emplace_back();
    return open();
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override {
    if (depth_ == 0) array_ = true;
    else if (depth_ == 1) out_.emplace_back();
    return open();
  }
  bool end_array() override { return close(); }
  bool key(string_t& k) override {
    if (depth_ == 2) field_ = fieldOf(out_.back(), k);
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

  bool isList() const { return array_; }

 private:
  template <class F>
  bool scalar(F&& set) {
    if (depth_ == 1) {
      out_.emplace_back();  // an element that is no object is a line of zeros
    } else if (depth_ == 2) {
      field_.clear();
      set(field_);
      field_ = {};
    }
    return true;
  }
  bool open() {
    if (depth_ == 2) {
      field_.clear();  // an object or list where a field's value belongs
      field_ = {};
    }
    ++depth_;
    return true;
  }
  bool close() {
    --depth_;
    return true;
  }

  std::vector<floor::Line>& out_;
  int depth_ = 0;
  bool array_ = false;
  Field field_;
};

void readCarefully(const std::string& text, std::vector<floor::Line>& out) {
  out.clear();
  JSONShape shape = jsonShape(text);
  if (shape.depth > kMaxJSONDepth || shape.values > kMaxJSONValues) return;
  Events events(out);
  bool ok = orFallback("stored price lines", false, [&] { return json::sax_parse(text, &events); });
  if (!ok || !events.isList()) out.clear();
}

// Lines are two levels deep; a value nested inside a line's field is read
// only to be dropped. A deeper text goes to the careful reader, which holds
// the bound of every stored text.
constexpr size_t kFastDepth = 8;

}  // namespace

// simdjson checks the whole text (structure, numbers, strings, UTF-8) before
// anything is read from it, so a text it takes is one nlohmann takes too, with
// the same values; whatever it refuses (a number beyond its range, a text
// deeper than lines go, an odd form it does not know) goes to the careful
// reader, which decides as the lenient reader of records does.
struct PriceLinesReader::Fast {
  simdjson::dom::parser parser;
  bool usable = false;

  Fast() { usable = parser.allocate(4096, kFastDepth) == simdjson::SUCCESS; }

  // False when the careful reader must decide.
  bool read(std::string_view text, std::vector<floor::Line>& out) {
    out.clear();
    if (!usable || text.size() >= static_cast<size_t>(kMaxJSONValues)) return false;
    simdjson::dom::element doc;
    if (parser.parse(text.data(), text.size(), true).get(doc) != simdjson::SUCCESS) return false;
    simdjson::dom::array list;
    if (doc.get_array().get(list) != simdjson::SUCCESS) return true;  // not a list: no lines
    for (simdjson::dom::element e : list) {
      floor::Line& line = out.emplace_back();
      simdjson::dom::object fields;
      if (e.get_object().get(fields) != simdjson::SUCCESS) continue;  // a line of zeros
      for (simdjson::dom::key_value_pair kv : fields) {
        Field f = fieldOf(line, kv.key);
        f.clear();
        const simdjson::dom::element& v = kv.value;
        switch (v.type()) {
          case simdjson::dom::element_type::INT64: f.setInt(v.get_int64().value_unsafe()); break;
          case simdjson::dom::element_type::UINT64: f.setUnsigned(v.get_uint64().value_unsafe()); break;
          case simdjson::dom::element_type::DOUBLE: f.setDouble(v.get_double().value_unsafe()); break;
          case simdjson::dom::element_type::STRING: f.setText(v.get_string().value_unsafe()); break;
          default: break;
        }
      }
    }
    return true;
  }
};

PriceLinesReader::PriceLinesReader() : fast_(std::make_unique<Fast>()) {}
PriceLinesReader::~PriceLinesReader() = default;

void PriceLinesReader::read(std::string_view text, std::vector<floor::Line>& out) {
  if (text.empty()) {
    out.clear();
    return;
  }
  if (!fast_->read(text, out)) readCarefully(std::string(text), out);
}

std::vector<floor::Line> storedLines(const std::string& text) {
  thread_local PriceLinesReader reader;
  std::vector<floor::Line> out;
  reader.read(text, out);
  return out;
}

}  // namespace vt::backoffice
