#pragma once
// A data folder whose active workspace is the work one with its setup done,
// as a shop's is, for tests and benchmarks that start the built executable.
#include <string>

namespace vt::testing {

// Writes the workspace choice and the work database into data; gives the
// database's path.
std::string prepareWorkFolder(const std::string& data);

}  // namespace vt::testing
