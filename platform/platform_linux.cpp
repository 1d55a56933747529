#include "platform/platform.h"

#include <fcntl.h>
#include <ifaddrs.h>
#include <sys/file.h>
#include <spawn.h>
#include <net/if.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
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
  pid_t pid = 0;
  int rc = ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
  if (rc != 0) throw std::runtime_error("start " + program + ": " + std::strerror(rc));
}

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
  return true;  // the descriptor stays open, and the lock with it
}

}  // namespace vt::platform
