// Tournament documents, each stored whole in one row, written only at the
// version their writer loaded, and kept decoded beside their texts.
#include <openssl/rand.h>

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "core/api.h"
#include "core/json_writer.h"
#include "tournaments/room.h"
#include "tournaments/engine/digest.h"
#include "tournaments/messages.h"

namespace vt::tournaments {
namespace {

// The stored-row reader's bound on values would refuse a document near its
// audit limit (fifty thousand rows of five values each), which the audit
// limit itself already bounds; only the nesting is bounded here. A text as
// this house writes it is read without the tree; any other goes through it.
Cup decode(int64_t id, const std::string& text) {
  Cup c;
  if (engine::cupFromTextFast(text, c)) return c;
  std::string where = "tournament " + std::to_string(id) + ": cup document: ";
  if (jsonShape(text).depth > kMaxJSONDepth) throw Error(where + "nested too deeply");
  json j = json::parse(text, nullptr, false);
  if (j.is_discarded()) throw Error(where + "not JSON");
  if (auto err = engine::cupFromJSON(j, c)) throw Error("tournament " + std::to_string(id) + ": " + err->message);
  return c;
}

}  // namespace

void fail(const engine::CupErr& e) {
  if (e.status >= 500) throw Error(e.message);
  throw ApiError(e.status, e.message);
}

std::string cupText(const Cup& c, size_t expected) {
  std::string text;
  text.reserve(expected);
  jw::Writer w(text);
  jw::put(w, c);
  // The tree's dump refuses broken UTF-8 where the writer replaces it; a
  // replacement character in the text is rare enough to let the tree decide.
  if (text.find("\xEF\xBF\xBD") != std::string::npos) return engine::cupToJSON(c).dump();
  return text;
}

namespace {

// Whether every ranged integer of the document lies in its range, as its
// decode demands: a document that would not decode again is never kept, so
// that reading it fails as it would without the keep.
template <class T>
bool fits(const T&);
template <class T>
bool fits(const std::optional<T>& v);
template <class T>
bool fits(const std::vector<T>& v);
template <jw::Recorded T>
bool fits(const T& v);

template <class R, class M>
bool fieldFits(const R& v, const bind::Field<R, M>& f) {
  if constexpr (std::is_same_v<M, int64_t>)
    if (f.ranged && (v.*f.member < f.range.lo || v.*f.member > f.range.hi)) return false;
  return fits(v.*f.member);
}

template <class T>
bool fits(const T&) {
  return true;
}
template <class T>
bool fits(const std::optional<T>& v) {
  return !v || fits(*v);
}
template <class T>
bool fits(const std::vector<T>& v) {
  return std::all_of(v.begin(), v.end(), [](const T& e) { return fits(e); });
}
template <jw::Recorded T>
bool fits(const T& v) {
  return std::apply([&](const auto&... f) { return (fieldFits(v, f) && ...); },
                    vtFields(static_cast<const T*>(nullptr)).list);
}

// The kept documents of one App. Bounded by their texts' bytes (a decoded
// document takes a few times its text): enough for the tournaments a shop
// runs at once, while a list of many closed ones decodes them in turn, as it
// did before anything was kept. The least recently used goes first.
constexpr size_t kKeptBytes = size_t(16) << 20;

class CupKeep {
 public:
  std::optional<CupView> find(int64_t id, std::string_view stored) {
    std::lock_guard l(m_);
    auto it = byID_.find(id);
    if (it == byID_.end() || *it->second.stored != stored) return std::nullopt;
    it->second.used = ++clock_;
    return it->second.view;
  }

  void put(int64_t id, std::shared_ptr<const std::string> stored, CupView view) {
    size_t bytes = stored->size() + (view.text == stored ? 0 : view.text->size());
    if (bytes > kKeptBytes / 2) return;
    std::lock_guard l(m_);
    if (auto it = byID_.find(id); it != byID_.end()) {
      bytes_ -= it->second.bytes;
      byID_.erase(it);
    }
    while (bytes_ + bytes > kKeptBytes && !byID_.empty()) {
      auto oldest = std::min_element(byID_.begin(), byID_.end(),
                                     [](const auto& a, const auto& b) { return a.second.used < b.second.used; });
      bytes_ -= oldest->second.bytes;
      byID_.erase(oldest);
    }
    byID_[id] = Kept{std::move(stored), std::move(view), bytes, ++clock_};
    bytes_ += bytes;
  }

