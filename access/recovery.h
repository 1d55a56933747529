#pragma once
// A forgotten PIN set anew from the login screen: the maker's account service
// sends a code to the shop owner's e-mail, confirms it, and signs a proof that
// names this machine, the user, our nonce and the workspace; only a proof
// that verifies under the built-in key replaces the PIN.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/api.h"

namespace vt::access {

// Placed in front of a proof's payload before its signature is checked.
inline constexpr std::string_view kProofSignPrefix = "VYRATOLME-PIN-RESET-V01\n";
static_assert(kProofSignPrefix.size() == 24);

// Each in any ten minutes: requests for one user, requests from one client
// address, and wrong codes for one pending recovery (which then ends).
inline constexpr int kRecoveryRequestsPerUser = 3;
inline constexpr int kRecoveryRequestsPerAddress = 10;
inline constexpr int kRecoveryWrongCodes = 5;
inline constexpr int64_t kRecoveryWindowSeconds = 600;

// The pending recovery of the workspace, in meta "pin_recovery".
struct PendingRecovery {
  int64_t user_id = 0;
  std::string nonce;      // ours, 64 hexadecimal characters
  std::string challenge;  // the service's, 64 characters
  int64_t expires = 0;    // Unix seconds
  int64_t wrong = 0;      // codes the service refused so far
};
VT_RECORD(PendingRecovery, user_id, nonce, challenge, expires, wrong)

// This installation's machine identifier: made once at random and kept in the
// data folder as "machine-id". Throws Error when it cannot be made.
std::string machineID(App& app);

json recoveryRequest(Ctx& c);
json recoveryComplete(Ctx& c);

}  // namespace vt::access
