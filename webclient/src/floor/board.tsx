// The station board: one card per station counted up by one clock tick, the
// filters, the countdown alerts, quick start and the start dialog.
import { Component } from "preact";
import { useEffect, useMemo, useRef, useState } from "preact/hooks";
import { Play, ShoppingCart, Users, Zap } from "lucide-preact";

import { time } from "../lib/calendar";
import { clockDuration, digits, kSep, money } from "../lib/format";
import { kFloorErrorMs } from "../lib/operation";
import type { CustomerLite } from "../lib/records";
import type { PageProps } from "../lib/route";
import { play as sound } from "../lib/sound";
import type { FloorStation, Store } from "../lib/store";
import { useOperation, useServices, useStore, type OperationState } from "../ui/context";
import { KindIcon, kindOf, kKinds, stationColor } from "../ui/kinds";
import { Button, EmptyState, Modal, NumberInput, Tabs, TextArea } from "../ui/ui";
import { CheckoutDialog } from "./checkout-dialog";
import { PlayDrawer } from "./drawer";
import {
  alertBeforeMinutes,
  cardFace,
  countdownOf,
  dueAlerts,
  estimate,
  kStatusLabels,
  kStatusTones,
  planIndex,
  stationOfPlay,
  typedTime,
  type Estimate,
} from "./live";
import type { Draft } from "./pickers";
import { CountdownChoices, CustomerPicker, PlanTiles, StaleNote, tariffOf } from "./widgets";
import "./floor.css";

// Alerts given during this page's life; a reload gives them again.
const given = new Set<string>();

// The server's "now", read once a second for the whole board.
export function useTick(store: Store, onTick?: (now: number) => void): number {
  const [now, setNow] = useState(() => store.clock.now());
  useEffect(() => {
    const t = setInterval(() => {
      const n = store.clock.now();
      setNow(n);
      onTick?.(n);
    }, 1000);
    onTick?.(store.clock.now());
    return () => clearInterval(t);
  }, [store]);
  return now;
}

function customerText(c: CustomerLite | null | undefined, fallback: string): string {
  return (c?.name && String(c.name).trim()) || c?.phone || fallback;
}

interface CardProps {
  station: FloorStation;
  est: Estimate;
  quickStart: boolean;
  // The server is out of reach: the clock counts on from its last answer,
  // which may no longer hold (paused, settled elsewhere).
  stale: boolean;
  onOpen(): void;
  onQuick(): void;
}

// Drawn again when the poll brings a new station row or what the card shows
// changes; the board itself draws every second.
class Card extends Component<CardProps> {
  shouldComponentUpdate(next: CardProps) {
    const now = this.props;
    return (
      next.station !== now.station ||
      next.quickStart !== now.quickStart ||
      next.stale !== now.stale ||
      cardFace(next.est) !== cardFace(now.est)
    );
  }
  // The quick start sits over the card, not in it: the card is one button
  // of its own, which may hold no other.
  render() {
    const { station, quickStart, onQuick } = this.props;
    return (
      <div class="card-slot">
        <StationCard {...this.props} />
        {quickStart && !station.session && station.cup_busy !== true && (
          <button
            type="button"
            class="quick"
            title="شروع سریع (بدون پنجره)"
            aria-label={"شروع سریع (بدون پنجره): " + station.name}
            onClick={onQuick}
          >
            <Zap size={18} />
          </button>
        )}
      </div>
    );
  }
}

