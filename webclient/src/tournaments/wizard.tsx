// The creation wizard: eight steps over the default rules, one request id for
// as long as it is open, and the created tournament remembered, so that a
// retry after the settings command failed makes no second tournament.
import { useEffect, useRef, useState } from "preact/hooks";
import { Trophy } from "lucide-preact";

import { digits, kSep, number } from "../lib/format";
import type { Cup, CupRules } from "../lib/records";
import { useServices } from "../ui/context";
import { DateBox, TimeBox } from "../ui/time-box";
import { Button, Field, Modal, Select, TextArea } from "../ui/ui";
import { applyTemplate, kDefaultRules, kFormatOrder, kFormats, kTemplates, label, requestID } from "./labels";
import { sendCommand, useCupRunner, ErrorBar } from "./runner";
import { Num, Tick } from "./widgets";

export const kSteps = [
  "معرفی جام",
  "ساختار مسابقه",
  "قوانین و امتیاز",
  "زمان‌بندی",
  "ورودی و هزینه",
  "جوایز",
  "بازبینی",
  "ساخت جام",
];

export interface WizardSeed {
  name: string;
  game: string;
  rules: CupRules;
}

export function copySeed(cup: Pick<Cup, "name" | "game" | "rules">): WizardSeed {
  return { name: "کپی " + cup.name, game: cup.game, rules: { ...kDefaultRules, ...cup.rules } };
}

