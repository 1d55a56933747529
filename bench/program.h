#pragma once
// The program a benchmark launches: the one built beside it, or another build
// named by VT_BENCH_EXE (an older one, measured the same way in the same run).
#include <cstdlib>
#include <string>

inline std::string benchProgram() {
  const char* other = std::getenv("VT_BENCH_EXE");
  return other && *other ? other : VT_EXE_PATH;
}
