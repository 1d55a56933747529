// The tabs that edit settings groups alone: general, billing with its price
// simulator, payment and session.
import { useEffect, useState } from "preact/hooks";
import { ArrowDown, ArrowUp, Calculator, Plus, Trash2 } from "lucide-preact";

import { digits, money } from "../lib/format";
import { play } from "../lib/sound";
import { useServices, useStore } from "../ui/context";
import { useRadioGroup } from "../ui/radio";
import { Badge, Button, Callout, MoneyInput, Select, Tabs, TextArea, TextInput, Toggle } from "../ui/ui";
import { ChoiceCards, HeldNumber, Row, SaveBar, Section, useSettingsDraft, type TabProps } from "./frame";
import { atLeastZero, pollSecondsOf } from "./model";
import { checkPayment, effectiveDefault, freshMethod, kCashID, kMethodTypes, moved } from "./payment";
import { differenceText, simulate } from "./simulator";

export const kThemes = [
  {
    id: "vyra",
    label: "وایرا",
    text: "صورتی و فیروزه‌ای — حال‌وهوای سایبرپانک",
    colors: ["#ff2bd6", "#00e5ff", "#9b6bff"],
    bg: "#07050f",
    panel: "#171233",
  },
  {
    id: "stadium",
    label: "استادیوم",
    text: "سبز چمن و آبی — حس بازی‌های فوتبالی",
    colors: ["#1dff8e", "#00d0ff", "#2f7bff"],
    bg: "#03100c",
    panel: "#0b2620",
  },
  {
    id: "outlaw",
    label: "یاغی",
    text: "قرمز و نارنجی آتشین — غرب وحشی",
    colors: ["#ff4d2e", "#ffb547", "#c2410c"],
    bg: "#0f0705",
    panel: "#2a140e",
  },
  {
    id: "toxic",
    label: "اسیدی",
    text: "سبز لیمویی و بنفش — پرانرژی",
    colors: ["#b6ff3b", "#9b6bff", "#00e5ff"],
    bg: "#07090a",
    panel: "#141c16",
  },
];

const kPapers = [
  { value: "80mm", label: "۸۰ میلی‌متر" },
  { value: "58mm", label: "۵۸ میلی‌متر" },
  { value: "A4", label: "A4" },
];

const kRoundModes = [
  { value: "up", title: "رو به بالا", text: "همیشه به نفع گیم‌نت" },
  { value: "nearest", title: "نزدیک‌ترین", text: "گرد کردن عادی" },
  { value: "down", title: "رو به پایین", text: "به نفع مشتری" },
];

const kThemeIDs = kThemes.map((t) => t.id);

