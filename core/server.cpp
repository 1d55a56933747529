#include "core/server.h"

#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <system_error>
#include <unordered_map>

#include <nlohmann/json.hpp>
#include <cerrno>
#include <cstring>
#include <thread>

#include "core/errors.h"
#include "core/log.h"
#include "core/util.h"

namespace vt {
namespace {

// The counter of the server whose connection this thread runs.
thread_local const ConnCounter* connServer = nullptr;

// Runs each connection on a thread of its own and counts them, so a stop can
// wait a bounded time for running requests without joining idle keep-alives.
class ThreadPerConnection : public httplib::TaskQueue {
 public:
  explicit ThreadPerConnection(std::shared_ptr<ConnCounter> c) : counter_(std::move(c)) {}

  void enqueue(std::function<void()> fn) override {
    counter_->count.fetch_add(1);
    auto run = [c = counter_](const std::function<void()>& f) {
      const ConnCounter* outer = connServer;
      connServer = c.get();
      try {
        f();
      } catch (const std::exception& e) {
        logf("server: connection failed: {}", e.what());
      } catch (...) {
        logLine("server: connection failed");
      }
      connServer = outer;
      std::lock_guard l(c->m);
      c->count.fetch_sub(1);
      c->cv.notify_all();
    };
    try {
      std::thread([run, fn] { run(fn); }).detach();
    } catch (const std::system_error& e) {
      // No thread to be had: the connection is closed here and the server
      // goes on accepting.
      logf("server: no thread for a connection: {}", e.what());
      refuseNextConnectionOnThisThread();
      run(fn);
    }
  }
  // The accept loop has ended; running connections finish by themselves.
  void shutdown() override {}

 private:
  std::shared_ptr<ConnCounter> counter_;
};

// In place of the library's defaults, which set SO_REUSEPORT: with it a second
// process could listen on our port. SO_REUSEADDR only skips TIME_WAIT.
void socketOptions(socket_t sock) {
  int yes = 1;
  ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

}  // namespace

// Who holds the live connections: how many each address has, and which of
// each address's connections wait for the rest of a request head, oldest
// first. Entries belong to their connection threads; the table only points at
// them between admit and leave, and shuts a socket down only then.
class ConnectionTable {
 public:
  struct Entry;
  struct Address {
    int live = 0;
    std::deque<Entry*> heads;  // oldest first
  };
  struct Entry {
    socket_t sock = INVALID_SOCKET;
    std::string address;
    bool loopback = false;
    Address* at = nullptr;  // set while admitted
    bool inHead = false;
    bool shut = false;  // its unfinished head was closed for a newer one
  };

  // Whether e may be served beside the connections already held. The global
  // count is the caller's; this keeps the network's share and each network
  // address's.
  bool admit(Entry& e, const ConnectionLimits& l) {
    std::lock_guard g(m_);
    Address& a = addresses_[e.address];
    if (!e.loopback && (network_ >= l.liveConnections - l.loopbackReserve || a.live >= l.addressConnections)) {
      if (a.live == 0) addresses_.erase(e.address);
      return false;
    }
    ++a.live;
    if (!e.loopback) ++network_;
    e.at = &a;
    return true;
  }

  // e's request head waits for more bytes (nothing while it already counts).
  // At the address's cap the head unfinished longest is shut down: its reads
  // end and its thread closes it.
  void headBegins(Entry& e, const ConnectionLimits& l) {
    std::lock_guard g(m_);
    if (!e.at || e.inHead || e.shut) return;
    auto& heads = e.at->heads;
    while (!heads.empty() && static_cast<int>(heads.size()) >= std::max(l.addressHeads, 1)) {
      Entry* oldest = heads.front();
      heads.pop_front();
      oldest->inHead = false;
      oldest->shut = true;
      ::shutdown(oldest->sock, SHUT_RDWR);
    }
    heads.push_back(&e);
    e.inHead = true;
  }

  void headEnds(Entry& e) {
    std::lock_guard g(m_);
    dropHead(e);
  }

  // Before e's socket is closed: from then on nothing here touches it. Safe
  // to call more than once.
  void leave(Entry& e) {
    std::lock_guard g(m_);
    if (!e.at) return;
    dropHead(e);
    if (!e.loopback) --network_;
    if (--e.at->live == 0) addresses_.erase(e.address);
    e.at = nullptr;
  }

 private:
  void dropHead(Entry& e) {
    if (!e.inHead) return;
    auto& heads = e.at->heads;
    heads.erase(std::find(heads.begin(), heads.end(), &e));
    e.inHead = false;
  }

