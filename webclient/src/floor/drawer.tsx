// The play drawer and its seven dialogs: plan, transfer, start time,
// countdown, customer, note and cancel. Every call goes through the board's
// operation, so a second press while one runs does nothing.
import { useState } from "preact/hooks";
import {
  ArrowLeftRight,
  Clock,
  CreditCard,
  MessageSquare,
  Pause,
  Play,
  Plus,
  Timer,
  Trash2,
  UserPlus,
  Layers,
  XCircle,
} from "lucide-preact";

import { dateTime, time } from "../lib/calendar";
import { clockDuration, digits, kSep, money, number } from "../lib/format";
import type { Session, Tariff } from "../lib/records";
import type { FloorStation } from "../lib/store";
import { useServices, useStore, type OperationState } from "../ui/context";
import { KindIcon, kindOf, stationColor } from "../ui/kinds";
import {
  Button,
  Drawer,
  Field,
  KeyValue,
  Modal,
  MoneyInput,
  NumberInput,
  QtyStepper,
  TextArea,
  TextInput,
} from "../ui/ui";
import { alertBeforeMinutes, countdownOf, estimate, kCountdowns, kStatusLabels, kStatusTones, typedTime } from "./live";
import {
  CountdownChoices,
  CustomerChip,
  CustomerPicker,
  PlanTiles,
  ProductPicker,
  StaleNote,
  tariffOf,
} from "./widgets";

type DialogName = "plan" | "transfer" | "start" | "countdown" | "customer" | "note" | "cancel" | null;

function OpFooter({
  ok,
  okText,
  disabled,
  onClose,
  danger,
}: {
  ok(): void;
  okText: string;
  disabled?: boolean;
  onClose(): void;
  danger?: boolean;
}) {
  return (
    <>
      <Button variant={danger ? "danger" : "primary"} disabled={disabled} onClick={ok}>
        {okText}
      </Button>
      <Button variant="ghost" onClick={onClose}>
        انصراف
      </Button>
    </>
  );
}

function PlanDialog({
  play,
  tariff,
  run,
  onClose,
}: {
  play: Session;
  tariff: Tariff | null;
  run: Runner;
  onClose(): void;
}) {
  const [plan, setPlan] = useState<string>(play.plan_id);
  return (
    <Modal
      title="تغییر نوع بازی / تعداد دسته"
      onClose={onClose}
      footer={
        <OpFooter
          okText="ثبت تغییر"
          disabled={plan === play.plan_id}
          onClose={onClose}
          ok={() => run("/plan", { plan_id: plan }, "نوع بازی تغییر کرد")}
        />
      }
    >
      <p class="muted">زمان تا این لحظه با تعرفه قبلی و از این لحظه با تعرفه جدید محاسبه می‌شود.</p>
      <PlanTiles tariff={tariff} value={plan} onChange={setPlan} />
    </Modal>
  );
}

function TransferDialog({ station, run, onClose }: { station: FloorStation; run: Runner; onClose(): void }) {
  const stations = useStore((s) => s.stations);
  const [to, setTo] = useState<number | null>(null);
  const free = stations.filter((s) => s.active !== false && !s.session && s.id !== station.id);
  return (
    <Modal
      title="انتقال بازی به میز دیگر"
      onClose={onClose}
      footer={
        <OpFooter
          okText="انتقال"
          disabled={to === null}
          onClose={onClose}
          ok={() => run("/transfer", { station_id: to }, "بازی منتقل شد")}
        />
      }
    >
      {free.length === 0 ? (
        <p class="muted">میز آزادی وجود ندارد</p>
      ) : (
        <div class="plan-tiles">
          {free.map((s) => (
            <button type="button" key={s.id} class={to === s.id ? "tile active" : "tile"} onClick={() => setTo(s.id)}>
              <KindIcon kind={s.kind} color={stationColor(s)} size={28} />
              <strong>{s.name}</strong>
              <small class="muted">{kindOf(s.kind).short}</small>
            </button>
          ))}
        </div>
      )}
    </Modal>
  );
}

