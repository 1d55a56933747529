#pragma once
namespace vt::core {
// The schema scripts, oldest first; each runs as one multi-statement call.
extern const char* const kSchemaV1;
extern const char* const kSchemaV2;
extern const char* const kSchemaV3;
// The unversioned indexes, rerun on every open after the versioned scripts.
extern const char* const kSchemaIndexes;
}  // namespace vt::core