export function GeneralTab({ onDirty }: TabProps) {
  const { store } = useServices();
  const form = useSettingsDraft(["general", "print"], onDirty, (d) => {
    if (String(d.general.shop_name ?? "").trim() === "") return { warn: "نام مجموعه را وارد کنید" };
    const poll = pollSecondsOf(d.general.poll_seconds);
    return { draft: poll === d.general.poll_seconds ? d : { ...d, general: { ...d.general, poll_seconds: poll } } };
  });
  const g = form.draft.general;
  const p = form.draft.print;
  const setG = (patch: Partial<typeof g>) => form.set("general", patch);
  const themes = useRadioGroup(kThemeIDs, g.theme, (theme) => setG({ theme }));
  useEffect(() => store.previewLook({ theme: g.theme, animations: g.animations }), [g.theme, g.animations]);
  // Leaving the tab puts back the stored look, saved or not.
  useEffect(() => () => store.restoreGeneral(), []);

  return (
    <>
      <Section title="مشخصات مجموعه" desc="روی فاکتورها و بالای صفحه نمایش داده می‌شود.">
        <Row label="نام گیم‌نت">
          <TextInput value={g.shop_name} placeholder="مثلاً گیم‌نت نمونه" onChange={(v) => setG({ shop_name: v })} />
        </Row>
        <Row label="تلفن">
          <TextInput
            class="input as-typed"
            dir="ltr"
            value={g.phone}
            placeholder="021-12345678"
            onChange={(v) => setG({ phone: v })}
          />
        </Row>
        <Row label="آدرس">
          <TextInput value={g.address} placeholder="آدرس مجموعه" onChange={(v) => setG({ address: v })} />
        </Row>
      </Section>
      <Section title="ظاهر برنامه" desc="پوسته بلافاصله روی صفحه دیده می‌شود و با ذخیره ماندگار می‌شود.">
        <div class="theme-cards" aria-label="پوسته" {...themes.group}>
          {kThemes.map((t) => (
            <button
              type="button"
              key={t.id}
              {...themes.radio(t.id)}
              class={
                g.theme === t.id || (!kThemes.some((k) => k.id === g.theme) && t.id === "vyra")
                  ? "theme-card active"
                  : "theme-card"
              }
              style={{ background: `linear-gradient(135deg, ${t.panel}, ${t.bg})` }}
            >
              <span class="theme-dots">
                {t.colors.map((c) => (
                  <span key={c} class="dot" style={{ background: c }} />
                ))}
              </span>
              <strong style={{ color: t.colors[0] }}>{t.label}</strong>
              <small>{t.text}</small>
            </button>
          ))}
        </div>
        <Row label="انیمیشن‌ها و جلوه‌های پس‌زمینه">
          <Toggle checked={g.animations !== false} onChange={(v) => setG({ animations: v })} />
        </Row>
        <Row label="صدای هشدار و افکت‌ها">
          <Toggle
            checked={g.sound !== false}
            onChange={(v) => {
              setG({ sound: v });
              if (v) {
                store.previewLook({ sound: true });
                play("success");
              }
            }}
          />
        </Row>
        <Row label="اعداد فارسی">
          <Toggle checked={g.persian_digits !== false} onChange={(v) => setG({ persian_digits: v })} />
        </Row>
        <Row label="واحد پول">
          <Tabs
            kind="pills"
            value={g.currency === "ریال" ? "ریال" : "تومان"}
            onChange={(v) => setG({ currency: v })}
            items={[
              { value: "تومان", label: "تومان" },
              { value: "ریال", label: "ریال" },
            ]}
          />
        </Row>
        <Row label="فاصله به‌روزرسانی صفحه (ثانیه)" hint="بین ۲ تا ۳۰ ثانیه">
          <HeldNumber
            value={g.poll_seconds}
            hold={pollSecondsOf}
            suffix="ثانیه"
            label="فاصله به‌روزرسانی صفحه (ثانیه)"
            onChange={(v) => setG({ poll_seconds: v })}
          />
        </Row>
      </Section>
      <Section title="چاپ فاکتور">
        <Row label="اندازه کاغذ">
          <Tabs kind="pills" value={p.paper} onChange={(v) => form.set("print", { paper: v })} items={kPapers} />
        </Row>
        <Row label="چاپ خودکار پس از پرداخت">
          <Toggle checked={p.auto_print === true} onChange={(v) => form.set("print", { auto_print: v })} />
        </Row>
        <label class="field">
          <span class="field-label">متن پایین فاکتور</span>
          <TextArea
            value={g.receipt_footer}
            rows={2}
            placeholder="ممنون از حضورتان 🎮"
            onChange={(v) => setG({ receipt_footer: v })}
          />
        </label>
      </Section>
      <SaveBar form={form} />
    </>
  );
}

// Pills of common steps beside a box for any other.
function StepPills(props: {
  value: number;
  steps: number[];
  zeroLabel: string;
  money?: boolean;
  unit?: string;
  onChange(v: number): void;
}) {
  const lit = props.value <= 1 ? 0 : props.value;
  return (
    <div class="step-pills">
      <Tabs
        kind="pills"
        value={String(lit)}
        onChange={(v) => props.onChange(Number(v))}
        items={props.steps.map((s) => ({
          value: String(s),
          label: s === 0 ? props.zeroLabel : props.money ? money(s, false) : digits(s),
        }))}
      />
      {props.money ? (
        <MoneyInput value={props.value} onChange={props.onChange} />
      ) : (
        <HeldNumber value={props.value} hold={atLeastZero} suffix={props.unit} onChange={props.onChange} />
      )}
    </div>
  );
}

