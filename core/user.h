#pragma once
#include <cstdint>
#include <string>

#include "platform/bind.h"

namespace vt {

// The user of a request as the wrapper and every handler see it.
struct User {
  int64_t id = 0;
  std::string name;
  std::string role;  // "admin" or "operator"
  bool active = false;
  bool has_pin = false;
};
VT_RECORD(User, id, name, role, active, has_pin)

}  // namespace vt
