#include "backoffice/csv.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <shared_mutex>

#include "backoffice/jalali.h"
#include "backoffice/messages.h"
#include "backoffice/reports.h"
#include "core/holds.h"
#include "core/http.h"
#include "core/log.h"
#include "core/router.h"
#include "core/util.h"
#include "floor/pricing.h"
#include "money/arith.h"

namespace vt::backoffice {
namespace {

using Header = std::vector<const char*>;

const Header kBillsHeader = {"شماره",      "تاریخ",      "نوع",  "ایستگاه", "مشتری", "موبایل",
                             "دقیقه بازی", "هزینه بازی", "بوفه", "خدمات",   "تخفیف", "گرد کردن",
                             "جمع کل",     "پرداختی",    "نسیه", "مانده",   "وضعیت"};
const Header kExpensesHeader = {"تاریخ", "عنوان", "دسته", "روش پرداخت", "مبلغ", "توضیحات"};
const Header kProductsHeader = {"کالا", "نوع", "تعداد فروش", "مبلغ فروش", "سود"};
const Header kStationsHeader = {"ایستگاه", "تعداد بازی", "ساعت بازی", "درآمد"};
const Header kCustomersHeader = {"نام", "موبایل", "تعداد مراجعه", "جمع خرید", "کیف پول", "بدهی", "آخرین مراجعه"};

constexpr const char* kBOM = "\xEF\xBB\xBF";

std::string typeLabel(const std::string& type) {
  if (type == "session") return "بازی";
  if (type == "direct") return "بوفه";
  return "";
}

std::string statusLabel(const std::string& status) {
  if (status == "paid") return "پرداخت‌شده";
  if (status == "credit") return "نسیه";
  if (status == "open") return "باز";
  if (status == "void") return "باطل";
  return "";
}

// One record's fields: text (a name, a note) or a figure or date the program
// wrote itself, which only ever needs the usual quoting.
class Record {
 public:
  Record& text(const std::string& v) {
    fields_.push_back({v, true});
    return *this;
  }
  Record& plain(const std::string& v) {
    fields_.push_back({v, false});
    return *this;
  }
  Record& num(int64_t v) { return plain(std::to_string(v)); }
  void writeTo(std::string& out) const {
    for (size_t i = 0; i < fields_.size(); ++i) {
      if (i) out += ',';
      appendField(out, fields_[i].first, fields_[i].second);
    }
    out += '\n';
  }

