// The tournament page's dialogs: the result of a match, the one frame for
// every other command (its title and fields by type) and the entries editor,
// which works on a copy until it is saved.
import { Fragment } from "preact";
import { useId, useState } from "preact/hooks";

import { date, dateTime, time } from "../lib/calendar";
import { number } from "../lib/format";
import type { Cup, CupEntry, CupMatch, CupResult, CupStanding } from "../lib/records";
import { useNow, useStore } from "../ui/context";
import { DateBox, TimeBox } from "../ui/time-box";
import { Button, Field, Modal, Select, TextArea, TextInput } from "../ui/ui";
import { clockText, dayOf, instantAt, jalaliText, nextQuarter, typedClock, typedJalali } from "../ui/when";
import { entriesToSend, importEntries, newEntry } from "./entries";
import { kMoneyDialogs, kResultKinds } from "./labels";
import { ErrorBar, useFreshError, type CupRunner } from "./runner";
import { clashAt, earliestStart, offeredStations, proposedStation, type Clash } from "./slots";
import { Num, Tick } from "./widgets";

export type DialogType =
  | "start"
  | "schedule"
  | "auto_schedule"
  | "confirm"
  | "reopen"
  | "dispute"
  | "withdraw"
  | "payment"
  | "invalidate_draw"
  | "resolve_tie"
  | "cancel"
  | "reopen_cup";

export interface DialogRequest {
  type: DialogType;
  match?: CupMatch;
  entry?: CupEntry;
  // resolve_tie: the table's key and its rows.
  group?: string;
  rows?: CupStanding[];
}

const kTitles: Record<DialogType, string> = {
  start: "شروع مسابقه",
  schedule: "زمان‌بندی مسابقه",
  auto_schedule: "زمان‌بندی دور آماده",
  confirm: "تأیید نتیجه",
  reopen: "بازگشایی نتیجه",
  dispute: "ثبت اعتراض",
  withdraw: "انصراف شرکت‌کننده",
  payment: "ثبت مالی جام",
  invalidate_draw: "ابطال قرعه",
  resolve_tie: "تعیین رتبهٔ مساوی",
  cancel: "لغو جام",
  reopen_cup: "بازگشایی جام بسته‌شده",
};

const kNoReason = new Set<DialogType>(["start", "schedule", "auto_schedule"]);

type Send = (action: string, fields: Record<string, unknown>) => unknown;

