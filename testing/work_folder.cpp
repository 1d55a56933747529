/*
 * Prepares a data folder on disk before any server runs on it. The folder is made before the
 * database is opened in it, and the connection is closed before the path is returned, so the
 * executable starts with no other holder.
 */
#include "testing/work_folder.h"

#include "core/app.h"
#include "core/database.h"
#include "core/files.h"
#include "core/workspace.h"
#include "testing/tempdir.h"

namespace vt::testing {

std::string prepareWorkFolder(const std::string& data) {
  writeText(data + "/workspace.json", "{\"mode\":\"work\"}");
  std::string folder = workspacePath(data, "work");
  makeDirs(folder, 0700);
  std::string path = folder + "/vyratolme.db";
  auto db = openWorkspaceDB(path);
  setMeta(*db, "seeded", "1");
  setMeta(*db, "setup_complete", "1");
  db->close();
  return path;
}

}  // namespace vt::testing