  std::mutex m_;
  std::unordered_map<std::string, Address> addresses_;
  int network_ = 0;  // live connections of network addresses
};

namespace {

thread_local bool refuseNext = false;
thread_local bool closeAfter = false;
// What a BodyReads of this thread asks: the wait for each body read (below 0:
// the server's), and whether one failed.
thread_local int64_t bodyWaitMs = -1;
thread_local bool bodyReadFailed = false;

using Clock = std::chrono::steady_clock;

// Waits until fd is ready for events within ms (0: just looks); false on
// time-out or error.
bool waitFor(socket_t fd, short events, int64_t ms) {
  pollfd p{fd, events, 0};
  while (true) {
    int r = ::poll(&p, 1, static_cast<int>(std::max<int64_t>(ms, 0)));
    if (r < 0 && errno == EINTR) continue;
    return r > 0;
  }
}

// The numeric address and port of the socket's peer (remote) or its own end;
// false when the socket has none (the peer is gone).
bool socketAddress(socket_t sock, bool remote, std::string& ip, int& port) {
  sockaddr_storage a{};
  socklen_t len = sizeof a;
  int r = remote ? ::getpeername(sock, reinterpret_cast<sockaddr*>(&a), &len)
                 : ::getsockname(sock, reinterpret_cast<sockaddr*>(&a), &len);
  if (r != 0) return false;
  char host[NI_MAXHOST];
  char serv[NI_MAXSERV];
  if (::getnameinfo(reinterpret_cast<sockaddr*>(&a), len, host, sizeof host, serv, sizeof serv,
                    NI_NUMERICHOST | NI_NUMERICSERV) != 0)
    return false;
  ip = host;
  port = std::atoi(serv);
  return true;
}

// One connection's bytes. Reads are buffered; while a request's header block is
// being read, its bytes are counted and its deadline is kept.
class ConnectionStream : public httplib::Stream {
 public:
  ConnectionStream(socket_t sock, const ConnectionLimits& limits, ConnectionTable& table, ConnectionTable::Entry& entry,
                   time_t readSec, time_t readUsec, time_t writeSec, time_t writeUsec)
      : sock_(sock),
        limits_(limits),
        table_(table),
        entry_(entry),
        readMs_(readSec * 1000 + readUsec / 1000),
        writeMs_(writeSec * 1000 + writeUsec / 1000) {}

  // A new request begins with the next byte: its header block starts now.
  void startRequest() {
    inHeaders_ = true;
    headerBytes_ = 0;
    headerLines_ = 0;
    tail_ = 0;
    deadline_ = Clock::now() + limits_.headerDeadline;
  }
  bool hasBuffered() const { return pos_ < buf_.size(); }

  bool is_readable() const override {
    if (hasBuffered()) return true;
    awaitingHead();
    if (waitFor(sock_, POLLIN, readWait())) return true;
    if (!inHeaders_) bodyReadFailed = true;
    return false;
  }
  // Waited for in slices, so a peer that stopped reading holds a stopped
  // server no longer than its wait for running answers.
  bool is_writable() const override {
    if (broken_) return false;
    for (int64_t left = writeMs_; left > 0; left -= kWriteSlice) {
      if (waitFor(sock_, POLLOUT, std::min(left, kWriteSlice))) return true;
      if (answerCut()) return false;
    }
    return false;
  }

