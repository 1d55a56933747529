// Tournament documents, each stored whole in one row, written only at the
// version their writer loaded.
#include <openssl/rand.h>

#include "core/api.h"
#include "tournaments/room.h"
#include "tournaments/engine/digest.h"
#include "tournaments/messages.h"

namespace vt::tournaments {
namespace {

// The stored-row reader's bound on values would refuse a document near its
// audit limit (fifty thousand rows of five values each), which the audit
// limit itself already bounds; only the nesting is bounded here.
Cup decode(int64_t id, const std::string& text) {
  std::string where = "tournament " + std::to_string(id) + ": cup document: ";
  if (jsonShape(text).depth > kMaxJSONDepth) throw Error(where + "nested too deeply");
  json j = json::parse(text, nullptr, false);
  if (j.is_discarded()) throw Error(where + "not JSON");
  Cup c;
  if (auto err = engine::cupFromJSON(j, c)) throw Error("tournament " + std::to_string(id) + ": " + err->message);
  return c;
}

}  // namespace

void fail(const engine::CupErr& e) {
  if (e.status >= 500) throw Error(e.message);
  throw ApiError(e.status, e.message);
}

Cup cupLoad(db::Q& q, int64_t id) {
  auto row = q.queryOne("SELECT document FROM tournaments WHERE id=?", id);
  if (!row) throw NoRowError();
  return decode(id, row->s(0));
}

json cupStore(db::Q& q, Cup& c, int64_t oldVersion, int64_t at) {
  c.version = oldVersion + 1;
  json stored = engine::cupToJSON(c);
  std::string text = stored.dump();
  auto changed = q.exec("UPDATE tournaments SET version=?, state=?, document=?, updated_at=? WHERE id=? AND version=?",
                        c.version, c.state, text, at, c.id, oldVersion)
                     .rowsAffected;
  if (changed != 1) throw ApiError(409, msg::kCupStoreStale);
  return stored;
}

namespace {

std::vector<Stored> readRows(db::Q& q, const char* sql) {
  std::vector<Stored> out;
  q.each(
      sql,
      [&](const db::Row& r) {
        Stored s;
        s.id = r.i(0);
        try {
          s.cup = decode(s.id, r.s(1));
        } catch (const std::exception& e) {
          s.failure = e.what();
        }
        out.push_back(std::move(s));
      });
  return out;
}

}  // namespace

std::vector<Stored> cupReadAll(db::Q& q) { return readRows(q, "SELECT id, document FROM tournaments ORDER BY id DESC"); }

std::vector<Stored> cupReadHolding(db::Q& q) {
  // The condition is the partial index's own, word for word, so the read
  // walks that index and never the finished tournaments.
  return readRows(q,
                  "SELECT id, document FROM tournaments WHERE state NOT IN "
                  "('draft','registration','ready','finished','closed','cancelled') ORDER BY id DESC");
}

std::vector<Cup> cupLoadAll(db::Q& q) {
  std::vector<Cup> out;
  for (auto& s : cupReadAll(q)) {
    if (!s.cup) throw Error(s.failure);
    out.push_back(std::move(*s.cup));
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
