#pragma once
// Writes that are applied once however often they are sent. A cashier whose
// answer was lost (the Wi-Fi dropped) sends the same write again; without
// this the shop would take the money twice.
//
// A write of a route flagged kKeepsAnswer may carry "request_id" in its JSON
// body (^[a-zA-Z0-9_-]{8,64}$). Its answer is kept in the table
// request_answers under that id, written by the write's own transaction, so a
// committed write always has its kept answer and a rolled-back one never
// does. The same request sent again is answered with the kept status and body
// and writes nothing, whatever happened since; the id with other content is
// refused with 409 and writes nothing. A refusal keeps nothing, so the request
// goes through once its cause is mended. Without an id a write runs as it
// always did.
//
// "The same request" is the same method and path and the same JSON value of
// the body without its request_id: key order and blanks do not count (the
// value is hashed in its compact, key-sorted form), a value of another kind
// does (1 and 1.5, "1" and 1).
#include <type_traits>
#include <utility>

#include "core/api.h"

namespace vt {

// Kept answers older than this are dropped when the database opens or closes:
// a client sends a lost write again within seconds, or after a reload within
// the day, never days later.
inline constexpr int64_t kKeptAnswerMs = 2 * 24 * 3600 * 1000LL;

// Called by the wrapper for a kKeepsAnswer route, holding wmu, before the
// handler. Without a request id: false, and nothing else is done. With a kept
// id: answers c.res from what was kept (true) or throws ApiError 409 when the
// content differs. With a new one: sets c.once and gives false. A malformed id
// throws ApiError 400; so does a body that the handler too would refuse to
// read.
bool answerKept(Ctx& c);

// Keeps answer under the request's id, in the write's transaction t. The
// caller is the write's own transaction; c.once must be set.
void keepAnswer(db::Tx& t, const Ctx& c, const json& answer);

// Drops the answers kept before now - kKeptAnswerMs. Never fails: a sweep
// left undone only keeps some answers for longer.
void sweepKeptAnswers(db::Q& q, int64_t now);

// The one way a kept-answer route writes: write(db::Tx&) makes the change
// and gives what the answer needs (or nothing), build(db::Q&, value) (or
// build(db::Q&)) makes the answer from the state it committed. Without a
// request id the answer is built after the commit (committedAnswer), as every
// write's is; with one it is built inside the transaction, which then keeps
// it. after(), where given, runs once the change is committed and before the
// answer is built outside the transaction.
template <class W, class B, class A>
json writeOnce(Ctx& c, W&& write, B&& build, A&& after) {
  using V = decltype(write(std::declval<db::Tx&>()));
  if constexpr (std::is_void_v<V>) {
    return writeOnce(
        c,
        [&](db::Tx& t) {
          write(t);
          return 0;
        },
        [&](db::Q& q, int) { return json(build(q)); }, after);
  } else {
    if (!c.once) {
      V v = c.app.tx(write);
      after();
      return committedAnswer(c, [&](db::Q& q) { return json(build(q, v)); });
    }
    json answer = c.app.tx([&](db::Tx& t) {
      V v = write(t);
      json a = build(static_cast<db::Q&>(t), v);
      keepAnswer(t, c, a);
      return a;
    });
    after();
    return answer;
  }
}

template <class W, class B>
json writeOnce(Ctx& c, W&& write, B&& build) {
  return writeOnce(c, std::forward<W>(write), std::forward<B>(build), [] {});
}

}  // namespace vt