 private:
  struct Kept {
    std::shared_ptr<const std::string> stored;  // the row's text it was read from
    CupView view;
    size_t bytes = 0;
    uint64_t used = 0;
  };
  std::mutex m_;
  std::unordered_map<int64_t, Kept> byID_;
  size_t bytes_ = 0;
  uint64_t clock_ = 0;
};

CupKeep& keep(App& app) { return app.rooms.get<CupKeep>(); }

// The row's text without a copy where it is text.
template <class F>
auto withText(const db::Row& r, size_t col, F&& fn) {
  if (const auto* p = std::get_if<std::string>(&r.at(col))) return fn(std::string_view(*p));
  std::string owned = r.s(col);
  return fn(std::string_view(owned));
}

CupView viewOf(App& app, int64_t id, std::string_view stored) {
  if (auto kept = keep(app).find(id, stored)) return *kept;
  auto text = std::make_shared<const std::string>(stored);
  auto cup = std::make_shared<const Cup>(decode(id, *text));
  CupView v{cup, text};
  if (std::string again = cupText(*cup, text->size()); again != *text)
    v.text = std::make_shared<const std::string>(std::move(again));
  keep(app).put(id, std::move(text), v);
  return v;
}

}  // namespace

CupView cupView(App& app, db::Q& q, int64_t id) {
  auto row = q.queryOne("SELECT document FROM tournaments WHERE id=?", id);
  if (!row) throw NoRowError();
  return withText(*row, 0, [&](std::string_view text) { return viewOf(app, id, text); });
}

std::string cupStore(db::Tx& t, Cup& c, int64_t oldVersion, int64_t at, size_t expected) {
  c.version = oldVersion + 1;
  std::string text = cupText(c, expected);
  auto changed = t.exec("UPDATE tournaments SET version=?, state=?, document=?, updated_at=? WHERE id=? AND version=?",
                        c.version, c.state, text, at, c.id, oldVersion)
                     .rowsAffected;
  if (changed != 1) throw ApiError(409, msg::kCupStoreStale);
  return text;
}

void cupKeep(App& app, Cup c, std::shared_ptr<const std::string> text) {
  if (!fits(c)) return;
  int64_t id = c.id;
  keep(app).put(id, text, CupView{std::make_shared<const Cup>(std::move(c)), text});
}

namespace {

std::vector<Stored> readRows(App& app, db::Q& q, const char* sql) {
  std::vector<Stored> out;
  q.each(sql, [&](const db::Row& r) {
    Stored s;
    s.id = r.i(0);
    try {
      s.cup = withText(r, 1, [&](std::string_view text) { return viewOf(app, s.id, text).cup; });
    } catch (const std::exception& e) {
      s.failure = e.what();
    }
    out.push_back(std::move(s));
  });
  return out;
}

}  // namespace

std::vector<Stored> cupReadAll(App& app, db::Q& q) {
  return readRows(app, q, "SELECT id, document FROM tournaments ORDER BY id DESC");
}

// The condition is the partial index's own, word for word, so the read walks
// that index and never the finished tournaments.
constexpr const char* kHoldingRows =
    "SELECT id, document FROM tournaments WHERE state NOT IN "
    "('draft','registration','ready','finished','closed','cancelled') ORDER BY id DESC";

std::vector<Stored> cupReadHolding(App& app, db::Q& q) { return readRows(app, q, kHoldingRows); }

std::optional<std::string> cupHoldingUnreadable(db::Q& q) {
  std::optional<std::string> failure;
  q.each(kHoldingRows, [&](const db::Row& r) {
    if (failure) return;
    try {
      decode(r.i(0), r.s(1));
    } catch (const std::exception& e) {
      failure = e.what();
    }
  });
  return failure;
}

std::vector<Cup> cupLoadAll(App& app, db::Q& q) {
  std::vector<Cup> out;
  for (auto& s : cupReadAll(app, q)) {
    if (!s.cup) throw Error(s.failure);
    out.push_back(*s.cup);
  }
  return out;
}

std::string cupRandom() {
  unsigned char bytes[24];
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw Error("secure random source failed");
  return engine::detail::hex(bytes, sizeof bytes);
}

std::string cupHash(const json& value) { return engine::detail::hex(engine::detail::sha256(value.dump())); }

}  // namespace vt::tournaments
