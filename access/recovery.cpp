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
#include "core/util.h"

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

// The limits' counts, each a list of Unix seconds, kept in meta so that a
// restart forgets none:
//   "ask:<user>@<address>"  requests answered with a challenge, for one user from one address
//   "addr:<address>"        requests answered with a challenge, from one address
//   "wrong:<user>"          codes the service refused for the user
using Counts = std::map<std::string, std::vector<int64_t>>;

std::string askKey(int64_t userID, const std::string& address) {
  return "ask:" + std::to_string(userID) + "@" + address;
}
std::string addressKey(const std::string& address) { return "addr:" + address; }
std::string wrongKey(int64_t userID) { return "wrong:" + std::to_string(userID); }

// What still counts now: requests of the last ten minutes, wrong codes of
// today's local date.
Counts loadCounts(db::Q& q, int64_t now) {
  Counts out;
  std::optional<json> j = parseStored(getMeta(q, kLimitsKey));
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

void saveCounts(db::Q& q, const Counts& counts) {
  json j = json::object();
  for (const auto& [key, times] : counts)
    if (!times.empty()) j[key] = times;
  setMeta(q, kLimitsKey, dumpJSON(j));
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
  if (!key || key->size() != 32 || !crypto::verifyEd25519(*key, std::string(kProofSignPrefix) + payload, signature))
    throw ApiError(400, msg::kRecoveryBadSignature);
  std::optional<json> j = parseStored(payload);
  std::optional<int64_t> user = j && j->is_object() ? integerOf(*j, "user_id") : std::nullopt;
  std::optional<int64_t> expires = j && j->is_object() ? integerOf(*j, "expires") : std::nullopt;
  bool ours = user && expires && textIs(*j, "purpose", "pin-reset") && textIs(*j, "machine_id", machineID(app)) &&
              textIs(*j, "nonce", pending.nonce) && *user == pending.user_id && textIs(*j, "environment", app.mode) &&
              *expires >= now && *expires <= now + kProofWindowSeconds;
  if (!ours) throw ApiError(400, msg::kRecoveryNotForUs);
}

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
  Counts counts = loadCounts(q, now);
  if (closedToday(counts, user->id)) throw ApiError(429, msg::kRecoveryClosedToday);
  if (auto p = pendingRecovery(q); p && p->user_id == user->id && p->expires > now)
    return json{{"message", msg::kRecoveryAlreadySent}};
  if (app.cfg.account_token.empty()) throw badRequest(msg::kRecoveryNoOwner);
  const std::string& from = c.req.remote_addr;
  if (countOf(counts, askKey(user->id, from)) >= static_cast<size_t>(kRecoveryRequestsPerUser) ||
      countOf(counts, addressKey(from)) >= static_cast<size_t>(kRecoveryRequestsPerAddress))
    throw ApiError(429, msg::kRecoveryTooMany);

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
  // A code is on its way now: only now does the request count.
  PendingRecovery pending{user->id, nonce, challenge->get<std::string>(), now + kPendingSeconds, 0};
  counts[askKey(user->id, from)].push_back(now);
  counts[addressKey(from)].push_back(now);
  app.tx([&](db::Tx& t) {
    setMeta(t, kPendingKey, dumpJSON(pending));
    saveCounts(t, counts);
  });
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
  } catch (const CodeRefused&) {
    // Guessing is cut short: after the recovery's last wrong code it ends, and
    // after the user's last of the day no new one can be asked for until
    // tomorrow. The count and the recovery are written together, so neither
    // is kept without the other.
    Counts counts = loadCounts(q, now);
    counts[wrongKey(pending->user_id)].push_back(now);
    bool closed = closedToday(counts, pending->user_id);
    bool ended = closed || ++pending->wrong >= kRecoveryWrongCodes;
    app.tx([&](db::Tx& t) {
      saveCounts(t, counts);
      setMeta(t, kPendingKey, ended ? "" : dumpJSON(*pending));
    });
    if (closed) throw ApiError(429, msg::kRecoveryClosedToday);
    if (ended) throw ApiError(429, msg::kRecoveryTooMany);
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
