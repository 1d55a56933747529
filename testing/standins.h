#pragma once
// Stand-ins for the maker's online services, made fresh for each test: a
// throw-away certificate authority with a server certificate for this
// machine's loopback names, throw-away Ed25519 keys that sign manifests and
// proofs, and a loopback HTTPS server that answers what the test says.
// Nothing here is ever committed as a key or reaches beyond this machine.
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vt::testing {

// A certificate authority and the certificate it signs for 127.0.0.1,
// localhost and ::1, valid for a day.
class TestTLS {
 public:
  TestTLS();
  ~TestTLS();
  TestTLS(const TestTLS&) = delete;
  TestTLS& operator=(const TestTLS&) = delete;
  // The authority's certificate, to trust in place of the system's store.
  std::string caPEM() const;
  X509* serverCert() const { return serverCert_; }
  EVP_PKEY* serverKey() const { return serverKey_; }

 private:
  EVP_PKEY* caKey_ = nullptr;
  X509* caCert_ = nullptr;
  EVP_PKEY* serverKey_ = nullptr;
  X509* serverCert_ = nullptr;
};

// An Ed25519 key pair.
class SigningKey {
 public:
  SigningKey();
  ~SigningKey();
  SigningKey(const SigningKey&) = delete;
  SigningKey& operator=(const SigningKey&) = delete;
  std::string publicHex() const;  // 64 hexadecimal characters
  std::string sign(std::string_view message) const;

 private:
  EVP_PKEY* key_ = nullptr;
};

// {payload, signature} over the payload's text, signed after prefix (the
// update channel's, unless a test wants another).
std::string signedEnvelope(const SigningKey& key, const std::string& payload, std::string_view prefix);

// payload "." signature, both URL-safe Base64 without fill, signed after prefix.
std::string signedProof(const SigningKey& key, const std::string& payload, std::string_view prefix);

// A request the stand-in received.
struct Received {
  std::string method;
  std::string target;  // path and query
  std::string body;
};

// A loopback HTTPS server on a free port, serving from its start to its end.
class StandIn {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
  explicit StandIn(const TestTLS& tls);
  ~StandIn();
  StandIn(const StandIn&) = delete;
  StandIn& operator=(const StandIn&) = delete;

  // Replaces what every request is answered with (404 until a test says).
  void handle(Handler h);
  // "https://127.0.0.1:<port>"
  std::string origin() const { return "https://127.0.0.1:" + std::to_string(port_); }
  int port() const { return port_; }
  std::vector<Received> received();

 private:
  httplib::SSLServer server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex m_;
  Handler handler_;
  std::vector<Received> received_;
};

}  // namespace vt::testing
