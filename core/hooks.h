#pragma once
// What the frame calls in the rooms above it, hung on the App so each App (and
// each test) has its own set. app/wiring fills them in; until a room is wired,
// each entry does the least the frame can live with (see defaultHooks).
#include <httplib.h>

#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "core/db.h"
#include "core/user.h"

namespace vt {

struct App;
class Router;
using json = nlohmann::json;

// A room's share of the live state. The object it returns is merged into the
// answer key by key, nested objects included, in the order the parts were
// registered (which is the order their reads run). A part that throws fails the
// request, so a part whose figures may fail alone catches inside itself.
struct StatePart {
  std::string name;
  std::function<json(App&, db::Q&)> build;
};

// One key of the bootstrap, built by the room that owns the list.
struct BootstrapPart {
  enum class OnFailure { FailsRequest, SentAsNull };
  std::string key;
  std::function<json(App&, db::Q&)> build;
  OnFailure onFailure = OnFailure::FailsRequest;
};

// Something that holds the shop's database in place now: live plays,
// running tournament matches. The workspace switch, a restore and an update's
// installation each ask for the checks their own rule names and answer with
// their own text.
struct BusyCheck {
  std::string name;  // kBusyPlays, kBusyMatches, or a test's own
  std::function<bool(App&, db::Q&)> holds;
};
inline constexpr const char* kBusyPlays = "live plays";
inline constexpr const char* kBusyMatches = "tournament matches";

// A step of every database open, run after the migrations on the handle being
// opened (not necessarily the App's own yet: the workspace switch opens the new
// workspace beside the running one), for the mode it is opened as. Throws on
// failure, which fails the open.
using OpenStep = std::function<void(App&, db::DB&, const std::string& mode)>;

struct Hooks {
  // The logged-in user of a request, or none; throws ApiError 401 while logins
  // are required and none came. Only reads, and on the published handle
  // (App::published): the frame calls it before it takes any lock.
  std::function<std::optional<User>(App&, const httplib::Request&)> authenticate;
  // The bootstrap's login block: {required, user, users}. Never throws.
  std::function<json(App&, const httplib::Request&)> authInfo;
  // Ends every login at once (the workspace switch and the restore do this).
  std::function<void(App&)> dropLogins;
  // Whether an active administrator with a PIN exists, so that logins may be
  // required (the settings check it before turning them on). Sees q's
  // uncommitted rows; throws on a failed read.
  std::function<bool(App&, db::Q&)> canRequireLogins;

  // Start-up: the required-update policy (never throws), the update check loop
  // (returns once the App's stop event fires) and the day's automatic backup
  // (logs its own failure).
  std::function<void(App&)> loadUpdatePolicy;
  std::function<void(App&)> updateLoop;
  std::function<void(App&)> autoBackupOnStart;
  // What a crash left unfinished, removed before the first answer (never fails).
  std::function<void(App&)> sweepOnStart;

  std::vector<OpenStep> onOpen;
  std::vector<std::function<void(Router&)>> routes;
  std::vector<StatePart> state;
  std::vector<BootstrapPart> bootstrap;
  std::vector<BusyCheck> busy;
};

// Nobody logged in, no update policy, no backup, and no parts: what the frame
// runs with before any room is wired.
Hooks defaultHooks();

// The first of the app's busy checks that holds now, among those named in
// only (every one when empty); none when nothing holds. Each runs only when
// the ones before it found nothing; a failed read is passed on.
std::optional<std::string> busyWith(App& app, db::Q& q, std::initializer_list<std::string_view> only = {});

// Each room's own state kept on the App (its seams, the login tokens), found by
// type so that the core need not know it. Made on first use.
class Rooms {
 public:
  template <class T>
  T& get() {
    std::lock_guard l(m_);
    auto& slot = byType_[std::type_index(typeid(T))];
    if (!slot) slot = std::make_shared<T>();
    return *static_cast<T*>(slot.get());
  }

 private:
  std::mutex m_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> byType_;
};

}  // namespace vt
