#pragma once
// Tournaments over HTTP on a shop's work workspace: the small shop (tariffs,
// four stations, a clock at 10:00) with the real tournament seams,
// tournaments created and moved by commands that carry a fresh request id and
// the version last stored, and the texts the tournament routes answer, byte
// for byte (in the house's spelling, tools/spelling/words.tsv).
#include <gtest/gtest.h>

#include <initializer_list>
#include <set>
#include <string>

#include "testing/shop_fixture.h"

namespace vt::testing {

namespace cuptext {
inline constexpr const char* kAuditFull = "تعداد رویدادهای این جام از حد مجاز گذشته است";
inline constexpr const char* kAutoStationInPlay = "ابتدا جلسهٔ عادی دستگاه را پایان دهید";
inline constexpr const char* kAutoStationInactive = "دستگاه انتخاب‌شده فعال نیست";
inline constexpr const char* kBadAmount = "مبلغ معتبر نیست";
inline constexpr const char* kBadFee = "مبلغ ورودی معتبر نیست";
inline constexpr const char* kBadFormat = "روش برگزاری معتبر نیست";
inline constexpr const char* kBadGroup = "گروه معتبر نیست";
inline constexpr const char* kBadKind = "نوع تراکنش معتبر نیست";
inline constexpr const char* kBadRequestID = "شناسهٔ درخواست معتبر نیست";
inline constexpr const char* kBeyondFee = "مبلغ از ماندهٔ ورودی بیشتر است";
inline constexpr const char* kBeyondPaid = "استرداد از پرداخت بیشتر است";
inline constexpr const char* kBusyElsewhere = "دستگاه یا بازیکن در مسابقهٔ دیگری مشغول است";
inline constexpr const char* kCategoryPrefix = "جام / ";
inline constexpr const char* kCreateDetail = "ساخت جام";
inline constexpr const char* kDemoMessage =
    "محیط آزمایشی جام؛ اطلاعات و پرداخت‌ها نمونه هستند";
inline constexpr const char* kDependantStarted = "مسابقهٔ وابسته شروع شده؛ ابتدا آن را بازگشایی کنید";
inline constexpr const char* kDrawnFirst = "ابتدا قرعه را با ثبت دلیل ابطال کنید";
inline constexpr const char* kDuplicateRequest = "شناسهٔ درخواست تکراری با اطلاعات متفاوت است";
inline constexpr const char* kEntryHasMoney =
    "شرکت‌کنندهٔ دارای گردش مالی قابل حذف نیست";
inline constexpr const char* kEntryNotFound = "شرکت‌کننده یافت نشد";
inline constexpr const char* kFinishedFirst = "جام پایان یافته است؛ ابتدا نتیجه را بازگشایی کنید";
inline constexpr const char* kGoalRange = "گل و پنالتی باید بین صفر تا ۹۹ باشد";
inline constexpr const char* kGroupTie =
    "تساوی حل‌نشده در گروه؛ ترتیب نهایی را با بازی تعیین‌کننده یا قرعهٔ ثبت‌شده مشخص کنید";
inline constexpr const char* kKnockoutNeedsWinner = "حذفی باید برنده داشته باشد؛ پنالتی را مشخص کنید";
inline constexpr const char* kKnockoutStarted =
    "بازی حذفی شروع شده؛ ابتدا بازی‌های حذفی وابسته را با ثبت دلیل بازگشایی کنید";
inline constexpr const char* kLocked = "تنظیمات پس از شروع جام قفل هستند";
inline constexpr const char* kMatchNotFound = "مسابقه یافت نشد";
inline constexpr const char* kMatchNotPaused = "مسابقه متوقف نیست";
inline constexpr const char* kMatchNotReady = "مسابقه آمادهٔ شروع نیست";
inline constexpr const char* kMatchNotRunning = "مسابقه در حال اجرا نیست";
inline constexpr const char* kMatchNotStarted = "ابتدا مسابقه را شروع کنید";
inline constexpr const char* kNameRequired = "نام جام را وارد کنید";
inline constexpr const char* kNoChampion = "در انتظار حریف";
inline constexpr const char* kNoEntry = "شرکت‌کننده انتخاب نشده است";
inline constexpr const char* kNoFreeTime = "در هفت روز آینده زمان آزاد پیدا نشد";
inline constexpr const char* kNoResult = "نتیجه وارد نشده است";
inline constexpr const char* kNotFinished = "نتایج جام هنوز کامل نشده است";
inline constexpr const char* kNotInPlay = "جام در حال برگزاری نیست";
inline constexpr const char* kNotReady = "ابتدا ثبت‌نام و قرعه‌کشی را کامل کنید";
inline constexpr const char* kNotesLong = "متن قوانین طولانی است";
inline constexpr const char* kNothingToConfirm = "نتیجه‌ای برای تأیید ثبت نشده است";
inline constexpr const char* kOperatorRefused = "این عملیات نیازمند دسترسی مدیر است";
inline constexpr const char* kOrderForeign = "ترتیب با اعضای گروه سازگار نیست";
inline constexpr const char* kOrderIncomplete = "ترتیب کامل گروه لازم است";
inline constexpr const char* kOrderRepeated = "ترتیب تکراری است";
inline constexpr const char* kOverlap = "زمان دستگاه یا استراحت بازیکن تداخل دارد";
inline constexpr const char* kPrizeAfterFinish = "جایزه پس از پایان جام ثبت می‌شود";
inline constexpr const char* kReasonRequired = "دلیل این تغییر را بنویسید";
inline constexpr const char* kReopenNotStarted = "مسابقه شروع نشده است";
inline constexpr const char* kSampleAudit = "دادهٔ ساختگی محیط تست";
inline constexpr const char* kSampleDouble = "نمونه — دوحذفی";
inline constexpr const char* kSampleGroups = "نمونه — جام گروهی";
inline constexpr const char* kSampleKnockout = "نمونه — قهرمان حذفی";
inline constexpr const char* kSampleLeague = "نمونه — پیش‌نویس لیگ";
inline constexpr const char* kSamplePlayer = "بازیکن نمونه %d";
inline constexpr const char* kScheduleStarted =
    "زمان مسابقهٔ شروع‌شده قابل تغییر نیست";
inline constexpr const char* kScheduleWhat = "دستگاه و زمان آینده را مشخص کنید";
inline constexpr const char* kStaleStore = "اطلاعات جام تغییر کرده؛ صفحه را تازه کنید";
inline constexpr const char* kStaleVersion =
    "این جام در پنجرهٔ دیگری تغییر کرده؛ تازه‌سازی کنید";
inline constexpr const char* kStationInPlay = "دستگاه جلسهٔ عادی فعال دارد";
inline constexpr const char* kStationRequired = "دستگاه فعال انتخاب کنید";
inline constexpr const char* kTimePast = "زمان گذشته است";
inline constexpr const char* kUnknownAction = "عملیات جام شناخته‌شده نیست";
inline constexpr const char* kVoidedByWithdrawal = "این مسابقه با انصراف بازیکن باطل شده است";
inline constexpr const char* kForfeitWinner = "برندهٔ فنی را انتخاب کنید";
inline constexpr const char* kCupPrefix = "جام ";
inline constexpr const char* kDash = " — ";
inline constexpr const char* kFinalUseReopen = "برای نتیجهٔ نهایی از بازگشایی استفاده کنید";
inline constexpr const char* kDrawExists = "قرعه موجود است؛ ابتدا ابطال کنید";
inline constexpr const char* kClosed = "جام بسته شده است";
inline constexpr const char* kNotClosed = "جام بسته نشده است";
inline constexpr const char* kCapacityFull = "ظرفیت جام پر شده است";
inline constexpr const char* kEntryName = "نام یا شناسهٔ شرکت‌کننده معتبر نیست";
inline constexpr const char* kEntryStatus = "وضعیت ثبت‌نام معتبر نیست";
inline constexpr const char* kEntrySeed = "ورودی یا سید معتبر نیست";
inline constexpr const char* kTeamSize = "تعداد اعضای تیم با قوانین سازگار نیست";
inline constexpr const char* kMemberName = "نام بازیکن را وارد کنید";
inline constexpr const char* kNoCustomer = "مشتری یافت نشد";
inline constexpr const char* kSamePlayer = "بازیکن تکراری در جام";
inline constexpr const char* kQualified = "پس از صعود، ابتدا مرحلهٔ حذفی باید بازگشایی شود";
inline constexpr const char* kPenaltyRange = "جریمه باید بین صفر و هزار باشد";
inline constexpr const char* kLeagueTie = "رتبهٔ نهایی لیگ نیاز به تعیین تکلیف تساوی دارد";
inline constexpr const char* kDrawCount = "تعداد ورودی حاضر با ظرفیت سازگار نیست";
inline constexpr const char* kStartedNoDraw = "پس از شروع جام قرعهٔ مجدد مجاز نیست";
}  // namespace cuptext

// The keys of an answer's object, to hold it to the fields it must have.
inline std::set<std::string> keysOf(const json& j) {
  std::set<std::string> out;
  if (j.is_object())
    for (auto it = j.begin(); it != j.end(); ++it) out.insert(it.key());
  return out;
}

class CupFixture : public ShopFixture {
 protected:
  // Nothing stands in: the stations a match holds are the tournaments' own answer.
  void TearDown() override {
    if (app && app->db) {
      checkMoney();
      checkInvariants();
    }
    ShopFixture::TearDown();
  }

