#pragma once
// Exact bytes to the server and its exact answer, for what a well-behaved
// client library would never send (no length, a broken header block) or read
// (a Range, duplicate headers).
#include <string>
#include <vector>

namespace vt::testing {

struct RawAnswer {
  bool answered = false;  // false: nothing came back before the limit or the close
  int status = 0;
  std::string head;  // the status line and headers, as sent
  std::string body;
  // Every value of the header (case-insensitive name), in order.
  int countHeader(const std::string& name) const;
  std::string header(const std::string& name) const;
};

// A blocking socket connected to 127.0.0.1:port, or -1. receiveBuffer above 0
// sets the socket's receive buffer before connecting.
int connectTo(int port, int receiveBuffer = 0);

// Sends all of data on fd; false when the connection broke.
bool sendAll(int fd, const std::string& data);

// Reads one answer from fd (by its Content-Length) or until the server closes,
// giving up after limitMs, and closes fd.
RawAnswer readAnswer(int fd, int limitMs = 5000);

// Connects to 127.0.0.1:port, sends request, half-closes nothing, and reads one
// answer (by its Content-Length) or until the server closes; gives up after
// limitMs. receiveBuffer above 0 sets the socket's receive buffer first.
RawAnswer rawExchange(int port, const std::string& request, int limitMs = 5000, int receiveBuffer = 0);

// A blocking socket bound to the local address source (any port) and
// connected to host:port, IPv4; -1 when either fails. Every 127.x.x.x is this
// machine's, so a test can come from a loopback address other than 127.0.0.1.
int connectFrom(const std::string& source, const std::string& host, int port);

// An IPv4 address of this machine's that is not a loopback one (an interface
// that is up), or empty when it has none. A connection from it to it stays on
// this machine but reaches a server as the network's.
std::string networkAddress();

// Sockets of a test, closed when it ends however it ends: a server that
// stops waits for the connections it is reading from.
struct Sockets {
  std::vector<int> fds;
  Sockets() = default;
  Sockets(const Sockets&) = delete;
  Sockets& operator=(const Sockets&) = delete;
  ~Sockets();
};

// Adds to into n connections from source to host:port, each sent data and
// left open: a client that holds connections (data a request head begun and
// never ended, say). Stops at the first connection that cannot be made; gives
// how many it added.
int holdConnections(const std::string& source, const std::string& host, int port, int n, const std::string& data,
                    Sockets& into);

// Whether the peer has closed fd or broken it, looking without waiting;
// what it sent before is read and dropped.
bool closedByPeer(int fd);

// How many of fds the peer has closed, looking without waiting.
int closedCount(const std::vector<int>& fds);

// Waits until the peer has closed at least want of fds or limitMs has passed;
// gives the count then.
int waitClosedCount(const std::vector<int>& fds, int want, int limitMs);

void closeAll(std::vector<int>& fds);

}  // namespace vt::testing