function StartTimeDialog({ play, now, run, onClose }: { play: Session; now: number; run: Runner; onClose(): void }) {
  const [at, setAt] = useState<number>(play.started_at);
  const [typed, setTyped] = useState("");
  const shift = Math.round((at - play.started_at) / 60000);
  const move = (m: number) => setAt(Math.min(now, at + m * 60000));
  return (
    <Modal
      title="ویرایش ساعت شروع"
      onClose={onClose}
      footer={
        <OpFooter
          okText="ذخیره"
          disabled={at === play.started_at || at > now}
          onClose={onClose}
          ok={() => run("/start-time", { started_at: at }, "ساعت شروع ویرایش شد")}
        />
      }
    >
      <div class="start-time">
        <span class="big-time">{time(at)}</span>
        <span class="muted">{dateTime(at)}</span>
        <span class="badge">{(shift >= 0 ? "+" : "−") + digits(Math.abs(shift)) + " دقیقه"}</span>
      </div>
      <div class="time-buttons">
        {[-15, -10, -5, -1, 1, 5, 10].map((m) => (
          <Button key={m} size="sm" variant="subtle" onClick={() => move(m)}>
            {(m > 0 ? "+" : "−") + digits(Math.abs(m))}
          </Button>
        ))}
        <input
          class="input time-box as-typed"
          dir="ltr"
          placeholder="HH:MM"
          value={typed}
          onInput={(e) => {
            const v = e.currentTarget.value;
            setTyped(v);
            const t = typedTime(v, now);
            if (t !== null) setAt(t);
          }}
        />
        <Button size="sm" variant="ghost" onClick={() => (setAt(play.started_at), setTyped(""))}>
          بازگردانی
        </Button>
      </div>
      <p class="muted">این تغییر در گزارش رویدادها ثبت می‌شود.</p>
    </Modal>
  );
}

function CountdownDialog({
  play,
  played,
  run,
  onClose,
}: {
  play: Session;
  played: number;
  run: Runner;
  onClose(): void;
}) {
  const current: number | null = typeof play.planned_minutes === "number" ? play.planned_minutes : null;
  const known = current !== null && kCountdowns.some((c) => c.value === String(current));
  const [choice, setChoice] = useState(current === null ? "none" : known ? String(current) : "custom");
  const [custom, setCustom] = useState(current ?? 45);
  const playedMinutes = Math.floor(played / 60);
  const more = (m: number) => {
    const base = countdownOf(choice, custom);
    setCustom((typeof base === "number" ? base : playedMinutes) + m);
    setChoice("custom");
  };
  const value = countdownOf(choice, custom);
  return (
    <Modal
      title="تایمر معکوس"
      onClose={onClose}
      footer={
        <OpFooter
          okText="ذخیره"
          disabled={value === undefined}
          onClose={onClose}
          ok={() =>
            run("/countdown", { planned_minutes: value ?? null }, value === null ? "تایمر حذف شد" : "تایمر تنظیم شد")
          }
        />
      }
    >
      <p>{"تا الان " + digits(playedMinutes) + " دقیقه بازی شده. مدت کل بازی را انتخاب کنید:"}</p>
      <CountdownChoices value={choice} onChange={setChoice} />
      <div class="time-buttons">
        {[15, 30, 60].map((m) => (
          <Button key={m} size="sm" variant="subtle" onClick={() => more(m)}>
            {"+" + digits(m) + " دقیقه بیشتر"}
          </Button>
        ))}
      </div>
      {choice === "custom" && (
        <NumberInput value={custom} onChange={setCustom} suffix="دقیقه (کل)" label="مدت کل بازی به دقیقه" />
      )}
    </Modal>
  );
}

function CustomerDialog({ play, run, onClose }: { play: Session; run: Runner; onClose(): void }) {
  return (
    <Modal
      title="مشتری این میز"
      onClose={onClose}
      footer={
        <>
          {play.customer && (
            <Button variant="danger" onClick={() => run("/customer", { customer_id: null }, "مشتری حذف شد")}>
              حذف مشتری از میز
            </Button>
          )}
          <Button variant="ghost" onClick={onClose}>
            انصراف
          </Button>
        </>
      }
    >
      {play.customer && <CustomerChip customer={play.customer} />}
      <CustomerPicker
        value={null}
        autoFocus
        onChange={(c) => c && run("/customer", { customer_id: c.id }, "مشتری ثبت شد")}
      />
    </Modal>
  );
}