function Simulator({ billing }: { billing: Parameters<typeof simulate>[0] }) {
  const [minutes, setMinutes] = useState(70);
  const [price, setPrice] = useState(80000);
  const sim = simulate(billing, minutes, price);
  const diff = differenceText(sim.difference);
  return (
    <Section
      title="ماشین‌حساب نمونه"
      icon={<Calculator size={20} class="glow-icon" />}
      desc="روی تنظیمات ذخیره‌نشده همین صفحه حساب می‌کند."
    >
      <Row label="دقیقه بازی">
        <HeldNumber value={minutes} hold={atLeastZero} suffix="دقیقه" label="دقیقه بازی" onChange={setMinutes} />
      </Row>
      <div class="quick-minutes">
        {[1, 10, 25, 47, 70, 95, 130].map((m) => (
          <button type="button" key={m} class={m === minutes ? "tab active" : "tab"} onClick={() => setMinutes(m)}>
            {digits(m)}
          </button>
        ))}
      </div>
      <Row label="قیمت هر ساعت">
        <MoneyInput value={price} onChange={setPrice} suffix="در ساعت" />
      </Row>
      <ol class="sim-steps">
        {sim.rows.map((r, i) => (
          <li key={i}>
            <span class="sim-num">{digits(i + 1)}</span>
            <div>
              <strong>{r.title}</strong>
              <span class="sim-value">{r.value}</span>
              {r.note && <small class="muted">{r.note}</small>}
            </div>
          </li>
        ))}
      </ol>
      <div class="sim-result">
        <span>مبلغ قابل پرداخت بازی</span>
        <strong class="tone-money">{money(sim.result)}</strong>
      </div>
      {diff && <p class={sim.difference > 0 ? "ok-text small" : "warn-text small"}>{diff}</p>}
      <Callout>
        ترتیب محاسبه: زمان رایگان ← گرد کردن زمان ← حداقل زمان ← قیمت ← حداقل مبلغ ← گرد کردن مبلغ. بخش‌هایی که با قیمت
        ساعات ویژه بازی شده‌اند با قیمت ویژه محاسبه می‌شوند.
      </Callout>
    </Section>
  );
}

export function BillingTab({ onDirty }: TabProps) {
  const form = useSettingsDraft(["billing"], onDirty, (d) => {
    const b = d.billing;
    const whole = {
      free_minutes: atLeastZero(b.free_minutes),
      time_step: atLeastZero(b.time_step),
      min_minutes: atLeastZero(b.min_minutes),
    };
    const same =
      whole.free_minutes === b.free_minutes && whole.time_step === b.time_step && whole.min_minutes === b.min_minutes;
    return { draft: same ? d : { ...d, billing: { ...b, ...whole } } };
  });
  const b = form.draft.billing;
  const set = (patch: Partial<typeof b>) => form.set("billing", patch);
  return (
    <div class="billing-layout">
      <div class="billing-rules">
        <Section title="قوانین زمان">
          <Row label="زمان رایگان ابتدای بازی" hint="بازی کوتاه‌تر از این رایگان است">
            <HeldNumber
              value={b.free_minutes}
              hold={atLeastZero}
              suffix="دقیقه"
              label="زمان رایگان"
              onChange={(v) => set({ free_minutes: v })}
            />
          </Row>
          <Row label="پله گرد کردن زمان">
            <StepPills
              value={b.time_step}
              steps={[0, 5, 10, 15, 30]}
              zeroLabel="دقیق"
              unit="دقیقه"
              onChange={(v) => set({ time_step: v })}
            />
          </Row>
          {b.time_step > 1 && (
            <Row label="جهت گرد کردن زمان">
              <ChoiceCards value={b.time_mode} onChange={(v) => set({ time_mode: v })} items={kRoundModes} />
            </Row>
          )}
          <Row label="حداقل زمان قابل محاسبه">
            <HeldNumber
              value={b.min_minutes}
              hold={atLeastZero}
              suffix="دقیقه"
              label="حداقل زمان"
              onChange={(v) => set({ min_minutes: v })}
            />
          </Row>
        </Section>
        <Section title="قوانین مبلغ">
          <Row label="حداقل مبلغ بازی">
            <MoneyInput value={b.min_amount} onChange={(v) => set({ min_amount: v })} />
          </Row>
          <Row label="پله گرد کردن مبلغ">
            <StepPills
              value={b.amount_step}
              steps={[0, 1000, 5000, 10000, 50000]}
              zeroLabel="بدون گرد کردن"
              money
              onChange={(v) => set({ amount_step: v })}
            />
          </Row>
          {b.amount_step > 1 && (
            <>
              <Row label="جهت گرد کردن مبلغ">
                <ChoiceCards value={b.amount_mode} onChange={(v) => set({ amount_mode: v })} items={kRoundModes} />
              </Row>
              <Row label="گرد کردن روی">
                <ChoiceCards
                  value={b.round_target}
                  onChange={(v) => set({ round_target: v })}
                  items={[
                    { value: "game", title: "فقط هزینه بازی" },
                    { value: "total", title: "کل فاکتور" },
                  ]}
                />
              </Row>
            </>
          )}
        </Section>
        <Section title="تخفیف مشتریان" desc="درصد تخفیف هر مشتری روی کدام بخش فاکتور حساب شود.">
          <ChoiceCards
            value={b.customer_discount_on}
            onChange={(v) => set({ customer_discount_on: v })}
            items={[
              { value: "game", title: "فقط هزینه بازی" },
              { value: "all", title: "کل فاکتور (با بوفه)" },
            ]}
          />
        </Section>
        <SaveBar form={form} />
      </div>
      <Simulator billing={b} />
    </div>
  );
}

