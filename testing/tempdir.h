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

// The first of 21 ports in a row that were free a moment ago, below the range
// the system hands out for freePort: a program that scans twenty ports upward
// from it (the second start's hand-over) then meets no other test's server.
int freePortRun();

// Writes a whole file, failing the test on error.
void writeText(const std::string& path, const std::string& text);
std::string readText(const std::string& path);

}  // namespace vt::testing
