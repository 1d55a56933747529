#pragma once
// A query interface whose reads fail, as a locked or damaged file would, and
// which counts the writes it was asked for: proves that "could not read" is
// never taken for "absent".
#include <optional>
#include <string_view>
#include <vector>

#include "core/db.h"

namespace vt::testing {

class FailingQ : public db::Q {
 public:
  db::ExecResult execv(std::string_view, const std::vector<db::Value>&) override {
    writes++;
    return {};
  }
  std::vector<db::Row> queryv(std::string_view, const std::vector<db::Value>&) override {
    throw Error("disk I/O error", Error::Kind::Db, 0, 10 /* SQLITE_IOERR */);
  }
  std::optional<db::Row> queryOnev(std::string_view s, const std::vector<db::Value>& a) override {
    queryv(s, a);
    return std::nullopt;
  }
  int writes = 0;
};

}  // namespace vt::testing