export function Wizard(props: { seed?: WizardSeed; onClose(): void; onCreated(id: number): void }) {
  const { api } = useServices();
  const runner = useCupRunner();
  const [requestId] = useState(requestID);
  const created = useRef<Cup | null>(null);
  const nameBox = useRef<HTMLInputElement>(null);
  const [step, setStep] = useState(0);
  const [name, setName] = useState(props.seed?.name ?? "");
  const [game, setGame] = useState(props.seed?.game ?? "EA SPORTS FC");
  const [platform, setPlatform] = useState("PS5");
  // The day and the time, each optional: the tournament keeps its date as
  // free text, written as the client writes a date.
  const [day, setDay] = useState("");
  const [clock, setClock] = useState("");
  const date = digits(
    [day, clock]
      .map((t) => t.trim())
      .filter(Boolean)
      .join(" "),
  );
  const [prize, setPrize] = useState("");
  const [rules, setRules] = useState<CupRules>(props.seed?.rules ?? { ...kDefaultRules });
  const set = (patch: Partial<CupRules>) => setRules((r) => ({ ...r, ...patch }));
  const strip = useRef<HTMLOListElement>(null);
  // On a phone the strip scrolls: the current step stays in sight.
  useEffect(
    () => strip.current?.querySelector(".active")?.scrollIntoView({ block: "nearest", inline: "nearest" }),
    [step],
  );
  const blank = name.trim() === "";
  const last = step === kSteps.length - 1;

  const create = () =>
    runner.run(
      async () => {
        let cup = created.current;
        if (!cup) {
          cup = (await api.post<{ cup: Cup }>("/api/tournaments", { name, game, rules, request_id: requestId })).cup;
          created.current = cup;
        }
        return (await sendCommand(api, cup, "settings", { name, game, platform, date, prize, rules })).cup;
      },
      (cup) => props.onCreated(cup.id),
    );

  const body = [
    <>
      <Field label="نام جام">
        <input
          ref={nameBox}
          class="input"
          maxLength={100}
          value={name}
          onInput={(e) => setName(e.currentTarget.value)}
        />
      </Field>
      <Field label="بازی">
        <input class="input" value={game} onInput={(e) => setGame(e.currentTarget.value)} />
      </Field>
      <Field label="پلتفرم">
        <input class="input" value={platform} onInput={(e) => setPlatform(e.currentTarget.value)} />
      </Field>
      <Field label="تاریخ برگزاری">
        <span class="when-boxes">
          <DateBox label="تاریخ برگزاری" value={day} onChange={setDay} />
          <TimeBox label="ساعت برگزاری" value={clock} onChange={setClock} />
        </span>
      </Field>
    </>,
    <>
      <div class="field">
        <span class="field-label">قالب آماده</span>
        <div class="cup-templates">
          {kTemplates.map((t) => (
            <button type="button" key={t.label} class="tile" onClick={() => setRules((r) => applyTemplate(r, t))}>
              <strong>{t.label}</strong>
              <small class="muted">{label(kFormats, t.format)}</small>
            </button>
          ))}
        </div>
      </div>
      <div class="cup-grid">
        <Field label="روش برگزاری">
          <Select
            value={rules.format}
            options={kFormatOrder.map((f) => ({ value: f, label: kFormats[f] }))}
            onChange={(v) => set(v === "double" ? { format: v, return_leg: false } : { format: v })}
          />
        </Field>
        <Field label="ظرفیت ورودی‌ها">
          <Num value={rules.capacity} min={2} max={128} onChange={(v) => set({ capacity: v })} />
        </Field>
        <Field label="تعداد بازیکن هر ورودی">
          <Select
            value={String(rules.team_size)}
            options={[
              { value: "1", label: "تک‌نفره" },
              { value: "2", label: "دونفره" },
            ]}
            onChange={(v) => set({ team_size: Number(v) })}
          />
        </Field>
        {rules.format === "groups" && (
          <>
            <Field label="تعداد گروه">
              <Num value={rules.groups} min={2} max={32} onChange={(v) => set({ groups: v })} />
            </Field>
            <Field label="صعود مستقیم از هر گروه">
              <Num value={rules.qualify} min={1} max={128} onChange={(v) => set({ qualify: v })} />
            </Field>
            <Field label="بهترین نفرات اضافه">
              <Num value={rules.best_extra} min={0} max={32} onChange={(v) => set({ best_extra: v })} />
            </Field>
          </>
        )}
      </div>
      <div class="cup-ticks">
        {rules.format !== "double" && (
          <Tick label="بازی رفت و برگشت" checked={rules.return_leg} onChange={(v) => set({ return_leg: v })} />
        )}
        <Tick label="فینال تک‌بازی" checked={rules.final_single} onChange={(v) => set({ final_single: v })} />
        <Tick label="مسابقهٔ رده‌بندی" checked={rules.third_place} onChange={(v) => set({ third_place: v })} />
      </div>
    </>,
    <>
      <div class="cup-grid">
        <Field label="امتیاز برد">
          <Num value={rules.win_points} min={1} max={10} onChange={(v) => set({ win_points: v })} />
        </Field>
        <Field label="امتیاز تساوی">
          <Num value={rules.draw_points} min={0} max={9} onChange={(v) => set({ draw_points: v })} />
        </Field>
      </div>
      <Field label="ترتیب رفع تساوی">
        <Select
          value={rules.tie_break}
          onChange={(v) => set({ tie_break: v })}
          options={[
            { value: "overall", label: "امتیاز، تفاضل گل، گل زده، رودررو" },
            { value: "head", label: "امتیاز، جدول رودررو، تفاضل و گل زده" },
          ]}
        />
      </Field>
      <Field label="انصراف در لیگ">
        <Select
          value={rules.withdrawal}
          onChange={(v) => set({ withdrawal: v })}
          options={[
            { value: "void", label: "حذف تمام نتایج فرد منصرف" },
            { value: "retain", label: "حفظ نتایج قبلی؛ باخت فنی بازی‌های بعد" },
          ]}
        />
      </Field>
      <Field label="قوانین اختصاصی">
        <TextArea value={rules.notes} rows={4} onChange={(v) => set({ notes: v })} />
      </Field>
      <p class="field-hint">تساوی کامل جدول با تصمیم مستند مدیر تعیین می‌شود؛ گل پنالتی به آمار گل‌ها اضافه نمی‌شود</p>
    </>,
    <>
      <div class="cup-grid">
        <Field label="زمان برنامه‌ریزی هر مسابقه (دقیقه)">
          <Num value={rules.minutes} min={1} max={240} onChange={(v) => set({ minutes: v })} />
        </Field>
        <Field label="حداقل استراحت بازیکن (دقیقه)">
          <Num value={rules.rest_minutes} min={0} max={240} onChange={(v) => set({ rest_minutes: v })} />
        </Field>
        <Field label="مهلت حضور در قوانین (دقیقه)">
          <Num value={rules.late_minutes} min={0} max={120} onChange={(v) => set({ late_minutes: v })} />
        </Field>
      </div>
      <p class="field-hint">تداخل دستگاه و بازیکن بررسی می‌شود؛ باخت فنی با ثبت نتیجه و تأیید مدیر اعمال می‌شود</p>
    </>,
    <>
      <Field label="ورودی هر تیم / بازیکن (واحد پول نرم‌افزار)">
        <Num value={rules.fee} min={0} max={1_000_000_000} onChange={(v) => set({ fee: v })} />
      </Field>
      <p class="field-hint">
        دستگاهِ مسابقه در اختیار جام قرار می‌گیرد و جلسهٔ عادی هم‌زمان باز نمی‌شود؛ هزینهٔ دستگاه در ورودی جام منظور می‌شود
      </p>
    </>,
    <>
      <Field label="شرح جوایز و شرایط دریافت">
        <TextArea value={prize} rows={4} placeholder="مثلاً جام قهرمانی برای نفر اول" onChange={setPrize} />
      </Field>
    </>,
    <div class="cup-review">
      <h2>{name.trim() || "نام را وارد کنید"}</h2>
      <p>{game + kSep + platform + kSep + label(kFormats, rules.format)}</p>
      <p>{number(rules.capacity) + " ورودی" + kSep + number(rules.team_size) + " بازیکن در هر ورودی"}</p>
      <p>{"ورودی: " + number(rules.fee) + kSep + "زمان مسابقه: " + number(rules.minutes) + " دقیقه"}</p>
      <p>{prize.trim() || "جایزه‌ای تعیین نشده"}</p>
      <p class="cup-pre">{rules.notes.trim() || "قوانین پیش‌فرض انتخاب‌شده"}</p>
    </div>,
    <div class="cup-review">
      <h2>آمادهٔ ثبت‌نام شرکت‌کننده‌ها</h2>
      <p>جام به‌صورت پیش‌نویس ساخته می‌شود؛ سپس نام‌ها را وارد می‌کنید، حضورشان را ثبت می‌کنید و قرعه می‌کشید</p>
    </div>,
  ];

  return (
    <Modal
      title="جام جدید"
      icon={<Trophy size={20} />}
      size="lg"
      class="cup-wizard"
      onClose={props.onClose}
      initialFocus={nameBox}
      closeOnOverlay={false}
      footer={
        <>
          <Button variant="ghost" disabled={step === 0} busy={runner.busy} onClick={() => setStep((s) => s - 1)}>
            قبلی
          </Button>
          <span class="grow" />
          {last ? (
            <Button disabled={blank} loading={runner.busy} onClick={() => void create()}>
              ساخت جام
            </Button>
          ) : (
            <Button disabled={blank} onClick={() => setStep((s) => s + 1)}>
              مرحلهٔ بعد
            </Button>
          )}
        </>
      }
    >
      <ol ref={strip} class="cup-steps" tabIndex={0}>
        {kSteps.map((s, i) => (
          <li
            key={s}
            class={i === step ? "active" : i < step ? "done" : ""}
            aria-current={i === step ? "step" : undefined}
          >
            <span class="cup-step-no">{number(i + 1)}</span>
            <span>{s}</span>
          </li>
        ))}
      </ol>
      <ErrorBar runner={runner} />
      <div class="cup-step-body">{body[step]}</div>
    </Modal>
  );
}
