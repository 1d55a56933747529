// The live-state poll as tournaments pile up, through the built executable:
// first on an empty work workspace, then with a thousand closed tournaments
// (knockouts of two, each decided by a withdrawal), then after a megabyte was
// sent in each text field that a tournament's create and command bodies
// carry, into one tournament left running. Beside each, a ping of the same
// server in the same run. Not a test:
// build/bench/bench_tournament_state [polls] [closed tournaments] [executable]
// The executable defaults to the one built beside it; another (an older
// build) may be named to measure it the same way.
#include <httplib.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/program.h"
#include "testing/process.h"
#include "testing/tempdir.h"
#include "testing/work_folder.h"

namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;

double msSince(Clock::time_point s) { return std::chrono::duration<double, std::milli>(Clock::now() - s).count(); }

// Shared by both body builders and by the posts main writes out itself, so each tournament request
// of a run carries an id not used before: bench-request-1, bench-request-2 and so on. The tariff
// and station posts carry none.
int request = 0;
std::string nextID() { return "bench-request-" + std::to_string(++request); }

// One write; a refusal is counted, since some of the megabyte texts are
// refused by their own checks, but a failure of the server ends the run.
struct Writer {
  httplib::Client& c;
  // Counts over the writer's whole life, not per phase: answers below 500 other than 200.
  int refused = 0;
  // Three outcomes: the parsed body on 200, a null value on another status below 500, and the end
  // of the process on no answer or a status of 500 and up. Callers that go on after a refusal must
  // test for null before reading fields.
  json post(const std::string& path, const json& body) {
    auto r = c.Post(path, body.dump(), "application/json");
    if (!r || r->status >= 500) {
      // Cut to 300 bytes, so a long error body does not flood the terminal.
      std::fprintf(stderr, "POST %s failed: %s\n", path.c_str(), r ? r->body.substr(0, 300).c_str() : "no answer");
      std::exit(1);
    }
    if (r->status != 200) {
      ++refused;
      return nullptr;
    }
    return json::parse(r->body);
  }
  // A command on the version last seen; gives the document, null when refused.
  json command(int64_t cup, int64_t& version, json cmd) {
    // The caller's version goes out with the command and is replaced only from an accepted answer.
    // A refusal leaves it as it was, so the next command still carries the last version the server
    // gave; the refused megabyte commands below rely on this.
    cmd["version"] = version;
    cmd["request_id"] = nextID();
    json answer = post("/api/tournaments/" + std::to_string(cup) + "/command", cmd);
    if (answer.is_null()) return answer;
    version = answer["cup"]["version"];
    return answer["cup"];
  }
  // Gives the new tournament's id and sets version for the commands that follow. When refused it
  // gives 0 and leaves version alone.
  int64_t create(const std::string& name, const json& rules, int64_t& version) {
    json answer =
        post("/api/tournaments", {{"name", name}, {"game", "FC"}, {"rules", rules}, {"request_id", nextID()}});
    if (answer.is_null()) return 0;
    version = answer["cup"]["version"];
    return answer["cup"]["id"];
  }
};