 private:
  std::vector<std::pair<std::string, bool>> fields_;
};

std::string header(const Header& h) {
  std::string out = kBOM;
  Record r;
  for (const char* name : h) r.plain(name);
  r.writeTo(out);
  return out;
}

std::string billsFile(db::Q& q, Range r) {
  std::string out;
  for (const auto& b :
       q.query("SELECT b.id,b.created_at,b.type,b.station_name,COALESCE(c.name,''),COALESCE(c.phone,''),"
               "b.played_seconds,b.game_amount,b.buffet_amount,b.service_amount,b.discount,b.rounding,b.total,b.paid,"
               "b.credit,b.status FROM bills b LEFT JOIN customers c ON c.id=b.customer_id AND b.customer_id>0 "
               "WHERE b.created_at>=? AND b.created_at<=? ORDER BY b.id",
               r.from, r.to)) {
    Record rec;
    rec.num(b.i(0)).plain(jalaliString(b.i(1))).plain(typeLabel(b.s(2))).text(b.s(3)).text(b.s(4)).text(b.s(5));
    rec.num(b.i(6) / 60);
    for (size_t i = 7; i <= 14; ++i) rec.num(b.i(i));
    rec.num(money::subSat(money::subSat(b.i(12), b.i(13)), b.i(14))).plain(statusLabel(b.s(15)));
    rec.writeTo(out);
  }
  return out;
}

std::string expensesFile(db::Q& q, Range r) {
  std::string out;
  for (const auto& e : q.query("SELECT created_at,title,category,method_name,amount,note FROM expenses WHERE "
                               "deleted=0 AND created_at>=? AND created_at<=? ORDER BY id",
                               r.from, r.to))
    Record().plain(jalaliString(e.i(0))).text(e.s(1)).text(e.s(2)).text(e.s(3)).num(e.i(4)).text(e.s(5)).writeTo(out);
  return out;
}

std::string productsFile(App& app, db::Q& q, Range r) {
  std::string out;
  for (const auto& p : buildReport(app, q, r).products)
    Record().text(p.name).text(p.kind).num(p.qty).num(p.revenue).num(p.profit).writeTo(out);
  return out;
}

std::string stationsFile(App& app, db::Q& q, Range r) {
  std::string out;
  for (const auto& s : buildReport(app, q, r).stations) {
    char hours[64];
    std::snprintf(hours, sizeof hours, "%.2f", static_cast<double>(s.seconds) / 3600);
    Record().text(s.name).num(s.sessions).plain(hours).num(s.revenue).writeTo(out);
  }
  return out;
}

std::string customersFile(db::Q& q) {
  std::string out;
  for (const auto& c :
       q.query("SELECT c.name,c.phone,COUNT(DISTINCT b.day),CAST(TOTAL(b.total) AS INTEGER),c.wallet,c.debt,"
               "COALESCE(MAX(b.created_at),0) FROM customers c LEFT JOIN bills b ON b.customer_id=c.id AND "
               "b.status!='void' WHERE c.deleted=0 GROUP BY c.id ORDER BY 4 DESC, c.id")) {
    int64_t last = c.i(6);
    Record()
        .text(c.s(0))
        .text(c.s(1))
        .num(c.i(2))
        .num(c.i(3))
        .num(c.i(4))
        .num(c.i(5))
        .plain(last > 0 ? jalaliString(last) : "")
        .writeTo(out);
  }
  return out;
}

// The file is named by the system clock's day, not the App's.
int64_t todayMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Whether the text begins with a white-space character of Unicode.
bool startsWithSpace(std::string_view s) {
  if (s.empty()) return false;
  unsigned char c = static_cast<unsigned char>(s[0]);
  if (c == ' ' || (c >= '\t' && c <= '\r')) return true;
  // The other white space of Unicode, as UTF-8.
  static constexpr std::string_view kWide[] = {"\u0085", "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003",
                                               "\u2004", "\u2005", "\u2006", "\u2007", "\u2008", "\u2009", "\u200A",
                                               "\u2028", "\u2029", "\u202F", "\u205F", "\u3000"};
  for (auto w : kWide)
    if (s.starts_with(w)) return true;
  return false;
}

}  // namespace

void appendField(std::string& out, std::string_view v, bool text) {
  // A spreadsheet runs a cell that begins like a formula: such text is kept
  // as text by a leading apostrophe.
  bool formula =
      text && !v.empty() && (v[0] == '=' || v[0] == '+' || v[0] == '-' || v[0] == '@' || v[0] == '\t' || v[0] == '\r');
  // A semicolon is quoted too: a spreadsheet that reads it as the separator
  // would otherwise start a new cell there, and run it if it looks like a
  // formula ("a;=1+1").
  bool quote = formula || startsWithSpace(v) || v.find_first_of(",\"\r\n") != std::string_view::npos ||
               (text && v.find(';') != std::string_view::npos);
  if (!quote) {
    out += v;
    return;
  }
  out += '"';
  if (formula) out += '\'';
  for (char ch : v) {
    if (ch == '"') out += '"';
    out += ch;
  }
  out += '"';
}

std::string csvFile(App& app, db::Q* q, const std::string& kind, Range r) {
  const Header& h = kind == "expenses"    ? kExpensesHeader
                    : kind == "products"  ? kProductsHeader
                    : kind == "stations"  ? kStationsHeader
                    : kind == "customers" ? kCustomersHeader
                                          : kBillsHeader;
  std::string out = header(h);
  if (!q) return out;
  // The header row alone when a read fails: the staff see an empty sheet, not a broken file.
  out += orFallback("the " + kind + " file", std::string(), [&] {
    return db::snapshot(*q, [&](db::Q& s) {
      if (kind == "expenses") return expensesFile(s, r);
      if (kind == "products") return productsFile(app, s, r);
      if (kind == "stations") return stationsFile(app, s, r);
      if (kind == "customers") return customersFile(s);
      return billsFile(s, r);
    });
  });
  return out;
}

ExportSteps& exportSteps(App& app) { return app.rooms.get<ExportSteps>(); }

void exportCSV(Ctx& c) {
  // Beside other reads, with no write mutex. The file is built whole under
  // the read side, named for a restore or a switch that waits meanwhile; it
  // goes out with the lock let go, so a slow reader holds nobody.
  runRaw(c, {RawLock::Read, false, RawRoute::Login::Any}, [&](RawFrame& frame) -> std::optional<json> {
    std::string kind = c.req.get_param_value("kind");
    if (kind != "expenses" && kind != "products" && kind != "stations" && kind != "customers") kind = "bills";
    Range r = rangeOf(c);
    std::string body;
    {
      Holds::Note building(holdsOf(c.app), msg::kExportHolds);
      std::shared_ptr<db::DB> h = c.app.db;
      body = csvFile(c.app, h.get(), kind, r);
      if (const ExportSteps& steps = exportSteps(c.app); steps.built) steps.built();
    }
    c.res.set_header("Content-Disposition",
                     "attachment; filename=\"quorvante-" + kind + "-" + std::to_string(dayKey(todayMs())) + ".csv\"");
    c.res.set_content(body, "text/csv; charset=utf-8");
    frame.letGo();
    return std::nullopt;
  });
}

}  // namespace vt::backoffice
