#include "core/neighbours.h"

#include "core/app.h"

namespace vt {

Neighbours& neighbours() {
  static Neighbours n{
      [](App&) {},
      [](App&) {},
      [](App& app, db::Q&) { return CashDay{0, nowMs(app), 0}; },
      [](App&) {},
      [](App& app) { app.stop.wait(); },
      [](App&) {},
      [](App&, const httplib::Request&) { return std::optional<User>(); },
      {},
  };
  return n;
}

}  // namespace vt
