#include "access/recovery.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "access/auth.h"
#include "access/messages.h"
#include "access/pin.h"
#include "access/users.h"
#include "core/crypto.h"
#include "core/database.h"
#include "core/files.h"
#include "core/http.h"
#include "core/https.h"
#include "core/log.h"
#include "core/messages.h"
#include "core/util.h"

namespace vt::access {
namespace {

using namespace std::chrono_literals;

constexpr int64_t kPendingSeconds = 600;
constexpr int64_t kProofWindowSeconds = 900;
constexpr size_t kAnswerCap = 32768;
constexpr auto kServiceTimeout = 20s;
// How long a request waits for its side's call in flight to end: that call's
// whole time-out and a margin.
constexpr auto kTurnWait = kServiceTimeout + 5s;

// Where each side keeps its pending recovery and its counts. This machine's
// are the keys a build from before the sides kept for everybody.
struct SideKeys {
  const char* pending;
  const char* limits;
};
constexpr SideKeys kThisMachineKeys{"pin_recovery", "pin_recovery_limits"};
constexpr SideKeys kNetworkKeys{"pin_recovery_net", "pin_recovery_limits_net"};

const SideKeys& keysOf(Side side) { return side == Side::ThisMachine ? kThisMachineKeys : kNetworkKeys; }

struct RequestIn {
  int64_t user_id = 0;
};
VT_RECORD(RequestIn, user_id)

struct CompleteIn {
  std::string code;
  std::string pin;
};
VT_RECORD(CompleteIn, code, pin)

// Unreadable text counts as none.
std::optional<PendingRecovery> pendingRecovery(db::Q& q, const SideKeys& keys) {
  std::optional<json> j = parseStored(getMeta(q, keys.pending));
  if (!j || !j->is_object()) return std::nullopt;
  PendingRecovery p;
  lenient(*j, p);
  if (p.user_id <= 0 || p.nonce.empty()) return std::nullopt;
  return p;
}

// The limits' counts of one side, each a list of Unix seconds, kept in meta
// so that a restart forgets none:
//   "ask:<user>@<address>"  requests answered with a challenge, for one user from one address
//   "addr:<address>"        requests answered with a challenge, from one address
//   "wrong:<user>"          codes the service refused for the user, on this side
using Counts = std::map<std::string, std::vector<int64_t>>;

std::string askKey(int64_t userID, const std::string& address) {
  return "ask:" + std::to_string(userID) + "@" + address;
}
std::string addressKey(const std::string& address) { return "addr:" + address; }
std::string wrongKey(int64_t userID) { return "wrong:" + std::to_string(userID); }

// What still counts now: requests of the last ten minutes, wrong codes of
// today's local date.
Counts loadCounts(db::Q& q, const SideKeys& keys, int64_t now) {
  Counts out;
  std::optional<json> j = parseStored(getMeta(q, keys.limits));
  if (!j || !j->is_object()) return out;
  int64_t today = dayKey(now * 1000);
  for (auto it = j->begin(); it != j->end(); ++it) {
    std::vector<int64_t> times;
    bind::lenient(*it, times);
    bool daily = it.key().starts_with("wrong:");
    // An instant ahead of now counts for nothing: a clock set back must not
    // hold anybody out.
    std::erase_if(times, [&](int64_t t) {
      if (t > now) return true;
      if (!daily) return t <= now - kRecoveryWindowSeconds;
      // Two days back is yesterday or before in any zone.
      return t <= now - 2 * 86400 || dayKey(t * 1000) != today;
    });
    if (!times.empty()) out[it.key()] = std::move(times);
  }
  return out;
}

size_t countOf(const Counts& counts, const std::string& key) {
  auto it = counts.find(key);
  return it == counts.end() ? 0 : it->second.size();
}

void saveCounts(db::Q& q, const SideKeys& keys, const Counts& counts) {
  json j = json::object();
  for (const auto& [key, times] : counts)
    if (!times.empty()) j[key] = times;
  setMeta(q, keys.limits, dumpJSON(j));
}

bool closedToday(const Counts& counts, int64_t userID) {
  return countOf(counts, wrongKey(userID)) >= static_cast<size_t>(kRecoveryWrongCodesPerDay);
}

// The service answered, and refused the code.
struct CodeRefused : ApiError {
  CodeRefused() : ApiError(400, msg::kRecoveryRefused) {}
};

// One call of the account service: the body's keys go in alphabetical order
// (the object keeps them so), the answer must be 200 and one JSON object.
json recoveryCall(App& app, const json& body) {
  const std::string& origin = app.services.accountOrigin;
  // Without an address nothing is contacted.
  if (!https::parseOrigin(origin)) throw ApiError(400, msg::kRecoveryUnreachable);
  std::string url = origin + "/account/?qrv_pin_recovery=1";
  https::Request req;
  req.method = "POST";
  req.url = url;
  req.body = dumpJSON(body);
  req.contentType = "application/json";
  req.timeout = kServiceTimeout;
  req.trustedCA = app.services.trustedCA;
  std::string text;
  req.sink = [&](std::string_view piece) {
    text.append(piece.substr(0, kAnswerCap - text.size()));
    return text.size() < kAnswerCap;
  };
  https::Answer answer;
  try {
    answer = https::exchange(req);
  } catch (const Error& e) {
    logf("pin recovery: the account service did not answer: {}", e.what());
    throw ApiError(400, msg::kRecoveryUnreachable);
  }
  if (answer.status == kCodeRefusedStatus) throw CodeRefused();
  if (answer.status != 200) throw ApiError(400, msg::kRecoveryRefused);
  std::optional<json> j = parseStored(text);
  if (!j || !j->is_object()) throw ApiError(400, msg::kRecoveryBadAnswer);
  return *j;
}

bool textIs(const json& j, const char* key, const std::string& want) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() && it->get_ref<const std::string&>() == want;
}

std::optional<int64_t> integerOf(const json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end()) return std::nullopt;
  try {
    int64_t v = 0;
    bind::strict(*it, v, key);
    return v;
  } catch (const BindError&) {
    return std::nullopt;
  }
}

