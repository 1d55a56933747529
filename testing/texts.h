#pragma once
// The texts the wired server answers with, by the room whose routes give
// them, for the API tests of a room that is driven through another room's
// routes (the books through the floor's checkout and void): such a test names
// them here, through the harness that wires every room, and includes no room
// above its own.
#include "floor/messages.h"

namespace vt::testing {
namespace floorText = ::vt::floor::msg;
}  // namespace vt::testing