// Polls and pings alternate on one connection, so both series meet the server in the same
// condition. Needs polls of at least 1, since the percentiles index into the samples; main
// replaces smaller values before calling.
void report(httplib::Client& c, const char* what, int polls) {
  std::vector<double> state, ping;
  size_t bytes = 0;
  for (int i = 0; i < polls; ++i) {
    auto s = Clock::now();
    auto r = c.Get("/api/state");
    // Taken before the status check, so only the request and the reading of its body are timed. A
    // failed poll ends the run, so its time is not reported.
    state.push_back(msSince(s));
    if (!r || r->status != 200) {
      std::fprintf(stderr, "poll failed\n");
      std::exit(1);
    }
    // Overwritten each round: the size printed is that of the last poll.
    bytes = r->body.size();
    s = Clock::now();
    auto p = c.Get("/api/ping");
    ping.push_back(msSince(s));
    if (!p || p->status != 200) std::exit(1);
  }
  std::sort(state.begin(), state.end());
  std::sort(ping.begin(), ping.end());
  auto p50 = [](const std::vector<double>& v) { return v[v.size() / 2]; };
  // Index by whole-number division, held to the last element. With 50 samples 50 * 99 / 100 is 49,
  // the slowest one; with 1000 it is 990, leaving nine slower. The median takes index 25 of 50.
  auto p99 = [](const std::vector<double>& v) { return v[std::min(v.size() - 1, v.size() * 99 / 100)]; };
  std::printf("%-52s state p50 %8.2f ms  p99 %8.2f ms  (%zu bytes)   ping p50 %5.2f ms\n", what, p50(state), p99(state),
              bytes, p50(ping));
}

// Measures the document alone, written out again without spacing, not the answer that wraps it.
// Gives -1 on no answer or a status other than 200.
int64_t documentBytes(httplib::Client& c, int64_t cup) {
  auto r = c.Get("/api/tournaments/" + std::to_string(cup));
  return r && r->status == 200 ? static_cast<int64_t>(json::parse(r->body)["cup"].dump().size()) : -1;
}

}  // namespace

