#include "core/static_files.h"

#include "core/files.h"
#include "core/server.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vt {
namespace {

constexpr const char* kHTMLType = "text/html; charset=utf-8";
constexpr const char* kAssetCaching = "public, max-age=31536000, immutable";
constexpr std::string_view kNotBuiltPage = "<h1 style=\"font-family:sans-serif\">Frontend not built. Run build.sh</h1>";

// Keep in step with tools/embed.cmake, which types the built-in files.
const char* contentType(std::string_view name) {
  static const std::unordered_map<std::string_view, const char*> kTypes = {
      {"html", kHTMLType},
      {"js", "text/javascript; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"svg", "image/svg+xml"},
      {"woff2", "font/woff2"},
      {"json", "application/json"},
      {"png", "image/png"},
      {"ico", "image/x-icon"},
      {"txt", "text/plain; charset=utf-8"},
      {"webmanifest", "application/manifest+json"},
  };
  size_t dot = name.rfind('.');
  size_t slash = name.rfind('/');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
    return "application/octet-stream";
  }
  std::string ext(name.substr(dot + 1));
  for (char& ch : ext) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  auto it = kTypes.find(ext);
  return it == kTypes.end() ? "application/octet-stream" : it->second;
}

// The request path as a name under the root: segments joined by "/", no
// leading "/", and ".." above the root dropped, so no name can point outside.
// The library has already percent-decoded the path, so "%2e%2e" and "%2f"
// arrive here as ".." and "/".
std::string cleanName(std::string_view path) {
  std::vector<std::string_view> segs;
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t end = path.find('/', pos);
    if (end == std::string_view::npos) end = path.size();
    std::string_view seg = path.substr(pos, end - pos);
    if (seg == "..") {
      if (!segs.empty()) segs.pop_back();
    } else if (!seg.empty() && seg != ".") {
      segs.push_back(seg);
    }
    pos = end + 1;
  }
  std::string name;
  for (auto seg : segs) {
    if (!name.empty()) name += '/';
    name += seg;
  }
  return name.empty() ? "index.html" : name;
}

std::string_view trimSpace(std::string_view t) {
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
  return t;
}

// Comma-separated entity tags, compared weakly: a browser may send back W/ tags.
bool etagMatches(std::string_view header, std::string_view etag) {
  auto strip = [](std::string_view t) {
    t = trimSpace(t);
    if (t.substr(0, 2) == "W/") t.remove_prefix(2);
    return t;
  };
  std::string_view want = strip(etag);
  size_t pos = 0;
  while (pos <= header.size()) {
    size_t end = header.find(',', pos);
    if (end == std::string_view::npos) end = header.size();
    std::string_view tag = strip(header.substr(pos, end - pos));
    if (tag == "*" || tag == want) return true;
    pos = end + 1;
  }
  return false;
}

constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// IMF-fixdate by hand: strftime and strptime follow the process locale.
std::string httpDate(time_t t) {
  struct tm tm {};
  gmtime_r(&t, &tm);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[tm.tm_wday % 7], tm.tm_mday,
                kMonths[tm.tm_mon % 12], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

// Only IMF-fixdate, the form every browser sends back; another form reads as
// absent, which costs a full answer, never a wrong 304.
std::optional<time_t> parseHTTPDate(const std::string& s) {
  char day[4] = {}, mon[4] = {};
  int d = 0, y = 0, hh = 0, mm = 0, ss = 0, used = 0;
  if (std::sscanf(s.c_str(), "%3s, %d %3s %d %d:%d:%d GMT%n", day, &d, mon, &y, &hh, &mm, &ss, &used) != 7 ||
      used == 0) {
    return std::nullopt;
  }
  int m = -1;
  for (int i = 0; i < 12; ++i) {
    if (std::string_view(mon) == kMonths[i]) m = i;
  }
  if (m < 0 || d < 1 || d > 31 || y < 1970 || hh > 23 || mm > 59 || ss > 60) return std::nullopt;
  struct tm tm {};
  tm.tm_year = y - 1900;
  tm.tm_mon = m;
  tm.tm_mday = d;
  tm.tm_hour = hh;
  tm.tm_min = mm;
  tm.tm_sec = ss;
  return timegm(&tm);
}

// What a cached copy is judged by.
struct Validators {
  std::string etag;
  std::optional<time_t> modified;  // disk files only
};

void answerIndex(httplib::Response& res, std::optional<std::string_view> page) {
  if (!page) {
    res.set_content(kNotBuiltPage.data(), kNotBuiltPage.size(), kHTMLType);
    return;
  }
  res.set_header("Cache-Control", "no-cache");
  res.set_content(page->data(), page->size(), kHTMLType);
}

// Sets the validators; true when the client's copy is fresh and the answer is
// a 304 already. Otherwise the caller sets the body and leaves the status
// unset: the library then answers 200, or 206 for a Range header (an
// explicit 200 would keep 200 while it still cuts the body).
bool answeredFresh(const httplib::Request& req, httplib::Response& res, const Validators& v) {
  res.set_header("ETag", v.etag);
  if (v.modified) res.set_header("Last-Modified", httpDate(*v.modified));
  bool fresh = false;
  if (req.has_header("If-None-Match")) {
    fresh = etagMatches(req.get_header_value("If-None-Match"), v.etag);
  } else if (v.modified && req.has_header("If-Modified-Since")) {
    // If-None-Match wins when both are sent: a tag is the finer test.
    auto since = parseHTTPDate(req.get_header_value("If-Modified-Since"));
    fresh = since && *v.modified <= *since;
  }
  if (fresh) res.status = 304;
  return fresh;
}

// Byte ranges made explicit within a body of size bytes: a suffix becomes its
// offsets and an end past the body is cut to its last byte (the library would
// read past the body or announce a range it does not send). False, with the
// ranges cleared and a 416 set, when one cannot be met. The request is the
// library's own object, not a constant one.
bool fitRanges(const httplib::Request& req, httplib::Response& res, size_t size) {
  auto& ranges = const_cast<httplib::Request&>(req).ranges;
  auto last = static_cast<ssize_t>(size) - 1;
  bool met = true;
  for (auto& [first, end] : ranges) {
    if (first < 0) {  // the last `end` bytes
      met = met && end > 0 && size > 0;
      first = std::max<ssize_t>(0, static_cast<ssize_t>(size) - end);
      end = last;
    } else {
      met = met && first <= last && (end < 0 || end >= first);
      if (end < 0 || end > last) end = last;
    }
  }
  if (met) return true;
  ranges.clear();
  res.status = 416;
  res.set_header("Content-Range", "bytes */" + std::to_string(size));
  return false;
}

// Hashed names change with their content, so a cached copy can never be stale.
void setAssetCaching(httplib::Response& res, const std::string& name) {
  if (name.rfind("assets/", 0) == 0) res.set_header("Cache-Control", kAssetCaching);
}

struct DiskFile {
  std::string data;
  struct stat st {};
};

// Opens a regular file only: a folder reads as absent, and a FIFO or device
// would block or leak. -1 when there is none.
int openRegular(const std::string& path, struct stat& st) {
  if (path.find('\0') != std::string::npos) return -1;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

std::optional<DiskFile> readRegular(const std::string& path) {
  DiskFile f;
  int fd = openRegular(path, f.st);
  if (fd < 0) return std::nullopt;
  f.data.reserve(static_cast<size_t>(f.st.st_size));
  bool ok = readAllFD(fd, f.data);
  ::close(fd);
  if (!ok) return std::nullopt;
  return f;
}

std::string diskETag(const struct stat& st) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "\"%llx.%lx-%llx\"", static_cast<long long>(st.st_mtim.tv_sec),
                static_cast<long>(st.st_mtim.tv_nsec), static_cast<long long>(st.st_size));
  return buf;
}

// An open file read piece by piece as the library writes it; closed when the
// library lets go of the answer.
struct Streamed {
  explicit Streamed(int f) : fd(f) {}
  Streamed(const Streamed&) = delete;
  Streamed& operator=(const Streamed&) = delete;
  int fd;
  std::vector<char> buf = std::vector<char>(64 * 1024);
  ~Streamed() { ::close(fd); }
};

StaticHandler diskHandler(std::string root) {
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return [root](const httplib::Request& req, httplib::Response& res) {
    std::string name = cleanName(req.path);
    // A folder other than the root gets the index page too, like an unknown
    // name: a listing would expose the tree, and the client owns every path
    // that is not a file.
    if (name != "index.html") {
      if (answerDiskFile(req, res, root + "/" + name, contentType(name))) {
        setAssetCaching(res, name);
        return;
      }
    }
    // Read on every request, so a replaced client shows without a restart.
    auto index = readRegular(root + "/index.html");
    answerIndex(res, index ? std::optional<std::string_view>(index->data) : std::nullopt);
  };
}

// One stored body of an embedded file: the file's own bytes or one of its
// compressed forms, with that body's tag.
struct Form {
  std::string_view data;
  std::string_view etag;
  const char* coding = nullptr;  // Content-Encoding; none for the file's own bytes
};

// br when the request allows it, else gzip, else the file's own bytes. A
// Range counts bytes of the file itself, so a request with one gets those.
Form chooseForm(const httplib::Request& req, const EmbeddedFile& f) {
  Form plain{f.data, f.etag};
  if (!req.ranges.empty() || !req.has_header("Accept-Encoding")) return plain;
  std::string accept = req.get_header_value("Accept-Encoding");
  if (!f.br.data.empty() && acceptsCoding(accept, "br")) return {f.br.data, f.br.etag, "br"};
  if (!f.gzip.data.empty() && acceptsCoding(accept, "gzip")) return {f.gzip.data, f.gzip.etag, "gzip"};
  return plain;
}

