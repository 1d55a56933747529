#include "app/wiring.h"

#include "access/auth.h"
#include "backoffice/backoffice.h"
#include "backoffice/workday.h"
#include "money/workday.h"
#include "core/log.h"
#include "floor/board.h"
#include "floor/floor.h"
#include "maintenance/backups.h"
#include "maintenance/demo_seed.h"
#include "maintenance/setup.h"
#include "maintenance/updates.h"
#include "tournaments/tournaments.h"

namespace vt {

// Every seam of the house, a line each. A seam is declared by the room that
// calls it and filled here with the function of the room that answers it; a
// seam whose answering room is not built yet keeps its declared default.
void wire(App& app) {
  // The rooms register their routes, their parts of the live state and the
  // bootstrap, and their reasons to hold the workspace switch. The order of
  // these calls is the order those parts run in: the board is read before the
  // cash day is opened, as the live state reads them.
  access::install(app);
  floor::install(app);
  backoffice::install(app);
  tournaments::install(app);
  maintenance::install(app);
  maintenance::installSetup(app);
  maintenance::installUpdates(app);

  // The opening steps of every database open, in order: the demo's sample
  // shop, the sample tournaments, then the open cash day.
  app.hooks.onOpen = {maintenance::seed, tournaments::seedCups, money::openCashDayOnOpen};

  // The frame's calls into access.
  app.hooks.authenticate = access::authenticate;
  app.hooks.authInfo = access::authInfo;
  app.hooks.dropLogins = access::clearAuthSessions;
  app.hooks.canRequireLogins = access::canRequireLogins;

  // The frame's and the back office's calls into maintenance. The close's
  // backup is the day's automatic one, copied behind the close's answer; its
  // outcome does not change the close.
  app.hooks.autoBackupOnStart = maintenance::autoBackupOnStart;
  app.hooks.sweepOnStart = maintenance::sweepOnStart;
  app.hooks.loadUpdatePolicy = maintenance::loadUpdatePolicy;
  app.hooks.updateLoop = maintenance::updateLoop;
  backoffice::seams(app).closeBackup = maintenance::autoBackupBehind;

  // The floor's question to the tournaments: which stations a match holds.
  floor::seams(app).cupHeld = tournaments::cupHeldStations;
}

}  // namespace vt
