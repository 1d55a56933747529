#include "platform/platform.h"

#include <fcntl.h>
#include <ifaddrs.h>
#include <sys/file.h>
#include <spawn.h>
#include <net/if.h>
#include <netinet/in.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>

extern char** environ;

namespace vt::platform {

std::optional<std::string> executablePath() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return std::nullopt;
  return std::string(buf, static_cast<size_t>(n));
}

std::optional<std::string> userConfigDir() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && *xdg) return std::string(xdg);
  const char* home = std::getenv("HOME");
  if (home && *home) return std::string(home) + "/.config";
  return std::nullopt;
}

void setConsoleTitle(const std::string&) {}

std::vector<InterfaceAddress> interfaceAddresses() {
  std::vector<InterfaceAddress> out;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return out;
  for (ifaddrs* it = list; it; it = it->ifa_next) {
    if (!it->ifa_addr) continue;
    InterfaceAddress a;
    a.loopback = (it->ifa_flags & IFF_LOOPBACK) != 0;
    a.hasNetmask = it->ifa_netmask != nullptr;
    if (it->ifa_addr->sa_family == AF_INET) {
      auto* sin = reinterpret_cast<const sockaddr_in*>(it->ifa_addr);
      auto* b = reinterpret_cast<const unsigned char*>(&sin->sin_addr);
      a.ip.assign(b, b + 4);
    } else if (it->ifa_addr->sa_family == AF_INET6) {
      auto* sin6 = reinterpret_cast<const sockaddr_in6*>(it->ifa_addr);
      auto* b = reinterpret_cast<const unsigned char*>(&sin6->sin6_addr);
      a.ip.assign(b, b + 16);
    } else {
      continue;
    }
    out.push_back(std::move(a));
  }
  ::freeifaddrs(list);
  return out;
}

bool canRunUpdateInstaller() { return false; }

void startHidden(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // The program blocks its stop signals for the thread that waits for them;
  // what it starts gets them as any program does.
  posix_spawnattr_t attr;
  int rc = ::posix_spawnattr_init(&attr);
  if (rc != 0) throw std::runtime_error("start " + program + ": " + std::strerror(rc));
  sigset_t none, stops;
  sigemptyset(&none);
  sigemptyset(&stops);
  sigaddset(&stops, SIGINT);
  sigaddset(&stops, SIGTERM);
  ::posix_spawnattr_setsigmask(&attr, &none);
  ::posix_spawnattr_setsigdefault(&attr, &stops);
  ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  rc = ::posix_spawn(&pid, program.c_str(), nullptr, &attr, argv.data(), environ);
  ::posix_spawnattr_destroy(&attr);
  if (rc != 0) throw std::runtime_error("start " + program + ": " + std::strerror(rc));
}

namespace {

// The descriptors of the locks this process holds, by the path they were
// taken with: each stays open, and its lock with it, until the process ends.
std::mutex heldMu;
std::map<std::string, int> held;

}  // namespace

bool lockForLife(const std::string& path) {
  // Close-on-exec, so an installer started later does not hold the folder.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("open " + path + ": " + std::strerror(errno));
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int err = errno;
    if (err == EINTR) continue;
    ::close(fd);
    if (err == EWOULDBLOCK) return false;
    throw std::runtime_error("lock " + path + ": " + std::strerror(err));
  }
  // An earlier holder's note names what that holder had, which another
  // program may have now; until this process notes its own, the file says
  // nothing. The lock stays taken on a failure: the caller ends the process.
  while (::ftruncate(fd, 0) != 0) {
    if (errno != EINTR) throw std::runtime_error("empty " + path + ": " + std::strerror(errno));
  }
  std::lock_guard l(heldMu);
  held[path] = fd;
  return true;
}

bool noteInLock(const std::string& path, const std::string& text) {
  int fd;
  {
    std::lock_guard l(heldMu);
    auto it = held.find(path);
    if (it == held.end()) return false;
    fd = it->second;
  }
  if (::ftruncate(fd, 0) != 0) return false;
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::pwrite(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace vt::platform
