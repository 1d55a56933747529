// Workspaces: workspace.json, the folders of the modes, the workspace object and
// the workspace header.
#include "core/workspace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>

#include "core/app.h"
#include "core/database.h"
#include "core/messages.h"
#include "testing/tempdir.h"

namespace vt {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::writeText;

// Each row gets a folder of its own, so no file from one case can decide the next. The rows
// separate text that has the wrong shape (kWorkspaceInvalid) from well-formed JSON that names no
// known mode (kWorkspaceUnknown).
TEST(Workspace, LoadTable) {
  // Exactly one of mode and error is set in a row; the other is nullptr and marks the outcome that
  // must not happen.
  struct Case {
    const char* name;
    std::optional<std::string> file;  // workspace.json, nullopt = absent
    const char* legacyEntry;          // "file", "dir" or "" beside workspace.json
    const char* mode;                 // expected mode, or nullptr
    const char* error;                // expected error, or nullptr
  };
  // An absent file and an empty one differ: nullopt falls back to "welcome" or "legacy", while ""
  // is a parse error. Key case is ignored but value case is not, so "MODE" passes and "Work"
  // fails.
  const Case kCases[] = {
      {"nothing", std::nullopt, "", "welcome", nullptr},
      {"old data", std::nullopt, "file", "legacy", nullptr},
      {"folder named like the database", std::nullopt, "dir", "legacy", nullptr},
      {"demo", "{\"mode\":\"demo\"}", "", "demo", nullptr},
      {"work with other keys", "{\"x\":1,\"mode\":\"work\"}", "file", "work", nullptr},
      {"welcome kept", "{\"mode\":\"welcome\"}", "", "welcome", nullptr},
      {"upper-case key", "{\"MODE\":\"work\"}", "", "work", nullptr},
      {"legacy", " {\"mode\":\"legacy\"}\n", "", "legacy", nullptr},
      {"empty file", "", "", nullptr, msg::kWorkspaceInvalid},
      {"malformed", "{\"mode\":", "", nullptr, msg::kWorkspaceInvalid},
      {"array", "[\"work\"]", "", nullptr, msg::kWorkspaceInvalid},
      {"number mode", "{\"mode\":3}", "", nullptr, msg::kWorkspaceInvalid},
      {"trailing text", "{\"mode\":\"work\"} x", "", nullptr, msg::kWorkspaceInvalid},
      {"empty object", "{}", "", nullptr, msg::kWorkspaceUnknown},
      {"null", "null", "", nullptr, msg::kWorkspaceUnknown},
      {"null mode", "{\"mode\":null}", "", nullptr, msg::kWorkspaceUnknown},
      {"capital value", "{\"mode\":\"Work\"}", "", nullptr, msg::kWorkspaceUnknown},
      {"unknown mode", "{\"mode\":\"shop\"}", "", nullptr, msg::kWorkspaceUnknown},
  };
  for (const auto& c : kCases) {
    TempDir d;
    if (c.file) writeText(d / "workspace.json", *c.file);
    if (std::string(c.legacyEntry) == "file") writeText(d / "vyratolme.db", "");
    if (std::string(c.legacyEntry) == "dir") fs::create_directory(d / "vyratolme.db");
    try {
      std::string got = loadWorkspace(d.path());
      // Reached when loading succeeded. The null test comes first because the comparison below
      // needs a real string; a failed ASSERT ends the whole table, not just this row.
      ASSERT_NE(c.mode, nullptr) << c.name << ": gave " << got;
      EXPECT_EQ(got, c.mode) << c.name;
    } catch (const Error& e) {
      ASSERT_NE(c.error, nullptr) << c.name << ": " << e.what();
      EXPECT_EQ(std::string(e.what()), c.error) << c.name;
    }
    if (c.file) {
      EXPECT_EQ(testing::readText(d / "workspace.json"), *c.file) << "never rewritten";
    }
  }
}

// Opening a folder read-only succeeds and only the read fails, so the message starts with "read"
// and not with "open".
TEST(Workspace, UnreadableFileIsAnError) {
  TempDir d;
  fs::create_directory(d / "workspace.json");  // reading a folder fails
  try {
    loadWorkspace(d.path());
    ADD_FAILURE() << "read a folder as the choice";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), "read " + (d / "workspace.json") + ": Is a directory");
  }
}