export function CommandDialog({
  req,
  cup,
  runner,
  onClose,
  onSend,
}: {
  req: DialogRequest;
  cup: Cup;
  runner: CupRunner;
  onClose(): void;
  onSend: Send;
}) {
  useFreshError(runner);
  const stations = useStore((s) => s.stations.filter((st) => st.active !== false));
  const methods = useStore((s) => s.settings.payment?.methods);
  const defaultMethod = useStore((s) => s.settings.payment?.default_method ?? "");
  const m = req.match;
  const now = useNow();
  const starting = req.type === "start" && !!m;
  // A start offers first a free station of the tournament's platform.
  const offered = starting ? offeredStations(stations, cup, m, now) : stations;
  const [reason, setReason] = useState("");
  const [station, setStation] = useState(() =>
    String((starting ? proposedStation(offered, cup, m, now)?.id : m?.station_id || stations[0]?.id) || ""),
  );
  // A match not yet given a time to come starts at the next quarter hour:
  // the server refuses a time gone by.
  const [startAt] = useState(() => (m && m.scheduled_at > now ? m.scheduled_at : nextQuarter(now)));
  const [whenDay, setWhenDay] = useState(() => jalaliText(dayOf(startAt)));
  const [whenClock, setWhenClock] = useState(() => clockText(startAt));
  const [whenError, setWhenError] = useState("");
  const whenErrorID = useId();
  const [ticked, setTicked] = useState<number[]>(() => stations.map((s) => s.id));
  const [order, setOrder] = useState<CupStanding[]>(() => req.rows ?? []);
  const payable =
    Array.isArray(methods) && methods.length > 0
      ? methods
          .filter((x) => x && x.enabled === true && x.id !== "wallet" && x.type !== "wallet")
          .map((x) => ({ value: x.id, label: x.name }))
      : [{ value: "cash", label: "نقدی" }];
  const [kind, setKind] = useState("entry");
  const [entry, setEntry] = useState(cup.entries[0]?.id ?? "");
  const [amount, setAmount] = useState(0);
  // The default method, else cash; one the list does not offer would be sent
  // while the box shows another.
  const [method, setMethod] = useState(() => {
    const wanted = defaultMethod || "cash";
    return payable.some((x) => x.value === wanted) ? wanted : (payable[0]?.value ?? "cash");
  });

  const stationID = Number(station) || 0;
  // The start a match is given, or null with the box's error shown: an empty
  // or unreadable time is not sent.
  const when = () => {
    const [day, clock] = [typedJalali(whenDay), typedClock(whenClock)];
    const error = !whenClock.trim()
      ? "ساعت شروع را وارد کنید"
      : !clock
        ? "ساعت را به شکل ۱۸:۳۰ بنویسید"
        : !day
          ? "تاریخ را به شکل ۱۴۰۵/۰۹/۲۷ بنویسید"
          : "";
    setWhenError(error);
    return day && clock ? instantAt(day, clock) : null;
  };
  const send = () => {
    const why = kNoReason.has(req.type) ? "" : reason;
    const at = req.type === "schedule" || req.type === "auto_schedule" ? when() : 0;
    if (at === null) return;
    switch (req.type) {
      case "start":
        return onSend("match_start", {
          match_id: m!.id,
          reason: "",
          station_id: stationID,
          stations: [stationID],
          scheduled_at: 0,
        });
      case "schedule":
        return onSend("schedule", {
          match_id: m!.id,
          reason: "",
          station_id: stationID,
          stations: [stationID],
          scheduled_at: at,
        });
      case "auto_schedule":
        return onSend("auto_schedule", {
          reason: "",
          station_id: stationID,
          stations: ticked,
          scheduled_at: at,
        });
      case "confirm":
      case "reopen":
      case "dispute":
        return onSend(req.type, { match_id: m!.id, reason: why });
      case "withdraw":
        return onSend("withdraw", { entry_id: req.entry!.id, reason: why });
      case "payment":
        return onSend("payment", { kind, entry_id: entry, amount, method, reason: why });
      case "resolve_tie":
        return onSend("resolve_tie", { group: req.group ?? "", order: order.map((r) => r.id), reason: why });
      default:
        return onSend(req.type, { reason: why });
    }
  };
  const stationBox = (
    <Field label="دستگاه">
      <Select
        value={station}
        onChange={setStation}
        options={offered.map((s) => ({ value: String(s.id), label: s.name }))}
      />
    </Field>
  );
  const clash = starting ? clashAt(cup, m, stationID, now) : null;
  const whenBox = (
    <div class="field" role="group" aria-label="زمان شروع">
      <span class="field-label">زمان شروع</span>
      <span class="when-boxes">
        <DateBox
          label="تاریخ شروع"
          value={whenDay}
          onChange={(v) => (setWhenDay(v), setWhenError(""))}
          invalid={whenError !== "" && !typedJalali(whenDay)}
          describedBy={whenError ? whenErrorID : undefined}
        />
        <TimeBox
          label="ساعت شروع"
          value={whenClock}
          onChange={(v) => (setWhenClock(v), setWhenError(""))}
          invalid={whenError !== "" && !typedClock(whenClock)}
          describedBy={whenError ? whenErrorID : undefined}
        />
      </span>
      {whenError && (
        <span id={whenErrorID} class="danger-text small" role="alert">
          {whenError}
        </span>
      )}
    </div>
  );
  const up = (i: number) =>
    setOrder((o) => {
      const next = [...o];
      [next[i - 1], next[i]] = [next[i], next[i - 1]];
      return next;
    });
  return (
    <Modal
      title={kTitles[req.type]}
      class="cup-dialog"
      onClose={onClose}
      footer={
        <Button loading={runner.busy} onClick={() => void send()}>
          ثبت و ادامه
        </Button>
      }
    >
      <ErrorBar runner={runner} />
      {m && (
        <p class="muted" dir="ltr">
          {m.id}
        </p>
      )}
      {req.entry && (
        <p>
          <strong>{req.entry.name}</strong>
        </p>
      )}
      {req.type === "start" && stationBox}
      {clash && (
        <StartClash
          clash={clash}
          station={stations.find((s) => s.id === stationID)?.name ?? ""}
          when={earliestStart(cup, m!, stationID, now)}
          now={now}
        />
      )}
      {req.type === "schedule" && (
        <>
          {stationBox}
          {whenBox}
        </>
      )}
      {req.type === "auto_schedule" && (
        <>
          <div class="cup-ticks">
            {stations.map((s) => (
              <Tick
                key={s.id}
                label={s.name}
                checked={ticked.includes(s.id)}
                onChange={(on) =>
                  setTicked((t) => (on ? [...t.filter((x) => x !== s.id), s.id] : t.filter((x) => x !== s.id)))
                }
              />
            ))}
          </div>
          {stationBox}
          {whenBox}
        </>
      )}
      {req.type === "reopen" && (
        <p class="warn-text">نتیجه و بازی‌های وابستهٔ شروع‌نشده بازنشانی می‌شوند؛ سوابق مالی حفظ می‌شوند</p>
      )}
      {req.type === "payment" && (
        <>
          <Field label="نوع">
            <Select
              value={kind}
              onChange={setKind}
              options={Object.entries(kMoneyDialogs).map(([value, text]) => ({ value, label: text }))}
            />
          </Field>
          <Field label="شرکت‌کننده">
            <Select
              value={entry}
              onChange={setEntry}
              options={cup.entries.map((e) => ({ value: e.id, label: e.name }))}
            />
          </Field>
          <Field label="مبلغ">
            <Num value={amount} min={1} max={1_000_000_000} onChange={setAmount} />
          </Field>
          <Field label="روش پرداخت">
            <Select value={method} onChange={setMethod} options={payable} />
          </Field>
        </>
      )}
      {req.type === "resolve_tie" && (
        <>
          <p class="muted">فقط رتبه‌های کاملاً مساوی با این ترتیب تعیین می‌شوند؛ امتیازهای جدول تغییر نمی‌کنند</p>
          <ol class="cup-order">
            {order.map((r, i) => (
              <li key={r.id}>
                <span>{number(i + 1) + " — " + r.name}</span>
                {i > 0 && (
                  <Button size="sm" variant="ghost" onClick={() => up(i)}>
                    بالاتر
                  </Button>
                )}
              </li>
            ))}
          </ol>
        </>
      )}
      {!kNoReason.has(req.type) && (
        <Field label="دلیل / شرح ثبت‌شونده در سوابق">
          <TextArea value={reason} rows={2} onChange={setReason} />
        </Field>
      )}
    </Modal>
  );
}

