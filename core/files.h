#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <sys/types.h>

namespace vt {

// Creates dir and its missing parents with mode; true when it exists afterwards.
// An existing folder keeps its mode.
bool makeDirs(const std::string& dir, mode_t mode);

// Appends everything left to read on fd to out; false (errno set) on a read error.
bool readAllFD(int fd, std::string& out);

// Writes all n bytes at p to fd, again after a short write or an interrupted
// one; false (errno set) when a write fails or takes nothing.
bool writeAll(int fd, const char* p, size_t n);

// The whole file, or nullopt when it cannot be read.
std::optional<std::string> readFile(const std::string& path);

// Writes the file (created with mode, or emptied), true on success.
bool writeFileMode(const std::string& path, const std::string& data, mode_t mode);

// Writes path + ".tmp" (created with mode, or emptied), flushes it to the disk
// and renames it onto path, so path holds either its old bytes or all of the
// new ones. Throws Error, leaving no ".tmp" behind.
void writeFileAside(const std::string& path, const std::string& data, mode_t mode);

}  // namespace vt
