#pragma once
// Releases from the maker's update channel: the signed manifest and its
// checks, the version comparison's users, the fetch over HTTPS with its
// redirect rule, and the installer's download checked against the manifest.
// Every failure is an Error whose text the user is shown.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/app.h"
#include "core/update.h"

namespace vt::maintenance {

// Placed in front of the payload's bytes before its signature is checked, so
// that a signature the maker's key made for something else never passes here.
inline constexpr std::string_view kUpdateSignPrefix = "VYRATOLME-UPDATE-V1\n";
static_assert(kUpdateSignPrefix.size() == 20);

// The largest installer a release may name (128 MiB).
inline constexpr int64_t kMaxInstallerSize = int64_t{128} << 20;

// The release an envelope {payload, signature} carries, once its signature
// under keyHex and every rule hold at nowSeconds (Unix seconds). Its raw is
// the whole body.
UpdateRelease decodeUpdate(std::string_view body, std::string_view keyHex, int64_t nowSeconds);

// The same for a stored envelope, judged at its own publication time, so a
// stored release never expires.
UpdateRelease decodeCachedUpdate(std::string_view body, std::string_view keyHex);

// The channel's address under the App's services: origin + "/updates/".
std::string updateBase(App& app);

// GET url over HTTPS under the channel's redirect rule: at most three
// redirects, each to https on the base address's own host and port. The body
// goes to sink (false stops it); gives the final status. Throws Error with the
// transport's text, or the redirect refusal.
long updateGet(App& app, const std::string& url, std::chrono::milliseconds timeout,
               const std::function<bool(std::string_view)>& sink);

// The channel's manifest, fetched and checked at the App's now.
UpdateRelease fetchUpdate(App& app);

// The release's installer downloaded into folder, its size and digest
// checked on the way, then put in place under its file name; gives its path.
// Nothing is left behind and an installer already there is untouched unless
// the new one is whole and right.
std::string downloadUpdate(App& app, const UpdateRelease& release, const std::string& folder);

// Removes the downloads a crash left in the data folder's "updates" folder.
// Never fails.
void sweepDownloads(App& app);

}  // namespace vt::maintenance
