/*
 * Talks HTTP over plain IPv4 sockets, sending the caller's bytes unchanged and splitting what
 * comes back at the first blank line. A single exchange runs through connectTo, sendAll and
 * readAnswer, which closes the descriptor it was given. Held connections are made by connectFrom
 * and gathered in a Sockets, whose destructor closes them. Whether the server has dropped them is
 * found by draining each socket without blocking.
 */
#include "testing/raw_http.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <sstream>

namespace vt::testing {

namespace {

std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

// The colon is part of what is matched, so "Content-Length" does not count a "Content-Length-X"
// line. Lines are counted, not the values within one.
int RawAnswer::countHeader(const std::string& name) const {
  int n = 0;
  std::istringstream in(head);
  std::string want = lower(name) + ":";
  for (std::string line; std::getline(in, line);)
    if (lower(line).rfind(want, 0) == 0) ++n;
  return n;
}

// Gives the first match with its value's case kept. An absent header and an empty one both give an
// empty string.
std::string RawAnswer::header(const std::string& name) const {
  std::istringstream in(head);
  std::string want = lower(name) + ":";
  for (std::string line; std::getline(in, line);) {
    if (lower(line).rfind(want, 0) != 0) continue;
    std::string v = line.substr(want.size());
    while (!v.empty() && (v.front() == ' ')) v.erase(0, 1);
    while (!v.empty() && (v.back() == '\r' || v.back() == ' ')) v.pop_back();
    return v;
  }
  return "";
}

int connectTo(int port, int receiveBuffer) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  // Set before connect, because the TCP window scale is settled in the handshake.
  if (receiveBuffer > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool sendAll(int fd, const std::string& data) {
  size_t sent = 0;
  while (sent < data.size()) {
    // send may take only part of the data. MSG_NOSIGNAL turns a broken connection into an error
    // instead of a SIGPIPE that would end the test program.
    ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

RawAnswer readAnswer(int fd, int limitMs) {
  RawAnswer out;
  // One deadline for the whole answer, so a server that trickles bytes cannot extend it.
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  std::string data;
  // The total size to read up to; npos until the head is complete, and also when it gives no
  // length.
  size_t want = std::string::npos;
  char buf[1 << 16];
  while (true) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
    if (left <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) break;
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    data.append(buf, static_cast<size_t>(n));
    if (want == std::string::npos) {
      auto end = data.find("\r\n\r\n");
      if (end != std::string::npos) {
        out.head = data.substr(0, end + 2);
        std::string len = out.header("Content-Length");
        // With the blank line found at 100 and a length of 20, want is 124. Without a length the
        // sum comes back to npos, and reading goes on until the close or the deadline.
        want = end + 4 + (len.empty() ? std::string::npos - end - 4 : std::stoull(len));
      }
    }
    if (want != std::string::npos && data.size() >= want) break;
  }
  ::close(fd);
  auto end = data.find("\r\n\r\n");
  // Bytes without a complete head leave answered false.
  if (end == std::string::npos) return out;
  out.answered = true;
  out.head = data.substr(0, end + 2);
  // Takes all that was read, so bytes beyond Content-Length that came along show up in the body.
  out.body = data.substr(end + 4);
  // "HTTP/1.1 " is nine characters long, so the code starts at offset 9.
  if (out.head.size() > 12) out.status = std::atoi(out.head.c_str() + 9);
  return out;
}

RawAnswer rawExchange(int port, const std::string& request, int limitMs, int receiveBuffer) {
  int fd = connectTo(port, receiveBuffer);
  if (fd < 0) return RawAnswer{};
  // The result is not looked at: a server may answer and close before it has taken the whole
  // request, and that answer is still read.
  sendAll(fd, request);
  return readAnswer(fd, limitMs);
}

int connectFrom(const std::string& source, const std::string& host, int port) {
  sockaddr_in from{};
  from.sin_family = AF_INET;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  // Takes dotted addresses, not host names. Both are parsed before the socket exists, so there is
  // nothing to close here.
  if (::inet_pton(AF_INET, source.c_str(), &from.sin_addr) != 1 ||
      ::inet_pton(AF_INET, host.c_str(), &to.sin_addr) != 1)
    return -1;
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
      ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

std::string networkAddress() {
  ifaddrs* all = nullptr;
  if (::getifaddrs(&all) != 0) return "";
  std::string found;
  for (ifaddrs* i = all; i && found.empty(); i = i->ifa_next) {
    // ifa_addr is null for an interface without an address, so it is tested first.
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_UP) || (i->ifa_flags & IFF_LOOPBACK))
      continue;
    char text[INET_ADDRSTRLEN];
    auto* a = reinterpret_cast<sockaddr_in*>(i->ifa_addr);
    // The shift leaves the first octet, which turns away a 127.x.x.x address set on an interface
    // not flagged as loopback.
    if (::inet_ntop(AF_INET, &a->sin_addr, text, sizeof text) && (ntohl(a->sin_addr.s_addr) >> 24) != 127) found = text;
  }
  ::freeifaddrs(all);
  return found;
}

Sockets::~Sockets() { closeAll(fds); }

int holdConnections(const std::string& source, const std::string& host, int port, int n, const std::string& data,
                    Sockets& into) {
  int added = 0;
  for (; added < n; ++added) {
    int fd = connectFrom(source, host, port);
    if (fd < 0) break;
    // A connection the server has closed already takes no more; it is still
    // one of those held, and counted as closed.
    sendAll(fd, data);
    into.fds.push_back(fd);
  }
  return added;
}

bool closedByPeer(int fd) {
  char b[4096];
  while (true) {
    ssize_t n = ::recv(fd, b, sizeof b, MSG_DONTWAIT);
    // The close shows only after the bytes sent before it have been read, so reading goes on.
    if (n > 0) continue;
    if (n == 0) return true;
    if (errno == EINTR) continue;
    // EAGAIN means open with nothing to read; other errors, such as a reset, count as closed.
    return errno != EAGAIN && errno != EWOULDBLOCK;
  }
}

int closedCount(const std::vector<int>& fds) {
  int n = 0;
  for (int fd : fds) n += closedByPeer(fd);
  return n;
}

int waitClosedCount(const std::vector<int>& fds, int want, int limitMs) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (true) {
    // Rebuilt each round without the closed sockets, which would make poll return at once and the
    // loop spin.
    std::vector<pollfd> open;
    for (int fd : fds)
      if (!closedByPeer(fd)) open.push_back(pollfd{fd, POLLIN, 0});
    int closed = static_cast<int>(fds.size() - open.size());
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
    // Checked after a count, so a limit of zero still counts once. With no socket left open it
    // returns even if want is larger than the list.
    if (closed >= want || left <= 0 || open.empty()) return closed;
    // Wakes at the next close (or at bytes, looked at again above).
    ::poll(open.data(), open.size(), static_cast<int>(std::min<int64_t>(left, 1000)));
  }
}

void closeAll(std::vector<int>& fds) {
  for (int fd : fds) ::close(fd);
  // Emptied so that a second call, such as the one by the destructor of Sockets, does not close
  // numbers since reused.
  fds.clear();
}

}  // namespace vt::testing