// Hands out the stored bytes through a provider of known length: the library
// compresses a plain body on every request (brotli at its highest quality,
// over half a second for the script), and would compress an encoded body a
// second time, whatever Content-Encoding says; a provider it leaves alone.
void answerEmbedded(const httplib::Request& req, httplib::Response& res, const EmbeddedFile& f, bool validators) {
  Form form = chooseForm(req, f);
  // Caches must key the answer by the request's Accept-Encoding, 304s included.
  if (!f.br.data.empty() || !f.gzip.data.empty()) res.set_header("Vary", "Accept-Encoding");
  if (validators && answeredFresh(req, res, Validators{std::string(form.etag), std::nullopt})) return;
  if (!fitRanges(req, res, form.data.size())) return;
  if (form.coding) res.set_header("Content-Encoding", form.coding);
  if (form.data.empty()) {
    res.set_content("", std::string(f.type));
    return;
  }
  res.set_content_provider(form.data.size(), std::string(f.type),
                           [data = form.data](size_t offset, size_t length, httplib::DataSink& sink) {
                             if (offset >= data.size()) return false;
                             return sink.write(data.data() + offset, std::min(length, data.size() - offset));
                           });
}

StaticHandler builtInHandler() {
  auto files = std::make_shared<std::unordered_map<std::string_view, const EmbeddedFile*>>();
  size_t count = 0;
  const EmbeddedFile* table = embeddedFiles(&count);
  for (size_t i = 0; i < count; ++i) files->emplace(table[i].path, &table[i]);
  return [files](const httplib::Request& req, httplib::Response& res) {
    std::string name = cleanName(req.path);
    // The table holds files only, so a folder falls through to the index page
    // like an unknown name, as on disk.
    if (name != "index.html") {
      if (auto it = files->find(name); it != files->end()) {
        setAssetCaching(res, name);
        answerEmbedded(req, res, *it->second, true);
        return;
      }
    }
    auto it = files->find("index.html");
    if (it == files->end()) {
      answerIndex(res, std::nullopt);
      return;
    }
    res.set_header("Cache-Control", "no-cache");
    answerEmbedded(req, res, *it->second, false);
  };
}

}  // namespace

bool acceptsCoding(std::string_view header, std::string_view coding) {
  auto same = [](std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
             return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
  };
  // A qvalue is "0" or "1" with up to three decimals: above 0 when it is 1
  // or has a digit other than 0. A malformed one counts as 0: the file's own
  // bytes are always acceptable, a coding the client cannot read is not.
  auto positive = [](std::string_view v) {
    if (v.empty() || v.find_first_not_of(".0123456789") != std::string_view::npos) return false;
    return v[0] == '1' || (v[0] == '0' && v.find_first_of("123456789") != std::string_view::npos);
  };
  auto weighed = [&](std::string_view params) {
    size_t pos = 0;
    while (pos < params.size()) {
      size_t end = std::min(params.find(';', pos), params.size());
      std::string_view p = trimSpace(params.substr(pos, end - pos));
      pos = end + 1;
      if (p.size() >= 2 && (p[0] == 'q' || p[0] == 'Q') && p[1] == '=') return positive(trimSpace(p.substr(2)));
    }
    return true;
  };
  std::optional<bool> named, any;
  size_t pos = 0;
  while (pos <= header.size()) {
    size_t end = std::min(header.find(',', pos), header.size());
    std::string_view item = header.substr(pos, end - pos);
    pos = end + 1;
    size_t semi = item.find(';');
    std::string_view name = trimSpace(item.substr(0, semi));
    bool above = semi == std::string_view::npos || weighed(item.substr(semi + 1));
    // A coding named by itself wins over "*", whichever comes first.
    if (same(name, coding)) named = named.value_or(false) || above;
    else if (name == "*") any = any.value_or(false) || above;
  }
  return named ? *named : any.value_or(false);
}

bool answerDiskFile(const httplib::Request& req, httplib::Response& res, const std::string& path,
                    const std::string& type) {
  struct stat st {};
  int fd = openRegular(path, st);
  if (fd < 0) return false;
  auto file = std::make_shared<Streamed>(fd);
  auto size = static_cast<size_t>(st.st_size);
  if (answeredFresh(req, res, Validators{diskETag(st), st.st_mtim.tv_sec}) || !fitRanges(req, res, size)) return true;
  if (size == 0) {
    // The library takes a provider of length 0 for one of unknown length.
    res.set_content("", type);
    return true;
  }
  res.set_content_provider(
      size, type,
      [file](size_t offset, size_t length, httplib::DataSink& sink) {
        // The whole range in one call: the library asks for more only while
        // the server accepts, so a download running at a stop would end at
        // once. Here it goes on through the stop's wait and ends when that
        // runs out.
        for (size_t done = 0; done < length;) {
          if (answerCut()) return false;
          ssize_t got = ::pread(file->fd, file->buf.data(), std::min(length - done, file->buf.size()),
                                static_cast<off_t>(offset + done));
          // A file cut short meanwhile ends the answer rather than padding it.
          if (got <= 0 || !sink.write(file->buf.data(), static_cast<size_t>(got))) return false;
          done += static_cast<size_t>(got);
        }
        return true;
      },
      [file](bool) mutable { file.reset(); });
  return true;
}

StaticHandler staticHandler(const std::string& webDir) {
  return webDir.empty() ? builtInHandler() : diskHandler(webDir);
}

}  // namespace vt
