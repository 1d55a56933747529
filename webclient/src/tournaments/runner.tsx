// The tournament pages' own runner: the one operation guard of the client
// (a second press while one runs does nothing), but a failure goes into the
// error bar at the top of the page instead of a toast, and nothing is toasted.
import { useEffect, useMemo, useState } from "preact/hooks";
import { X } from "lucide-preact";

import type { Api } from "../lib/api";
import { makeOperation } from "../lib/operation";
import type { CupCommandAnswer } from "../lib/records";
import { Button } from "../ui/ui";
import { requestID } from "./labels";

type Host = Parameters<typeof makeOperation>[0];

export interface CupRunner {
  busy: boolean;
  error: string;
  setError(text: string): void;
  // True when it ran and worked.
  run<T>(op: () => Promise<T>, after?: (result: T) => unknown): Promise<boolean>;
}

export function useCupRunner(): CupRunner {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState("");
  const op = useMemo(() => {
    const host = {
      refreshState: async () => null,
      reloadBoot: async () => undefined,
      toast: (message: string, type?: string) => type === "error" && setError(message),
    } as unknown as Host;
    return makeOperation(host, setBusy);
  }, []);
  return {
    busy,
    error,
    setError,
    run: (fn, after) => {
      if (op.running()) return Promise.resolve(false);
      setError("");
      return op.run(fn, { after });
    },
  };
}

// A dialog opens without the error its runner showed before it (another
// dialog's refusal, or the page's).
export function useFreshError(runner: CupRunner): void {
  useEffect(() => runner.setError(""), []);
}

export function ErrorBar({ runner }: { runner: CupRunner }) {
  if (!runner.error) return null;
  return (
    <div class="cup-error" role="alert">
      <span>{runner.error}</span>
      <Button
        variant="ghost"
        size="sm"
        icon={<X size={16} />}
        title="بستن خطا"
        aria-label="بستن خطا"
        onClick={() => runner.setError("")}
      />
    </div>
  );
}

// Every change of a tournament: the version it was made on and a fresh
// request id, so it is applied once and never over another window's change.
export function sendCommand(
  api: Api,
  cup: { id: number; version: number },
  action: string,
  fields: Record<string, unknown> = {},
) {
  return api.post<CupCommandAnswer>(`/api/tournaments/${cup.id}/command`, {
    action,
    version: cup.version,
    request_id: requestID(),
    ...fields,
  });
}
