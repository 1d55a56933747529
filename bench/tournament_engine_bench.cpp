// A 128-entry double elimination drawn and played out in memory, the first
// ready match confirmed each time with scores from a fixed seed, then the
// document through the codec and back. Beside it, in the same run, the
// codec's round trip alone as a baseline, and its halves each way: through
// the tree (dump, parse and decode) and without it (the streaming writer, the
// reader without a tree). Not a test:
// build/bench/bench_tournament_engine [runs]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "tournaments/engine/engine.h"
#include "tournaments/room.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace vt::tournaments::engine;

Cup entered() {
  Cup c;
  c.rules.format = "double";
  c.rules.capacity = 128;
  c.rules.team_size = 1;
  c.rules.minutes = 20;
  c.rules.win_points = 3;
  c.rules.draw_points = 1;
  for (int i = 1; i <= 128; ++i) {
    CupEntry e;
    e.id = "E" + std::to_string(i);
    e.name = "بازیکن " + std::to_string(i);
    e.status = "confirmed";
    e.present = true;
    e.members = {CupPerson{"P" + std::to_string(i), e.name, "0912" + std::to_string(1000000 + i), 0}};
    c.entries.push_back(std::move(e));
  }
  return c;
}

// One run: draw, play out, encode and decode. Returns the matches played.
size_t playOut(Cup& c, std::mt19937& scores) {
  if (auto err = cupDraw(c, "bench-seed")) {
    std::fprintf(stderr, "draw: %s\n", err->message.c_str());
    std::exit(1);
  }
  size_t played = 0;
  for (;;) {
    auto ready = std::find_if(c.matches.begin(), c.matches.end(), [](const CupMatch& m) { return m.state == "ready"; });
    if (ready == c.matches.end()) break;
    std::string id = ready->id;
    CupResult r;
    r.a = scores() % 5;
    r.b = scores() % 5;
    if (r.a == r.b) (scores() % 2 ? r.pen_a : r.pen_b) = 1;
    if (auto err = cupConfirm(c, id, r)) {
      std::fprintf(stderr, "confirm %s: %s\n", id.c_str(), err->message.c_str());
      std::exit(1);
    }
    ++played;
  }
  return played;
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void report(const char* what, std::vector<double> t) {
  std::sort(t.begin(), t.end());
  std::printf("%-24s median %8.2f ms   worst %8.2f ms   (%zu runs)\n", what, t[t.size() / 2], t.back(), t.size());
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::atoi(argv[1]) : 20;
  if (runs < 1) runs = 20;
  std::vector<double> whole, codec, treeWrite, treeRead, textWrite, textRead;
  size_t played = 0, bytes = 0;
  std::string finalState;
  for (int i = 0; i < runs; ++i) {
    std::mt19937 scores(12345);
    Cup c = entered();
    auto t0 = Clock::now();
    played = playOut(c, scores);
    std::string text = cupToJSON(c).dump();
    Cup back;
    if (auto err = cupFromJSON(json::parse(text), back)) {
      std::fprintf(stderr, "decode: %s\n", err->message.c_str());
      return 1;
    }
    auto t1 = Clock::now();
    whole.push_back(ms(t1 - t0));
    bytes = text.size();
    finalState = back.state + ", champion " + back.champion;

    // The finished document's round trip alone.
    auto t2 = Clock::now();
    Cup again;
    (void)cupFromJSON(json::parse(cupToJSON(back).dump()), again);
    codec.push_back(ms(Clock::now() - t2));

    auto t3 = Clock::now();
    std::string dumped = cupToJSON(back).dump();
    auto t4 = Clock::now();
    Cup viaTree;
    (void)cupFromJSON(json::parse(dumped), viaTree);
    auto t5 = Clock::now();
    std::string written = vt::tournaments::cupText(back);
    auto t6 = Clock::now();
    Cup viaText;
    bool fast = cupFromTextFast(written, viaText);
    auto t7 = Clock::now();
    if (written != dumped || !fast || !(viaText == viaTree)) {
      std::fprintf(stderr, "the text or the reading differ\n");
      return 1;
    }
    treeWrite.push_back(ms(t4 - t3));
    treeRead.push_back(ms(t5 - t4));
    textWrite.push_back(ms(t6 - t5));
    textRead.push_back(ms(t7 - t6));
  }
  std::printf("128-entry double: %zu matches confirmed, document %zu bytes, %s\n", played, bytes, finalState.c_str());
  report("draw + play + codec", whole);
  report("codec round trip alone", codec);
  report("write through the tree", treeWrite);
  report("write straight to text", textWrite);
  report("read through the tree", treeRead);
  report("read without a tree", textRead);
  return 0;
}
