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

// The limits of recovery, kept for each side (access/auth.h: this machine and
// the network) apart, with a pending recovery of its own: nothing asked or
// typed on one side ends, replaces or closes the other's. A request counts
// once the service has answered it with a challenge (a code went to the
// owner's mailbox), and a wrong code is only the service's refusal of a code
// (kCodeRefusedStatus): an outage, a redirect or a proof that does not fit
// counts for nothing. Requests are counted by the address they come from, so
// one that takes a new address for each request is held by the wrong codes
// alone, which count for the user from every address of its side: after its
// day's share, recovery for that user stays closed on that side until the
// next local day.
inline constexpr int kRecoveryRequestsPerUser = 3;      // for one user from one address, in any ten minutes
inline constexpr int kRecoveryRequestsPerAddress = 10;  // from one address, in any ten minutes
inline constexpr int64_t kRecoveryWindowSeconds = 600;
inline constexpr int kRecoveryWrongCodes = 5;         // for one pending recovery, which then ends
inline constexpr int kRecoveryWrongCodesPerDay = 10;  // for one user in one local day, from any address of a side
// The account service's answer to a code that is wrong, used or not its
// challenge's.
inline constexpr int kCodeRefusedStatus = 403;

// A pending recovery of the workspace, in meta "pin_recovery" for this
// machine's side and "pin_recovery_net" for the network's.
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

// Whether a forgotten PIN can be set anew here: the owner's credential is
// set and the build has an account service. The login screen says what to
// do instead when it cannot.
bool recoveryOffered(const App& app);

json recoveryRequest(Ctx& c);
json recoveryComplete(Ctx& c);

}  // namespace vt::access
