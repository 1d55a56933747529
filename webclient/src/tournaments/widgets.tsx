// Small controls of the tournament pages.
import { useState } from "preact/hooks";

import { number, parseAmount } from "../lib/format";

// A whole number in Persian digits, kept within its bounds once the box is
// left; typed in any digits.
export function Num(props: { value: number; onChange(v: number): void; min?: number; max?: number; label?: string }) {
  const [text, setText] = useState<string | null>(null);
  const min = props.min ?? 0;
  const max = props.max ?? Number.MAX_SAFE_INTEGER;
  const clamp = (n: number) => Math.min(max, Math.max(min, Math.round(n)));
  return (
    <input
      class="input cup-num"
      inputMode="numeric"
      aria-label={props.label}
      value={text ?? number(props.value)}
      onFocus={(e) => {
        setText(number(props.value));
        e.currentTarget.select();
      }}
      onInput={(e) => {
        setText(e.currentTarget.value);
        props.onChange(Math.round(parseAmount(e.currentTarget.value)));
      }}
      onBlur={(e) => {
        setText(null);
        props.onChange(clamp(parseAmount(e.currentTarget.value)));
      }}
    />
  );
}

export function Tick(props: { checked: boolean; onChange(v: boolean): void; label: string; disabled?: boolean }) {
  return (
    <label class="cup-tick">
      <input
        type="checkbox"
        checked={props.checked}
        disabled={props.disabled}
        onChange={(e) => props.onChange(e.currentTarget.checked)}
      />
      <span>{props.label}</span>
    </label>
  );
}
