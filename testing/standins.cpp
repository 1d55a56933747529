/*
 * Builds the TLS identity, the signatures and the HTTPS server that let a test play an online
 * service. TestTLS makes an authority and a server certificate signed by it; StandIn serves with
 * that certificate, and a client trusts it through caPEM(). SigningKey signs payloads that
 * signedEnvelope and signedProof pack for sending. OpenSSL failures caught by check() become
 * exceptions, so set-up stops at the failed step.
 */
#include "testing/standins.h"

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "core/crypto.h"

namespace vt::testing {
namespace {

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test tls: ") + what);
}

// The context names issuer and subject because some values are computed from them: "hash" reads
// the subject's public key, and "keyid" reads the issuer's key identifier. The certificate's key
// must therefore be set before the first call.
void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  check(ext != nullptr, "extension");
  // X509_add_ext stores a copy (-1 appends it), so ext is still owned here and freed next.
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// A certificate of key under the name cn, signed by issuerKey as issuer
// (itself when issuer is null).
X509* certificate(EVP_PKEY* key, const char* cn, X509* issuer, EVP_PKEY* issuerKey, bool authority) {
  X509* cert = X509_new();
  check(cert != nullptr, "new certificate");
  // The field counts from zero: 2 means X.509 version 3, the one that allows extensions.
  X509_set_version(cert, 2);
  unsigned char serial[8];
  RAND_bytes(serial, sizeof serial);
  // Clears the top bit, so 0xff becomes 0x7f and the DER integer stays positive without an extra
  // zero byte in front.
  serial[0] &= 0x7f;
  BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
  BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert));
  BN_free(bn);
  // Begins an hour in the past, so a certificate made this second is not refused as not yet valid.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
  X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
  X509* by = issuer ? issuer : cert;
  // Added to the authority too, since the server certificate's keyid:always below fails if its
  // issuer carries no key identifier.
  addExtension(cert, by, NID_subject_key_identifier, "hash");
  if (authority) {
    addExtension(cert, by, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(cert, by, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    addExtension(cert, by, NID_authority_key_identifier, "keyid:always");
    addExtension(cert, by, NID_basic_constraints, "critical,CA:FALSE");
    addExtension(cert, by, NID_key_usage, "critical,digitalSignature,keyEncipherment");
    addExtension(cert, by, NID_ext_key_usage, "serverAuth");
    // Clients match the address they dialled against this list, and an IP address needs an IP
    // entry; a DNS entry with the same text would not do.
    addExtension(cert, by, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost,IP:::1");
  }
  // Signing comes last because the signature covers every field and extension set above. X509_sign
  // returns the signature's length, hence the test for more than 0.
  check(X509_sign(cert, issuerKey, EVP_sha256()) > 0, "sign");
  return cert;
}

std::string base64(std::string_view bytes) { return crypto::encodeBase64(bytes); }

}  // namespace

TestTLS::TestTLS() {
  caKey_ = EVP_EC_gen("P-256");
  serverKey_ = EVP_EC_gen("P-256");
  check(caKey_ && serverKey_, "keys");
  caCert_ = certificate(caKey_, "Vyratolme test authority", nullptr, caKey_, true);
  serverCert_ = certificate(serverKey_, "127.0.0.1", caCert_, caKey_, false);
}

TestTLS::~TestTLS() {
  X509_free(serverCert_);
  X509_free(caCert_);
  EVP_PKEY_free(serverKey_);
  EVP_PKEY_free(caKey_);
}

std::string TestTLS::caPEM() const {
  std::unique_ptr<BIO, int (*)(BIO*)> bio(BIO_new(BIO_s_mem()), BIO_free);
  PEM_write_bio_X509(bio.get(), caCert_);
  char* data = nullptr;
  // data points into the BIO's own buffer, so the text is copied out before bio is freed on
  // return.
  long n = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<size_t>(n));
}

SigningKey::SigningKey() {
  key_ = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
  check(key_ != nullptr, "ed25519 key");
}

SigningKey::~SigningKey() { EVP_PKEY_free(key_); }

std::string SigningKey::publicHex() const {
  unsigned char raw[32];
  size_t n = sizeof raw;
  check(EVP_PKEY_get_raw_public_key(key_, raw, &n) == 1 && n == 32, "public key");
  return crypto::hexOf(std::string_view(reinterpret_cast<char*>(raw), n));
}

std::string SigningKey::sign(std::string_view message) const {
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  // The digest is null because Ed25519 hashes internally; it also takes the message in one call,
  // with no update steps.
  check(ctx && EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key_) == 1, "sign init");
  unsigned char sig[64];
  size_t n = sizeof sig;
  check(EVP_DigestSign(ctx.get(), sig, &n, reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1,
        "sign");
  return std::string(reinterpret_cast<char*>(sig), n);
}

std::string signedEnvelope(const SigningKey& key, const std::string& payload, std::string_view prefix) {
  // The prefix is signed but not sent: whoever verifies must put the same prefix before the
  // decoded payload, and another prefix makes the signature fail.
  std::string signature = key.sign(std::string(prefix) + payload);
  return nlohmann::json{{"payload", base64(payload)}, {"signature", base64(signature)}}.dump();
}

std::string signedProof(const SigningKey& key, const std::string& payload, std::string_view prefix) {
  // The dot is outside the URL-safe Base64 alphabet, so it splits the two halves without doubt.
  return crypto::encodeBase64URL(payload) + "." + crypto::encodeBase64URL(key.sign(std::string(prefix) + payload));
}

StandIn::StandIn(const TestTLS& tls) : server_(tls.serverCert(), tls.serverKey()) {
  check(server_.is_valid(), "server context");
  auto serve = [this](const httplib::Request& req, httplib::Response& res) {
    Handler h;
    {
      // The handler is copied under the lock and called after it is released. A handler may thus
      // call received() or handle(), which would deadlock on this non-recursive mutex otherwise,
      // and replacing it does not disturb a request being answered.
      std::lock_guard l(m_);
      received_.push_back({req.method, req.target, req.body});
      h = handler_;
    }
    if (h) h(req, res);
    else res.status = 404;
  };
  server_.Get(".*", serve);
  server_.Post(".*", serve);
  port_ = server_.bind_to_any_port("127.0.0.1");
  check(port_ > 0, "bind");
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  while (!server_.is_running()) std::this_thread::yield();
}

StandIn::~StandIn() {
  // stop() makes listen_after_bind return, so the join can end; the thread uses this object and
  // must be gone before its members are.
  server_.stop();
  if (thread_.joinable()) thread_.join();
}

void StandIn::handle(Handler h) {
  std::lock_guard l(m_);
  handler_ = std::move(h);
}

std::vector<Received> StandIn::received() {
  std::lock_guard l(m_);
  return received_;
}

}  // namespace vt::testing