function StationCard(props: CardProps) {
  const { station, est } = props;
  const s = station.session;
  const kind = kindOf(station.kind);
  const color = est.status === "up" ? "#ff4d6d" : est.status === "paused" ? "#ffb547" : stationColor(station);
  const cup = station.cup_busy === true;
  const qty = (s?.items ?? []).reduce((n, it) => n + Number(it.qty ?? 0), 0);
  const tilt = (e: PointerEvent) => {
    const el = e.currentTarget as HTMLElement;
    const r = el.getBoundingClientRect();
    const x = (e.clientX - r.left) / r.width - 0.5;
    const y = (e.clientY - r.top) / r.height - 0.5;
    el.style.transform = `perspective(700px) rotateY(${(x * 16).toFixed(1)}deg) rotateX(${(-y * 12).toFixed(1)}deg)`;
  };
  return (
    <div
      class={`station-card st-${est.status}${cup ? " st-cup" : ""}`}
      role="button"
      tabIndex={0}
      data-station={station.id}
      onClick={props.onOpen}
      onKeyDown={(e) => (e.key === "Enter" || e.key === " ") && (e.preventDefault(), props.onOpen())}
      onPointerMove={tilt}
      onPointerLeave={(e) => ((e.currentTarget as HTMLElement).style.transform = "")}
    >
      <div class="card-head">
        <KindIcon kind={station.kind} color={color} glow size={40} />
        <div class="card-title">
          <strong>{station.name}</strong>
          <small class="muted">{kind.short}</small>
        </div>
        <span class={`badge tone-${cup ? "accent" : kStatusTones[est.status]}`}>
          {cup ? "در اختیار جام" : kStatusLabels[est.status]}
        </span>
      </div>
      {s ? (
        <div class="card-body">
          <div class={props.stale ? "played stale" : "played"}>{clockDuration(est.playedSeconds)}</div>
          {props.stale && <StaleNote />}
          <div class="cost">
            {money(est.cost)} <small class="muted">تخمینی</small>
          </div>
          {est.remaining !== null && (
            <div class="countdown">
              <div class="bar">
                <span style={{ width: `${Math.round((est.progress ?? 0) * 100)}%` }} />
              </div>
              <small class={est.remaining > 0 ? "muted" : "danger-text"}>
                {(est.remaining > 0 ? "مانده " : "اضافه ") + clockDuration(Math.abs(est.remaining))}
              </small>
            </div>
          )}
          <div class="card-chips">
            <span class="chip">{s.plan_label}</span>
            {s.quote?.in_special && <span class="chip chip-accent">ساعت ویژه</span>}
            {s.customer && (
              <span class="chip" title={s.customer.phone || undefined}>
                {customerText(s.customer, "مشتری")}
                {s.customer.visits > 0 && ` (${digits(s.customer.visits)})`}
              </span>
            )}
            {qty > 0 && <span class="chip">🍽️ {digits(qty)}</span>}
          </div>
        </div>
      ) : (
        <div class="card-body free-body">
          <div class="free-word">{cup ? "جام" : "آزاد"}</div>
          <small class="muted">{cup ? "مشاهدهٔ مسابقه" : "شروع بازی"}</small>
        </div>
      )}
    </div>
  );
}

