#pragma once
// The part of the update machinery the core's gates need: the release record,
// version comparison and the required-update tests.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bind.h"

namespace vt {

struct App;

struct UpdateRelease {
  std::string min_version;  // the lowest version that may keep running; may be empty
  std::string version;
  std::string filename;
  std::string sha256;
  int64_t size = 0;
  std::vector<std::string> notes;
  int64_t published_at = 0;
  int64_t expires_at = 0;
  std::string raw;  // the envelope it was verified from; held, never sent
};

// Whether a is strictly newer than b; false both ways when either is malformed.
bool newerVersion(std::string_view a, std::string_view b);

// True while a required release's minimum version is newer than ours.
bool updateRequired(App& app);

// The paths served while a required update is pending.
bool updateAllowedPath(std::string_view path);

}  // namespace vt
