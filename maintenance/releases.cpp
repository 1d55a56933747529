/*
 * Fetches a signed release manifest, checks it, and downloads the installer it names. fetchUpdate
 * collects the manifest and hands it to decodeUpdate, which verifies the signature before it
 * judges the release's fields; decodeCachedUpdate puts a stored manifest through the same checks
 * without the current time. downloadUpdate streams the installer into a temporary file and renames
 * it into place once size and SHA-256 match. Both transfers run through updateGet, which follows
 * redirects under one time limit. sweepDownloads removes temporary files left behind.
 */
#include "maintenance/releases.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "core/api.h"
#include "core/crypto.h"
#include "core/files.h"
#include "core/https.h"
#include "core/log.h"
#include "core/patterns.h"
#include "core/saturating.h"
#include "core/util.h"
#include "maintenance/messages.h"

namespace vt::maintenance {
namespace {

using namespace std::chrono_literals;

// The manifest is read up to here; a longer one is cut and then fails as a
// manifest.
constexpr size_t kManifestCap = 1 << 20;
// The first three redirects are followed and a fourth is refused, so a chain makes at most four
// requests.
constexpr int kMaxRedirects = 3;

struct Envelope {
  std::string payload;    // standard Base64 of the release's JSON text
  std::string signature;  // standard Base64 of the Ed25519 signature
};

// Text that is not JSON, JSON that is not an object, and a field of the wrong kind all end in the
// same user-facing error.
Envelope envelopeOf(std::string_view body) {
  std::optional<json> j = parseStored(std::string(body));
  if (!j || !j->is_object()) throw Error(msg::kBadManifest);
  Envelope e;
  try {
    bind::field(*j, "payload", e.payload, "");
    bind::field(*j, "signature", e.signature, "");
  } catch (const BindError&) {
    throw Error(msg::kBadManifest);
  }
  return e;
}

// A payload or a signature that is not Base64 makes the manifest no manifest
// of ours, said as such rather than in the decoder's words.
std::string fromBase64(const std::string& text) {
  try {
    return crypto::decodeBase64(text);
  } catch (const Error&) {
    throw Error(msg::kBadManifest);
  }
}

// The release as its JSON names it; a field of the wrong kind fails with the
// reader's description.
UpdateRelease releaseOf(const std::string& payload) {
  json j;
  try {
    j = json::parse(payload);
  } catch (const json::exception& e) {
    throw Error(std::string("release: ") + e.what());
  }
  UpdateRelease r;
  try {
    if (!j.is_object()) bind::fail("", "an object", j);
    bind::field(j, "min_version", r.min_version, "");
    bind::field(j, "version", r.version, "");
    bind::field(j, "filename", r.filename, "");
    bind::field(j, "sha256", r.sha256, "");
    bind::field(j, "size", r.size, "");
    bind::field(j, "notes", r.notes, "");
    bind::field(j, "published_at", r.published_at, "");
    bind::field(j, "expires_at", r.expires_at, "");
  } catch (const BindError& e) {
    throw Error(std::string("release: ") + e.what());
  }
  return r;
}

// Takes the error number as a parameter because a write failure in downloadUpdate is reported only
// after the transfer has returned, when errno may have changed.
Error sysError(const std::string& what, const std::string& path, int err) {
  return Error(what + " " + path + ": " + std::strerror(err));
}

}  // namespace

// Both now and the release's times are in seconds. The signature comes first, so the errors about
// the release's figures are reached only for a payload signed with this key.
UpdateRelease decodeUpdate(std::string_view body, std::string_view keyHex, int64_t now) {
  Envelope e = envelopeOf(body);
  std::string payload = fromBase64(e.payload);
  std::string signature = fromBase64(e.signature);
  std::optional<std::string> key = crypto::decodeHex(keyHex);
  // The signature covers the prefix followed by the decoded payload; one made over the bare
  // payload or over its Base64 text does not verify.
  std::string message = std::string(kUpdateSignPrefix) + payload;
  if (!key || key->size() != 32 || !crypto::verifyEd25519(*key, message, signature)) throw Error(msg::kBadSignature);

  UpdateRelease r = releaseOf(payload);
  // A SHA-256 digest is 32 bytes, 64 hex digits. The file name must also carry the release's own
  // version, so a manifest cannot announce one version and name the installer of another.
  std::optional<std::string> digest = crypto::decodeHex(r.sha256);
  if (!digest || digest->size() != 32 || !isVersion(r.version) || !isInstallerName(r.filename) ||
      r.filename != "Vyratolme-Setup-" + r.version + "-win64.exe" || r.size < 1 || r.size > kMaxInstallerSize)
    throw Error(msg::kBadRelease);
  // The publishing time may lie up to 300 seconds ahead, for a clock that runs slow: with now at
  // 1000, 1300 passes and 1301 fails. The expiry is exclusive, so an expires_at of 1000 has
  // already run out. addSat keeps the sum from overflowing.
  if (r.published_at > addSat(now, 300) || now >= r.expires_at || r.published_at >= r.expires_at)
    throw Error(msg::kManifestExpired);
  // An empty minimum means none. One above the offered version is refused, since installing this
  // release could not satisfy it.
  if (!r.min_version.empty() && (!isVersion(r.min_version) || newerVersion(r.min_version, r.version)))
    throw Error(msg::kBadMinVersion);
  // The whole envelope is kept as received, which is the form decodeCachedUpdate needs to verify
  // it again.
  r.raw = std::string(body);
  return r;
}

// Passes the release's own publishing time as now, so a manifest that has expired since it was
// stored still decodes. That time is read before the signature is checked, but decodeUpdate then
// verifies the same body, and a changed payload fails there.
UpdateRelease decodeCachedUpdate(std::string_view body, std::string_view keyHex) {
  UpdateRelease first = releaseOf(fromBase64(envelopeOf(body).payload));
  return decodeUpdate(body, keyHex, first.published_at);
}

// Gives an empty string for an origin that does not parse; updateGet and fetchUpdate turn that
// into kBadUpdateAddress.
std::string updateBase(App& app) {
  const std::string& origin = app.services.updateOrigin;
  return https::parseOrigin(origin) ? origin + "/updates/" : "";
}

long updateGet(App& app, const std::string& url, std::chrono::milliseconds timeout,
               const std::function<bool(std::string_view)>& sink) {
  std::optional<https::URL> base = https::parseURL(updateBase(app));
  if (!base) throw Error(msg::kBadUpdateAddress);
  // The time limit covers the whole chain, redirects included.
  auto deadline = std::chrono::steady_clock::now() + timeout;
  std::string at = url;
  for (int made = 1;; ++made) {
    // Each request gets only what is left: if the first takes 4 s of a 10 s limit, the next has 6
    // s.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left <= 0ms) throw Error("the time limit of " + std::to_string(timeout.count()) + " ms ran out");
    https::Request req;
    req.url = at;
    req.timeout = left;
    req.trustedCA = app.services.trustedCA;
    req.sink = sink;
    https::Answer a = https::exchange(req);
    if (a.redirect.empty()) return a.status;
    // Followed only on the channel's own host, over https, and three times at most.
    std::optional<https::URL> next = https::parseURL(a.redirect);
    if (made > kMaxRedirects || !next || next->scheme != "https" || next->authority() != base->authority())
      throw Error(msg::kRedirectRefused);
    at = a.redirect;
  }
}

UpdateRelease fetchUpdate(App& app) {
  std::string base = updateBase(app);
  std::optional<https::URL> url = https::parseURL(base);
  if (!url || url->scheme != "https" || url->host.empty()) throw Error(msg::kBadUpdateAddress);
  std::string body;
  long status = 0;
  try {
    status = updateGet(app, base + "stable.json", 10s, [&](std::string_view piece) {
      // The piece is cut to the room left, so body never exceeds the cap and the subtraction
      // cannot wrap. Returning false at the cap asks for the transfer to stop.
      body.append(piece.substr(0, kManifestCap - body.size()));
      return body.size() < kManifestCap;
    });
  } catch (const Error& e) {
    throw Error(msg::kUpdateUnreachable + std::string(e.what()));
  }
  // Checked before decoding, so a server's error page is reported by its status and not as a bad
  // manifest.
  if (status != 200) throw Error(fillIn(msg::kUpdateStatus, {faDigits(std::to_string(status))}));
  return decodeUpdate(body, app.services.updateKey, nowSeconds(app));
}

// Returns the path of the finished installer. On a failure before the rename, an installer already
// under that name stays as it was.
std::string downloadUpdate(App& app, const UpdateRelease& release, const std::string& folder) {
  if (!makeDirs(folder, 0700)) throw sysError("mkdir", folder, errno);
  std::optional<std::string> digest = crypto::decodeHex(release.sha256);
  // Checked here again because the name becomes part of a local path and of the URL.
  if (!digest || !isInstallerName(release.filename)) throw Error(msg::kBadRelease);
  std::string target = folder + "/" + release.filename;
  std::string tmp = folder + "/download-XXXXXX.tmp";
  // Replaces the six X in tmp itself; 4 is the length of ".tmp". The resulting name keeps the
  // prefix and suffix that sweepDownloads looks for.
  int fd = ::mkstemps(tmp.data(), 4);
  if (fd < 0) throw sysError("create", tmp, errno);
  // Cleans up on every way out: closes the descriptor while it still holds one and removes the
  // temporary file unless it was renamed.
  struct Aside {
    std::string path;
    int fd;
    bool placed = false;
    ~Aside() {
      if (fd >= 0) ::close(fd);
      if (!placed) ::unlink(path.c_str());
    }
  } aside{tmp, fd};

  // One byte more than announced is read, so a longer file is seen as longer.
  int64_t limit = addSat(release.size, 1);
  int64_t copied = 0;
  int writeErr = 0;
  crypto::SHA256 sha;
  long status = updateGet(app, updateBase(app) + release.filename, 90s, [&](std::string_view piece) {
    size_t take = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(piece.size()), limit - copied));
    if (!writeAll(fd, piece.data(), take)) {
      // EIO stands in when errno is 0, so that a failed write always leaves writeErr nonzero.
      writeErr = errno ? errno : EIO;
      return false;
    }
    sha.update(piece.data(), take);
    copied += static_cast<int64_t>(take);
    return copied < limit;
  });
  if (status != 200) throw Error(msg::kDownloadFailed);
  if (writeErr) throw sysError("write", tmp, writeErr);
  // Flushed before the rename, so the final name does not come to stand for contents that have not
  // reached the disk.
  if (::fsync(fd) != 0) throw sysError("sync", tmp, errno);
  // Given up before close, so the destructor cannot close the number a second time, even if this
  // close fails.
  aside.fd = -1;
  if (::close(fd) != 0) throw sysError("close", tmp, errno);
  if (copied != release.size || sha.digest() != *digest) throw Error(msg::kDownloadDiffers);
  // The rename replaces an installer already there in one step.
  if (::rename(tmp.c_str(), target.c_str()) != 0) throw sysError("rename", tmp, errno);
  aside.placed = true;
  return target;
}

// Must not run during a download, whose temporary file has the same kind of name and would be
// removed. A missing folder means there is nothing to do.
void sweepDownloads(App& app) {
  std::string folder = app.dataDir + "/updates";
  DIR* d = ::opendir(folder.c_str());
  if (!d) return;
  std::vector<std::string> stale;
  while (struct dirent* e = ::readdir(d)) {
    std::string_view name = e->d_name;
    // Copied, because the next readdir may overwrite the entry; the files are removed only after
    // the directory is closed.
    if (name.starts_with("download-") && name.ends_with(".tmp")) stale.emplace_back(name);
  }
  ::closedir(d);
  for (const std::string& name : stale) {
    std::string path = folder + "/" + name;
    struct stat st {};
    // lstat does not follow links, so a symbolic link or a directory with such a name is left
    // alone.
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(path.c_str()) == 0)
      logf("removed an unfinished download: {}", path);
  }
}

}  // namespace vt::maintenance
