#pragma once
#include <string>

namespace vt {

// Shows the desktop window onto url and returns when it has closed or the
// opening gave up. Where no window can be had it returns at once.
void openBrowser(const std::string& url);

}  // namespace vt
