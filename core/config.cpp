#include "core/config.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "core/files.h"
#include "core/version.h"
#include "platform/platform.h"

namespace vt {
namespace fs = std::filesystem;
using nlohmann::json;

const char* const kDefaultConfigText =
    "{\n"
    "  \"port\": 7777,\n"
    "  \"lan\": false,\n"
    "  \"open_browser\": true\n"
    "}";

std::string exeDir() {
  auto path = platform::executablePath();
  if (!path) return ".";
  std::error_code ec;
  fs::path p = fs::canonical(*path, ec);
  if (ec) p = *path;
  auto parent = p.parent_path();
  return parent.empty() ? "." : parent.string();
}

bool writable(const std::string& dir) {
  if (!makeDirs(dir, 0700)) return false;
  std::string probe = dir + "/.write-test";
  if (!writeFileMode(probe, "ok", 0600)) return false;
  ::unlink(probe.c_str());
  return true;
}

std::string resolveDataDir(const std::string& option) {
  if (!option.empty()) return option;
  std::string beside = (fs::path(exeDir()) / "data").string();
  if (writable(beside)) return beside;
  if (auto cfg = platform::userConfigDir()) {
    std::string user = (fs::path(*cfg) / "Vyratolme").string();
    if (writable(user)) return user;
  }
  return "data";
}

namespace {

// The member for key: the exact key, failing that the first key equal without
// regard to (ASCII) case.
const json* member(const json& obj, const std::string& key) {
  if (auto it = obj.find(key); it != obj.end()) return &*it;
  for (auto it = obj.begin(); it != obj.end(); ++it) {
    const std::string& k = it.key();
    if (k.size() != key.size()) continue;
    bool same = true;
    for (size_t i = 0; i < k.size() && same; ++i) same = std::tolower(static_cast<unsigned char>(k[i])) == key[i];
    if (same) return &*it;
  }
  return nullptr;
}

}  // namespace

Config parseConfig(const std::string& text) {
  Config c;
  json j = json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return c;
  if (auto* v = member(j, "port")) {
    // A fraction, a text or a number beyond 64 bits is the wrong type.
    if (v->is_number_integer()) {
      long long p = v->is_number_unsigned() && v->get<unsigned long long>() > INT64_MAX ? 0 : v->get<long long>();
      c.port = (p >= 1 && p <= 65535) ? static_cast<int>(p) : 7777;
    }
  }
  if (auto* v = member(j, "lan"); v && v->is_boolean()) c.lan = v->get<bool>();
  if (auto* v = member(j, "open_browser"); v && v->is_boolean()) c.open_browser = v->get<bool>();
  if (auto* v = member(j, "account_token"); v && v->is_string()) c.account_token = v->get<std::string>();
  return c;
}

Config loadConfig(const std::string& dataDir) {
  std::string path = dataDir + "/config.json";
  auto text = readFile(path);
  if (!text) {
    writeFileMode(path, kDefaultConfigText, 0600);
    return Config{};
  }
  // It may hold the account token: one an older version wrote readable by
  // every local account is closed to them.
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077) != 0)
    ::chmod(path.c_str(), st.st_mode & 0700);
  return parseConfig(*text);
}

namespace {

// Each probe runs on its own detached thread, so a peer that accepts and never
// answers cannot hold the caller past its limit.
struct ProbeState {
  std::mutex m;
  std::condition_variable cv;
  std::vector<int> result;  // -1 pending, 0 no, 1 ours
  int pending = 0;
};

bool probe(int port, std::chrono::milliseconds limit) {
  httplib::Client cli("127.0.0.1", port);
  auto secs = limit.count() / 1000;
  auto usecs = (limit.count() % 1000) * 1000;
  cli.set_connection_timeout(secs, usecs);
  cli.set_read_timeout(secs, usecs);
  cli.set_write_timeout(secs, usecs);
  auto res = cli.Get("/api/ping");
  if (!res) return false;
  json j = json::parse(res->body, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return false;
  auto it = j.find("app");
  return it != j.end() && it->is_string() && it->get<std::string>() == kAppName;
}

// Which ports of 127.0.0.1 take a TCP connection, all tried at once from
// the calling thread. On the usual first start nothing listens there: every
// connect is refused within microseconds, and no thread or HTTP client is made
// at all (twenty of them were most of the start-up's time on a busy machine).
// A port is counted as listening when in doubt (no socket, no answer within
// the limit), so that the full probe decides it as before.
std::vector<bool> listening(const std::vector<int>& ports, std::chrono::milliseconds limit) {
  std::vector<bool> out(ports.size(), true);
  std::vector<int> fds(ports.size(), -1);
  std::vector<pollfd> waiting;
  std::vector<size_t> waitingIndex;
  for (size_t i = 0; i < ports.size(); ++i) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) continue;
    fds[i] = fd;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(ports[i]));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) continue;
    if (errno == EINPROGRESS) {
      waiting.push_back({fd, POLLOUT, 0});
      waitingIndex.push_back(i);
    } else if (errno == ECONNREFUSED) {
      out[i] = false;
    }
  }
  auto until = std::chrono::steady_clock::now() + limit;
  size_t left = waiting.size();
  while (left > 0) {
    auto now = std::chrono::steady_clock::now();
    if (now >= until) break;
    int ms = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(until - now).count());
    int n = ::poll(waiting.data(), waiting.size(), ms);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (size_t k = 0; k < waiting.size(); ++k) {
      if (waiting[k].fd < 0 || waiting[k].revents == 0) continue;
      int err = 0;
      socklen_t len = sizeof err;
      if (::getsockopt(waiting[k].fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == ECONNREFUSED)
        out[waitingIndex[k]] = false;
      waiting[k].fd = -1;  // poll skips it from now on
      --left;
    }
  }
  for (int fd : fds)
    if (fd >= 0) ::close(fd);
  return out;
}

std::vector<int> probeAll(const std::vector<int>& ports, std::chrono::milliseconds limit) {
  auto st = std::make_shared<ProbeState>();
  st->result.assign(ports.size(), -1);
  auto start = std::chrono::steady_clock::now();
  std::vector<bool> open = listening(ports, limit);
  for (size_t i = 0; i < ports.size(); ++i)
    if (!open[i]) st->result[i] = 0;
  st->pending = static_cast<int>(std::count(open.begin(), open.end(), true));
  if (st->pending == 0) return st->result;
  // What is left of the limit, for the ports that took a connection.
  limit =
      std::max(std::chrono::milliseconds(1),
               limit - std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start));
  for (size_t i = 0; i < ports.size(); ++i) {
    if (!open[i]) continue;
    std::thread([st, i, port = ports[i], limit] {
      bool ours = probe(port, limit);
      std::lock_guard l(st->m);
      st->result[i] = ours ? 1 : 0;
      if (--st->pending == 0) st->cv.notify_all();
    }).detach();
  }
  std::unique_lock l(st->m);
  st->cv.wait_for(l, limit, [&] { return st->pending == 0; });
  return st->result;
}

}  // namespace

bool isOurServer(long long port, std::chrono::milliseconds limit) {
  if (port < 1 || port > 65535) return false;
  return probeAll({static_cast<int>(port)}, limit)[0] == 1;
}

}  // namespace vt