// The service's proof that the code was right, for this pending recovery,
// this machine and this workspace, and still fresh.
void checkProof(App& app, const std::string& proof, const PendingRecovery& pending, const std::string& machine,
                int64_t now) {
  size_t dot = proof.find('.');
  if (dot == std::string::npos || proof.find('.', dot + 1) != std::string::npos)
    throw ApiError(400, msg::kRecoveryBadProof);
  std::string payload, signature;
  try {
    payload = crypto::decodeBase64URL(std::string_view(proof).substr(0, dot));
    signature = crypto::decodeBase64URL(std::string_view(proof).substr(dot + 1));
  } catch (const Error&) {
    throw ApiError(400, msg::kRecoveryBadSignature);
  }
  std::optional<std::string> key = crypto::decodeHex(app.services.accountKey);
  if (!key || key->size() != 32 || !crypto::verifyEd25519(*key, std::string(kProofSignPrefix) + payload, signature))
    throw ApiError(400, msg::kRecoveryBadSignature);
  std::optional<json> j = parseStored(payload);
  std::optional<int64_t> user = j && j->is_object() ? integerOf(*j, "user_id") : std::nullopt;
  std::optional<int64_t> expires = j && j->is_object() ? integerOf(*j, "expires") : std::nullopt;
  bool ours = user && expires && textIs(*j, "purpose", "pin-reset") && textIs(*j, "machine_id", machine) &&
              textIs(*j, "nonce", pending.nonce) && *user == pending.user_id && textIs(*j, "environment", app.mode) &&
              *expires >= now && *expires <= now + kProofWindowSeconds;
  if (!ours) throw ApiError(400, msg::kRecoveryNotForUs);
}

// The account service is called without wmu, so that a slow answer holds no
// other write; each side may have one call in flight at a time, so that what
// a call was let through on (the pending recovery, the counts) cannot change
// before its answer is stored, as when the call ran under wmu. Both fields are
// read and changed under wmu only.
struct InFlight {
  bool busy = false;
  int64_t asking = 0;  // the user a request in flight asks for; 0 for a completion
};

struct RecoveryCalls {
  std::condition_variable turnFreed;  // waited on with wmu
  InFlight thisMachine, network;
  InFlight& of(Side side) { return side == Side::ThisMachine ? thisMachine : network; }
};

