#pragma once
// The money tests: the small shop with the tournaments' stand-in, and the
// books' invariants checked after every test besides the floor's own.
#include "testing/shop_fixture.h"

namespace vt::testing {

class MoneyFixture : public ShopFixture {
 protected:
  void wireApp(App& a) override { standInForTournaments(a); }

  void TearDown() override {
    if (app && app->db) {
      checkMoney();
      checkInvariants();
    }
    ShopFixture::TearDown();
  }
};

}  // namespace vt::testing
