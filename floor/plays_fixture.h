#pragma once
// The plays' tests: the small shop, a stand-in for the stations a tournament
// match holds, and the invariants of the floor checked after every test.
#include "testing/shop_fixture.h"

namespace vt::testing {

class PlayFixture : public ShopFixture {
 protected:
  void wireApp(App& a) override { standInForTournaments(a); }

  void TearDown() override {
    if (app && app->db) checkInvariants();
    ShopFixture::TearDown();
  }
};

}  // namespace vt::testing
