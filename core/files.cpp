/*
 * POSIX file helpers that carry on after interrupted calls and short transfers. readFile is built
 * on readAllFD, and both whole-file writers go through writeAll. writeFileMode writes in place,
 * while writeFileAside fills a sibling file, syncs it and renames it over the target. Failures
 * come back as return values, except from writeFileAside, which throws.
 */
#include "core/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/errors.h"

namespace vt {

bool makeDirs(const std::string& dir, mode_t mode) {
  if (dir.empty()) return false;
  std::string cur;
  size_t pos = 0;
  while (pos != std::string::npos) {
    // Searching from one past the last slash skips a leading one: "/a/b" makes "/a", then "/a/b"
    // when no slash is left.
    pos = dir.find('/', pos + 1);
    cur = dir.substr(0, pos);
    if (cur.empty()) continue;
    // A plain file of that name also gives EEXIST, so the stat at the end decides whether dir is a
    // folder.
    if (::mkdir(cur.c_str(), mode) != 0 && errno != EEXIST) return false;
  }
  struct stat st;
  return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool readAllFD(int fd, std::string& out) {
  char buf[65536];
  while (true) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return true;
    out.append(buf, static_cast<size_t>(n));
  }
}

std::optional<std::string> readFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string out;
  bool ok = readAllFD(fd, out);
  ::close(fd);
  if (!ok) return std::nullopt;
  return out;
}

bool writeAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

bool writeFileMode(const std::string& path, const std::string& data, mode_t mode) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return false;
  bool ok = writeAll(fd, data.data(), data.size());
  // The close stands first so that it runs even after a failed write.
  return ::close(fd) == 0 && ok;
}

void writeFileAside(const std::string& path, const std::string& data, mode_t mode) {
  std::string tmp = path + ".tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) throw Error("create " + tmp + ": " + std::strerror(errno));
  std::string failed;
  // A leftover ".tmp" keeps the mode it was made with.
  if (::fchmod(fd, mode) != 0) failed = "chmod";
  else if (!writeAll(fd, data.data(), data.size())) failed = "write";
  else if (::fsync(fd) != 0) failed = "sync";
  // Saved before close, which may overwrite errno.
  int err = errno;
  if (::close(fd) != 0 && failed.empty()) {
    failed = "close";
    err = errno;
  }
  if (failed.empty() && ::rename(tmp.c_str(), path.c_str()) != 0) {
    failed = "rename";
    err = errno;
  }
  if (!failed.empty()) {
    ::unlink(tmp.c_str());
    // A write that takes nothing may leave errno at 0; EIO then gives the message a reason.
    throw Error(failed + " " + tmp + ": " + std::strerror(err ? err : EIO));
  }
}

}  // namespace vt
