#pragma once
#include <string>

namespace vt::testing {

// A fresh folder under $TMPDIR, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A port on 127.0.0.1 that was free a moment ago.
int freePort();

// Writes a whole file, failing the test on error.
void writeText(const std::string& path, const std::string& text);
std::string readText(const std::string& path);

}  // namespace vt::testing
