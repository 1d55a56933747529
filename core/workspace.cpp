/*
 * Keeps the chosen workspace mode in workspace.json and tells a client which mode is active.
 * loadWorkspace turns the stored choice, or its absence, into one of four modes, and workspacePath
 * maps a mode to its folder. writeWorkspace swaps in a complete new file, so a reader meets the
 * old text or the new one. The request helpers compare against the App's mode and take no lock
 * here, so the caller must keep that mode steady during the call.
 */
#include "core/workspace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/app.h"
#include "core/database.h"
#include "core/errors.h"
#include "core/files.h"
#include "core/http.h"
#include "core/messages.h"

namespace vt {
using nlohmann::json;

std::string workspacePath(const std::string& dataDir, const std::string& mode) {
  if (mode == "legacy") return dataDir;
  if (mode == "welcome") return dataDir + "/demo";
  return dataDir + "/" + mode;
}

bool fileExists(const std::string& path) {
  struct stat st;
  // stat follows links: a link to a file counts, a dangling one does not.
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::string loadWorkspace(const std::string& dataDir) {
  std::string path = dataDir + "/workspace.json";
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // Saved at once, as the stat and the string building below may change errno.
    int err = errno;
    if (err == ENOENT) {
      struct stat st;
      return ::stat((dataDir + "/vyratolme.db").c_str(), &st) == 0 ? "legacy" : "welcome";
    }
    throw Error("open " + path + ": " + std::strerror(err));
  }
  std::string text;
  if (!readAllFD(fd, text)) {
    int err = errno;
    ::close(fd);
    throw Error("read " + path + ": " + std::strerror(err));
  }
  ::close(fd);

  // With exceptions off, empty, malformed or trailing text gives a discarded value instead of
  // throwing.
  json j = json::parse(text, nullptr, false);
  if (j.is_discarded()) throw Error(msg::kWorkspaceInvalid);
  if (j.is_null()) throw Error(msg::kWorkspaceUnknown);  // decodes to an empty mode
  if (!j.is_object()) throw Error(msg::kWorkspaceInvalid);
  const json* mode = nullptr;
  if (auto it = j.find("mode"); it != j.end()) {
    mode = &*it;
  } else {
    for (auto it = j.begin(); it != j.end(); ++it) {
      const std::string& k = it.key();
      // The length test keeps out longer keys such as "model", whose first four letters would
      // match. An exact "mode" key has already won above.
      if (k.size() == 4 && strncasecmp(k.c_str(), "mode", 4) == 0) {
        mode = &*it;
        break;
      }
    }
  }
  if (!mode || mode->is_null()) throw Error(msg::kWorkspaceUnknown);
  if (!mode->is_string()) throw Error(msg::kWorkspaceInvalid);
  std::string m = mode->get<std::string>();
  if (m == "demo" || m == "work" || m == "legacy" || m == "welcome") return m;
  throw Error(msg::kWorkspaceUnknown);
}

void writeWorkspace(const std::string& dataDir, const std::string& mode) {
  std::string data = dumpJSON(json{{"mode", mode}});
  // Made in the data folder so that the rename stays on one file system; the 4 below is the length
  // of ".tmp".
  std::string tmpl = dataDir + "/workspace-XXXXXX.tmp";
  // mkstemps creates the name exclusively, readable and writable by the owner only.
  int fd = ::mkstemps(tmpl.data(), 4);
  if (fd < 0) throw Error("create temporary workspace file: " + std::string(std::strerror(errno)));
  const std::string& tmp = tmpl;
  auto fail = [&](const std::string& what, int err) {
    ::unlink(tmp.c_str());
    throw Error(what + " " + tmp + ": " + std::strerror(err));
  };
  // A failed write that sets no errno is then reported as EIO, not with a stale error.
  errno = 0;
  if (!writeAll(fd, data.data(), data.size())) {
    int err = errno ? errno : EIO;
    ::close(fd);
    fail("write", err);
  }
  // The data must reach the disk before the rename, or a crash could leave the new name on an
  // incomplete file.
  if (::fsync(fd) != 0) {
    int err = errno;
    ::close(fd);
    fail("sync", err);
  }
  if (::close(fd) != 0) fail("close", errno);
  if (::rename(tmp.c_str(), (dataDir + "/workspace.json").c_str()) != 0) fail("rename", errno);
}

json workspaceInfo(App& app) {
  bool needsSetup = false;
  if (app.mode == "work") {
    std::shared_ptr<db::DB> h = app.db;
    // A missing database or key counts as setup still to do, just like "0".
    needsSetup = !h || getMeta(*h, "setup_complete") != "1";
  }
  return json{{"mode", app.mode},
              {"needs_choice", app.mode == "welcome"},
              {"needs_setup", needsSetup},
              {"legacy_available", fileExists(app.dataDir + "/vyratolme.db")}};
}

void writeWorkspaceChanged(httplib::Response& res) {
  writeJSON(res, 409, json{{"error", msg::kWorkspaceChanged}, {"environment_changed", true}});
}

bool checkWorkspaceHeader(const std::string& mode, const httplib::Request& req, httplib::Response& res) {
  std::string h = req.get_header_value("X-Vyra-Environment");
  // An absent header reads as empty, so clients that send none pass.
  if (h.empty() || h == mode) return true;
  writeWorkspaceChanged(res);
  return false;
}

bool checkWorkspaceHeader(App& app, const httplib::Request& req, httplib::Response& res) {
  return checkWorkspaceHeader(app.mode, req, res);
}

}  // namespace vt
