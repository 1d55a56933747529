#pragma once
// Logins: random tokens held in memory and in a cookie, the user of every
// request, the login screen's information, the screen lock, and the block
// after five wrong PINs.
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/api.h"
#include "core/util.h"

namespace vt::access {

inline constexpr const char* kTokenCookie = "vt_token";
inline constexpr int64_t kBlockSeconds = 300;
inline constexpr int kMaxWrongPINs = 5;

// The login tokens of one App, in memory only: a restart logs everybody out.
// Every call holds the mutex for one map operation.
class Logins {
 public:
  void add(const std::string& token, int64_t userID);
  void remove(const std::string& token);
  // Replaces the map by an empty one: no token given out before counts any more.
  void clear();
  // The user id a token names, 0 for none.
  int64_t userOf(const std::string& token);
  size_t size();

 private:
  std::mutex m_;
  std::unordered_map<std::string, int64_t> tokens_;
};

// The logins of app (kept among its rooms).
Logins& logins(App& app);

// The value of the first cookie of that name, or nullopt.
std::optional<std::string> cookieValue(const httplib::Request& req, const std::string& name);

// The request's login token: the cookie, else the Authorization header
// without its "Bearer " prefix; "" for none. A cookie, even with an unknown
// token, hides the header.
std::string requestToken(const httplib::Request& req);

// The request's user, none, or ApiError 401 while logins are required. Reads
// only, on the published handle, so it needs no lock.
std::optional<User> authenticate(App& app, const httplib::Request& req);

// {required, user, users, recovery, shop}: the login screen's information
// (cookie only); recovery tells whether a forgotten PIN can be recovered here,
// shop is the open database's general.shop_name ("" with none open). Never fails.
json authInfo(App& app, const httplib::Request& req);

// Ends every login of app.
void clearAuthSessions(App& app);

// Whether an active administrator with a PIN exists (logins may be required).
bool canRequireLogins(App& app, db::Q& q);

// Where a request comes from: this machine (the front desk's own window, on a
// loopback address) or the network (any other address, once -lan opens the
// port to it). The failed-PIN block and PIN recovery keep their counts apart
// for the two, so that nobody on the network can spend the front desk's
// share: each side has the same limits, and what the network does counts
// against the network alone, from however many addresses it comes.
enum class Side { ThisMachine, Network };

// What tells the sides apart, on the App's rooms. The program never changes
// it; a test names some loopback addresses of its own as the network's, to
// stand for the several machines of a LAN that one test host cannot be.
struct Sides {
  std::function<bool(std::string_view address)> thisMachine = isLoopbackAddress;
};
Sides& sides(App& app);
Side sideOf(App& app, const httplib::Request& req);

// The failed-PIN block, kept in the meta table for each side apart. Caller
// holds wmu: the count read by pinAttempt cannot change before it is written
// back.
bool pinAttemptAllowed(App& app, db::Q& q, Side side, int64_t userID);
void pinAttempt(App& app, db::Q& q, Side side, int64_t userID, bool success);

json authMe(Ctx& c);
void authLogin(Ctx& c);   // raw
void authLogout(Ctx& c);  // raw
json lockScreen(Ctx& c);

// Registers this room's routes on app.
void install(App& app);

}  // namespace vt::access
