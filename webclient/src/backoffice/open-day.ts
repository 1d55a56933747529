// What the today page and the cash-day page share: the open day's figures,
// read on opening and on demand, and the time since it opened.
import { useEffect } from "preact/hooks";

import { minutesInWords } from "../lib/format";
import type { WorkdayAnswer } from "../lib/records";
import { useLoad, useServices } from "../ui/context";

// The open day, read on opening and on demand; `every` reads it again on
// that interval while the browser shows the page.
export function useWorkday(every?: number) {
  const { api } = useServices();
  const day = useLoad(() => api.get<WorkdayAnswer>("/api/workday"), [], { inPlace: true });
  useEffect(() => {
    if (!every) return;
    const t = setInterval(() => {
      if (typeof document === "undefined" || document.visibilityState !== "hidden") void day.load();
    }, every);
    return () => clearInterval(t);
  }, []);
  return day;
}

// Time since the day opened, by the server's clock: "2 ساعت و 5 دقیقه".
export function sinceText(openedAt: number, now: number): string {
  const minutes = Math.floor(Math.max(0, now - openedAt) / 60000);
  return minutes > 0 ? minutesInWords(minutes) + " از شروع" : "";
}
