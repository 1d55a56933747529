#include "testing/raw_http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <sstream>

namespace vt::testing {

namespace {

std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

int RawAnswer::countHeader(const std::string& name) const {
  int n = 0;
  std::istringstream in(head);
  std::string want = lower(name) + ":";
  for (std::string line; std::getline(in, line);)
    if (lower(line).rfind(want, 0) == 0) ++n;
  return n;
}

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
    ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

RawAnswer readAnswer(int fd, int limitMs) {
  RawAnswer out;
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  std::string data;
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
        want = end + 4 + (len.empty() ? std::string::npos - end - 4 : std::stoull(len));
      }
    }
    if (want != std::string::npos && data.size() >= want) break;
  }
  ::close(fd);
  auto end = data.find("\r\n\r\n");
  if (end == std::string::npos) return out;
  out.answered = true;
  out.head = data.substr(0, end + 2);
  out.body = data.substr(end + 4);
  if (out.head.size() > 12) out.status = std::atoi(out.head.c_str() + 9);
  return out;
}

RawAnswer rawExchange(int port, const std::string& request, int limitMs, int receiveBuffer) {
  int fd = connectTo(port, receiveBuffer);
  if (fd < 0) return RawAnswer{};
  sendAll(fd, request);
  return readAnswer(fd, limitMs);
}

}  // namespace vt::testing
