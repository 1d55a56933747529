#pragma once
// The HTTP server around cpp-httplib, with the behaviour the start-up needs that
// the library does not give by default: one thread per connection that we count,
// each address's share of the connections, no SO_REUSEPORT, range-checked ports,
// and a stop that waits a bounded time.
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
  // Set once a stop's wait has run out: answers still being written (a file
  // streamed out in chunks) end at their next chunk.
  std::atomic<bool> cut{false};
  std::mutex m;
  std::condition_variable cv;
};

// Limits of one connection that the library does not set.
struct ConnectionLimits {
  // The request line and the headers of one request must all arrive within
  // this time of their first byte, whatever the pace of single reads.
  std::chrono::milliseconds headerDeadline{20000};
  size_t headerBytes = 64 * 1024;  // the whole header block
  int headerLines = 100;           // request line included
  int liveConnections = 256;       // beyond these a new connection is closed at once
  // Of the live connections, these are kept for this machine's own (the
  // loopback addresses: the front desk's window): the network's connections
  // together take at most the rest, so no number of phones can shut it out.
  int loopbackReserve = 64;
  // A network address holds at most this many live connections; beyond them
  // its new connection is closed at once. Loopback addresses have no such cap:
  // the window and any other process of this machine come from the same one.
  int addressConnections = 32;
  // Of one address's connections (loopback or not), at most this many may
  // wait for the rest of a request head at once (the head begun, not ended,
  // nothing more to read). One more closes the one that has waited longest:
  // a client's head comes whole at once, so the oldest unfinished one is a
  // stalled or hostile client's, and a head that comes whole is never closed.
  int addressHeads = 8;
};

class ConnectionTable;

// The library's server with our own connection loop: the same keep-alive
// requests through the library's request processing, over a stream of ours
// that holds each header block to a deadline and a size.
class ListeningServer : public httplib::Server {
 public:
  // The library listens with a backlog of 5: of a burst of connections most
  // wait a second for a retransmitted SYN or are reset. Listening again on the
  // bound socket raises the backlog to the system's maximum.
  bool widenBacklog();

  ListeningServer();
  ~ListeningServer() override;

  ConnectionLimits limits;
  std::atomic<int> live{0};

 private:
  bool process_and_close_socket(socket_t sock) override;

  std::unique_ptr<ConnectionTable> table_;
};

// Makes the next connection handed to the server on this thread close at once
// (a connection whose thread could not be started).
void refuseNextConnectionOnThisThread();

// True on a connection thread whose server has stopped and whose wait for
// running answers has run out; false before that and off such threads. An
// answer written in many pieces asks before each.
bool answerCut();

// Closes the connection of the request this thread is answering once its
// answer is written: what follows on it (unread headers, an unread body)
// must not be taken for the next request.
void closeAfterThisRequest();

// For as long as it lives, on the connection thread that makes it: each read
// of the request body being answered waits at most wait for its next bytes, in
// place of the server's read time-out, and a read that fails (the wait ran out
// or the peer closed) is remembered. A body read under a lock that holds every
// other request must not wait on a stalled client for long.
class BodyReads {
 public:
  explicit BodyReads(std::chrono::milliseconds wait);
  ~BodyReads();
  BodyReads(const BodyReads&) = delete;
  BodyReads& operator=(const BodyReads&) = delete;
  bool failed() const;

 private:
  int64_t outerWait_;
  bool outerFailed_;
};

class HttpServer {
 public:
  HttpServer();
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  httplib::Server& raw() { return svr_; }
  // Set before serving.
  ConnectionLimits& limits() { return svr_.limits; }

  // Binds host:first, else the next of twenty ports upward. Gives the bound port;
  // throws Error with the last attempt's error when none is free.
  int bindFirstFree(const std::string& host, long long first);

  // Serves the bound socket until stop; returns at once when stop came first.
  // False when serving ended by a failure rather than a stop.
  bool serve();

  // Closes the listening socket at once, then waits until every connection has
  // ended or limit has passed; answers still being written then are cut at
  // their next piece. Safe to call from any thread, more than once.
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
