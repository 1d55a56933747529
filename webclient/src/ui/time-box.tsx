// A time of day and a Jalali date as text boxes in the interface's digits
// (HH:MM, YYYY/MM/DD), where the browser's own time and date boxes show
// their locale's segments ("10:00 PM", "mm/dd/yyyy") and the Gregorian
// calendar inside the Persian screens.
import type { JSX } from "preact";
import { useEffect, useState } from "preact/hooks";

import { digits, toAsciiDigits } from "../lib/format";
import { jalaliText, typedClock, typedJalali } from "./when";
import "./time-box.css";

interface BoxProps {
  // As the server keeps it ("HH:MM", "YYYY/MM/DD" in Latin digits), or the
  // text as typed when it is none.
  value: string;
  onChange(value: string): void;
  label: string;
  placeholder: string;
  invalid?: boolean;
  describedBy?: string;
  read(text: string): string | null;
  class: string;
}

function DigitsBox(props: BoxProps) {
  const kept = (text: string) => props.read(text) ?? toAsciiDigits(text.trim());
  const [text, setText] = useState(() => digits(props.value));
  // A text that is no time is marked once the box is left, not while it is
  // still being typed.
  const [left, setLeft] = useState(false);
  // A value set from outside (a reset, another window) shows; the one this
  // box sent keeps the text as it was typed.
  useEffect(() => {
    if (kept(text) !== props.value) setText(digits(props.value));
  }, [props.value]);
  const onInput = (e: JSX.TargetedEvent<HTMLInputElement>) => {
    const box = e.currentTarget;
    // Digits typed on a Latin keyboard show as the interface writes them;
    // the caret stays where it was, the text being as long as before.
    const shown = digits(toAsciiDigits(box.value));
    if (shown !== box.value) {
      const [from, to] = [box.selectionStart, box.selectionEnd];
      box.value = shown;
      box.setSelectionRange(from, to);
    }
    setText(shown);
    setLeft(false);
    props.onChange(kept(shown));
  };
  return (
    <input
      class={"input " + props.class}
      dir="ltr"
      inputMode="numeric"
      autoComplete="off"
      aria-label={props.label}
      aria-invalid={props.invalid || (left && text.trim() !== "" && props.read(text) === null) ? "true" : undefined}
      aria-describedby={props.describedBy}
      placeholder={props.placeholder}
      value={text}
      onInput={onInput}
      onBlur={() => setLeft(true)}
    />
  );
}

export function TimeBox(props: {
  value: string;
  onChange(value: string): void;
  label: string;
  invalid?: boolean;
  describedBy?: string;
}) {
  return <DigitsBox {...props} placeholder="HH:MM" read={typedClock} class="time-box" />;
}

export function DateBox(props: {
  value: string;
  onChange(value: string): void;
  label: string;
  invalid?: boolean;
  describedBy?: string;
}) {
  const read = (text: string) => {
    const d = typedJalali(text);
    return d ? jalaliText(d) : null;
  };
  return <DigitsBox {...props} placeholder="سال/ماه/روز" read={read} class="date-box" />;
}
