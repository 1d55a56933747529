#pragma once
namespace vt::core {
// The three schema scripts; each runs as one multi-statement call.
extern const char* const kSchemaV1;
extern const char* const kSchemaV2;
extern const char* const kSchemaV3;
}  // namespace vt::core
