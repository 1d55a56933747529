/*
 * Runs the static file handler behind a real HTTP server and judges it by what a client receives:
 * status, body and headers. The StaticDisk tests build a small folder tree for each test and serve
 * from it, while the StaticBuiltIn tests compare answers with the embedded file table. A server
 * test makes a Served, then takes clients from it, so the server is up before the first request
 * and stops when the test's scope ends. The AcceptEncoding test needs no server and calls the
 * header check directly.
 */
#include "core/static_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <regex>
#include <stdexcept>
#include <set>
#include <thread>

#include "testing/tempdir.h"

namespace vt {
namespace {

using testing::TempDir;
using testing::writeText;

// The sample bodies differ from each other, so comparing a body is enough to tell which file, or
// which fallback, answered.
const std::string kIndex = "<!doctype html><title>t</title><p>index</p>\n";
const std::string kScript = "export const answer = 42;\n";
const std::string kIcon = "<svg xmlns=\"http://www.w3.org/2000/svg\"/>\n";
const std::string kSecret = "top secret\n";
const std::string kNotBuilt = "<h1 style=\"font-family:sans-serif\">Frontend not built. Run build.sh</h1>";
constexpr const char* kHTML = "text/html; charset=utf-8";
// 31536000 seconds are 365 days; immutable tells a browser not to revalidate within that time.
constexpr const char* kYear = "public, max-age=31536000, immutable";

// The handler behind a real server on 127.0.0.1, as the app mounts it.
class Served {
 public:
  explicit Served(StaticHandler h) {
    // The pattern matches every path, so unknown ones reach the handler too and it decides on the
    // fallback. httplib sends HEAD requests through the GET routes, which the HEAD checks below
    // rely on.
    svr_.Get(".*", std::move(h));
    // Binding comes before the thread starts, so the port is known before a client can be made.
    port_ = svr_.bind_to_any_port("127.0.0.1");
    // The thread works on this object's server, so the object must outlive it. The wait that
    // follows keeps a first request, or an early stop(), from coming before the server runs.
    thread_ = std::thread([this] { svr_.listen_after_bind(); });
    while (!svr_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~Served() {
    // stop() makes listen_after_bind return, and join() then waits for that. Joining first would
    // block for good, and destroying a thread that is still joinable ends the process.
    svr_.stop();
    thread_.join();
  }
  // A new client on each call, so an option set on one, such as set_decompress, does not reach
  // another.
  httplib::Client client() const { return httplib::Client("127.0.0.1", port_); }

 private:
  httplib::Server svr_;
  int port_ = 0;
  std::thread thread_;
};

// root/secret.txt beside root/web/, the folder that is served.
class StaticDisk : public ::testing::Test {
 protected:
  // GoogleTest runs this before each test; a failed ASSERT here keeps the test body from running
  // on half a tree.
  void SetUp() override {
    web = tmp / "web";
    ASSERT_EQ(::mkdir(web.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((web + "/assets").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((web + "/sub").c_str(), 0700), 0);
    writeText(web + "/index.html", kIndex);
    writeText(web + "/favicon.svg", kIcon);
    writeText(web + "/assets/index-abc123.js", kScript);
    writeText(web + "/assets/index-abc123.css", "p{}");
    writeText(tmp / "secret.txt", kSecret);
  }
  TempDir tmp;
  std::string web;
};

// Besides the index itself, the paths cover an app route, a missing file with an extension, two
// folders, a doubled slash and dot segments that stay inside the root. All give the page with
// status 200, never a 404 or a folder listing. With no-cache a browser may keep the page but must
// revalidate it before each use.
TEST_F(StaticDisk, IndexAndFallbackAreNotCached) {
  Served s(staticHandler(web));
  auto c = s.client();
  for (const char* path :
       {"/", "/index.html", "/stations/5", "/nope.js", "/assets/", "/sub", "//index.html", "/./assets/../index.html"}) {
    auto r = c.Get(path);
    // The result is false when no answer arrived at all; it has to be checked before r-> is used,
    // hence ASSERT and not EXPECT.
    ASSERT_TRUE(r) << path;
    EXPECT_EQ(r->status, 200) << path;
    EXPECT_EQ(r->body, kIndex) << path;
    EXPECT_EQ(r->get_header_value("Content-Type"), kHTML) << path;
    EXPECT_EQ(r->get_header_value("Cache-Control"), "no-cache") << path;
  }
}

TEST_F(StaticDisk, FilesGetTheirTypeAndCaching) {
  struct Case {
    const char* path;
    std::string body;
    const char* type;
    // Empty stands for no header, since get_header_value gives an empty string for one that is
    // absent. Here the files under assets/ earn the year and the icon outside it gets no caching
    // rule.
    const char* cache;
  };
  const Case kCases[] = {
      {"/assets/index-abc123.js", kScript, "text/javascript; charset=utf-8", kYear},
      {"/assets/index-abc123.css", "p{}", "text/css; charset=utf-8", kYear},
      {"/favicon.svg", kIcon, "image/svg+xml", ""},
  };
  // The root carries a trailing slash here, unlike in the other tests; both spellings must work.
  Served s(staticHandler(web + "/"));
  auto c = s.client();
  for (const auto& k : kCases) {
    auto r = c.Get(k.path);
    ASSERT_TRUE(r) << k.path;
    EXPECT_EQ(r->status, 200) << k.path;
    EXPECT_EQ(r->body, k.body) << k.path;
    EXPECT_EQ(r->get_header_value("Content-Type"), k.type) << k.path;
    EXPECT_EQ(r->get_header_value("Cache-Control"), k.cache) << k.path;
    EXPECT_FALSE(r->get_header_value("ETag").empty()) << k.path;
    EXPECT_FALSE(r->get_header_value("Last-Modified").empty()) << k.path;
  }
}

// %2e is an encoded dot and %2f an encoded slash, so the paths climb out both in plain and in
// encoded form. There is no web/secret.txt, so a handler that stops at the root and one that
// refuses the path both end at the index page; only a real escape would show the secret's text.
TEST_F(StaticDisk, DotDotCannotLeaveTheRoot) {
  Served s(staticHandler(web));
  auto c = s.client();
  for (const char* path : {"/../secret.txt", "/%2e%2e/secret.txt", "/%2E%2E/secret.txt", "/assets/../../secret.txt",
                           "/..%2fsecret.txt", "/%2e%2e%2f%2e%2e%2fsecret.txt", "/sub/../../../secret.txt"}) {
    auto r = c.Get(path);
    ASSERT_TRUE(r) << path;
    EXPECT_EQ(r->status, 200) << path;
    EXPECT_EQ(r->body, kIndex) << path;
  }
}

TEST_F(StaticDisk, FolderWithoutIndexGivesTheNotBuiltPage) {
  std::string bare = tmp / "bare";
  ASSERT_EQ(::mkdir(bare.c_str(), 0700), 0);
  writeText(bare + "/app.js", kScript);
  Served s(staticHandler(bare));
  auto c = s.client();
  // The last path points at an index that does exist, in the sibling folder web, and must not be
  // picked up from there.
  for (const char* path : {"/", "/index.html", "/stations/5", "/../web/index.html"}) {
    auto r = c.Get(path);
    ASSERT_TRUE(r) << path;
    EXPECT_EQ(r->status, 200) << path;
    EXPECT_EQ(r->body, kNotBuilt) << path;
    // The literal length pins the page independently of kNotBuilt, so changing the text means
    // changing this number too.
    EXPECT_EQ(r->body.size(), 72u) << path;
    EXPECT_EQ(r->get_header_value("Content-Type"), kHTML) << path;
  }
  auto js = c.Get("/app.js");  // the other files are still served
  ASSERT_TRUE(js);
  EXPECT_EQ(js->body, kScript);
}

TEST_F(StaticDisk, ValidatorsGive304WithoutBody) {
  Served s(staticHandler(web));
  auto c = s.client();
  auto first = c.Get("/assets/index-abc123.js");
  ASSERT_TRUE(first);
  // The validators are taken from a first answer, so the test does not depend on how the handler
  // builds them.
  std::string etag = first->get_header_value("ETag");
  std::string modified = first->get_header_value("Last-Modified");
  struct Case {
    const char* name;
    httplib::Headers headers;
    int status;
  };
  // If-None-Match may hold a list and compares weakly, so a W/ prefix before the right tag still
  // matches. In the last case the date alone would give 304, but the tag is present and does not
  // match, so the date is ignored and the file is sent.
  const Case kCases[] = {
      {"tag", {{"If-None-Match", etag}}, 304},
      {"tag in a list", {{"If-None-Match", "\"other\", W/" + etag}}, 304},
      {"other tag", {{"If-None-Match", "\"other\""}}, 200},
      {"date", {{"If-Modified-Since", modified}}, 304},
      {"older date", {{"If-Modified-Since", "Sat, 01 Jan 2000 00:00:00 GMT"}}, 200},
      {"tag wins over date", {{"If-None-Match", "\"other\""}, {"If-Modified-Since", modified}}, 200},
  };
  for (const auto& k : kCases) {
    auto r = c.Get("/assets/index-abc123.js", k.headers);
    ASSERT_TRUE(r) << k.name;
    EXPECT_EQ(r->status, k.status) << k.name;
    EXPECT_EQ(r->body, k.status == 304 ? "" : kScript) << k.name;
    // A 304 repeats the tag and the caching rule, so the browser can renew the copy it holds.
    EXPECT_EQ(r->get_header_value("ETag"), etag) << k.name;
    EXPECT_EQ(r->get_header_value("Cache-Control"), kYear) << k.name;
  }
}

TEST_F(StaticDisk, RangesGivePartialContentWithinTheFile) {
  Served s(staticHandler(web));
  auto c = s.client();
  const std::string size = std::to_string(kScript.size());
  // Range positions count from 0 and include both ends: the script has 26 bytes, so its last byte
  // is 25.
  const std::string lastByte = std::to_string(kScript.size() - 1);
  struct Case {
    const char* range;
    int status;
    std::string body;
    std::string contentRange;
  };
  // With 26 bytes, 7-11 is the five bytes "const", and 7-1000 is cut to 7-25. A suffix of 3
  // becomes 23-25, and one of 1000 covers the whole file but is still a 206. A start beyond the
  // end and a suffix of 0 select nothing, so they give 416 with only the size in Content-Range.
  const Case kCases[] = {
      {"bytes=7-11", 206, kScript.substr(7, 5), "bytes 7-11/" + size},
      {"bytes=7-", 206, kScript.substr(7), "bytes 7-" + lastByte + "/" + size},
      {"bytes=7-1000", 206, kScript.substr(7), "bytes 7-" + lastByte + "/" + size},
      {"bytes=-3", 206, kScript.substr(kScript.size() - 3),
       "bytes " + std::to_string(kScript.size() - 3) + "-" + lastByte + "/" + size},
      {"bytes=-1000", 206, kScript, "bytes 0-" + lastByte + "/" + size},
      {"bytes=1000-", 416, "", "bytes */" + size},
      {"bytes=-0", 416, "", "bytes */" + size},
  };
  for (const auto& k : kCases) {
    auto r = c.Get("/assets/index-abc123.js", {{"Range", k.range}});
    ASSERT_TRUE(r) << k.range;
    EXPECT_EQ(r->status, k.status) << k.range;
    EXPECT_EQ(r->body, k.body) << k.range;
    EXPECT_EQ(r->get_header_value("Content-Range"), k.contentRange) << k.range;
  }
}

TEST_F(StaticDisk, HeadGivesHeadersWithoutBody) {
  Served s(staticHandler(web));
  auto c = s.client();
  auto r = c.Head("/assets/index-abc123.js");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, "");
  EXPECT_EQ(r->get_header_value("Content-Type"), "text/javascript; charset=utf-8");
  // The length is the one a GET would have, 26, although no body follows.
  EXPECT_EQ(r->get_header_value("Content-Length"), std::to_string(kScript.size()));
  EXPECT_EQ(r->get_header_value("Cache-Control"), kYear);
}

TEST(StaticBuiltIn, TableServesIndexAndIcon) {
  size_t count = 0;
  const EmbeddedFile* files = embeddedFiles(&count);
  const EmbeddedFile* index = nullptr;
  const EmbeddedFile* icon = nullptr;
  for (size_t i = 0; i < count; ++i) {
    // Table paths have no leading slash, which is why the tests put "/" in front of them to form a
    // URL.
    EXPECT_NE(files[i].path.front(), '/') << files[i].path;
    EXPECT_EQ(files[i].etag.size(), 18u) << files[i].path;
    if (files[i].path == "index.html") index = &files[i];
    if (files[i].path == "favicon.svg") icon = &files[i];
  }
  // Both pointers are used below, so a missing entry has to end the test here.
  ASSERT_NE(index, nullptr);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(index->type, kHTML);
  EXPECT_NE(index->data.find("<html lang=\"fa\" dir=\"rtl\">"), std::string_view::npos);

  Served s(staticHandler(""));
  auto c = s.client();
  for (const char* path : {"/", "/stations/5", "/assets/"}) {
    auto r = c.Get(path);
    ASSERT_TRUE(r) << path;
    EXPECT_EQ(r->status, 200) << path;
    EXPECT_EQ(r->body, index->data) << path;
    EXPECT_EQ(r->get_header_value("Cache-Control"), "no-cache") << path;
  }
  auto r = c.Get("/favicon.svg");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body, icon->data);
  EXPECT_EQ(r->get_header_value("Content-Type"), "image/svg+xml");
  // has_header tells an absent header from one sent empty, which get_header_value cannot.
  EXPECT_FALSE(r->has_header("Cache-Control"));
  EXPECT_EQ(r->get_header_value("ETag"), icon->etag);
  // The table's tag goes out unchanged as ETag, so sending it back must give a 304.
  auto again = c.Get("/favicon.svg", {{"If-None-Match", std::string(icon->etag)}});
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 304);
  EXPECT_EQ(again->body, "");
}

// Every file the built page names, as a browser would fetch it, with the type
// it must carry and the caching its name earns; the font through the style
// sheet that names it.
TEST(StaticBuiltIn, EveryFileThePageNamesIsServed) {
  Served s(staticHandler(""));
  auto c = s.client();
  auto page = c.Get("/");
  ASSERT_TRUE(page);
  std::set<std::string> names;
  // Matches href and src values that begin with a slash and captures the rest, the same form as
  // the table's paths. The set drops names that the page repeats.
  std::regex ref(R"re((?:href|src)="/([^"]+)")re");
  for (std::sregex_iterator it(page->body.begin(), page->body.end(), ref), end; it != end; ++it) names.insert((*it)[1]);
  std::string css;
  for (const auto& n : names)
    if (n.ends_with(".css")) css = c.Get("/" + n)->body;
  // The leading slash stays outside the capture here too, so font names join the set in the same
  // form and are fetched by the same loop.
  std::regex font(R"(url\(/(assets/[^)]+\.woff2)\))");
  for (std::sregex_iterator it(css.begin(), css.end(), font), end; it != end; ++it) names.insert((*it)[1]);

  const std::map<std::string, std::string> kTypes = {{".js", "text/javascript; charset=utf-8"},
                                                     {".css", "text/css; charset=utf-8"},
                                                     {".svg", "image/svg+xml"},
                                                     {".woff2", "font/woff2"}};
  std::set<std::string> kinds;
  for (const auto& n : names) {
    SCOPED_TRACE(n);
    std::string ext = n.substr(n.rfind('.'));
    kinds.insert(ext);
    auto r = c.Get("/" + n);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    // Has to come before at(), which throws on an unknown key. A page that names a new kind of
    // file fails here until the map has its type.
    ASSERT_TRUE(kTypes.count(ext));
    EXPECT_EQ(r->get_header_value("Content-Type"), kTypes.at(ext));
    // A missing file also gets status 200, with the index page as its body, so the status alone
    // would prove nothing.
    EXPECT_NE(r->body, page->body) << "a file of its own, not the page";
    EXPECT_EQ(r->get_header_value("Cache-Control"), n.starts_with("assets/") ? kYear : "");
  }
  // An exact match, so the test also fails when the page or the style sheet no longer yields a
  // kind, for example when a pattern finds nothing and the loop has little to check.
  EXPECT_EQ(kinds, (std::set<std::string>{".js", ".css", ".svg", ".woff2"}));
}

TEST(AcceptEncoding, WeighsEachCoding) {
  struct Case {
    const char* header;
    bool br;
    bool gzip;
  };
  // Names and the q parameter ignore case, and blanks around separators do not count. Any weight
  // above zero accepts, even 0.001, while 0, 0. and 0.000 refuse. The star speaks only for codings
  // the header does not name: in "br;q=0, *" br stays refused and gzip is accepted. An unknown
  // parameter such as level is passed over.
  const Case kCases[] = {
      {"gzip, deflate, br", true, true},
      {"br", true, false},
      {"gzip", false, true},
      {"BR, GZip", true, true},
      {"gzip;q=1.0, br;q=0", false, true},
      {"gzip ; q=0.5 , br ;Q=0.001", true, true},
      {"br;q=0.000, gzip;q=0.", false, false},
      {"*", true, true},
      {"*;q=0, gzip", false, true},
      {"br;q=0, *", false, true},
      {"gzip;q=0, *;q=0.5", true, false},
      {"", false, false},
      {"identity", false, false},
      {"brotli, x-gzip", false, false},      // a name that only contains the coding's
      {"br;q=abc, gzip;q=2", false, false},  // malformed weights
      {"br;level=5;q=0.5", true, false},
  };
  for (const auto& k : kCases) {
    EXPECT_EQ(acceptsCoding(k.header, "br"), k.br) << k.header;
    EXPECT_EQ(acceptsCoding(k.header, "gzip"), k.gzip) << k.header;
  }
}

// Gives the first entry in table order whose path ends in suffix, as a reference into the table
// and not a copy. A missing entry throws, which GoogleTest reports as a failure of the calling
// test.
const EmbeddedFile& builtIn(std::string_view suffix) {
  size_t count = 0;
  const EmbeddedFile* files = embeddedFiles(&count);
  for (size_t i = 0; i < count; ++i)
    if (files[i].path.ends_with(suffix)) return files[i];
  throw std::runtime_error("no embedded file ending in " + std::string(suffix));
}

// The script as a browser asks for it: the coding the request allows, one
// tag and one Vary per answer, the same bytes on every request, and a body
// that decodes to the file itself.
TEST(StaticBuiltIn, ScriptIsServedInTheCodingAsked) {
  const EmbeddedFile& js = builtIn(".js");
  const std::string path = "/" + std::string(js.path);
  struct Case {
    const char* accept;
    const char* coding;
  };
  // A null accept sends no header at all, which is a different request from "identity", yet both
  // must get the plain file.
  const Case kCases[] = {
      {"gzip, deflate, br", "br"}, {"gzip, deflate", "gzip"}, {"gzip, br;q=0", "gzip"}, {"identity", ""}, {nullptr, ""},
  };
  Served s(staticHandler(""));
  // Tag by coding: the five cases fall into three keys, so cases that share a coding check each
  // other's tag.
  std::map<std::string, std::string> tags;
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.accept ? k.accept : "no Accept-Encoding");
    httplib::Headers h;
    if (k.accept) h.emplace("Accept-Encoding", k.accept);
    auto raw = s.client();
    // Without this the client would decode the body, and the bytes and length on the wire could
    // not be compared.
    raw.set_decompress(false);
    auto first = raw.Get(path, h);
    auto second = raw.Get(path, h);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->status, 200);
    // Counted because get_header_value reads only one of them; a second Content-Encoding would
    // make a browser decode twice.
    EXPECT_EQ(first->get_header_value_count("Content-Encoding"), *k.coding ? 1u : 0u);
    EXPECT_EQ(first->get_header_value("Content-Encoding"), k.coding);
    EXPECT_EQ(first->get_header_value("Vary"), "Accept-Encoding");
    EXPECT_EQ(first->get_header_value("Content-Type"), "text/javascript; charset=utf-8");
    EXPECT_EQ(first->get_header_value("Cache-Control"), kYear);
    EXPECT_EQ(first->body, second->body) << "the same bytes every time";
    EXPECT_EQ(first->get_header_value("Content-Length"), std::to_string(first->body.size()));
    if (*k.coding) {
      EXPECT_LT(first->body.size(), js.data.size() / 2);
    }
    // A second client with decoding left on, to show that the coded body unpacks to the file's own
    // bytes.
    auto decoding = s.client();
    auto decoded = decoding.Get(path, h);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->body, js.data);
    std::string tag = first->get_header_value("ETag");
    EXPECT_FALSE(tag.empty());
    if (tags.count(k.coding)) {
      EXPECT_EQ(tags[k.coding], tag);
    }
    tags[k.coding] = tag;
  }
  // Checked before the lookups below, since operator[] on a missing key would quietly insert an
  // empty tag.
  ASSERT_EQ(tags.size(), 3u);
  EXPECT_EQ(tags[""], js.etag);
  EXPECT_NE(tags["br"], tags["gzip"]);
  EXPECT_NE(tags["br"], tags[""]);
  EXPECT_NE(tags["gzip"], tags[""]);