RecoveryCalls& calls(App& app) { return app.rooms.get<RecoveryCalls>(); }

// Under wmu, as the wrapper does before every write.
void refuseWhileUpdating(App& app) {
  if (app.updatePending) throw conflict(vt::msg::kUpdating);
}

// Waits with wmu let go until the side's call in flight has ended, until at
// most until: past it, ApiError 429 (the service is slow for everybody on that
// side, so try again later). Gives wmu back held.
void waitTurn(App& app, std::unique_lock<std::mutex>& wmu, const InFlight& slot,
              std::chrono::steady_clock::time_point until) {
  if (calls(app).turnFreed.wait_until(wmu, until) == std::cv_status::timeout && slot.busy)
    throw ApiError(429, msg::kRecoveryTooMany);
}

// A side's turn at the service, taken under wmu and held to the end of the
// request whichever way it ends; wmu is held again to give it back.
class Turn {
 public:
  Turn(App& app, std::unique_lock<std::mutex>& wmu, InFlight& slot, int64_t asking)
      : app_(app), wmu_(wmu), slot_(slot) {
    slot_ = {true, asking};
  }
  ~Turn() {
    if (!wmu_.owns_lock()) wmu_.lock();
    slot_ = {};
    calls(app_).turnFreed.notify_all();
  }
  Turn(const Turn&) = delete;
  Turn& operator=(const Turn&) = delete;

 private:
  App& app_;
  std::unique_lock<std::mutex>& wmu_;
  InFlight& slot_;
};

