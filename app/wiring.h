#pragma once

namespace vt {

// Lets every subsystem fill in what the core calls of it. Runs once, before the
// first App is built (the program and the in-process test server both call
// it); later calls do nothing.
void wireSubsystems();

}  // namespace vt
