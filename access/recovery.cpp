#include "access/recovery.h"

#include <algorithm>
#include <chrono>
#include <map>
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

namespace vt::access {
namespace {

using namespace std::chrono_literals;

constexpr const char* kPendingKey = "pin_recovery";
constexpr const char* kLimitsKey = "pin_recovery_limits";
constexpr int64_t kPendingSeconds = 600;
constexpr int64_t kProofWindowSeconds = 900;
constexpr size_t kAnswerCap = 32768;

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
std::optional<PendingRecovery> pendingRecovery(db::Q& q) {
  std::optional<json> j = parseStored(getMeta(q, kPendingKey));
  if (!j || !j->is_object()) return std::nullopt;
  PendingRecovery p;
  lenient(*j, p);
  if (p.user_id <= 0 || p.nonce.empty()) return std::nullopt;
  return p;
}

// The requests of the last ten minutes, by "user:<id>" and "addr:<address>":
// Unix seconds of each, kept in meta so that a restart forgets none.
using Counts = std::map<std::string, std::vector<int64_t>>;

Counts recentRequests(db::Q& q, int64_t now) {
  Counts out;
  std::optional<json> j = parseStored(getMeta(q, kLimitsKey));
  if (!j || !j->is_object()) return out;
  for (auto it = j->begin(); it != j->end(); ++it) {
    std::vector<int64_t> times;
    bind::lenient(*it, times);
    // An instant ahead of now counts for nothing: a clock set back must not
    // hold anybody out.
    std::erase_if(times, [&](int64_t t) { return t <= now - kRecoveryWindowSeconds || t > now; });
    if (!times.empty()) out[it.key()] = std::move(times);
  }
  return out;
}

// Counts this request for its user and its address unless either has had its
// share of the last ten minutes. Caller holds wmu: nothing counts in between.
bool takeRequest(db::Q& q, int64_t userID, const std::string& address, int64_t now) {
  Counts counts = recentRequests(q, now);
  std::string user = "user:" + std::to_string(userID), from = "addr:" + address;
  if (counts[user].size() >= static_cast<size_t>(kRecoveryRequestsPerUser) ||
      counts[from].size() >= static_cast<size_t>(kRecoveryRequestsPerAddress))
    return false;
  counts[user].push_back(now);
  counts[from].push_back(now);
  json j = json::object();
  for (const auto& [key, times] : counts)
    if (!times.empty()) j[key] = times;
  bestEffort("the recovery counts", [&] { setMeta(q, kLimitsKey, dumpJSON(j)); });
  return true;
}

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
  req.timeout = 20s;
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
void checkProof(App& app, const std::string& proof, const PendingRecovery& pending, int64_t now) {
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
  if (!key || key->size() != 32 ||
      !crypto::verifyEd25519(*key, std::string(kProofSignPrefix) + payload, signature))
    throw ApiError(400, msg::kRecoveryBadSignature);
  std::optional<json> j = parseStored(payload);
  std::optional<int64_t> user = j && j->is_object() ? integerOf(*j, "user_id") : std::nullopt;
  std::optional<int64_t> expires = j && j->is_object() ? integerOf(*j, "expires") : std::nullopt;
  bool ours = user && expires && textIs(*j, "purpose", "pin-reset") && textIs(*j, "machine_id", machineID(app)) &&
              textIs(*j, "nonce", pending.nonce) && *user == pending.user_id &&
              textIs(*j, "environment", app.mode) && *expires >= now &&
              *expires <= now + kProofWindowSeconds;
  if (!ours) throw ApiError(400, msg::kRecoveryNotForUs);
}

// The refusals that mean the code or its proof was wrong, not that the
// service could not be asked.
bool wrongCode(const ApiError& e) {
  const std::string& m = e.message();
  return m == msg::kRecoveryRefused || m == msg::kRecoveryBadProof || m == msg::kRecoveryBadSignature ||
         m == msg::kRecoveryNotForUs;
}

bool isMachineID(const std::string& s) {
  return s.size() == 64 && std::all_of(s.begin(), s.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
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

// Caller holds wmu (a write route): the pending recovery and the counts read
// here cannot change before they are written back.
json recoveryRequest(Ctx& c) {
  App& app = c.app;
  db::Q& q = c.q();
  RequestIn in;
  readJSON(c, in);
  std::optional<User> user = findUser(q, in.user_id);
  if (!user || !user->active) throw badRequest(msg::kRecoveryBadUser);
  int64_t now = nowSeconds(app);
  if (auto p = pendingRecovery(q); p && p->user_id == user->id && p->expires > now)
    return json{{"message", msg::kRecoveryAlreadySent}};
  if (app.cfg.account_token.empty()) throw badRequest(msg::kRecoveryNoOwner);
  if (!takeRequest(q, user->id, c.req.remote_addr, now)) throw ApiError(429, msg::kRecoveryTooMany);

  std::string nonce = randomHex(32);
  json answer = recoveryCall(app, json{{"action", "request"},
                                       {"environment", app.mode},
                                       {"machine_id", machineID(app)},
                                       {"nonce", nonce},
                                       {"token", app.cfg.account_token},
                                       {"user_id", user->id}});
  auto challenge = answer.find("challenge");
  if (challenge == answer.end() || !challenge->is_string() || challenge->get_ref<const std::string&>().size() != 64)
    throw badRequest(msg::kRecoveryNoChallenge);
  PendingRecovery pending{user->id, nonce, challenge->get<std::string>(), now + kPendingSeconds, 0};
  setMeta(q, kPendingKey, dumpJSON(pending));
  return json{{"message", msg::kRecoveryCodeSent}};
}

// Caller holds wmu, as above.
json recoveryComplete(Ctx& c) {
  App& app = c.app;
  db::Q& q = c.q();
  CompleteIn in;
  readJSON(c, in);
  if (!validPIN(in.pin)) throw badRequest(msg::kRecoveryBadPIN);
  if (in.code.size() != 6) throw badRequest(msg::kRecoveryBadCode);
  int64_t now = nowSeconds(app);
  std::optional<PendingRecovery> pending = pendingRecovery(q);
  if (!pending || pending->expires < now) throw badRequest(msg::kRecoveryRequestFirst);

  try {
    json answer = recoveryCall(app, json{{"action", "verify"}, {"challenge", pending->challenge}, {"code", in.code}});
    auto proof = answer.find("proof");
    checkProof(app, proof != answer.end() && proof->is_string() ? proof->get<std::string>() : "", *pending, now);
  } catch (const ApiError& e) {
    if (!wrongCode(e)) throw;
    // Guessing is cut short: after the last wrong code the recovery ends, and
    // a new one must be asked for under the request's own limits.
    if (++pending->wrong >= kRecoveryWrongCodes) {
      bestEffort("the ended recovery", [&] { setMeta(q, kPendingKey, ""); });
      throw ApiError(429, msg::kRecoveryTooMany);
    }
    bestEffort("the wrong codes of the recovery", [&] { setMeta(q, kPendingKey, dumpJSON(*pending)); });
    throw;
  }

  // Derived before the transaction, which then holds the database's write lock
  // for two statements only.
  std::string hash = securePIN(in.pin);
  app.tx([&](db::Tx& t) {
    t.exec("UPDATE users SET pin_hash=? WHERE id=? AND active=1 AND deleted=0", hash, pending->user_id);
    setMeta(t, kPendingKey, "");
  });
  clearAuthSessions(app);
  pinAttempt(app, q, pending->user_id, true);
  return json{{"ok", true}};
}

}  // namespace vt::access