// Which rule keeps the match from starting on the chosen station now, and
// from when it can start: beside the server's one text for all of them.
function StartClash(props: { clash: Clash; station: string; when: { at: number; after: string }; now: number }) {
  const { clash: c, station, when, now } = props;
  // Written to the minute, rounded up: a start at the minute shown is never
  // refused for the seconds left of the rest.
  const at = (ms: number) => {
    const minute = Math.ceil(ms / 60_000) * 60_000;
    return date(minute) === date(now) ? time(minute) : dateTime(minute);
  };
  const ahead = c.from > now;
  // Ids and names are isolated: "M0001" or "PS5 ۱" inside a Persian line.
  const match = (
    <>
      {"مسابقهٔ "}
      <bdi>{c.match}</bdi>
    </>
  );
  return (
    <div class="cup-clash" aria-live="polite">
      <p>
        {c.rule === "station" ? (
          c.held ? (
            <>
              {"دستگاه "}
              <bdi>{station}</bdi>
              {" در اختیار "}
              {match}
              {" است"}
            </>
          ) : ahead ? (
            <>
              {"دستگاه "}
              <bdi>{station}</bdi>
              {" از ساعت " + at(c.from) + " برای "}
              {match}
              {" رزرو است"}
            </>
          ) : (
            <>
              {"دستگاه "}
              <bdi>{station}</bdi>
              {" تا ساعت " + at(c.until) + " در اختیار "}
              {match}
              {" است"}
            </>
          )
        ) : c.held ? (
          <>
            <bdi>{c.player}</bdi>
            {" در "}
            {match}
            {" بازی می‌کند"}
          </>
        ) : ahead ? (
          <>
            <bdi>{c.player}</bdi>
            {" از ساعت " + at(c.from) + " در "}
            {match}
            {" بازی دارد"}
          </>
        ) : (
          <>
            {"استراحت "}
            <bdi>{c.player}</bdi>
            {" پس از "}
            {match}
            {" تا ساعت " + at(c.until)}
          </>
        )}
      </p>
      <p>
        <strong>
          {when.after ? (
            <>
              {"این مسابقه پس از پایان مسابقهٔ "}
              <bdi>{when.after}</bdi>
              {" می‌تواند شروع شود"}
            </>
          ) : (
            "این مسابقه از ساعت " + at(when.at) + " می‌تواند شروع شود"
          )}
        </strong>
      </p>
    </div>
  );
}

