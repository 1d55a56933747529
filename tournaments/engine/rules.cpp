/*
 * Checks and completes a cup's rules, tidies text counted in Unicode code points, and appends
 * matches to a cup. One UTF-8 decoder serves both the counting and the trimming, so the two agree
 * on what a character is, even in broken input. The checks report failure as a 400 error with a
 * Persian message and success as an empty optional.
 */
#include <cstdio>

#include "tournaments/engine/engine.h"

namespace vt::tournaments::engine {
namespace {

// One code point of UTF-8 at s[i]: its value and length. A broken sequence
// counts as one code point of one byte, so cuts and counts never stall.
char32_t decodeAt(const std::string& s, size_t i, size_t& len) {
  auto b = static_cast<unsigned char>(s[i]);
  // The high bits of the lead byte give the length: 0xD8 >> 5 is 6, so two bytes. A stray
  // continuation byte matches no pattern and gives 0.
  size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
  // The size test must come before the loop, which reads up to s[i + n - 1].
  if (n == 0 || i + n > s.size()) {
    len = 1;
    return 0xFFFD;
  }
  char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
  for (size_t k = 1; k < n; ++k) {
    auto cb = static_cast<unsigned char>(s[i + k]);
    if ((cb >> 6) != 0x2) {
      len = 1;
      return 0xFFFD;
    }
    // Each continuation byte adds six bits: D8 A7 starts as 0x18, then 0x600 | 0x27 gives U+0627.
    c = (c << 6) | (cb & 0x3F);
  }
  len = n;
  return c;
}

// Unicode's White_Space property. U+200C (the zero-width non-joiner of
// Persian words) is not in it.
bool isWhiteSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::optional<CupErr> bad(const char* message) { return CupErr{400, message}; }

}  // namespace

size_t codePoints(const std::string& text) {
  size_t n = 0;
  for (size_t i = 0, len = 0; i < text.size(); i += len, ++n) decodeAt(text, i, len);
  return n;
}

// The limit counts code points, and the ends are trimmed first, so leading white space uses none
// of it.
std::string cupClean(const std::string& text, size_t limit) {
  // The code points as spans of the text, so the cut keeps the bytes as they were.
  std::vector<std::pair<size_t, size_t>> spans;
  std::vector<bool> space;
  for (size_t i = 0, len = 0; i < text.size(); i += len) {
    char32_t c = decodeAt(text, i, len);
    spans.emplace_back(i, len);
    space.push_back(isWhiteSpace(c));
  }
  size_t first = 0, last = spans.size();
  while (first < last && space[first]) ++first;
  while (last > first && space[last - 1]) --last;
  if (last - first > limit) last = first + limit;
  // Empty text, all white space or a limit of 0 ends here; spans[last - 1] below needs at least
  // one span.
  if (first == last) return "";
  size_t from = spans[first].first;
  size_t to = spans[last - 1].first + spans[last - 1].second;
  return text.substr(from, to - from);
}

std::optional<CupErr> cupEnsureReason(const std::string& reason) {
  if (codePoints(reason) > 2) return std::nullopt;
  return bad("دلیل این تغییر را بنویسید");
}

// Stops at the first failure. Empty policy fields are filled in on the cup itself, and those
// already filled stay so when a later check fails.
std::optional<CupErr> validateRules(Cup& c) {
  CupRules& r = c.rules;
  if (r.format != "knockout" && r.format != "league" && r.format != "groups" && r.format != "double")
    return bad("روش برگزاری معتبر نیست");
  if (r.capacity < 2 || r.capacity > 128) return bad("ظرفیت باید بین ۲ تا ۱۲۸ ورودی باشد");
  if (r.team_size != 1 && r.team_size != 2) return bad("هر ورودی باید یک یا دو بازیکن داشته باشد");
  if (r.format == "double" && (r.capacity < 4 || r.return_leg))
    return bad("دوحذفی حداقل چهار ورودی دارد و تک‌بازی است");
  // With capacity 16, 4 groups and 2 qualifiers, 16 / 4 = 4 covers the 2, and even 4 extras need
  // only 4 * 2 + 4 = 12 places.
  if (r.format == "groups") {
    // groups is at least 2 before the division below, and every term of the
    // sum is bounded before it is formed.
    bool fits = r.groups >= 2 && r.groups <= kMaxGroups && r.qualify >= 1 && r.capacity / r.groups >= r.qualify &&
                r.best_extra >= 0 && r.best_extra <= r.groups && r.capacity >= r.groups * r.qualify + r.best_extra;
    if (!fits) return bad("تعداد گروه و صعودکننده با ظرفیت سازگار نیست");
  }
  if (r.minutes < 1 || r.minutes > 240 || r.rest_minutes < 0 || r.rest_minutes > 240 || r.late_minutes < 0 ||
      r.late_minutes > 120)
    return bad("زمان‌بندی معتبر نیست");
  if (r.win_points < 1 || r.win_points > 10 || r.draw_points < 0 || r.draw_points > r.win_points - 1)
    return bad("امتیاز برد و تساوی معتبر نیست");
  if (r.fee < 0 || r.fee > 1000000000) return bad("مبلغ ورودی معتبر نیست");
  if (r.tie_break.empty()) r.tie_break = "overall";
  if (r.tie_break != "overall" && r.tie_break != "head")
    return bad("معیار رتبه‌بندی معتبر نیست");
  if (r.station_cost.empty()) r.station_cost = "included";
  if (r.station_cost != "included")
    return bad("در این نسخه هزینهٔ دستگاه در ورودی جام منظور می‌شود");
  if (r.withdrawal.empty()) r.withdrawal = "void";
  if (r.withdrawal != "void" && r.withdrawal != "retain") return bad("سیاست انصراف معتبر نیست");
  // This limit is in bytes, so Persian letters, two bytes each, reach it after about 6000.
  if (r.notes.size() > 12000) return bad("متن قوانین طولانی است");
  return std::nullopt;
}

std::string cupNewMatch(Cup& c, const std::string& stage, int64_t round, int64_t group, const std::string& a,
                        const std::string& b, const CupSource& fromA, const CupSource& fromB) {
  char id[32];
  // Ids follow the list's length, M0001 first, so they stay unique only while no match is removed.
  // Four digits is a minimum: the 10000th is M10000.
  std::snprintf(id, sizeof id, "M%04zu", c.matches.size() + 1);
  bool knockoutLeg = stage == "knockout" || stage == "third" || (stage == "final" && !c.rules.final_single);
  CupMatch m;
  m.id = id;
  m.stage = stage;
  m.round = round;
  m.group = group;
  m.a = a;
  m.b = b;
  m.from_a = fromA;
  m.from_b = fromB;
  m.state = "waiting";
  m.two_leg = c.rules.return_leg && knockoutLeg;
  // Growing the vector can invalidate references and iterators into c.matches that a caller holds;
  // the returned id remains usable.
  c.matches.push_back(std::move(m));
  return c.matches.back().id;
}

}  // namespace vt::tournaments::engine
