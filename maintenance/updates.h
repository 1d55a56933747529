#pragma once
// The update policy: the newest verified release kept for the client, the
// required release stored on disk so its minimum version holds across
// restarts, the check at start-up and every 15 minutes, the status routes, and
// the installation started from the machine itself.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/api.h"
#include "core/update.h"
#include "maintenance/releases.h"
#include "platform/platform.h"

namespace vt::maintenance {

// The file in the data folder that holds the required release's envelope.
inline constexpr const char* kRequiredUpdateFile = "required-update.json";

// The steps of a refresh and an installation that reach outside, each
// replaceable as a whole (on the App's rooms, so a test changes its own App's).
struct UpdateSteps {
  std::function<UpdateRelease(App&)> fetch = fetchUpdate;
  std::function<std::string(App&, const UpdateRelease&, const std::string& folder)> download = downloadUpdate;
  // Whether this build can run the installer, and starting it hidden without
  // waiting for it: the platform's. Tests pass the check and record the start.
  std::function<bool()> canInstall = platform::canRunUpdateInstaller;
  std::function<void(const std::string& program, const std::vector<std::string>& args)> start = platform::startHidden;
};
UpdateSteps& updateSteps(App& app);

// The status answer: current, release, available, required, checking,
// can_install.
json updateStatusOf(App& app);

// Holds a verified release: the latest when it is not older than the one
// held, the required one (stored first) when its minimum version is above the
// held one's. Throws Error when the required release cannot be stored.
void rememberUpdate(App& app, const UpdateRelease& release);

// At start-up: the stored required release, verified again, becomes the
// required and the latest one. Any failure leaves both unset, unreported.
void loadUpdatePolicy(App& app);

// Fetches and remembers the channel's release, unless the last attempt began
// less than 30 seconds ago. Marks the first check done either way it ends.
// Throws Error with the text the user sees.
void refreshUpdatePolicy(App& app);

// A refresh now and every 900 seconds until the App's stop.
void updateLoop(App& app);

// The installer's command line, in its order.
std::vector<std::string> installerArguments(const std::string& dataRoot, int port, bool lan,
                                            const std::string& programDir);

json updateStatus(Ctx& c);
json checkUpdate(Ctx& c);
json installUpdate(Ctx& c);

// Registers the update routes.
void installUpdates(App& app);

}  // namespace vt::maintenance