function NoteDialog({ play, run, onClose }: { play: Session; run: Runner; onClose(): void }) {
  const [note, setNote] = useState<string>(play.note ?? "");
  return (
    <Modal
      title="یادداشت میز"
      onClose={onClose}
      footer={
        <OpFooter okText="ذخیره" onClose={onClose} ok={() => run("/note", { note: note.trim() }, "یادداشت ذخیره شد")} />
      }
    >
      <TextArea value={note} onChange={setNote} placeholder="یادداشت…" />
    </Modal>
  );
}

function CancelDialog({ play, run, onClose }: { play: Session; run: Runner; onClose(): void }) {
  const [reason, setReason] = useState("");
  const items = (play.items ?? []).length > 0;
  return (
    <Modal
      title="لغو بازی بدون فاکتور"
      onClose={onClose}
      footer={
        <OpFooter
          danger
          okText="بله، لغو شود"
          onClose={onClose}
          ok={() => run("/cancel", { reason: reason.trim() }, "بازی لغو شد", { closeDrawer: true, stock: items })}
        />
      }
    >
      <p class="warn-text">
        {"این بازی بدون ثبت هیچ مبلغی بسته می‌شود" +
          (items ? " و اقلام بوفه به انبار برمی‌گردند" : "") +
          ". این کار در گزارش رویدادها ثبت می‌شود."}
      </p>
      <Field label="دلیل لغو">
        <TextInput value={reason} onChange={setReason} placeholder="مثلاً: اشتباه در انتخاب میز" />
      </Field>
    </Modal>
  );
}

// `stock`: the write moves stock (a cancel gives the play's goods back), so
// the bootstrap's products are read again with the live state.
type Runner = (
  tail: string,
  body: Record<string, unknown>,
  successText: string,
  options?: { closeDrawer?: boolean; stock?: boolean },
) => void;

function FreeItemForm({ onAdd }: { onAdd(name: string, price: number, qty: number): void }) {
  const [open, setOpen] = useState(false);
  const [name, setName] = useState("");
  const [price, setPrice] = useState(0);
  const [qty, setQty] = useState(1);
  if (!open)
    return (
      <button type="button" class="link" onClick={() => setOpen(true)}>
        آیتم دلخواه (خدمات/خسارت…)
      </button>
    );
  return (
    <div class="free-form">
      <TextInput value={name} onChange={setName} placeholder="عنوان (مثلاً شارژ دسته)" />
      <Field label="مبلغ">
        <MoneyInput value={price} onChange={setPrice} />
      </Field>
      <QtyStepper value={qty} min={1} onChange={setQty} />
      <Button
        size="sm"
        disabled={!name.trim() || price <= 0}
        onClick={() => {
          onAdd(name.trim(), price, qty);
          setName("");
          setPrice(0);
          setQty(1);
        }}
      >
        افزودن
      </Button>
    </div>
  );
}