  ssize_t read(char* ptr, size_t size) override {
    if (broken_) return -1;
    if (!hasBuffered() && !fill()) return -1;
    size_t n = std::min(size, buf_.size() - pos_);
    if (inHeaders_) n = countHeader(n);
    if (broken_) return -1;
    std::memcpy(ptr, buf_.data() + pos_, n);
    pos_ += n;
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!is_writable()) return -1;
    return ::send(sock_, ptr, size, MSG_NOSIGNAL);
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override { address(true, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { address(false, ip, port); }
  socket_t socket() const override { return sock_; }

 private:
  int64_t readWait() const {
    if (!inHeaders_) return bodyWaitMs >= 0 ? bodyWaitMs : readMs_;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
    return std::min<int64_t>(readMs_, std::max<int64_t>(left, 0));
  }

  // A head whose first bytes have all been taken and that has not ended
  // waits for more: from now on it counts against its address's unfinished
  // heads. A head that comes whole at once never counts, so no other
  // client's heads can close it.
  void awaitingHead() const {
    if (inHeaders_ && headerBytes_ > 0) table_.headBegins(entry_, limits_);
  }

  bool fill() {
    awaitingHead();
    if (!waitFor(sock_, POLLIN, readWait())) {
      if (!inHeaders_) bodyReadFailed = true;
      return false;
    }
    buf_.resize(kChunk);
    ssize_t n;
    do n = ::recv(sock_, buf_.data(), kChunk, 0);
    while (n < 0 && errno == EINTR);
    if (n <= 0) {
      buf_.clear();
      pos_ = 0;
      if (!inHeaders_) bodyReadFailed = true;
      return false;
    }
    buf_.resize(static_cast<size_t>(n));
    pos_ = 0;
    return true;
  }

  // Of the n bytes about to be handed on, how many may go: all of them up to
  // the end of the header block, which ends the counting. Past a limit the
  // connection is answered 431 and broken.
  size_t countHeader(size_t n) {
    for (size_t i = 0; i < n; ++i) {
      char ch = buf_[pos_ + i];
      ++headerBytes_;
      if (ch == '\n') ++headerLines_;
      tail_ = (tail_ << 8) | static_cast<unsigned char>(ch);
      if ((tail_ & 0xffffffff) == 0x0d0a0d0a || (tail_ & 0xffff) == 0x0a0a) {
        inHeaders_ = false;
        table_.headEnds(entry_);
        return n;  // what follows in this chunk is the body
      }
      if (headerBytes_ > limits_.headerBytes || headerLines_ > limits_.headerLines) {
        refuse();
        return 0;
      }
    }
    return n;
  }

  void refuse() {
    static const std::string k431 =
        "HTTP/1.1 431 Request Header Fields Too Large\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
    if (waitFor(sock_, POLLOUT, writeMs_)) ::send(sock_, k431.data(), k431.size(), MSG_NOSIGNAL);
    broken_ = true;
  }

  void address(bool remote, std::string& ip, int& port) const { socketAddress(sock_, remote, ip, port); }

  static constexpr size_t kChunk = 16 * 1024;
  static constexpr int64_t kWriteSlice = 200;
  socket_t sock_;
  const ConnectionLimits& limits_;
  ConnectionTable& table_;
  ConnectionTable::Entry& entry_;
  int64_t readMs_, writeMs_;
  std::string buf_;
  size_t pos_ = 0;
  bool inHeaders_ = false;
  bool broken_ = false;
  size_t headerBytes_ = 0;
  int headerLines_ = 0;
  uint32_t tail_ = 0;
  Clock::time_point deadline_;
};

}  // namespace

void refuseNextConnectionOnThisThread() { refuseNext = true; }

bool answerCut() { return connServer && connServer->cut.load(); }

void closeAfterThisRequest() { closeAfter = true; }

BodyReads::BodyReads(std::chrono::milliseconds wait) : outerWait_(bodyWaitMs), outerFailed_(bodyReadFailed) {
  bodyWaitMs = std::max<int64_t>(wait.count(), 0);
  bodyReadFailed = false;
}

BodyReads::~BodyReads() {
  bodyWaitMs = outerWait_;
  bodyReadFailed = outerFailed_;
}

bool BodyReads::failed() const { return bodyReadFailed; }

ListeningServer::ListeningServer() : table_(std::make_unique<ConnectionTable>()) {}

ListeningServer::~ListeningServer() = default;

bool ListeningServer::process_and_close_socket(socket_t sock) {
  struct Count {
    std::atomic<int>& n;
    ~Count() { --n; }
  } count{live};
  bool refused = refuseNext || ++live > limits.liveConnections;
  if (refuseNext) ++live;  // the Count above takes it back
  refuseNext = false;
  ConnectionTable::Entry entry;
  entry.sock = sock;
  // Whatever ends this connection, the table lets go of it first.
  struct Leave {
    ConnectionTable& table;
    ConnectionTable::Entry& entry;
    ~Leave() { table.leave(entry); }
  } leave{*table_, entry};
  if (!refused) {
    int peerPort = 0;
    refused = !socketAddress(sock, true, entry.address, peerPort);
    entry.loopback = !refused && isLoopbackAddress(entry.address);
    refused = refused || !table_->admit(entry, limits);
  }
  bool ret = true;
  if (!refused) {
    ConnectionStream strm(sock, limits, *table_, entry, read_timeout_sec_, read_timeout_usec_, write_timeout_sec_,
                          write_timeout_usec_);
    // The library's keep-alive loop, with our stream under it: an idle wait
    // for the next request, then one request, until the connection closes or
    // the server stops accepting.
    size_t left = keep_alive_max_count_;
    while (svr_sock_ != INVALID_SOCKET && left > 0 &&
           (strm.hasBuffered() || waitFor(sock, POLLIN, static_cast<int64_t>(keep_alive_timeout_sec_) * 1000))) {
      strm.startRequest();
      bool closed = false;
      closeAfter = false;
      ret = process_request(strm, left == 1, closed, nullptr);
      if (!ret || closed || closeAfter) break;
      --left;
    }
  }
  table_->leave(entry);
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
  return ret;
}

bool ListeningServer::widenBacklog() {
  socket_t sock = svr_sock_;
  return sock != INVALID_SOCKET && ::listen(sock, SOMAXCONN) == 0;
}

HttpServer::HttpServer() {
  svr_.new_task_queue = [c = active_] { return new ThreadPerConnection(c); };
  svr_.set_socket_options(socketOptions);
  svr_.set_tcp_nodelay(true);
  // Headers must arrive within 20 s. The library applies the same limit to each
  // read of a body; writes get a generous limit so a vanished peer cannot hold a
  // thread forever; an idle keep-alive connection is closed after 5 s.
  svr_.set_read_timeout(20, 0);
  svr_.set_write_timeout(120, 0);
  svr_.set_keep_alive_timeout(5);
  svr_.set_keep_alive_max_count(100000);
  // Without a handler the library copies what() into a response header.
  svr_.set_exception_handler([](const httplib::Request& req, httplib::Response& res, std::exception_ptr ep) {
    std::string what = "unknown";
    try {
      if (ep) std::rethrow_exception(ep);
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
    }
    logf("panic {} {}: {}", req.method, req.path, what);
    res.status = 500;
    nlohmann::json body{{"error", "خطای داخلی: " + what}};
    res.set_content(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n",
                    "application/json; charset=utf-8");
  });
}

HttpServer::~HttpServer() {
  bool unserved;
  {
    std::lock_guard l(m_);
    unserved = bound_ && !serveStarted_;
    if (unserved) serveStarted_ = true;
  }
  // The library closes a bound socket only from its listen loop.
  std::thread t;
  if (unserved)
    t = std::thread([this] {
      svr_.listen_after_bind();
      serveEnded_ = true;
    });
  stop(std::chrono::milliseconds(0));
  if (t.joinable()) t.join();
  // Connection threads use the library's server object: it must outlive them.
  waitConnections();
}

int HttpServer::bindFirstFree(const std::string& host, long long first) {
  std::string lastErr = "no port tried";
  for (long long i = 0; i < 20; ++i) {
    long long port = first + i;
    std::string addr = host + ":" + std::to_string(port);
    // The resolver wraps numbers above 65535 (70000 becomes 4464).
    if (port < 0 || port > 65535) {
      lastErr = "listen tcp " + addr + ": invalid port";
      continue;
    }
    errno = 0;
    if (svr_.bind_to_port(host, static_cast<int>(port))) {
      if (!svr_.widenBacklog()) logf("server: listen backlog stays the library's: {}", std::strerror(errno));
      std::lock_guard l(m_);
      bound_ = true;
      return static_cast<int>(port);
    }
    int err = errno;
    lastErr = "listen tcp " + addr + ": bind: " + (err ? std::strerror(err) : "failed");
  }
  throw Error(lastErr);
}

bool HttpServer::serve() {
  {
    std::lock_guard l(m_);
    if (stopRequested_) return true;
    if (!bound_) return false;
    serveStarted_ = true;
  }
  bool ok = svr_.listen_after_bind();
  serveEnded_ = true;
  std::lock_guard l(m_);
  return ok || stopRequested_;
}

void HttpServer::stop(std::chrono::milliseconds limit) {
  bool started;
  {
    std::lock_guard l(m_);
    stopRequested_ = true;
    started = serveStarted_;
  }
  // The library's stop does nothing until its listen loop runs.
  if (started) {
    while (!svr_.is_running() && !serveEnded_) std::this_thread::yield();
    stopListening();
  }
  std::unique_lock l(active_->m);
  if (!active_->cv.wait_for(l, limit, [&] { return active_->count.load() == 0; })) active_->cut = true;
}

// The library asserts on a second stop that races the first.
void HttpServer::stopListening() {
  std::call_once(stopOnce_, [this] { svr_.stop(); });
}

void HttpServer::waitConnections() {
  std::unique_lock l(active_->m);
  active_->cv.wait(l, [&] { return active_->count.load() == 0; });
}

}  // namespace vt