function StartDialog({
  station,
  op,
  now,
  onClose,
}: {
  station: FloorStation;
  op: OperationState;
  now: number;
  onClose(): void;
}) {
  const { store, api } = useServices();
  const { tariffs, settings } = useStore((s) => ({ tariffs: s.list("tariffs"), settings: s.settings }));
  const tariff = tariffOf(tariffs, station);
  const plans = tariff?.plans ?? [];
  const requireCustomer = settings.payment?.require_customer === true;
  const editStart = settings.session?.allow_edit_start !== false;
  const [plan, setPlan] = useState<string>(() => plans[planIndex(settings, plans.length)]?.id ?? "");
  const [customer, setCustomer] = useState<CustomerLite | null>(null);
  const [draft, setDraft] = useState<Draft>(null);
  const [chosen, setChosen] = useState<number | null>(null);
  const [typedAt, setTypedAt] = useState("");
  const [countdown, setCountdown] = useState("none");
  const [custom, setCustom] = useState(45);
  const [noteOpen, setNoteOpen] = useState(false);
  const [note, setNote] = useState("");
  const kind = kindOf(station.kind);
  const phoneDigits = draft?.phone.replace(/\+/g, "") ?? "";
  const phoneCounts = !customer && !!draft && phoneDigits.length >= 10;
  const shownAt = chosen ?? now;
  const minutesBefore = Math.max(0, Math.round((now - shownAt) / 60000));
  const otherDay = chosen !== null && new Date(chosen).getDate() !== new Date(now).getDate();
  const back = (m: number) => setChosen(Math.min(now, (chosen ?? now) - m * 60000));
  const start = async () => {
    if (!plan) return store.toast("نوع بازی را انتخاب کنید", "warn");
    if (requireCustomer && !customer && !phoneCounts) return store.toast("انتخاب مشتری الزامی است", "warn");
    const body: Record<string, unknown> = { station_id: station.id, plan_id: plan };
    if (customer) body.customer_id = customer.id;
    else if (phoneCounts && draft) {
      body.phone = draft.phone;
      if (draft.name) body.name = draft.name;
    }
    if (chosen !== null) body.started_at = Math.min(chosen, store.clock.now());
    const minutes = countdownOf(countdown, custom);
    if (typeof minutes === "number") body.planned_minutes = minutes;
    if (note.trim()) body.note = note.trim();
    await op.run(() => api.post("/api/sessions", body), {
      success: "بازی روی «" + station.name + "» شروع شد 🎮",
      reload: "state",
      after: () => {
        sound("start");
        onClose();
      },
    });
  };
  const special = tariff?.special?.enabled === true;
  return (
    <Modal
      title="شروع بازی"
      size="lg"
      onClose={onClose}
      icon={<KindIcon kind={station.kind} color={stationColor(station)} size={28} />}
      footer={
        <>
          <Button
            size="lg"
            icon={<Play size={18} />}
            loading={op.busy}
            disabled={!plan || (requireCustomer && !customer && !phoneCounts)}
            onClick={start}
          >
            شروع بازی
          </Button>
          <Button variant="ghost" onClick={onClose}>
            انصراف
          </Button>
        </>
      }
    >
      <div class="start-head">
        <strong>{station.name}</strong>
        <span class="muted">{kind.name + kSep + "تعرفه «" + (tariff?.name ?? "") + "»"}</span>
        {special && (tariff?.special?.windows ?? []).length > 0 && (
          <span class="badge">
            {"ساعات ویژه: " + tariff!.special.windows.map((w) => digits(w.from) + " تا " + digits(w.to)).join("، ")}
          </span>
        )}
      </div>
      <h3>نوع بازی / تعداد دسته</h3>
      <PlanTiles tariff={tariff} value={plan} onChange={setPlan} />
      <h3>{"مشتری " + (requireCustomer ? "(الزامی)" : "(اختیاری — شماره موبایل)")}</h3>
      <CustomerPicker value={customer} onChange={setCustomer} onDraft={setDraft} />
      {phoneCounts && draft && (
        <p class="muted">{"شماره " + digits(draft.phone) + " هنگام شروع بازی برای مشتری ثبت می‌شود."}</p>
      )}
      <h3>ساعت شروع</h3>
      <div class="start-time">
        <span class="big-time">{time(shownAt)}</span>
        <span class="badge">
          {chosen === null ? "همین الان" : (otherDay ? "دیروز" + kSep : "") + digits(minutesBefore) + " دقیقه قبل"}
        </span>
        {editStart && (
          <span class="time-buttons">
            <Button size="sm" variant="subtle" onClick={() => back(5)}>
              −۵ دقیقه
            </Button>
            <Button size="sm" variant="subtle" onClick={() => back(10)}>
              −۱۰ دقیقه
            </Button>
            <Button size="sm" variant="subtle" onClick={() => back(15)}>
              −۱۵ دقیقه
            </Button>
            <input
              class="input time-box as-typed"
              dir="ltr"
              placeholder="HH:MM"
              value={typedAt}
              onInput={(e) => {
                const v = e.currentTarget.value;
                setTypedAt(v);
                const at = typedTime(v, store.clock.now());
                if (at !== null) setChosen(at);
              }}
            />
            <Button size="sm" variant="ghost" onClick={() => (setChosen(null), setTypedAt(""))}>
              الان
            </Button>
          </span>
        )}
      </div>
      <h3>مدت بازی (تایمر معکوس با هشدار)</h3>
      <CountdownChoices value={countdown} onChange={setCountdown} />
      {countdown === "custom" && (
        <NumberInput value={custom} onChange={setCustom} suffix="دقیقه" label="مدت بازی به دقیقه" />
      )}
      {noteOpen ? (
        <TextArea value={note} onChange={setNote} placeholder="مثلاً: بازی فیفا، تورنمنت…" rows={2} />
      ) : (
        <button type="button" class="link" onClick={() => setNoteOpen(true)}>
          افزودن یادداشت
        </button>
      )}
    </Modal>
  );
}

