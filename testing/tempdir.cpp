/*
 * Gives tests folders, ports and files of their own, so that runs side by side do not collide.
 * Ports are found by binding and closing again, so they are not reserved: the caller should bind
 * soon and be ready to find one taken.
 */
#include "testing/tempdir.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace vt::testing {

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  // mkdtemp overwrites the six X's in place, so the template needs a writable buffer. An empty
  // TMPDIR counts as unset.
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/vt-test-XXXXXX";
  char* p = ::mkdtemp(tmpl.data());
  if (!p) throw std::runtime_error("mkdtemp failed");
  path_ = p;
}

TempDir::~TempDir() {
  std::error_code ec;
  // A test may have made the folder read-only, which would stop the removal of its entries. Both
  // calls report through ec, so the destructor does not throw.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

int freePort() {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose; getsockname then reads back which one it chose.
  a.sin_port = 0;
  socklen_t len = sizeof a;
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    ::close(s);
    throw std::runtime_error("no free port");
  }
  ::close(s);
  return ntohs(a.sin_port);
}

namespace {

bool portFree(int port) {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  // With this option, connections still in TIME_WAIT from an ended server do not make the port
  // look taken.
  int yes = 1;
  ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  bool ok = ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(s);
  return ok;
}

}  // namespace

int freePortRun() {
  // Spread by process and time, so tests running side by side start apart.
  unsigned seed = static_cast<unsigned>(::getpid()) * 2654435761u ^ static_cast<unsigned>(::time(nullptr));
  for (int attempt = 0; attempt < 200; ++attempt) {
    // There are 600 slots of 21 ports, so bases run from 20000 to 32579 and the last port is
    // 32599. Each attempt moves 119 slots on (7919 mod 600): with seed 0, the first base is 20000
    // and the second 22499.
    int base = 20000 + static_cast<int>((seed + static_cast<unsigned>(attempt) * 7919u) % 600u) * 21;
    bool all = true;
    for (int i = 0; i < 21 && all; ++i) all = portFree(base + i);
    if (all) return base;
  }
  throw std::runtime_error("no free run of ports");
}

void writeText(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  // ASSERT_TRUE returns from this function only; the caller runs on with the failure recorded.
  ASSERT_TRUE(f) << path;
  f << text;
}

// A file that cannot be opened reads as an empty string, with no failure recorded.
std::string readText(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

}  // namespace vt::testing