export function PaymentTab({ onDirty }: TabProps) {
  const { store } = useServices();
  const form = useSettingsDraft(["payment"], onDirty, (d) => {
    const r = checkPayment(d.payment);
    return "error" in r ? { warn: r.error } : { draft: r.payment === d.payment ? d : { ...d, payment: r.payment } };
  });
  const pay = form.draft.payment;
  const methods = Array.isArray(pay.methods) ? pay.methods : [];
  const set = (patch: Partial<typeof pay>) => form.set("payment", patch);
  const setMethods = (list: typeof methods) => set({ methods: list });
  const edit = (i: number, patch: Partial<(typeof methods)[number]>) =>
    setMethods(methods.map((m, j) => (j === i ? { ...m, ...patch } : m)));
  const enabled = methods.filter((m) => m.enabled);
  // A disabled default is shown as the method it falls back to.
  const chosen = effectiveDefault(pay);
  return (
    <>
      <Section title="شیوه تسویه">
        <ChoiceCards
          label="شیوه تسویه"
          value={pay.mode}
          onChange={(v) => set({ mode: v })}
          items={[
            { value: "quick", title: "پرداخت سریع", text: "کل مبلغ با یک روش و یک کلیک تسویه می‌شود." },
            { value: "split", title: "پرداخت ترکیبی", text: "مبلغ میان چند روش، کیف پول و نسیه تقسیم می‌شود." },
          ]}
        />
      </Section>
      <Section
        title="روش‌های پرداخت"
        actions={
          <Button
            size="sm"
            variant="subtle"
            icon={<Plus size={16} />}
            onClick={() => setMethods([...methods, freshMethod(methods, Date.now())])}
          >
            روش جدید
          </Button>
        }
      >
        <div class="method-rows">
          {methods.map((m, i) => (
            <div class="method-row" key={m.id}>
              <Toggle
                checked={m.enabled === true}
                name={"روش «" + (m.name || m.id) + "» فعال باشد"}
                onChange={(v) => edit(i, { enabled: v })}
              />
              <TextInput
                value={m.name}
                placeholder="نام روش"
                aria-label="نام روش"
                onChange={(v) => edit(i, { name: v })}
              />
              <select
                class="input"
                aria-label="نوع روش"
                value={m.type}
                disabled={m.id === kCashID}
                onChange={(e) => edit(i, { type: e.currentTarget.value })}
              >
                {kMethodTypes.map((t) => (
                  <option key={t.value} value={t.value}>
                    {t.label}
                  </option>
                ))}
              </select>
              {m.id === chosen && <Badge>پیش‌فرض</Badge>}
              <span class="row-buttons">
                <Button
                  variant="ghost"
                  size="sm"
                  title="بالا"
                  aria-label={"بالا " + (m.name || m.id)}
                  icon={<ArrowUp size={16} />}
                  disabled={i === 0}
                  onClick={() => setMethods(moved(methods, i, -1))}
                />
                <Button
                  variant="ghost"
                  size="sm"
                  title="پایین"
                  aria-label={"پایین " + (m.name || m.id)}
                  icon={<ArrowDown size={16} />}
                  disabled={i === methods.length - 1}
                  onClick={() => setMethods(moved(methods, i, 1))}
                />
                <Button
                  variant="ghost"
                  size="sm"
                  title="حذف"
                  aria-label={"حذف " + (m.name || m.id)}
                  icon={<Trash2 size={16} />}
                  onClick={() => {
                    if (m.id === kCashID) store.toast("روش نقدی قابل حذف نیست", "warn");
                    else setMethods(methods.filter((_, j) => j !== i));
                  }}
                />
              </span>
            </div>
          ))}
        </div>
        <Row label="روش پیش‌فرض">
          <Select
            value={chosen}
            onChange={(v) => set({ default_method: v })}
            options={enabled.map((m) => ({ value: m.id, label: m.name || m.id }))}
          />
        </Row>
        <p class="muted small">
          روش‌های «نقدی» مبنای موجودی مورد انتظار صندوق در پایان روز هستند. حذف یک روش، سوابق قبلی آن را پاک نمی‌کند.
        </p>
      </Section>
      <Section title="امکانات تسویه">
        <Row label="نسیه (به حساب مشتری)">
          <Toggle checked={pay.allow_credit} onChange={(v) => set({ allow_credit: v })} />
        </Row>
        <Row label="کیف پول مشتری">
          <Toggle checked={pay.allow_wallet} onChange={(v) => set({ allow_wallet: v })} />
        </Row>
        <Row label="ثبت فاکتور بدون پرداخت (پرداخت بعداً)">
          <Toggle checked={pay.allow_unpaid} onChange={(v) => set({ allow_unpaid: v })} />
        </Row>
        <Row label="ثبت مشتری برای هر بازی اجباری باشد">
          <Toggle checked={pay.require_customer} onChange={(v) => set({ require_customer: v })} />
        </Row>
      </Section>
      <SaveBar form={form} />
    </>
  );
}

