#pragma once
// The four workspace modes, their folders, workspace.json and the workspace
// header test.
#include <httplib.h>

#include <nlohmann/json.hpp>
#include <string>

namespace vt {

struct App;

// The folder of a mode: the data folder itself for "legacy", "demo" for
// "welcome", else the mode's own name.
std::string workspacePath(const std::string& dataDir, const std::string& mode);

// The mode to start in. Without workspace.json: "legacy" when vyratolme.db lies
// in the data folder (whatever kind of entry), else "welcome". Throws Error.
std::string loadWorkspace(const std::string& dataDir);

// Stores the mode in workspace.json through a temporary file, fsync and rename.
// Throws Error; on failure the previous file is untouched and nothing is left.
void writeWorkspace(const std::string& dataDir, const std::string& mode);

// True when path can be looked up and is not a folder.
bool fileExists(const std::string& path);

// {"mode", "needs_choice", "needs_setup", "legacy_available"}. Never fails.
nlohmann::json workspaceInfo(App& app);

// False (after writing the 409 answer) when the request's X-Vyra-Environment
// names another mode than the active one.
bool checkWorkspaceHeader(App& app, const httplib::Request& req, httplib::Response& res);
// The same against a mode read before the lock (App::published).
bool checkWorkspaceHeader(const std::string& mode, const httplib::Request& req, httplib::Response& res);
// The 409 a client gets when the workspace it loaded is no longer the active one.
void writeWorkspaceChanged(httplib::Response& res);

}  // namespace vt