TEST(Workspace, Folders) {
  EXPECT_EQ(workspacePath("/d", "legacy"), "/d");
  // "welcome" shares the demo folder, so the two modes work on the same database path.
  EXPECT_EQ(workspacePath("/d", "welcome"), "/d/demo");
  EXPECT_EQ(workspacePath("/d", "demo"), "/d/demo");
  EXPECT_EQ(workspacePath("/d", "work"), "/d/work");
}

TEST(Workspace, WriteIsAtomicAndLeavesNothing) {
  TempDir d;
  writeWorkspace(d.path(), "work");
  // Compared byte for byte: the stored text has no blanks and no final line break.
  EXPECT_EQ(testing::readText(d / "workspace.json"), "{\"mode\":\"work\"}");
  // The second write has to replace an existing file, which the first did not.
  writeWorkspace(d.path(), "demo");
  EXPECT_EQ(testing::readText(d / "workspace.json"), "{\"mode\":\"demo\"}");
  for (auto& e : fs::directory_iterator(d.path()))
    EXPECT_EQ(e.path().filename(), "workspace.json") << "left behind: " << e.path();
  EXPECT_EQ(loadWorkspace(d.path()), "demo");

  try {
    // mkstemps fails before any temporary file exists, so this error carries no path and there is
    // nothing to remove.
    writeWorkspace(d / "missing", "work");
    ADD_FAILURE() << "wrote into a missing folder";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), "create temporary workspace file: No such file or directory");
  }
  // A failing rename (a folder in the way) keeps the old choice and leaves no temporary file.
  TempDir e;
  // Renaming a file over a folder fails, which drives writeWorkspace through its last failure
  // branch, after the temporary file was written and closed.
  fs::create_directories(e / "workspace.json/inner");
  try {
    writeWorkspace(e.path(), "work");
    ADD_FAILURE() << "renamed over a folder";
  } catch (const Error& err) {
    // rfind from position 0 tests the prefix only, since the rest of the message holds a random
    // temporary name.
    EXPECT_EQ(std::string(err.what()).rfind("rename ", 0), 0u) << err.what();
  }
  size_t entries = 0;
  // The loop does not descend, so "inner" is not counted and the single entry is the
  // workspace.json folder. The cast to void merely uses x.
  for (auto& x : fs::directory_iterator(e.path())) entries += (void(x), 1);
  EXPECT_EQ(entries, 1u);
}

// Follows the stored mode through a real start: newApp must take it from the file, settle on the
// matching folder and create the database there.
TEST(Workspace, StartOpensTheModesFolder) {
  struct Case {
    const char* file;
    const char* mode;
    const char* db;
  };
  const Case kCases[] = {
      {nullptr, "welcome", "demo/vyratolme.db"},
      {"{\"mode\":\"demo\"}", "demo", "demo/vyratolme.db"},
      {"{\"mode\":\"work\"}", "work", "work/vyratolme.db"},
      {"{\"mode\":\"legacy\"}", "legacy", "vyratolme.db"},
  };
  for (const auto& c : kCases) {
    TempDir d;
    if (c.file) writeText(d / "workspace.json", c.file);
    auto app = newApp(d.path(), 7777, false, false);
    EXPECT_EQ(app->mode, c.mode);
    EXPECT_EQ(app->dbPath, d / c.db);
    EXPECT_TRUE(fs::is_regular_file(d / c.db)) << c.mode;
    struct stat st;
    ASSERT_EQ(::stat(app->workspaceDir.c_str(), &st), 0);
    // In legacy mode the folder is the data folder itself, which the test made beforehand, so its
    // permissions say nothing about the start.
    if (std::string(c.mode) != "legacy") {
      // The mask drops the file type bits and leaves the permissions: access for the owner alone.
      EXPECT_EQ(st.st_mode & 0777, 0700u) << c.mode;
    }
    app->close();
  }
}

