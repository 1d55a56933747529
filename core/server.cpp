#include "core/server.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <nlohmann/json.hpp>
#include <cerrno>
#include <cstring>
#include <thread>

#include "core/errors.h"
#include "core/log.h"

namespace vt {
namespace {

// Runs each connection on a thread of its own and counts them, so a stop can
// wait a bounded time for running requests without joining idle keep-alives.
class ThreadPerConnection : public httplib::TaskQueue {
 public:
  explicit ThreadPerConnection(std::shared_ptr<ConnCounter> c) : counter_(std::move(c)) {}

  void enqueue(std::function<void()> fn) override {
    counter_->count.fetch_add(1);
    std::thread([c = counter_, fn = std::move(fn)] {
      try {
        fn();
      } catch (const std::exception& e) {
        logf("server: connection failed: {}", e.what());
      } catch (...) {
        logLine("server: connection failed");
      }
      std::lock_guard l(c->m);
      c->count.fetch_sub(1);
      c->cv.notify_all();
    }).detach();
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
  svr_.set_exception_handler([](const httplib::Request& req, httplib::Response& res,
                                std::exception_ptr ep) {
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
  if (unserved) t = std::thread([this] {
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
  active_->cv.wait_for(l, limit, [&] { return active_->count.load() == 0; });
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
