#pragma once
#include <array>
#include <string_view>

namespace vt::core {
// The schema scripts, oldest first; each runs as one multi-statement call.
extern const char* const kSchemaV1;
extern const char* const kSchemaV2;
extern const char* const kSchemaV3;
// The unversioned indexes, rerun on every open after the versioned scripts.
extern const char* const kSchemaIndexes;
// The triggers, views and virtual tables the scripts make, by name: none. A
// restore refuses a file that holds any other, since its code would run when
// the shop writes.
inline constexpr std::array<std::string_view, 0> kSchemaCode = {};
}  // namespace vt::core
