// Rows that the tournament routes stored before the document's records were
// declared through the shared binding (stored_cups.inc, captured from a played
// set of tournaments): every document reads and writes back byte for byte,
// and every receipt still matches its request sent again, so an old retry is
// answered, not refused.
#include <gtest/gtest.h>

#include "core/db.h"
#include "tournaments/engine/engine.h"
#include "tournaments/fixture.h"

namespace vt::testing {
namespace {

namespace text = cuptext;
using tournaments::engine::Cup;
using tournaments::engine::cupFromJSON;
using tournaments::engine::cupToJSON;

#include "tournaments/stored_cups.inc"

struct CupRow {
  int64_t version = 0;
  std::string state;
  std::string document;
  int64_t updated_at = 0;
};
VT_ROW(CupRow, version, state, document, updated_at)

struct ReceiptRow {
  std::string request_id;
  std::string payload_hash;
  int64_t cup_id = 0;
  int64_t created_at = 0;
};
VT_ROW(ReceiptRow, request_id, payload_hash, cup_id, created_at)

class StoredCups : public CupFixture {
 protected:
  // The rows as they were stored, each tournament under its own id.
  void seed() {
    for (const StoredCup& s : kStoredCups) {
      int64_t id =
          db::insertRow(*app->db, "tournaments", CupRow{s.version, s.state, s.document, s.updated_at}).lastInsertId;
      ASSERT_EQ(id, s.id);
    }
    for (const StoredReceipt& r : kStoredReceipts)
      db::insertRow(*app->db, "tournament_commands", ReceiptRow{r.request_id, r.payload_hash, r.cup_id, r.created_at});
  }
  static const char* documentOf(int64_t id) {
    for (const StoredCup& s : kStoredCups)
      if (s.id == id) return s.document;
    ADD_FAILURE() << "no stored tournament " << id;
    return "";
  }
};

TEST_F(StoredCups, DocumentsReadAndWriteBackByteForByte) {
  for (const StoredCup& s : kStoredCups) {
    Cup c;
    auto err = cupFromJSON(json::parse(s.document), c);
    ASSERT_FALSE(err.has_value()) << s.id << ": " << err->message;
    EXPECT_EQ(c.version, s.version) << s.id;
    EXPECT_EQ(c.state, s.state) << s.id;
    EXPECT_EQ(cupToJSON(c).dump(), s.document) << s.id;
  }

  // And through the routes, which read the rows and answer them re-encoded.
  seed();
  for (const StoredCup& s : kStoredCups) {
    Reply r = get(cupPath(s.id));
    ASSERT_EQ(r.status, 200) << s.id << ": " << r.text;
    EXPECT_EQ(r["cup"].dump(), s.document) << s.id;
  }
  EXPECT_EQ(get("/api/tournaments")["items"].size(), std::size(kStoredCups));
}

TEST_F(StoredCups, OldRetriesStillMatchTheirReceipts) {
  seed();
  std::string before = snapshot(kCupTables);
  for (const StoredReceipt& rc : kStoredReceipts) {
    Reply r = callText("POST", rc.path, rc.body);
    ASSERT_EQ(r.status, 200) << rc.request_id << ": " << r.text;
    EXPECT_EQ(r["cup"].dump(), documentOf(rc.cup_id)) << rc.request_id << ": the document as it stands";
  }
  EXPECT_EQ(snapshot(kCupTables), before) << "a retry applies nothing";

  // The receipts are compared, not passed over: the same request id with
  // another reason is another payload.
  const StoredReceipt* command = nullptr;
  for (const StoredReceipt& rc : kStoredReceipts)
    if (std::string(rc.path).ends_with("/command")) command = &rc;
  ASSERT_NE(command, nullptr);
  json changed = json::parse(command->body);
  changed["reason"] = "دلیل دیگر";
  Reply r = callText("POST", command->path, changed.dump());
  EXPECT_EQ(r.status, 409) << r.text;
  EXPECT_EQ(r["error"], text::kDuplicateRequest);
  EXPECT_EQ(snapshot(kCupTables), before);
}

}  // namespace
}  // namespace vt::testing