int main(int argc, char** argv) {
  int polls = argc > 1 ? std::atoi(argv[1]) : 50;
  // Unlike polls, this has no fallback: 0, a negative number or a word that atoi reads as 0 skips
  // the writing loop, and the second report then runs with no closed tournaments.
  int closed = argc > 2 ? std::atoi(argv[2]) : 1000;
  std::string exe = argc > 3 ? argv[3] : benchProgram();
  if (polls < 1) polls = 50;
  // Declared before the process, so it is destroyed after the process that works in its path.
  vt::testing::TempDir tmp;
  vt::testing::prepareWorkFolder(tmp.path());
  int port = vt::testing::freePort();
  vt::testing::Process p(exe, {"-no-browser", "-data", tmp.path(), "-port", std::to_string(port)},
                         {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
  // Requests may start only once the program has printed this; without it in 30 seconds the run
  // ends with the program's error output.
  if (!p.waitForOutput("Open in your browser", std::chrono::seconds(30))) {
    std::fprintf(stderr, "server did not start\n%s\n", p.err().c_str());
    return 1;
  }
  httplib::Client c("127.0.0.1", port);
  // One connection serves the whole run, so the timings do not include a fresh connect for each
  // request, and small writes go out without waiting to be joined.
  c.set_keep_alive(true);
  c.set_tcp_nodelay(true);
  // In seconds: a very slow answer is waited for and timed instead of counting as no answer, which
  // would end the run.
  c.set_read_timeout(600);
  Writer w{c};

  json tariff = w.post("/api/tariffs",
                       json::parse(R"({"name":"عادی","plans":[{"id":"a","label":"۱ دسته","price":60000}]})"))["tariff"];
  int64_t station = w.post("/api/stations", {{"name", "ایستگاه جام"}, {"tariff_id", tariff["id"]}})["station"]["id"];
  // Empty of tournaments only; the tariff and the station already exist here.
  report(c, "empty shop", polls);

  json two = {{"format", "knockout"}, {"capacity", 2},    {"team_size", 1},   {"minutes", 20},
              {"win_points", 3},      {"draw_points", 1}, {"rest_minutes", 0}};
  // The ids are chosen here, so the withdrawal below can name "b" without reading it from an
  // answer.
  json pair = json::array(
      {{{"id", "a"}, {"name", "آرش"}, {"present", true}}, {{"id", "b"}, {"name", "بابک"}, {"present", true}}});
  auto t0 = Clock::now();
  for (int i = 0; i < closed; ++i) {
    // Each tournament has its own version, filled in by create and carried through its five
    // commands.
    int64_t version = 0;
    int64_t cup = w.create("جام " + std::to_string(i + 1), two, version);
    w.command(cup, version, {{"action", "entries"}, {"entries", pair}});
    w.command(cup, version, {{"action", "draw"}});
    w.command(cup, version, {{"action", "start"}});
    w.command(cup, version, {{"action", "withdraw"}, {"entry_id", "b"}, {"reason", "انصراف"}});
    // The close is the one step checked; a refusal of the commands before it only adds to the
    // count.
    if (w.command(cup, version, {{"action", "close"}}).is_null()) {
      std::fprintf(stderr, "tournament %lld did not close\n", static_cast<long long>(cup));
      return 1;
    }
  }
  std::printf("(%d closed tournaments written in %.1f s)\n", closed, msSince(t0) / 1000);
  report(c, (std::to_string(closed) + " closed tournaments").c_str(), polls);

  // A megabyte in each text field the bodies carry, into one league that is
  // left running with a match on the station. Texts refused by their own
  // checks (an entry id over 80 bytes, rules' words, notes over 12,000
  // bytes) are sent too and store nothing.
  const std::string mb(1 << 20, 'x');
  json league = {{"format", "league"}, {"capacity", 4},    {"team_size", 1},    {"minutes", 20},
                 {"win_points", 3},    {"draw_points", 1}, {"rest_minutes", 0}, {"fee", 1000}};
  t0 = Clock::now();
  int64_t version = 0;
  // Used twice, in a create of its own and in the settings command, so this rule is tried on both
  // paths.
  json big = league;
  big["team_policy"] = mb;
  w.post("/api/tournaments", {{"name", mb}, {"game", mb}, {"rules", big}, {"request_id", nextID()}});
  // One word per request, so each is tried even when another is refused.
  for (const char* word : {"format", "tie_break", "station_cost", "withdrawal", "notes"}) {
    json r = league;
    r[word] = mb;
    w.post("/api/tournaments", {{"name", "جام"}, {"game", "FC"}, {"rules", r}, {"request_id", nextID()}});
  }
  // Everything below goes to this league, made with short texts so that the create itself is not
  // what gets refused.
  int64_t cup = w.create("جام مگابایتی", league, version);
  // Six texts of a megabyte in one body, counting the team_policy inside the rules.
  w.command(cup, version,
            {{"action", "settings"},
             {"name", mb},
             {"game", mb},
             {"platform", mb},
             {"date", mb},
             {"prize", mb},
             {"rules", big}});
  // Seven quarter-megabyte texts for each entry, four in the entry and three in its member, so the
  // body is about 7 MiB for four entries. Entry ids stay short for later commands to name; the
  // leading digit keeps the member ids apart, as they would otherwise be the same text.
  json entries = json::array();
  for (int i = 1; i <= 4; ++i) {
    std::string n = std::to_string(i);
    entries.push_back({{"id", "e" + n},
                       {"name", mb.substr(0, mb.size() / 4)},
                       {"phone", mb.substr(0, mb.size() / 4)},
                       {"team", mb.substr(0, mb.size() / 4)},
                       {"note", mb.substr(0, mb.size() / 4)},
                       {"fee", 1000},
                       {"present", true},
                       {"members",
                        {{{"id", n + mb.substr(0, mb.size() / 4)},
                          {"name", n + mb.substr(0, mb.size() / 4)},
                          {"phone", n + mb.substr(0, mb.size() / 4)}}}}});
  }
  // The oversized id and status go in lists of their own, so refusing them does not refuse the
  // four real entries sent next.
  w.command(cup, version, {{"action", "entries"}, {"entries", json::array({{{"id", mb}, {"name", "آرش"}}})}});
  w.command(cup, version,
            {{"action", "entries"}, {"entries", json::array({{{"id", "s"}, {"name", "آرش"}, {"status", mb}}})}});
  w.command(cup, version, {{"action", "entries"}, {"entries", entries}});
  w.command(cup, version,
            {{"action", "checkin"}, {"entry_id", "e1"}, {"present", true}, {"match_id", mb}, {"reason", mb}});
  w.command(cup, version, {{"action", "checkin"}, {"entry_id", mb}, {"present", true}});
  w.command(cup, version, {{"action", "seed_history"}, {"match_id", mb}, {"reason", mb}});
  w.command(cup, version,
            {{"action", "payment"},
             {"kind", "entry"},
             {"entry_id", "e1"},
             {"amount", 500},
             {"method", "cash"},
             {"reason", mb}});
  // The long text moves from the reason to the method, apart from the payment above, so each field
  // is judged by itself.
  w.command(cup, version,
            {{"action", "payment"},
             {"kind", "entry"},
             {"entry_id", "e2"},
             {"amount", 500},
             {"method", mb},
             {"reason", "نقدی"}});
  w.command(cup, version, {{"action", "invalidate_draw"}, {"reason", mb}});
  w.command(cup, version, {{"action", "draw"}, {"reason", mb}});
  // This start has to be accepted: the two match ids used below are read from its document.
  json d = w.command(cup, version, {{"action", "start"}, {"match_id", mb}});
  std::string m1 = d["matches"][0]["id"], m2 = d["matches"][1]["id"];
  w.command(cup, version, {{"action", "match_start"}, {"match_id", m1}, {"station_id", station}});
  w.command(cup, version, {{"action", "dispute"}, {"match_id", m1}, {"reason", mb}});
  // Begins with a real match id but runs a megabyte longer.
  w.command(cup, version, {{"action", "pause"}, {"match_id", m1 + mb}});
  w.command(cup, version,
            {{"action", "submit"},
             {"match_id", m1},
             {"result", {{"a", 1}, {"b", 0}, {"kind", "normal"}, {"winner", mb}, {"note", mb}}}});
  w.command(cup, version, {{"action", "confirm"}, {"match_id", m1}, {"reason", mb}});
  w.command(cup, version, {{"action", "reopen"}, {"match_id", m1}, {"reason", mb}});
  // The kind is tried apart from the winner and note above, and only after the confirm and reopen,
  // so a refusal here cannot keep those from running.
  w.command(cup, version, {{"action", "submit"}, {"match_id", m1}, {"result", {{"a", 1}, {"b", 0}, {"kind", mb}}}});
  w.command(cup, version, {{"action", "penalty"}, {"entry_id", "e4"}, {"penalty", 1}, {"reason", mb}});
  w.command(cup, version, {{"action", "withdraw"}, {"entry_id", "e4"}, {"reason", mb}});
  w.command(cup, version, {{"action", "resolve_tie"}, {"group", mb}, {"order", {mb}}, {"reason", mb}});
  // Last, the words that choose what a command does: the action itself, then a payment's kind.
  w.command(cup, version, {{"action", mb}, {"match_id", m2}});
  w.command(cup, version, {{"action", "payment"}, {"kind", mb}, {"entry_id", "e1"}, {"amount", 1}, {"reason", "نقدی"}});
  // A match the poll finds on the station.
  auto now = c.Get("/api/tournaments/" + std::to_string(cup));
  for (const auto& m : json::parse(now->body)["cup"]["matches"])
    if (m["state"] == "ready") {
      w.command(cup, version, {{"action", "match_start"}, {"match_id", m["id"]}, {"station_id", station}});
      break;
    }
  std::printf(
      "(a megabyte in each text field sent in %.1f s, %d requests refused; the running tournament's "
      "document is %lld bytes)\n",
      msSince(t0) / 1000, w.refused, static_cast<long long>(documentBytes(c, cup)));
  report(c, "... and after a megabyte in each text field", polls);

  // Asks the program to stop and gives it up to ten seconds, before its folder goes out of scope.
  p.signal(SIGTERM);
  p.wait(std::chrono::seconds(10));
  return 0;
}
