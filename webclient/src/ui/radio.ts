// A group of radio buttons drawn as buttons (pills, cards, tiles): one stop
// in the Tab order, the chosen option's (else the first's), and the arrow
// keys moving the choice and the focus along it, as the tab strips do. A
// stop per option would make Tab walk every kind of station before the
// next field.
import type { JSX } from "preact";

// The option an arrow key, Home or End moves to from `at` among `count`, in
// the page's direction (Left is onward in a right-to-left page, Up and Down
// are back and onward either way), wrapping at the ends; -1 for any other
// key.
export function rovingStep(key: string, at: number, count: number, rtl: boolean): number {
  if (count <= 0) return -1;
  const onward = rtl ? "ArrowLeft" : "ArrowRight";
  const back = rtl ? "ArrowRight" : "ArrowLeft";
  if (key === "Home") return 0;
  if (key === "End") return count - 1;
  const step = key === onward || key === "ArrowDown" ? 1 : key === back || key === "ArrowUp" ? -1 : 0;
  if (!step) return -1;
  return (Math.max(at, 0) + step + count) % count;
}

type GroupProps = Pick<JSX.HTMLAttributes<HTMLElement>, "role" | "onKeyDown">;
type RadioProps = {
  role: "radio";
  "aria-checked": boolean;
  tabIndex: number;
  onClick(): void;
};

// The props of the group's element and of each option's button, for the
// options `values` of which `value` is chosen. A value that is no option
// (an unknown stored theme) leaves the first option the group's stop.
export function useRadioGroup<T extends string>(
  values: readonly T[],
  value: string,
  onChange: (v: T) => void,
): { group: GroupProps; radio(v: T): RadioProps } {
  const at = values.indexOf(value as T);
  const stop = at >= 0 ? values[at] : values[0];
  const onKeyDown = (e: KeyboardEvent) => {
    const el = e.currentTarget as HTMLElement;
    const to = rovingStep(e.key, at, values.length, getComputedStyle(el).direction === "rtl");
    if (to < 0) return;
    e.preventDefault();
    onChange(values[to]);
    // The options are drawn in the order of `values`, and stay the same
    // elements when the choice moves.
    el.querySelectorAll<HTMLElement>('[role="radio"]')[to]?.focus();
  };
  return {
    group: { role: "radiogroup", onKeyDown },
    radio: (v) => ({
      role: "radio",
      "aria-checked": v === value,
      tabIndex: v === stop ? 0 : -1,
      onClick: () => onChange(v),
    }),
  };
}
