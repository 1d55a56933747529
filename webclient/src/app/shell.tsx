// The shell: the sidebar of pages, the top bar with the day's chips, the
// update announcement, the workspace bar and the page of the route.
import { Component, type ComponentChildren } from "preact";
import { useEffect, useState } from "preact/hooks";
import {
  BarChart3, Boxes, Calculator, Coins, Gamepad2, LayoutDashboard, Lock, LogOut, Receipt, Settings,
  ShoppingCart, Trophy, Users, Wallet, type LucideIcon,
} from "lucide-preact";

import { useApp, useNow } from "./context";
import { UpdateScreen } from "./screens";
import { kModeLabels, switchWorkspace } from "./workspace";
import { longDate, time } from "../lib/calendar";
import { digits, formatSettings, money, number } from "../lib/format";
import { digitsOnly } from "../lib/pin";
import { allowedPages, parseRoute, routeHash, type Route } from "../lib/route";
import { Button, Field, Logo, Modal } from "../ui/ui";
import { BoardPage } from "../floor/board";
import { SalePage } from "../floor/sale";

const kIcons: Record<string, LucideIcon> = {
  stations: Gamepad2, today: LayoutDashboard, sale: ShoppingCart, customers: Users, debts: Wallet, bills: Receipt,
  inventory: Boxes, expenses: Coins, workday: Calculator, reports: BarChart3, tournaments: Trophy, settings: Settings,
};

function useRoute(isAdmin: boolean): [Route, (page: string, param?: string | number) => void] {
  const [hash, setHash] = useState(location.hash);
  useEffect(() => {
    const onHash = () => setHash(location.hash);
    window.addEventListener("hashchange", onHash);
    return () => window.removeEventListener("hashchange", onHash);
  }, []);
  const navigate = (page: string, param?: string | number) => {
    const next = routeHash(page, param);
    if (location.hash !== next) location.hash = next;
  };
  return [parseRoute(hash, isAdmin), navigate];
}

function EnableLoginDialog({ onClose }: { onClose(): void }) {
  const { store, api } = useApp();
  const [name, setName] = useState("مدیر");
  const [pin, setPin] = useState("");
  const [again, setAgain] = useState("");
  const [busy, setBusy] = useState(false);
  // The administrator made by an earlier try: a retry after a later step
  // failed must not make a second one.
  const [madeID, setMadeID] = useState<number | null>(null);
  const ready = name.trim() !== "" && pin.length >= 4 && pin === again && !busy;
  const go = async () => {
    setBusy(true);
    try {
      if (madeID === null) {
        const r = await api.post<{ user?: { id?: number } }>("/api/users", { name: name.trim(), role: "admin", pin, active: true });
        setMadeID(r?.user?.id ?? 0);
      }
      await api.put("/api/settings", { security: { require_login: true } });
      await api.post("/api/auth/logout");
      setName("مدیر");
      setPin("");
      setAgain("");
      onClose();
      store.setNeedLogin(true);
    } catch (e) {
      store.toast(e instanceof Error ? e.message : String(e), "error", 4500);
    } finally {
      setBusy(false);
    }
  };
  return (
    <Modal title="فعالسازی ورود و قفل برنامه" icon={<Lock size={20} />} onClose={onClose} footer={
      <Button disabled={!ready} loading={busy} onClick={go}>ساخت مدیر و فعالسازی ورود</Button>
    }>
      <p>یک کاربر مدیر بسازید؛ پس از فعالسازی، مشاهدهٔ اطلاعات برنامه به پین نیاز دارد. کاربران بیشتر را از تنظیمات کاربران اضافه کنید</p>
      <Field label="نام مدیر">
        <input class="input" value={name} onInput={(e) => setName(e.currentTarget.value)} />
      </Field>
      <Field label="پین ۴ تا ۸ رقمی">
        <input class="input as-typed" type="password" dir="ltr" inputMode="numeric" value={pin}
          onInput={(e) => setPin(digitsOnly(e.currentTarget.value, 8))} />
      </Field>
      <Field label="تکرار پین">
        <input class="input as-typed" type="password" dir="ltr" inputMode="numeric" value={again}
          onInput={(e) => setAgain(digitsOnly(e.currentTarget.value, 8))} />
      </Field>
    </Modal>
  );
}

export const kAuthChannel = "qrv-auth";