type Kind = "normal" | "forfeit" | "both_absent";
type Goals = Pick<CupResult, "a" | "b" | "pen_a" | "pen_b" | "leg_a" | "leg_b">;

export function ResultDialog(props: {
  match: CupMatch;
  nameOf(id: string): string;
  runner: CupRunner;
  onClose(): void;
  onSend(r: Omit<CupResult, "extra">): void;
}) {
  const { match: m, nameOf } = props;
  useFreshError(props.runner);
  const stored = m.result;
  const [goals, setGoals] = useState<Goals>({
    a: stored?.a ?? 0,
    b: stored?.b ?? 0,
    pen_a: stored?.pen_a ?? 0,
    pen_b: stored?.pen_b ?? 0,
    leg_a: stored?.leg_a ?? 0,
    leg_b: stored?.leg_b ?? 0,
  });
  const [kind, setKind] = useState<Kind>(
    ((stored?.kind || "normal") as Kind) in kResultKinds ? ((stored?.kind || "normal") as Kind) : "normal",
  );
  const [winner, setWinner] = useState(stored?.winner ?? "");
  const [note, setNote] = useState(stored?.note ?? "");
  const first = nameOf(m.a);
  const second = nameOf(m.b);
  const box = (title: string, key: keyof Goals) => (
    <Field label={title}>
      <Num value={goals[key]} min={0} max={99} onChange={(v) => setGoals((g) => ({ ...g, [key]: v }))} />
    </Field>
  );
  return (
    <Modal
      title="ثبت نتیجهٔ مسابقه"
      class="cup-dialog"
      onClose={props.onClose}
      footer={
        <Button loading={props.runner.busy} onClick={() => props.onSend({ ...goals, kind, winner, note })}>
          ثبت برای تأیید مدیر
        </Button>
      }
    >
      <ErrorBar runner={props.runner} />
      <p>
        <strong>{first + " — " + second}</strong>
      </p>
      <Field label="نوع نتیجه">
        <Select
          value={kind}
          onChange={(v) => setKind(v as Kind)}
          options={Object.entries(kResultKinds).map(([value, text]) => ({ value, label: text }))}
        />
      </Field>
      {kind === "normal" && (
        <div class="cup-grid">
          {box("گل " + first, "a")}
          {box("گل " + second, "b")}
          {m.two_leg && box("گل برگشت طرف اول", "leg_a")}
          {m.two_leg && box("گل برگشت طرف دوم", "leg_b")}
          {m.stage !== "league" && box("پنالتی طرف اول", "pen_a")}
          {m.stage !== "league" && box("پنالتی طرف دوم", "pen_b")}
        </div>
      )}
      {kind === "forfeit" && (
        <Field label="برنده">
          <Select
            value={winner}
            onChange={setWinner}
            placeholder="انتخاب کنید"
            options={[
              { value: m.a, label: first },
              { value: m.b, label: second },
            ]}
          />
        </Field>
      )}
      <Field label="توضیح">
        <TextInput value={note} onChange={setNote} />
      </Field>
    </Modal>
  );
}