  // A copy is fresh only under the tag of the coding asked for now.
  struct Fresh {
    const char* accept;
    std::string tag;
    int status;
  };
  // The two 200 cases pair a valid tag with a request for another coding, so a copy in one coding
  // is never confirmed for the other.
  const Fresh kFresh[] = {
      {"br", tags["br"], 304},     {"gzip", tags["gzip"], 304}, {"gzip", tags["br"], 200},
      {"identity", tags[""], 304}, {"br", tags[""], 200},
  };
  auto c = s.client();
  c.set_decompress(false);
  for (const auto& k : kFresh) {
    SCOPED_TRACE(std::string(k.accept) + " with " + k.tag);
    auto r = c.Get(path, {{"Accept-Encoding", k.accept}, {"If-None-Match", k.tag}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, k.status);
    // Vary belongs on the 304 as well, so that a cache keeps the codings apart after revalidating.
    EXPECT_EQ(r->get_header_value("Vary"), "Accept-Encoding");
    EXPECT_EQ(r->body.empty(), k.status == 304);
  }
}

// Ranges count bytes of the file itself, whatever coding the request allows.
TEST(StaticBuiltIn, RangeIsCutFromTheFileItself) {
  const EmbeddedFile& js = builtIn(".js");
  const std::string path = "/" + std::string(js.path);
  const std::string size = std::to_string(js.data.size());
  Served s(staticHandler(""));
  auto c = s.client();
  c.set_decompress(false);
  struct Case {
    const char* range;
    std::string body;
    std::string contentRange;
  };
  // 0-99 includes both ends and so is 100 bytes; a suffix of 10 starts at size - 10 and ends at
  // size - 1.
  const Case kCases[] = {
      {"bytes=0-99", std::string(js.data.substr(0, 100)), "bytes 0-99/" + size},
      {"bytes=-10", std::string(js.data.substr(js.data.size() - 10)),
       "bytes " + std::to_string(js.data.size() - 10) + "-" + std::to_string(js.data.size() - 1) + "/" + size},
  };
  for (const auto& k : kCases) {
    auto r = c.Get(path, {{"Range", k.range}, {"Accept-Encoding", "gzip, deflate, br"}});
    ASSERT_TRUE(r) << k.range;
    EXPECT_EQ(r->status, 206) << k.range;
    EXPECT_FALSE(r->has_header("Content-Encoding")) << k.range;
    EXPECT_EQ(r->body, k.body) << k.range;
    EXPECT_EQ(r->get_header_value("Content-Range"), k.contentRange) << k.range;
    // The tag is that of the plain file, because the bytes are cut from that form and not from a
    // compressed one.
    EXPECT_EQ(r->get_header_value("ETag"), js.etag) << k.range;
  }
}

// What goes out is what the build stored: nothing is compressed per request,
// the index page and its fallback included, and a font is sent as it is.
TEST(StaticBuiltIn, StoredFormsGoOutAsStored) {
  const EmbeddedFile& js = builtIn(".js");
  const EmbeddedFile& index = builtIn("index.html");
  const EmbeddedFile& font = builtIn(".woff2");
  // An empty data field means that no such form is stored. These checks come first because the
  // cases below use the fields as expected bodies.
  ASSERT_FALSE(js.br.data.empty());
  ASSERT_FALSE(js.gzip.data.empty());
  ASSERT_FALSE(index.br.data.empty());
  EXPECT_TRUE(font.br.data.empty()) << "a font is compressed already";
  EXPECT_TRUE(font.gzip.data.empty());
  Served s(staticHandler(""));
  auto c = s.client();
  c.set_decompress(false);
  struct Case {
    std::string path;
    const char* accept;
    std::string_view body;
    const char* coding;
  };
  // The bodies are views into the embedded table, so the comparison is with the stored bytes
  // themselves.
  const Case kCases[] = {
      {"/" + std::string(js.path), "br", js.br.data, "br"},
      {"/" + std::string(js.path), "gzip", js.gzip.data, "gzip"},
      {"/", "br, gzip", index.br.data, "br"},
      {"/stations/5", "gzip", index.gzip.data, "gzip"},
      {"/" + std::string(font.path), "br, gzip", font.data, ""},
  };
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.path + " " + k.accept);
    auto r = c.Get(k.path, {{"Accept-Encoding", k.accept}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->body, k.body);
    EXPECT_EQ(r->get_header_value("Content-Encoding"), k.coding);
    // The font has a single form, so its answer does not depend on Accept-Encoding and carries no
    // Vary.
    EXPECT_EQ(r->has_header("Vary"), *k.coding != '\0');
  }
  auto page = c.Get("/", {{"Accept-Encoding", "br"}});
  ASSERT_TRUE(page);
  EXPECT_EQ(page->get_header_value("Cache-Control"), "no-cache");
  EXPECT_EQ(page->get_header_value("Content-Type"), kHTML);

  auto head = c.Head("/" + std::string(js.path), {{"Accept-Encoding", "br"}});
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 200);
  EXPECT_EQ(head->body, "");
  EXPECT_EQ(head->get_header_value("Content-Encoding"), "br");
  // HEAD describes the form a GET with the same header would send: the length and tag of the br
  // bytes, not of the plain script.
  EXPECT_EQ(head->get_header_value("Content-Length"), std::to_string(js.br.data.size()));
  EXPECT_EQ(head->get_header_value("ETag"), js.br.etag);
}

}  // namespace
}  // namespace vt