const kOrdinals = ["اول", "دوم", "سوم", "چهارم", "پنجم", "ششم"];

export function SessionTab({ onDirty }: TabProps) {
  const tariffs = useStore((s) => s.list("tariffs"));
  const form = useSettingsDraft(["session", "buffet"], onDirty, (d) => {
    const alert = atLeastZero(d.session.alert_before_minutes);
    const low = atLeastZero(d.buffet.low_stock_alert);
    if (alert === d.session.alert_before_minutes && low === d.buffet.low_stock_alert) return { draft: d };
    return {
      draft: { session: { ...d.session, alert_before_minutes: alert }, buffet: { ...d.buffet, low_stock_alert: low } },
    };
  });
  const s = form.draft.session;
  const bf = form.draft.buffet;
  const set = (patch: Partial<typeof s>) => form.set("session", patch);
  const count = Math.min(6, Math.max(1, ...tariffs.map((t) => (Array.isArray(t.plans) ? t.plans.length : 0))));
  const first = tariffs[0]?.plans ?? [];
  const options = Array.from({ length: count }, (_, k) => ({
    value: String(k),
    label: "حالت " + kOrdinals[k] + (first[k] ? " (مثلاً " + first[k].label + ")" : ""),
  }));
  return (
    <>
      <Section title="شروع و پایان بازی">
        <Row label="شروع سریع" hint="با یک کلیک روی میز، بازی با حالت پیش‌فرض شروع می‌شود">
          <Toggle checked={s.quick_start} onChange={(v) => set({ quick_start: v })} />
        </Row>
        <Row label="حالت پیش‌فرض شروع">
          <Select
            value={String(s.default_plan_index)}
            onChange={(v) => set({ default_plan_index: Number(v) })}
            options={options}
          />
        </Row>
        <Row label="هشدار قبل از پایان زمان (دقیقه)">
          <HeldNumber
            value={s.alert_before_minutes}
            hold={atLeastZero}
            suffix="دقیقه"
            label="هشدار قبل از پایان زمان (دقیقه)"
            onChange={(v) => set({ alert_before_minutes: v })}
          />
        </Row>
        <Row label="اجازه تغییر دستی ساعت شروع">
          <Toggle checked={s.allow_edit_start} onChange={(v) => set({ allow_edit_start: v })} />
        </Row>
        <Row label="تأیید قبل از لغو بازی">
          <Toggle checked={s.confirm_cancel} onChange={(v) => set({ confirm_cancel: v })} />
        </Row>
      </Section>
      <Section title="بوفه و انبار">
        <Row label="فروش با موجودی منفی">
          <Toggle checked={bf.allow_negative_stock} onChange={(v) => form.set("buffet", { allow_negative_stock: v })} />
        </Row>
        <Row label="هشدار کمبود موجودی">
          <HeldNumber
            value={bf.low_stock_alert}
            hold={atLeastZero}
            suffix="عدد"
            label="هشدار کمبود موجودی"
            onChange={(v) => form.set("buffet", { low_stock_alert: v })}
          />
        </Row>
      </Section>
      <SaveBar form={form} />
    </>
  );
}
