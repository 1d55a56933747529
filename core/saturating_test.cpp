#include "core/saturating.h"

#include <gtest/gtest.h>

namespace vt {
namespace {

// The counts the core's arithmetic serves outside money: a disk's free bytes
// (blocks × block size), a file's size grown piece by piece, an instant plus a
// length of minutes. Each stays at its bound instead of wrapping to a small or
// negative figure that would pass a size check or open a false free slot.
TEST(Saturating, CountsStopAtTheBounds) {
  struct Case {
    const char* name;
    int64_t got, want;
  };
  const Case kCases[] = {
      {"free bytes of a vast disk", mulSat(kMaxInt / 2, 4096), kMaxInt},
      {"free bytes of a small disk", mulSat(1000, 4096), 4096000},
      {"free bytes less a reserve larger than them", subSat(kMinInt + 5, 10), kMinInt},
      {"a size grown past the top", addSat(kMaxInt - 3, 4), kMaxInt},
      {"a size grown below it", addSat(kMaxInt - 4, 4), kMaxInt},
      {"an instant far in the future plus a grace", addSat(kMaxInt - 1, 300), kMaxInt},
      {"a match's minutes in milliseconds", mulSat(kMaxInt / 1000, 60000), kMaxInt},
      {"a negative length times minutes", mulSat(kMinInt / 1000, 60000), kMinInt},
      {"an instant before the epoch less a length", subSat(kMinInt, 1), kMinInt},
      {"an instant less a negative length", subSat(kMaxInt, -1), kMaxInt},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.got, c.want);
  }
}

}  // namespace
}  // namespace vt