  // Rules that pass every check, with the fields a test cares about laid over.
  static json rules(const std::string& format, int64_t capacity, const json& more = json::object()) {
    json r = {{"format", format}, {"capacity", capacity}, {"team_size", 1},   {"win_points", 3},
              {"draw_points", 1}, {"minutes", 20},        {"rest_minutes", 0}};
    r.merge_patch(more);
    return r;
  }
  // A present, confirmed entry of one player.
  static json entry(const std::string& id, const std::string& name, int64_t seed = 0,
                    const json& more = json::object()) {
    json e = {{"id", id}, {"name", name}, {"seed", seed}, {"present", true}};
    e.merge_patch(more);
    return e;
  }
  // The member list of an entry played by a shop customer.
  static json onePlayer(const std::string& name, int64_t customerID) {
    json list = json::array();
    list.push_back({{"name", name}, {"customer_id", customerID}});
    return list;
  }
  static json score(int64_t a, int64_t b) { return {{"a", a}, {"b", b}}; }

  // Request ids of 10 characters, fresh for each call.
  std::string rid() { return "req-" + std::to_string(100000 + ++requests_); }

  Reply create(const std::string& name, const json& r, const std::string& requestID, const httplib::Headers& h = {}) {
    return post("/api/tournaments", {{"name", name}, {"game", "FC 25"}, {"rules", r}, {"request_id", requestID}}, h);
  }
  int64_t newCup(const json& r, const std::string& name = "جام زمستان") {
    Reply x = create(name, r, rid());
    EXPECT_EQ(x.status, 200) << x.text;
    json c = x["cup"];
    return c.is_object() && c["id"].is_number() ? c["id"].get<int64_t>() : 0;
  }
  static std::string cupPath(int64_t id, const std::string& tail = "") {
    return "/api/tournaments/" + std::to_string(id) + tail;
  }
  json doc(int64_t id) { return get(cupPath(id))["cup"]; }
  int64_t version(int64_t id) {
    json c = doc(id);
    return c.is_object() && c["version"].is_number() ? c["version"].get<int64_t>() : 0;
  }
  // The command as it goes out: the version now stored and a fresh request id
  // unless the body names its own, so that a test can send it again unchanged.
  json filled(int64_t id, json body) {
    if (!body.contains("version")) body["version"] = version(id);
    if (!body.contains("request_id")) body["request_id"] = rid();
    return body;
  }
  Reply sendAsIs(int64_t id, const json& body, const httplib::Headers& h = {}) {
    return post(cupPath(id, "/command"), body, h);
  }
  Reply send(int64_t id, const json& body, const httplib::Headers& h = {}) { return sendAsIs(id, filled(id, body), h); }
  // A command that must pass; gives the document it answers.
  json run(int64_t id, const json& body, const httplib::Headers& h = {}) {
    Reply r = send(id, body, h);
    EXPECT_EQ(r.status, 200) << body.dump() << ": " << r.text;
    return r["cup"];
  }
  // A command that must be refused with this answer and leave every table a
  // command may write as it was.
  void refuse(int64_t id, const json& body, int status, const std::string& error, const httplib::Headers& h = {}) {
    json sent = filled(id, body);
    std::string before = snapshot(kCupTables);
    Reply r = sendAsIs(id, sent, h);
    EXPECT_EQ(r.status, status) << sent.dump() << ": " << r.text;
    EXPECT_EQ(r["error"], error) << sent.dump();
    EXPECT_EQ(snapshot(kCupTables), before) << sent.dump() << ": a refusal changes nothing";
  }

