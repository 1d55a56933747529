// The range chooser the bills, reports and expenses pages share: it takes a
// range and reports the new one; the page loads on every report.
import { kMonths, monthLength } from "../lib/calendar";
import { digits } from "../lib/format";
import { useServices } from "./context";
import {
  type ChosenRange,
  type DayParts,
  chooseDay,
  choosePreset,
  dayParts,
  kRangeChoices,
  yearChoices,
} from "./range";
import { Select, Tabs } from "./ui";
import "./range-chooser.css";

export type { ChosenRange, RangePreset } from "./range";
export { rangeOf } from "./range";

export function RangeChooser(props: { value: ChosenRange; onChange(range: ChosenRange): void }) {
  const { store } = useServices();
  const { value, onChange } = props;
  return (
    <div class="range-chooser">
      <Tabs
        kind="pills"
        items={kRangeChoices}
        value={value.preset}
        onChange={(p) => onChange(choosePreset(p as ChosenRange["preset"], store.clock.now(), value))}
      />
      {value.preset === "custom" && (
        <div class="range-days">
          <DayChooser
            label="از"
            at={value.from}
            now={store.clock.now()}
            onChange={(part, n) => onChange(chooseDay(value, "from", part, n))}
          />
          <DayChooser
            label="تا"
            at={value.to}
            now={store.clock.now()}
            onChange={(part, n) => onChange(chooseDay(value, "to", part, n))}
          />
        </div>
      )}
    </div>
  );
}

function DayChooser(props: {
  label: string;
  at: number;
  now: number;
  onChange(part: keyof DayParts, value: number): void;
}) {
  const parts = dayParts(props.at);
  const days = Array.from({ length: monthLength(parts.year, parts.month) }, (_, i) => i + 1);
  const pick = (part: keyof DayParts) => (v: string) => props.onChange(part, Number(v));
  return (
    <div class="range-day" role="group" aria-label={props.label}>
      <span class="range-day-label">{props.label}</span>
      <Select
        label={`${props.label} روز`}
        value={String(parts.day)}
        onChange={pick("day")}
        options={days.map((d) => ({ value: String(d), label: digits(d) }))}
      />
      <Select
        label={`${props.label} ماه`}
        value={String(parts.month)}
        onChange={pick("month")}
        options={kMonths.map((m, i) => ({ value: String(i + 1), label: m }))}
      />
      <Select
        label={`${props.label} سال`}
        value={String(parts.year)}
        onChange={pick("year")}
        options={yearChoices(props.now).map((y) => ({ value: String(y), label: digits(y) }))}
      />
    </div>
  );
}
