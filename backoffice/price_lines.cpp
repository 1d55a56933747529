#include "backoffice/price_lines.h"

#include <cmath>
#include <limits>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "core/api.h"
#include "core/log.h"
#include "platform/bind_fast.h"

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

// The member of the line a key names, from the line's own field list: a
// field added to Line is read here as everywhere else.
Field fieldOf(floor::Line& l, std::string_view k) {
  Field out;
  std::apply(
      [&](const auto&... f) {
        auto at = [&](const auto& one) {
          if (k != one.key) return;
          using M = std::remove_cvref_t<decltype(l.*one.member)>;
          static_assert(std::is_same_v<M, int64_t> || std::is_same_v<M, std::string>,
                        "the careful reader knows whole numbers and texts");
          if constexpr (std::is_same_v<M, int64_t>) out = {&(l.*one.member), nullptr};
          else out = {nullptr, &(l.*one.member)};
        };
        (at(f), ...);
      },
      vtFields(&l).list);
  return out;
}

// The careful reader, for every text the fast one leaves: nlohmann's events,
// with the nesting and size bounds of every stored text checked first.
class Events : public nlohmann::json_sax<json> {
 public:
  explicit Events(std::vector<floor::Line>& out) : out_(out) {}

  bool null() override {
    return scalar([](Field&) {});
  }
  bool boolean(bool) override {
    return scalar([](Field&) {});
  }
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
  bool binary(binary_t&) override {
    return scalar([](Field&) {});
  }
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

// The fast reader of stored JSON, leniently over the line's own fields; what
// it leaves (a number beyond simdjson's range, a text deeper than lines go, an
// odd form it does not know) goes to the careful reader, which decides as the
// lenient reader of records does.
struct PriceLinesReader::Fast {
  simdjson::dom::parser parser;
  bool usable = false;

  Fast() { usable = parser.allocate(4096, kFastDepth) == simdjson::SUCCESS; }

  // False when the careful reader must decide.
  bool read(std::string_view text, std::vector<floor::Line>& out) {
    if (!usable || text.size() >= static_cast<size_t>(kMaxJSONValues)) return false;
    return bind::fast::readText<bind::fast::Policy::lenient>(parser, text, out);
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

bool PriceLinesReader::readFast(std::string_view text, std::vector<floor::Line>& out) { return fast_->read(text, out); }

std::vector<floor::Line> storedLines(const std::string& text) {
  thread_local PriceLinesReader reader;
  std::vector<floor::Line> out;
  reader.read(text, out);
  return out;
}

}  // namespace vt::backoffice
