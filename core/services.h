#pragma once
// The maker's two online services: the update channel (signed release
// manifests and installers) and the account service that confirms a PIN
// recovery. Where they are and the public keys that sign what they send are
// fixed when the program is built (the CMake settings VT_UPDATE_ORIGIN,
// VT_UPDATE_PUBLIC_KEY, VT_ACCOUNT_ORIGIN and VT_ACCOUNT_PUBLIC_KEY); a build
// without them has no channel and contacts nothing.
//
// Nothing reads them from the command line, the environment or config.json:
// whoever could swap a key at run time could sign an installer or a PIN reset
// of their own.
#include <string>

namespace vt {

struct Services {
  // "https://host" or "https://host:port", no path; empty for none. The paths
  // under it are the program's own ("/updates/", "/account/").
  std::string updateOrigin;
  std::string updateKey;  // Ed25519 public key of the release manifests, 64 hex characters
  std::string accountOrigin;
  std::string accountKey;  // Ed25519 public key of the recovery proofs
  // PEM certificates trusted in place of the system's store. Empty in the
  // program; a test's own authority for its loopback stand-ins.
  std::string trustedCA;
};

// The services as this build was configured.
Services builtInServices();

}  // namespace vt
