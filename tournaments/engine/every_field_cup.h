/*
 * Fills one Cup by plain assignment and returns it by value, so a caller owns its copy and may
 * change it freely. No engine function runs over it, so the values need not agree as a tournament:
 * "M0000" and "e3" are named, yet no match or entry here has those ids.
 */
#pragma once
// A tournament document with every field set, for the tests of its codec.
#include <string>
#include <vector>

#include "tournaments/engine/engine.h"

namespace vt::tournaments::engine {

inline Cup everyField() {
  Cup c;
  c.id = 7;
  c.version = 3;
  c.name = "جام «پاییز»";
  c.game = "FC 25";
  c.platform = "PS5";
  c.date = "۱۴۰۵/۰۹/۲۴";
  c.prize = "یک میلیون";
  c.state = "running";
  // The values bind by position, so a member added or moved in CupRules shifts each one after it;
  // CupResult, CupAudit and CupPayment below are filled the same way.
  c.rules = CupRules{"groups", 16,     2,  4, 2,  1,      true,       true,       true,     3,
                     1,        "head", 20, 5, 10, 150000, "included", "تیم ثابت", "retain", "قوانین\nخط دوم"};
  CupEntry e;
  e.id = "e1";
  e.name = "آبی";
  e.phone = "09120000001";
  e.members = {CupPerson{"p1", "علی", "0912", 5}, CupPerson{"p2", "رضا", "", 0}};
  e.team = "آبی‌ها";
  e.seed = 2;
  e.group = 3;
  e.status = "confirmed";
  e.present = true;
  e.fee = 150000;
  e.penalty = 1;
  e.note = "یادداشت";
  c.entries = {e, e};
  // Both entries are copies of e, so the id is what tells them apart.
  c.entries[1].id = "e2";
  CupMatch m;
  m.id = "M0001";
  m.stage = "knockout";
  m.round = 2;
  m.group = 0;
  m.a = "e1";
  m.b = "e2";
  m.from_a = {"M0000", "winner"};
  m.from_b = {"M0000", "loser"};
  m.state = "confirmed";
  m.winner = "e1";
  m.loser = "e2";
  m.result = CupResult{2, 2, 4, 3, 1, 0, true, "normal", "", "پنالتی"};
  m.station_id = 9;
  m.scheduled_at = 1000;
  m.started_at = 2000;
  m.ended_at = 3000;
  m.submitted_by = "اپراتور";
  m.confirmed_by = "مدیر";
  m.dispute = "";
  m.two_leg = true;
  m.reset = false;
  m.second_leg = true;
  c.matches = {m};
  c.draw_seed = std::string(48, 'a');
  c.draw_version = 2;
  c.created_at = 10;
  c.started_at = 20;
  c.ended_at = 30;
  c.shared_third = std::vector<std::string>{"e1", "e2"};
  c.champion = "e1";
  c.runner_up = "e2";
  c.third = "e3";
  c.fourth = "e4";
  c.qualifiers_locked = true;
  c.pending = "تساوی گروه ۱";
  // Keys name what an order settles: "0" the league table, "extra" the comparison of best extras.
  c.tie_order = {{"0", {"e2", "e1"}}, {"extra", {"e1"}}};
  c.audit = {CupAudit{5, "مدیر", "start", "M0001 دلیل"}};
  c.payments = {CupPayment{"req-12345678", "e1", "entry", 150000, "cash", "", 6, 4}};
  c.stations = std::vector<int64_t>{3, 1};
  return c;
}

}  // namespace vt::tournaments::engine
