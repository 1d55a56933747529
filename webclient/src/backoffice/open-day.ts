// What the today page and the cash-day page share: the open day's figures,
// read on opening and on demand, and the time since it opened.
import { useEffect, useRef, useState } from "preact/hooks";

import { minutesInWords } from "../lib/format";
import type { WorkdayAnswer } from "../lib/records";
import { useServices } from "../ui/context";

// The open day, read on opening and on demand; `every` reads it again on
// that interval while the browser shows the page.
export function useWorkday(every?: number) {
  const { api } = useServices();
  const [data, setData] = useState<WorkdayAnswer | null>(null);
  const [error, setError] = useState("");
  const [loading, setLoading] = useState(false);
  const alive = useRef(true);
  const load = async () => {
    setLoading(true);
    try {
      const answer = await api.get<WorkdayAnswer>("/api/workday");
      if (!alive.current) return;
      setData(answer);
      setError("");
    } catch (e) {
      if (alive.current) setError(e instanceof Error ? e.message : String(e));
    } finally {
      if (alive.current) setLoading(false);
    }
  };
  useEffect(() => {
    alive.current = true;
    void load();
    const t = every
      ? setInterval(() => {
          if (typeof document === "undefined" || document.visibilityState !== "hidden") void load();
        }, every)
      : undefined;
    return () => {
      alive.current = false;
      clearInterval(t);
    };
  }, []);
  return { data, error, loading, load, setData };
}

// Time since the day opened, by the server's clock: "2 ساعت و 5 دقیقه".
export function sinceText(openedAt: number, now: number): string {
  const minutes = Math.floor(Math.max(0, now - openedAt) / 60000);
  return minutes > 0 ? minutesInWords(minutes) + " از شروع" : "";
}
