#pragma once
// The HTTP server around cpp-httplib, with the behaviour the start-up needs that
// the library does not give by default: one thread per connection that we count,
// no SO_REUSEPORT, range-checked ports, and a stop that waits a bounded time.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

namespace vt {

// Counts the connection threads; shared with them, since they may outlive a stop.
struct ConnCounter {
  std::atomic<int> count{0};
  std::mutex m;
  std::condition_variable cv;
};

// The library's server with its listening socket within reach.
class ListeningServer : public httplib::Server {
 public:
  // The library listens with a backlog of 5: of a burst of connections most
  // wait a second for a retransmitted SYN or are reset. Listening again on the
  // bound socket raises the backlog to the system's maximum.
  bool widenBacklog();
};

class HttpServer {
 public:
  HttpServer();
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  httplib::Server& raw() { return svr_; }

  // Binds host:first, else the next of twenty ports upward. Gives the bound port;
  // throws Error with the last attempt's error when none is free.
  int bindFirstFree(const std::string& host, long long first);

  // Serves the bound socket until stop; returns at once when stop came first.
  // False when serving ended by a failure rather than a stop.
  bool serve();

  // Closes the listening socket at once, then waits until every connection has
  // ended or limit has passed. Safe to call from any thread, more than once.
  void stop(std::chrono::milliseconds limit);

  // Waits, without limit, until every connection thread has ended.
  void waitConnections();

  bool running() { return svr_.is_running(); }

 private:
  void stopListening();

  ListeningServer svr_;
  std::once_flag stopOnce_;
  std::shared_ptr<ConnCounter> active_ = std::make_shared<ConnCounter>();
  std::mutex m_;
  bool bound_ = false;
  bool serveStarted_ = false;
  bool stopRequested_ = false;
  std::atomic<bool> serveEnded_{false};
};

}  // namespace vt