export function PlayDrawer(props: {
  station: FloorStation;
  play: Session;
  now: number;
  op: OperationState;
  onClose(): void;
  onCheckout(): void;
}) {
  const { api } = useServices();
  const { station, play, now, op } = props;
  const { tariffs, alertBefore, editStart, stale } = useStore((s) => ({
    tariffs: s.list("tariffs"),
    stale: s.unreachable,
    alertBefore: alertBeforeMinutes(s.settings),
    editStart: s.settings.session?.allow_edit_start !== false,
  }));
  const [dialog, setDialog] = useState<DialogName>(null);
  const [picking, setPicking] = useState(false);
  const est = estimate(play, now, alertBefore);
  const tariff = tariffOf(tariffs, station);
  const paused = play.status === "paused";
  const path = "/api/sessions/" + play.id;
  const run: Runner = (tail, body, successText, options) =>
    void op.run(() => api.post(path + tail, body), {
      success: successText,
      reload: options?.stock ? "stock" : "state",
      after: () => {
        setDialog(null);
        if (options?.closeDrawer) props.onClose();
      },
    });
  const items = play.items ?? [];
  const taken: Record<number, number> = {};
  for (const it of items) if (it.product_id) taken[it.product_id] = (taken[it.product_id] ?? 0) + it.qty;
  // Items move stock: the product tiles must show what is left.
  const itemOp = (call: () => Promise<unknown>, text?: string) => void op.run(call, { success: text, reload: "stock" });
  const q = play.quote;
  return (
    <Drawer
      title={station.name}
      onClose={props.onClose}
      footer={
        <>
          <Button size="lg" variant="success" icon={<CreditCard size={18} />} onClick={props.onCheckout}>
            تسویه حساب و پایان بازی
          </Button>
          <Button
            variant="ghost"
            title="لغو بدون ثبت فاکتور"
            icon={<XCircle size={16} />}
            onClick={() => setDialog("cancel")}
          >
            لغو
          </Button>
        </>
      }
    >
      <div class="drawer-head">
        <KindIcon kind={station.kind} color={stationColor(station)} size={36} glow />
        <span class="muted">{kindOf(station.kind).name + kSep + "شروع " + dateTime(play.started_at)}</span>
        <span class={`badge tone-${kStatusTones[est.status]}`}>{kStatusLabels[est.status]}</span>
      </div>
      <div class="hero">
        <div>
          <small class="muted">{"زمان بازی" + (paused ? " (متوقف)" : "")}</small>
          <div class={stale ? "played big stale" : "played big"}>{clockDuration(est.playedSeconds)}</div>
          {stale && <StaleNote />}
        </div>
        <div>
          <small class="muted">جمع تخمینی</small>
          <div class="cost big">{money(est.cost)}</div>
        </div>
      </div>
      <div class="card-chips">
        <span class="chip">{play.plan_label}</span>
        {q.rate_per_hour > 0 && <span class="chip">{number(q.rate_per_hour) + " / ساعت"}</span>}
        {q.in_special && <span class="chip chip-accent">ساعت ویژه</span>}
        {est.remaining !== null && (
          <span class={est.remaining > 0 ? "chip tone-ok" : "chip tone-danger"}>
            {(est.remaining > 0 ? "مانده " : "اضافه ") + clockDuration(Math.abs(est.remaining))}
          </span>
        )}
        {play.note && <span class="chip">{play.note}</span>}
      </div>
      <div class="drawer-actions">
        <Button
          variant="subtle"
          size="sm"
          icon={<Layers size={16} />}
          disabled={!tariff}
          onClick={() => setDialog("plan")}
        >
          تغییر دسته
        </Button>
        {paused ? (
          <Button
            variant="subtle"
            size="sm"
            icon={<Play size={16} />}
            onClick={() =>
              void op.run(() => api.post(path + "/resume", {}), { success: "بازی ادامه یافت", reload: "state" })
            }
          >
            ادامه بازی
          </Button>
        ) : (
          <Button
            variant="subtle"
            size="sm"
            icon={<Pause size={16} />}
            onClick={() =>
              void op.run(() => api.post(path + "/pause", {}), { success: "بازی متوقف شد", reload: "state" })
            }
          >
            توقف موقت
          </Button>
        )}
        <Button variant="subtle" size="sm" icon={<ArrowLeftRight size={16} />} onClick={() => setDialog("transfer")}>
          انتقال میز
        </Button>
        {editStart && (
          <Button variant="subtle" size="sm" icon={<Clock size={16} />} onClick={() => setDialog("start")}>
            ساعت شروع
          </Button>
        )}
        <Button variant="subtle" size="sm" icon={<Timer size={16} />} onClick={() => setDialog("countdown")}>
          تایمر معکوس
        </Button>
        <Button variant="subtle" size="sm" icon={<UserPlus size={16} />} onClick={() => setDialog("customer")}>
          {play.customer ? "تغییر مشتری" : "افزودن مشتری"}
        </Button>
        <Button variant="subtle" size="sm" icon={<MessageSquare size={16} />} onClick={() => setDialog("note")}>
          یادداشت
        </Button>
      </div>
      {play.customer && <CustomerChip customer={play.customer} />}
      <section class="drawer-section">
        <div class="section-head">
          <h3>بوفه و خدمات</h3>
          <Button size="sm" variant="ghost" icon={<Plus size={16} />} onClick={() => setPicking(!picking)}>
            {picking ? "بستن لیست" : "افزودن"}
          </Button>
        </div>
        {items.length === 0 && <p class="muted">چیزی از بوفه ثبت نشده است.</p>}
        {items.map((it) => (
          <div class="item-line" key={it.id}>
            <span class="p-icon">{it.icon || (it.kind === "service" ? "⭐" : "🍽️")}</span>
            <span class="grow">
              {it.name}
              <small class="muted">{" " + number(it.unit_price) + " × " + digits(it.qty)}</small>
            </span>
            <span class="line-controls">
              <QtyStepper
                value={it.qty}
                min={1}
                subject={it.name}
                onChange={(v) => itemOp(() => api.put(path + "/items/" + it.id, { qty: v }))}
              />
              <span class="num">{number(it.total)}</span>
              <Button
                size="sm"
                variant="ghost"
                title="حذف"
                aria-label={"حذف " + it.name}
                icon={<Trash2 size={14} />}
                onClick={() => itemOp(() => api.del(path + "/items/" + it.id), "حذف شد")}
              />
            </span>
          </div>
        ))}
        {picking && (
          <>
            <ProductPicker
              compact
              taken={taken}
              onPick={(p) => itemOp(() => api.post(path + "/items", { items: [{ product_id: p.id, qty: 1 }] }))}
            />
            <FreeItemForm
              onAdd={(name, price, qty) =>
                itemOp(() => api.post(path + "/items", { items: [{ name, unit_price: price, qty }] }), "افزوده شد")
              }
            />
          </>
        )}
      </section>
      <section class="drawer-section">
        <h3>صورت‌حساب لحظه‌ای</h3>
        <KeyValue k="زمان بازی" v={clockDuration(est.playedSeconds)} />
        <KeyValue k="هزینه بازی (تخمینی)" v={money(est.gameEstimate)} />
        {q.buffet_amount > 0 && <KeyValue k="بوفه" v={money(q.buffet_amount)} />}
        {q.service_amount > 0 && <KeyValue k="خدمات ویژه" v={money(q.service_amount)} />}
        <KeyValue k="جمع تخمینی" v={<strong>{money(est.cost)}</strong>} />
        <p class="muted small">مبلغ نهایی (با گرد کردن، حداقل‌ها و تخفیف) هنگام تسویه محاسبه می‌شود.</p>
      </section>
      <section class="drawer-section">
        <h3>بازه‌های بازی</h3>
        {(play.segments ?? []).map((seg) => {
          const open = seg.ended_at === null || seg.ended_at === undefined;
          const end = seg.ended_at ?? now;
          return (
            <div class="segment" key={seg.id}>
              {open && !paused && <span class="live-dot" />}
              <span>{seg.station_name || station.name}</span>
              <span class="muted">{seg.plan_label}</span>
              <span class="muted">{time(seg.started_at) + " → " + (open ? "اکنون" : time(end))}</span>
              <span>{clockDuration((end - seg.started_at) / 1000, false)}</span>
            </div>
          );
        })}
      </section>
      {dialog === "plan" && <PlanDialog play={play} tariff={tariff} run={run} onClose={() => setDialog(null)} />}
      {dialog === "transfer" && <TransferDialog station={station} run={run} onClose={() => setDialog(null)} />}
      {dialog === "start" && <StartTimeDialog play={play} now={now} run={run} onClose={() => setDialog(null)} />}
      {dialog === "countdown" && (
        <CountdownDialog play={play} played={est.playedSeconds} run={run} onClose={() => setDialog(null)} />
      )}
      {dialog === "customer" && <CustomerDialog play={play} run={run} onClose={() => setDialog(null)} />}
      {dialog === "note" && <NoteDialog play={play} run={run} onClose={() => setDialog(null)} />}
      {dialog === "cancel" && <CancelDialog play={play} run={run} onClose={() => setDialog(null)} />}
    </Drawer>
  );
}