bool isMachineID(const std::string& s) {
  return s.size() == 64 &&
         std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

std::string machineID(App& app) {
  std::string path = app.dataDir + "/machine-id";
  if (std::optional<std::string> text = readFile(path)) {
    std::string id = text->substr(0, text->find('\n'));
    if (isMachineID(id)) return id;
  }
  std::string id = randomHex(32);
  writeFileAside(path, id + "\n", 0600);
  return id;
}

bool recoveryOffered(const App& app) {
  return !app.cfg.account_token.empty() && https::parseOrigin(app.services.accountOrigin).has_value();
}

// A route without the write mutex (kNoWriteLock): it takes wmu to read and to
// store the side's pending recovery and counts, and calls the service between.
json recoveryRequest(Ctx& c) {
  App& app = c.app;
  db::Q& q = c.q();
  RequestIn in;
  readJSON(c, in);
  Side side = sideOf(app, c.req);
  const SideKeys& keys = keysOf(side);
  const std::string& from = c.req.remote_addr;
  auto until = std::chrono::steady_clock::now() + kTurnWait;

  std::unique_lock wmu(app.wmu);
  InFlight& slot = calls(app).of(side);
  std::optional<User> user;
  int64_t now = 0;
  Counts counts;
  for (;;) {
    refuseWhileUpdating(app);
    user = findUser(q, in.user_id);
    if (!user || !user->active) throw badRequest(msg::kRecoveryBadUser);
    now = nowSeconds(app);
    counts = loadCounts(q, keys, now);
    if (closedToday(counts, user->id)) throw ApiError(429, msg::kRecoveryClosedToday);
    if (auto p = pendingRecovery(q, keys); p && p->user_id == user->id && p->expires > now)
      return json{{"message", msg::kRecoveryAlreadySent}};
    // A request for the same user is waiting on the service: its code goes
    // to the same mailbox, as a pending one's did.
    if (slot.busy && slot.asking == user->id) return json{{"message", msg::kRecoveryAlreadySent}};
    if (!slot.busy) break;
    waitTurn(app, wmu, slot, until);
  }
  if (app.cfg.account_token.empty()) throw badRequest(msg::kRecoveryNoOwner);
  if (countOf(counts, askKey(user->id, from)) >= static_cast<size_t>(kRecoveryRequestsPerUser) ||
      countOf(counts, addressKey(from)) >= static_cast<size_t>(kRecoveryRequestsPerAddress))
    throw ApiError(429, msg::kRecoveryTooMany);
  std::string nonce = randomHex(32);
  std::string machine = machineID(app);  // made once, under wmu
  Turn turn(app, wmu, slot, user->id);
  wmu.unlock();

  json answer = recoveryCall(app, json{{"action", "request"},
                                       {"environment", app.mode},
                                       {"machine_id", machine},
                                       {"nonce", nonce},
                                       {"token", app.cfg.account_token},
                                       {"user_id", user->id}});
  auto challenge = answer.find("challenge");
  if (challenge == answer.end() || !challenge->is_string() || challenge->get_ref<const std::string&>().size() != 64)
    throw badRequest(msg::kRecoveryNoChallenge);

  wmu.lock();
  refuseWhileUpdating(app);
  // A code is on its way now: only now does the request count.
  PendingRecovery pending{user->id, nonce, challenge->get<std::string>(), now + kPendingSeconds, 0};
  counts = loadCounts(q, keys, now);
  counts[askKey(user->id, from)].push_back(now);
  counts[addressKey(from)].push_back(now);
  app.tx([&](db::Tx& t) {
    setMeta(t, keys.pending, dumpJSON(pending));
    saveCounts(t, keys, counts);
  });
  return json{{"message", msg::kRecoveryCodeSent}};
}

// Without the write mutex, as the request.
json recoveryComplete(Ctx& c) {
  App& app = c.app;
  db::Q& q = c.q();
  CompleteIn in;
  readJSON(c, in);
  if (!validPIN(in.pin)) throw badRequest(msg::kRecoveryBadPIN);
  if (in.code.size() != 6) throw badRequest(msg::kRecoveryBadCode);
  Side side = sideOf(app, c.req);
  const SideKeys& keys = keysOf(side);
  auto until = std::chrono::steady_clock::now() + kTurnWait;

  std::unique_lock wmu(app.wmu);
  InFlight& slot = calls(app).of(side);
  int64_t now = 0;
  std::optional<PendingRecovery> pending;
  for (;;) {
    refuseWhileUpdating(app);
    now = nowSeconds(app);
    pending = pendingRecovery(q, keys);
    if (!pending || pending->expires < now) throw badRequest(msg::kRecoveryRequestFirst);
    if (!slot.busy) break;
    waitTurn(app, wmu, slot, until);
  }
  std::string machine = machineID(app);
  // Under the turn nothing else writes this side's recovery or counts: what
  // was read above is what is stored until this request ends.
  Turn turn(app, wmu, slot, 0);
  wmu.unlock();

  try {
    json answer = recoveryCall(app, json{{"action", "verify"}, {"challenge", pending->challenge}, {"code", in.code}});
    auto proof = answer.find("proof");
    checkProof(app, proof != answer.end() && proof->is_string() ? proof->get<std::string>() : "", *pending, machine,
               now);
  } catch (const CodeRefused&) {
    // Guessing is cut short: after the recovery's last wrong code it ends, and
    // after the user's last of the day on this side no new one can be asked
    // for there until tomorrow. The count and the recovery are written
    // together, so neither is kept without the other.
    wmu.lock();
    Counts counts = loadCounts(q, keys, now);
    counts[wrongKey(pending->user_id)].push_back(now);
    bool closed = closedToday(counts, pending->user_id);
    bool ended = closed || ++pending->wrong >= kRecoveryWrongCodes;
    app.tx([&](db::Tx& t) {
      saveCounts(t, keys, counts);
      setMeta(t, keys.pending, ended ? "" : dumpJSON(*pending));
    });
    if (closed) throw ApiError(429, msg::kRecoveryClosedToday);
    if (ended) throw ApiError(429, msg::kRecoveryTooMany);
    throw;
  }

  // Derived before the transaction and outside wmu, which is then held for
  // two statements only.
  std::string hash = securePIN(in.pin);
  wmu.lock();
  refuseWhileUpdating(app);
  app.tx([&](db::Tx& t) {
    t.exec("UPDATE users SET pin_hash=? WHERE id=? AND active=1 AND deleted=0", hash, pending->user_id);
    setMeta(t, keys.pending, "");
  });
  clearAuthSessions(app);
  // A new PIN: the wrong ones typed before it count for nothing, on either side.
  pinAttempt(app, q, Side::ThisMachine, pending->user_id, true);
  pinAttempt(app, q, Side::Network, pending->user_id, true);
  return json{{"ok", true}};
}

}  // namespace vt::access