  json enter(int64_t id, const json& entries) { return run(id, {{"action", "entries"}, {"entries", entries}}); }
  // Draws and starts; gives the started document.
  json begin(int64_t id) {
    run(id, {{"action", "draw"}});
    return run(id, {{"action", "start"}});
  }
  static json matchOf(const json& cup, const std::string& matchID) {
    if (cup.is_object() && cup["matches"].is_array())
      for (const json& m : cup["matches"])
        if (m["id"] == matchID) return m;
    ADD_FAILURE() << "no match " << matchID;
    return json::object();
  }
  static json entryOf(const json& cup, const std::string& entryID) {
    if (cup.is_object() && cup["entries"].is_array())
      for (const json& e : cup["entries"])
        if (e["id"] == entryID) return e;
    ADD_FAILURE() << "no entry " << entryID;
    return json::object();
  }
  // The id of the match between these two entries, whichever side each has.
  static std::string matchBetween(const json& cup, const std::string& x, const std::string& y) {
    if (cup.is_object() && cup["matches"].is_array())
      for (const json& m : cup["matches"])
        if ((m["a"] == x && m["b"] == y) || (m["a"] == y && m["b"] == x)) return m["id"];
    ADD_FAILURE() << "no match between " << x << " and " << y;
    return "";
  }
  // The result by which `winner` beats the other side of the match, `goals` to
  // `against`; an empty winner is a draw of `goals` each.
  static json won(const json& match, const std::string& winner, int64_t goals = 1, int64_t against = 0) {
    if (winner.empty()) return score(goals, goals);
    return match["a"] == winner ? score(goals, against) : score(against, goals);
  }
  // Starts a ready match on the station, submits the result and confirms it;
  // gives the document after the confirmation.
  json playMatch(int64_t id, const std::string& matchID, const json& result, int64_t station) {
    run(id, {{"action", "match_start"}, {"match_id", matchID}, {"station_id", station}});
    run(id, {{"action", "submit"}, {"match_id", matchID}, {"result", result}});
    return run(id, {{"action", "confirm"}, {"match_id", matchID}});
  }
  // A payment command's body.
  static json money(const std::string& kind, const std::string& entryID, int64_t amount,
                    const std::string& method = "cash", const std::string& reason = "ثبت در صندوق") {
    return {{"action", "payment"}, {"kind", kind},     {"entry_id", entryID},
            {"amount", amount},    {"method", method}, {"reason", reason}};
  }
  // The cookie of a login as a new user with this name and role.
  httplib::Headers loginNamed(const std::string& name, const std::string& role) {
    int64_t user = addUser(name, role, "2468");
    return cookie(tokenOf(user, "2468"));
  }
  // The board's flag for a station that a match holds.
  bool cupBusy(int64_t station) {
    json board = get("/api/state")["stations"];
    if (board.is_array())
      for (const json& s : board)
        if (s["id"] == station) return s["cup_busy"].is_boolean() && s["cup_busy"].get<bool>();
    ADD_FAILURE() << "station " << station << " is not on the board";
    return false;
  }
  int64_t openDay() { return app->db->queryInt("SELECT id FROM workdays WHERE closed_at=0"); }
  int64_t count(const std::string& table) { return app->db->queryInt("SELECT COUNT(*) FROM " + table); }

  // Every table a tournament command may write.
  static constexpr std::initializer_list<const char*> kCupTables = {
      "tournaments", "tournament_commands", "tournament_money", "payments", "expenses", "sessions", "segments"};

 private:
  int requests_ = 0;
};

}  // namespace vt::testing
