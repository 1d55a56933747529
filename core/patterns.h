#pragma once
// The texts that outside input is checked against, fixed before the program
// starts and read-only afterwards: each pattern must match the whole text.
#include <array>
#include <string_view>

namespace vt {

// ^[A-Za-z0-9_.-]+\.db$: the backup files that download, deletion and restore accept.
bool isBackupName(std::string_view s);

// ^[a-zA-Z0-9_-]{8,80}$: the request id of a tournament's creation and commands.
bool isRequestID(std::string_view s);

// ^[a-zA-Z0-9_-]{8,64}$: the request id of a write that moves money or stock
// or makes a record (core/kept_answers.h).
bool isWriteRequestID(std::string_view s);

// ^Vyratolme-Setup-[0-9]+\.[0-9]+\.[0-9]+-win64\.exe$: an installer a release may name.
bool isInstallerName(std::string_view s);

// ^[0-9]{1,5}\.[0-9]{1,5}\.[0-9]{1,5}$: a version in releases and comparisons.
bool isVersion(std::string_view s);

// The station kinds, compared exactly; any other kind is stored as "other".
inline constexpr std::array<std::string_view, 13> kStationKinds = {
    "ps5", "ps4", "ps3", "xbox", "pc", "vr", "billiard", "pingpong", "foosball", "hockey", "sim", "board", "other"};

bool isStationKind(std::string_view s);

}  // namespace vt