// Checks that needs_setup depends on both mode and key: "0" matters in "work" but not in "demo" or
// "legacy", and a removed key in "work" counts like "0".
TEST(Workspace, InfoByMode) {
  struct Case {
    const char* mode;
    const char* setupComplete;  // nullptr = key removed
    bool legacyFile;
    bool needsChoice, needsSetup, legacyAvailable;
  };
  const Case kCases[] = {
      {"welcome", nullptr, false, true, false, false}, {"demo", "0", false, false, false, false},
      {"work", "0", false, false, true, false},        {"work", nullptr, true, false, true, true},
      {"work", "1", true, false, false, true},         {"legacy", "0", true, false, false, true},
  };
  for (const auto& c : kCases) {
    TempDir d;
    writeText(d / "workspace.json", std::string("{\"mode\":\"") + c.mode + "\"}");
    // The legacy row needs no file written here, because starting in that mode creates
    // vyratolme.db in the data folder.
    if (c.legacyFile && std::string(c.mode) != "legacy") writeText(d / "vyratolme.db", "");
    auto app = newApp(d.path(), 7777, false, false);
    // Set after the start, so the row's value replaces whatever the start stored under the key.
    if (c.setupComplete) setMeta(*app->db, "setup_complete", c.setupComplete);
    else app->db->exec("DELETE FROM meta WHERE key='setup_complete'");
    auto info = workspaceInfo(*app);
    // A fifth key in the answer would fail here even if the four known ones were right.
    EXPECT_EQ(info.size(), 4u);
    EXPECT_EQ(info["mode"], c.mode);
    EXPECT_EQ(info["needs_choice"], c.needsChoice) << c.mode;
    EXPECT_EQ(info["needs_setup"], c.needsSetup) << c.mode;
    EXPECT_EQ(info["legacy_available"], c.legacyAvailable) << c.mode;
    app->close();
  }
  TempDir d;
  fs::create_directory(d / "vyratolme.db");
  // Built by hand without a start, which would try to open the folder as a database. In "legacy"
  // mode workspaceInfo does not touch the database. loadWorkspace, by contrast, takes such a
  // folder as a sign of old data.
  App app;
  app.dataDir = d.path();
  app.mode = "legacy";
  EXPECT_EQ(workspaceInfo(app)["legacy_available"], false) << "a folder is not the legacy file";
}

TEST(Workspace, HeaderCheck) {
  struct Case {
    const char* header;  // nullptr = absent
    bool pass;
  };
  // The comparison is exact: another letter case or a leading blank counts as a different mode.
  const Case kCases[] = {{nullptr, true}, {"", true},      {"work", true},
                         {"demo", false}, {"Work", false}, {" work", false}};
  App app;
  app.mode = "work";
  for (const auto& c : kCases) {
    httplib::Request req;
    httplib::Response res;
    if (c.header) req.headers.emplace("X-Vyra-Environment", c.header);
    // The App overload passes its mode to the string overload, so this call exercises both.
    EXPECT_EQ(checkWorkspaceHeader(app, req, res), c.pass) << (c.header ? c.header : "absent");
    if (!c.pass) {
      EXPECT_EQ(res.status, 409);
      // The keys come out in alphabetical order, not in the order the code lists them, and the
      // answer ends with a line break, unlike the stored workspace.json.
      EXPECT_EQ(res.body,
                "{\"environment_changed\":true,\"error\":\"محیط برنامه تغییر کرده؛ صفحه را دوباره باز کنید\"}\n");
    }
  }
}

}  // namespace
}  // namespace vt