export function EntriesEditor({
  cup,
  runner,
  onClose,
  onSave,
}: {
  cup: Cup;
  runner: CupRunner;
  onClose(): void;
  onSave(entries: CupEntry[]): void;
}) {
  useFreshError(runner);
  const size = cup.rules.team_size;
  const [list, setList] = useState<CupEntry[]>(() => structuredClone(cup.entries));
  const [text, setText] = useState("");
  const [importError, setImportError] = useState("");
  const edit = (i: number, patch: Partial<CupEntry>) =>
    setList((l) => l.map((e, j) => (j === i ? { ...e, ...patch } : e)));
  const editMember = (i: number, k: number, patch: { name?: string; phone?: string }) =>
    setList((l) =>
      l.map((e, j) => (j === i ? { ...e, members: e.members.map((p, n) => (n === k ? { ...p, ...patch } : p)) } : e)),
    );
  const doImport = () => {
    const r = importEntries(text, size, cup.rules.fee);
    if (r.error) return setImportError(r.error);
    setList((l) => [...l, ...r.entries!]);
    setText("");
    setImportError("");
  };
  return (
    <Modal
      title="ثبت‌نام شرکت‌کننده‌ها"
      size="xl"
      class="cup-editor"
      onClose={onClose}
      closeOnOverlay={false}
      footer={
        <Button loading={runner.busy} onClick={() => onSave(entriesToSend(list, size))}>
          ذخیرهٔ ثبت‌نام
        </Button>
      }
    >
      <ErrorBar runner={runner} />
      <p class="muted">شماره‌ها فقط در مدیریت دیده می‌شوند؛ نمایش عمومی جدول بدون اطلاعات تماس است</p>
      {list.map((e, i) => (
        <fieldset key={e.id} class="cup-entry">
          <legend>
            <span>{"ورودی " + number(i + 1)}</span>
            <Button size="sm" variant="ghost" onClick={() => setList((l) => l.filter((_, j) => j !== i))}>
              حذف
            </Button>
          </legend>
          <div class="cup-grid">
            <Field label={size === 2 ? "نام تیم" : "نام بازیکن"}>
              <input class="input" value={e.name} onInput={(ev) => edit(i, { name: ev.currentTarget.value })} />
            </Field>
            <Field label="شماره تماس">
              <input
                class="input as-typed"
                dir="ltr"
                inputMode="tel"
                value={e.phone}
                onInput={(ev) => edit(i, { phone: ev.currentTarget.value })}
              />
            </Field>
            <Field label="تیم داخل بازی">
              <input class="input" value={e.team} onInput={(ev) => edit(i, { team: ev.currentTarget.value })} />
            </Field>
            <Field label="سید (صفر = تصادفی)">
              <Num value={e.seed} min={0} max={128} onChange={(v) => edit(i, { seed: v })} />
            </Field>
            <Field label="ورودی توافق‌شده">
              <Num value={e.fee} min={0} max={1_000_000_000} onChange={(v) => edit(i, { fee: v })} />
            </Field>
          </div>
          <Tick label="حضور تأیید شده" checked={e.present} onChange={(v) => edit(i, { present: v })} />
          {size === 2 && (
            <div class="cup-grid">
              {e.members.map((p, k) => (
                <Fragment key={p.id}>
                  <Field label={"نام بازیکن " + number(k + 1)}>
                    <input
                      class="input"
                      value={p.name}
                      onInput={(ev) => editMember(i, k, { name: ev.currentTarget.value })}
                    />
                  </Field>
                  <Field label="شماره بازیکن">
                    <input
                      class="input as-typed"
                      dir="ltr"
                      inputMode="tel"
                      value={p.phone}
                      onInput={(ev) => editMember(i, k, { phone: ev.currentTarget.value })}
                    />
                  </Field>
                </Fragment>
              ))}
            </div>
          )}
        </fieldset>
      ))}
      <div class="cup-actions">
        <Button
          variant="ghost"
          disabled={list.length >= cup.rules.capacity}
          onClick={() => setList((l) => [...l, newEntry(size, cup.rules.fee)])}
        >
          افزودن شرکت‌کننده
        </Button>
      </div>
      <details class="cup-import">
        <summary>ورود گروهی از متن یا جدول</summary>
        <p class="muted">هر سطر: نام، شماره تماس، تیم داخل بازی — بدون سطر عنوان</p>
        <TextArea value={text} rows={5} label="ورود گروهی از متن یا جدول" onChange={setText} />
        {importError && (
          <p class="danger-text" role="alert">
            {importError}
          </p>
        )}
        <Button variant="ghost" onClick={doImport}>
          افزودن سطرها
        </Button>
      </details>
    </Modal>
  );
}