export function BoardPage({ navigate }: PageProps) {
  const { store, api } = useServices();
  const { all, hasState, alertBefore, quickStart, stale } = useStore((s) => ({
    all: s.stations,
    stale: s.unreachable,
    hasState: !!s.state,
    alertBefore: alertBeforeMinutes(s.settings),
    quickStart: s.settings.session?.quick_start !== false,
  }));
  const op = useOperation(kFloorErrorMs);
  const now = useTick(store, (n) => {
    for (const a of dueAlerts(store.stations, n, alertBeforeMinutes(store.settings), given)) {
      if (a.kind === "up") {
        sound("alarm");
        store.toast("⏰ زمان «" + a.station.name + "» تمام شد", "warn", 8000);
      } else {
        sound("warning");
        store.toast(
          "⏳ " + digits(Math.ceil(a.remaining / 60)) + " دقیقه تا پایان زمان «" + a.station.name + "»",
          "info",
          6000,
        );
      }
    }
  });
  const [filter, setFilter] = useState("all");
  const [kindFilter, setKindFilter] = useState("all");
  const [starting, setStarting] = useState<FloorStation | null>(null);
  // The play the drawer shows, by its id: a transfer moves it to another card.
  const [drawer, setDrawer] = useState<number | null>(null);
  const [checkout, setCheckout] = useState<{ session: number; station: string } | null>(null);
  // A card that was not drawn again keeps its first handlers: they call the
  // newest ones.
  const actions = useRef<{ open(s: FloorStation): void; quick(s: FloorStation): void }>({
    open: () => undefined,
    quick: () => undefined,
  });

  const stations = useMemo(
    () =>
      all.filter((s) => s.active !== false).sort((a, b) => Number(a.sort ?? 0) - Number(b.sort ?? 0) || a.id - b.id),
    [all],
  );
  // The drawer belongs to one play: when a poll no longer holds it, it goes.
  const drawerStation = stationOfPlay(stations, drawer);
  const drawerPlay = drawerStation?.session ?? null;
  useEffect(() => {
    if (drawer !== null && !drawerStation) setDrawer(null);
  }, [drawer, drawerStation]);

  if (!hasState && stations.length === 0) return null;
  if (stations.length === 0)
    return (
      <EmptyState
        title="هنوز میزی تعریف نشده"
        text="از بخش تنظیمات، ایستگاه‌های بازی (میزها) و تعرفه‌ها را تعریف کنید."
        actions={<Button onClick={() => navigate("settings", "stations")}>رفتن به تنظیمات میزها</Button>}
      />
    );

  const estimates = new Map(stations.map((s) => [s.id, estimate(s.session, now, alertBefore)]));
  const busy = stations.filter((s) => s.session);
  const inPlay = busy.reduce((sum, s) => sum + estimates.get(s.id)!.cost, 0);
  const kindsPresent = kKinds.filter((k) => stations.some((s) => kindOf(s.kind).kind === k.kind));
  const shown = stations.filter(
    (s) =>
      (filter === "all" || (filter === "busy" ? !!s.session : !s.session)) &&
      (kindFilter === "all" || kindOf(s.kind).kind === kindFilter),
  );
  const open = (s: FloorStation) => {
    if (s.cup_busy) return navigate("tournaments");
    if (s.session) return setDrawer(s.session.id);
    const t = tariffOf(store.list("tariffs"), s);
    if (!t || !(t.plans ?? []).length)
      return store.toast("برای «" + s.name + "» تعرفه‌ای تعریف نشده است (تنظیمات ← تعرفه‌ها)", "warn", 5000);
    setStarting(s);
  };
  const quick = (s: FloorStation) => {
    const t = tariffOf(store.list("tariffs"), s);
    const plans = t?.plans ?? [];
    if (!plans.length) return store.toast("برای «" + s.name + "» تعرفه‌ای تعریف نشده است", "warn");
    const current = store.settings;
    if (current.payment?.require_customer === true) return setStarting(s);
    const plan = plans[planIndex(current, plans.length)];
    void op.run(() => api.post("/api/sessions", { station_id: s.id, plan_id: plan.id }), {
      success: "بازی روی «" + s.name + "» شروع شد",
      reload: "state",
      after: () => sound("start"),
    });
  };
  actions.current = { open, quick };

  return (
    <div class="board">
      <div class="page-head">
        <h1>میزها</h1>
        <span class="badge tone-cyan">{digits(busy.length) + " فعال"}</span>
        <span class="badge tone-ok">{digits(stations.length - busy.length) + " آزاد"}</span>
        {busy.length > 0 && <span class="badge tone-money">{money(inPlay) + " در جریان"}</span>}
        <span class="page-actions">
          <Button variant="ghost" size="sm" icon={<Users size={16} />} onClick={() => navigate("customers")}>
            مشتریان
          </Button>
          <Button variant="ghost" size="sm" icon={<ShoppingCart size={16} />} onClick={() => navigate("sale")}>
            فروش بوفه
          </Button>
        </span>
      </div>
      <div class="filters">
        <Tabs
          kind="pills"
          value={filter}
          onChange={setFilter}
          items={[
            { value: "all", label: "همه", count: stations.length },
            { value: "free", label: "آزاد", count: stations.length - busy.length },
            { value: "busy", label: "در حال بازی", count: busy.length },
          ]}
        />
        {kindsPresent.length > 1 && (
          <Tabs
            kind="pills"
            value={kindFilter}
            onChange={setKindFilter}
            items={[
              { value: "all", label: "همه انواع", count: stations.length },
              ...kindsPresent.map((k) => ({
                value: k.kind,
                label: k.short,
                count: stations.filter((s) => kindOf(s.kind).kind === k.kind).length,
              })),
            ]}
          />
        )}
      </div>
      {shown.length === 0 ? (
        <p class="muted">میزی با این فیلتر نیست</p>
      ) : (
        <div class="station-grid">
          {shown.map((s) => (
            <Card
              key={s.id}
              station={s}
              est={estimates.get(s.id)!}
              quickStart={quickStart}
              stale={stale}
              onOpen={() => actions.current.open(s)}
              onQuick={() => actions.current.quick(s)}
            />
          ))}
        </div>
      )}
      {starting && <StartDialog station={starting} op={op} now={now} onClose={() => setStarting(null)} />}
      {drawerStation && drawerPlay && (
        <PlayDrawer
          station={drawerStation}
          play={drawerPlay}
          now={now}
          op={op}
          onClose={() => setDrawer(null)}
          onCheckout={() => {
            setDrawer(null);
            setCheckout({ session: drawerPlay.id, station: drawerStation.name });
          }}
        />
      )}
      {checkout && (
        <CheckoutDialog
          mode="session"
          sessionID={checkout.session}
          stationName={checkout.station}
          onDone={() => {
            setCheckout(null);
            void store.refreshState();
          }}
        />
      )}
    </div>
  );
}
