#pragma once
// Exact bytes to the server and its exact answer, for what a well-behaved
// client library would never send (no length, a broken header block) or read
// (a Range, duplicate headers).
#include <string>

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

}  // namespace vt::testing
