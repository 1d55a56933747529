// What the client shows, decided in a fixed order from the application state:
// the first gate that applies wins.

export type Gate = "splash" | "required-update" | "boot" | "login" | "welcome" | "setup" | "shell";

export interface GateInput {
  updateInfo: { checking?: boolean; required?: boolean } | null;
  boot: { workspace?: { needs_choice?: boolean; needs_setup?: boolean } } | null;
  needLogin: boolean;
}

export function gateOf(s: GateInput): Gate {
  if (!s.updateInfo || s.updateInfo.checking) return "splash";
  if (s.updateInfo.required && !s.needLogin) return "required-update";
  if (!s.boot && !s.needLogin) return "boot";
  if (s.needLogin) return "login";
  if (s.boot?.workspace?.needs_choice) return "welcome";
  if (s.boot?.workspace?.needs_setup) return "setup";
  return "shell";
}

// When neither the status nor the check answers, nothing is known to be
// pending: the gates go on to the bootstrap, whose error and retry then show,
// instead of a splash that never ends.
export const kUpdateUnknown = { checking: false, required: false, available: false };
