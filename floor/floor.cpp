#include "floor/floor.h"

#include "floor/board.h"
#include "floor/catalog.h"

namespace vt::floor {

void install(App& app) {
  Hooks& h = app.hooks;
  h.state.push_back({"floor board", boardState});
  h.bootstrap.push_back({"stations", [](App&, db::Q& q) { return json(listStations(q)); },
                         BootstrapPart::OnFailure::FailsRequest});
  h.bootstrap.push_back({"tariffs", [](App&, db::Q& q) { return json(listTariffs(q)); },
                         BootstrapPart::OnFailure::SentAsNull});
  h.leaveWork.push_back({"live plays", [](App&, db::Q& q) {
                           return q.queryInt("SELECT COUNT(*) FROM sessions WHERE status IN ('active','paused')") > 0;
                         }});
}

}  // namespace vt::floor