function EnvironmentBar() {
  const { store, api } = useApp();
  const mode: string = store.boot?.workspace?.mode ?? "";
  if (mode === "work")
    return (
      <div class="env-bar env-work">
        <strong>محیط کاری</strong> <span>اطلاعات واقعی مجموعه</span>
      </div>
    );
  return (
    <div class="env-bar env-other">
      <strong>{kModeLabels[mode] ?? mode}</strong>
      <span>{mode === "demo" ? " دادهها نمونهاند؛ اینجا برای تمرین است." : " دادههای نصب قبلی شما بدون حذف حفظ شدهاند."}</span>
      {store.isAdmin && (
        <Button size="sm" variant="warning" onClick={() => switchWorkspace(store, api, "work")}>رفتن به محیط کاری</Button>
      )}
    </div>
  );
}

// The shell redraws every second for its clock; the page below it redraws on
// its own changes only, or a board of fifty cards would be drawn twice a
// second, once for each clock.
class Still extends Component<{ children: ComponentChildren }> {
  shouldComponentUpdate() {
    return false;
  }
  render() {
    return this.props.children;
  }
}

function PagePlaceholder({ label, param }: { label: string; param: string }) {
  return (
    <div class="panel page-placeholder">
      <h2>{label}</h2>
      <p class="muted">این بخش در این نسخه آماده نیست.</p>
      {param && <p class="muted as-typed" dir="ltr">{param}</p>}
    </div>
  );
}

export function Shell() {
  const { store, api } = useApp();
  const now = useNow();
  const [route, navigate] = useRoute(store.isAdmin);
  const [dialog, setDialog] = useState(false);
  const pages = allowedPages(store.isAdmin);
  const state = store.state;
  const stations = store.stations;
  const active = stations.filter((s) => s.session).length;
  const shop = store.settings.general?.shop_name || "کوروانت";
  const badges: Record<string, number> = {
    inventory: Number(state?.alerts?.low_stock ?? 0),
    bills: Number(state?.today?.open_bills ?? 0),
  };

  const leave = async (path: "/api/auth/lock" | "/api/auth/logout") => {
    if (store.boot?.auth?.required !== true) {
      setDialog(true);
      return;
    }
    try {
      await api.post(path);
      store.setNeedLogin(true);
      if (typeof BroadcastChannel !== "undefined") {
        const ch = new BroadcastChannel(kAuthChannel);
        ch.postMessage("locked");
        ch.close();
      }
    } catch (e) {
      store.toast(e instanceof Error ? e.message : String(e), "error", 4500);
    }
  };

  const page = pages.find((p) => p.id === route.page) ?? pages[0];
  return (
    <div class="shell">
      <nav class="sidebar">
        <Logo size={44} />
        {pages.map((p) => {
          const Icon = kIcons[p.id];
          const badge = badges[p.id] ?? 0;
          return (
            <button type="button" key={p.id} class={p.id === route.page ? "nav-item active" : "nav-item"}
              onClick={() => navigate(p.id)} title={p.label}>
              <Icon size={20} />
              <span class="nav-label">{p.label}</span>
              {badge > 0 && <span class="badge">{digits(badge)}</span>}
            </button>
          );
        })}
      </nav>
      <div class="main">
        <header class="topbar">
          <div class="shop">
            <strong>{shop}</strong>
            <span class="muted">{longDate(now)}</span>
          </div>
          <div class="chips">
            <span class="chip">{time(now, true)}</span>
            <button type="button" class="chip" onClick={() => navigate("stations")}>
              {digits(active)}/{digits(stations.length)} <small>میز فعال</small>
            </button>
            <button type="button" class="chip" onClick={() => navigate("today")}>
              {number(state?.today?.sales ?? 0)} <small>{"فروش امروز (" + formatSettings().currency + ")"}</small>
            </button>
            <span class="chip">
              {money(state?.today?.rate_per_minute ?? 0, false)} <small>درآمد هر دقیقه</small>
            </span>
          </div>
          <div class="top-actions">
            <Button variant="ghost" size="sm" title="قفل فوری همهٔ نشستها" icon={<Lock size={16} />} onClick={() => leave("/api/auth/lock")}>قفل</Button>
            <Button variant="ghost" size="sm" title="خروج از حساب کاربری" icon={<LogOut size={16} />} onClick={() => leave("/api/auth/logout")}>خروج از حساب</Button>
          </div>
        </header>
        <UpdateScreen required={false} />
        <EnvironmentBar />
        <main class="page" key={page.id}>
          <Still key={page.id + "/" + route.param}>
            {page.id === "stations" ? <BoardPage /> : page.id === "sale" ? <SalePage /> : <PagePlaceholder label={page.label} param={route.param} />}
          </Still>
        </main>
      </div>
      {dialog && <EnableLoginDialog onClose={() => setDialog(false)} />}
    </div>
  );
}
