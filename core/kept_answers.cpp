#include "core/kept_answers.h"

#include "core/crypto.h"
#include "core/http.h"
#include "core/json_writer.h"
#include "core/log.h"
#include "core/patterns.h"

namespace vt {

bool answerKept(Ctx& c) {
  // Most writes carry no id: they are not parsed twice.
  if (c.body.text.find("request_id") == std::string::npos) return false;
  json body = parseBody(c);
  if (!body.is_object()) return false;
  auto it = body.find("request_id");
  // A null is a field left out, as everywhere in a body.
  if (it == body.end() || it->is_null()) return false;
  if (!it->is_string() || !isWriteRequestID(it->get_ref<const std::string&>())) throw badRequest(msg::kRequestID);
  std::string id = it->get<std::string>();
  body.erase(it);
  std::string route = c.req.method + " " + c.req.path;
  crypto::SHA256 h;
  std::string content = route + "\n" + body.dump(-1, ' ', false, json::error_handler_t::replace);
  h.update(content.data(), content.size());
  std::string hash = crypto::hexOf(h.digest());

  // Caller holds wmu: no write can keep this id between the look and the
  // handler's transaction.
  auto kept = c.q().queryOne("SELECT payload_hash,status,answer FROM request_answers WHERE request_id=?", id);
  if (!kept) {
    c.once = KeptRequest{std::move(id), std::move(route), std::move(hash)};
    return false;
  }
  if (kept->s(0) != hash) throw conflict(msg::kRequestOther);
  writeJSON(c.res, static_cast<int>(kept->i(1)), jw::rawLeaf(kept->s(2)));
  return true;
}

void keepAnswer(db::Tx& t, const Ctx& c, const json& answer) {
  if (!c.once) throw Error("kept answer without a request id");
  // What the wrapper would write: a handler's null is {"ok":true}.
  std::string text;
  jw::Writer w(text);
  w.value(answer.is_null() ? json{{"ok", true}} : answer);
  t.exec("INSERT INTO request_answers(request_id,route,payload_hash,status,answer,created_at) VALUES(?,?,?,?,?,?)",
         c.once->id, c.once->route, c.once->hash, 200, text, nowMs(c.app));
}

void sweepKeptAnswers(db::Q& q, int64_t now) {
  bestEffort("kept answers sweep",
             [&] { q.exec("DELETE FROM request_answers WHERE created_at<?", now - kKeptAnswerMs); });
}

}  // namespace vt
