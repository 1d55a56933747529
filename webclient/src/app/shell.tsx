// The shell: the sidebar of pages, the top bar with the day's chips, the
// update announcement, the workspace bar and the page of the route, drawn
// from the page table.
import { Component, type ComponentChildren } from "preact";
import { useEffect, useRef, useState } from "preact/hooks";
import { HardDrive, LayoutGrid, Lock, LogOut, WifiOff } from "lucide-preact";

import { longDate, time } from "../lib/calendar";
import { digits, formatSettings, money, number } from "../lib/format";
import { digitsOnly } from "../lib/pin";
import type { User } from "../lib/records";
import { routeHash, type PageID, type Route } from "../lib/route";
import { storageNotice, storageOf } from "../lib/storage";
import type { ConfirmOptions, Store } from "../lib/store";
import { kModeLabels, switchWorkspace, takeArrival } from "../lib/workspace";
import { useNow, useOperation, useServices, useStore } from "../ui/context";
import { Button, Drawer, Field, Logo, Modal, useHeadingFocus } from "../ui/ui";
import { notePage } from "./last-page";
import { allowedPages, parseRoute, type PageInfo } from "./pages";
import { UpdateScreen } from "./screens";

// The route of the location hash, and the way to another. While the page
// holds a guard (unsaved changes), every way out asks first: a press in the
// shell, the browser's Back and Forward or a typed address (put back until
// the question is answered), and a reload or a closed window (the browser's
// own question).
function useRoute(
  isAdmin: boolean,
  store: Store,
): [Route, (page: PageID, param?: string | number) => void, (ask: ConfirmOptions | null) => void] {
  const [hash, setHash] = useState(location.hash);
  const guard = useRef<ConfirmOptions | null>(null);
  const shown = useRef(location.hash);
  const asking = useRef(false);
  const go = (next: string) => {
    shown.current = next;
    if (location.hash !== next) location.hash = next;
    setHash(next);
  };
  // Whether the route may change now: asked once, while no other question is open.
  const mayLeave = async () => {
    if (!guard.current) return true;
    if (asking.current) return false;
    asking.current = true;
    try {
      const ok = await store.confirm(guard.current);
      if (ok) guard.current = null;
      return ok;
    } finally {
      asking.current = false;
    }
  };
  useEffect(() => {
    const onHash = () => {
      const next = location.hash;
      if (next === shown.current) return;
      if (!guard.current) return go(next);
      // The page stays as it is until the question is answered.
      history.replaceState(history.state, "", shown.current || location.pathname + location.search);
      void mayLeave().then((ok) => ok && go(next));
    };
    const onUnload = (e: BeforeUnloadEvent) => {
      if (!guard.current) return;
      e.preventDefault();
      e.returnValue = "";
    };
    window.addEventListener("hashchange", onHash);
    window.addEventListener("beforeunload", onUnload);
    // A route changed between the first drawing and this listener would be
    // lost: the shell would stay on the page it first drew.
    onHash();
    return () => {
      window.removeEventListener("hashchange", onHash);
      window.removeEventListener("beforeunload", onUnload);
    };
  }, []);
  const navigate = (page: PageID, param?: string | number) => {
    const next = routeHash(page, param);
    if (next === location.hash) return;
    void mayLeave().then((ok) => ok && go(next));
  };
  const setGuard = (ask: ConfirmOptions | null) => void (guard.current = ask);
  return [parseRoute(hash, isAdmin), navigate, setGuard];
}

function EnableLoginDialog({ onClose }: { onClose(): void }) {
  const { store, api } = useServices();
  const op = useOperation();
  const [name, setName] = useState("مدیر");
  const [pin, setPin] = useState("");
  const [again, setAgain] = useState("");
  // The administrator made by an earlier try: a retry after a later step
  // failed must not make a second one.
  const [madeID, setMadeID] = useState<number | null>(null);
  const ready = name.trim() !== "" && pin.length >= 4 && pin === again && !op.busy;
  const go = () =>
    op.run(
      async () => {
        if (madeID === null) {
          const r = await api.post<{ user?: User }>("/api/users", {
            name: name.trim(),
            role: "admin",
            pin,
            active: true,
          });
          setMadeID(r?.user?.id ?? 0);
        }
        await api.put("/api/settings", { security: { require_login: true } });
        await api.post("/api/auth/logout");
      },
      {
        after: () => {
          setName("مدیر");
          setPin("");
          setAgain("");
          onClose();
          store.setNeedLogin(true);
        },
      },
    );
  return (
    <Modal
      title="فعال‌سازی ورود و قفل برنامه"
      icon={<Lock size={20} />}
      onClose={onClose}
      footer={
        <Button disabled={!ready} loading={op.busy} onClick={go}>
          ساخت مدیر و فعال‌سازی ورود
        </Button>
      }
    >
      <p>
        یک کاربر مدیر بسازید؛ پس از فعال‌سازی، مشاهدهٔ اطلاعات برنامه به پین نیاز دارد. کاربران بیشتر را از تنظیمات
        کاربران اضافه کنید
      </p>
      <Field label="نام مدیر">
        <input class="input" value={name} onInput={(e) => setName(e.currentTarget.value)} />
      </Field>
      <Field label="پین ۴ تا ۸ رقمی">
        <input
          class="input as-typed"
          type="password"
          dir="ltr"
          inputMode="numeric"
          value={pin}
          onInput={(e) => setPin(digitsOnly(e.currentTarget.value, 8))}
        />
      </Field>
      <Field label="تکرار پین">
        <input
          class="input as-typed"
          type="password"
          dir="ltr"
          inputMode="numeric"
          value={again}
          onInput={(e) => setAgain(digitsOnly(e.currentTarget.value, 8))}
        />
      </Field>
    </Modal>
  );
}

export const kAuthChannel = "qrv-auth";

// While the server is out of reach (two polls unanswered): a bar that stays
// until a poll is answered. It only tells, over dialogs too, and takes
// neither the focus nor a press.
function ServerBar() {
  const unreachable = useStore((s) => s.unreachable);
  return (
    <div class="server-bar-slot" role="status">
      {unreachable && (
        <div class="server-bar">
          <WifiOff size={18} aria-hidden="true" />
          <span>
            <strong>ارتباط با سرور قطع است…</strong>
            <span class="server-bar-more">
              {" هر چند ثانیه دوباره تلاش می‌شود؛ زمان‌های میزها تا وصل شدن به‌روز نیستند."}
            </span>
          </span>
        </div>
      )}
    </div>
  );
}

// While the server's store refuses the shop's writes (a full disk, a file
// that takes no writes): why, and what to do, until the server says the
// writes land again. Each refused write's toast says it too; this stays.
function StorageBar() {
  const notice = storageNotice(useStore((s) => storageOf(s.state, s.boot)));
  return (
    <div class="storage-bar-slot" role="status">
      {notice && (
        <div class="storage-bar">
          <HardDrive size={20} aria-hidden="true" />
          <p>
            <strong>{notice.title}</strong> <span>{notice.text}</span>
          </p>
        </div>
      )}
    </div>
  );
}

function EnvironmentBar() {
  const { store, api } = useServices();
  const { mode, isAdmin } = useStore((s) => ({ mode: s.boot?.workspace?.mode ?? "", isAdmin: s.isAdmin }));
  const op = useOperation();
  // A region named for the workspace, so that a reader meets it among the
  // page's landmarks instead of as loose text between them.
  if (mode === "work")
    return (
      <section class="env-bar env-work" aria-label="محیط کاری">
        <strong>محیط کاری</strong> <span>اطلاعات واقعی مجموعه</span>
      </section>
    );
  return (
    <section class="env-bar env-other" aria-label={kModeLabels[mode] ?? mode}>
      <strong>{kModeLabels[mode] ?? mode}</strong>
      <span>
        {mode === "demo" ? " داده‌ها نمونه‌اند؛ اینجا برای تمرین است." : " داده‌های نصب قبلی شما بدون حذف حفظ شده‌اند."}
      </span>
      {isAdmin && (
        <Button size="sm" variant="warning" onClick={() => switchWorkspace(store, api, "work", true, op)}>
          رفتن به محیط کاری
        </Button>
      )}
    </section>
  );
}

// The shell draws again when its own figures change; the page below it draws
// on its own changes only, or a board of fifty cards would be drawn once more
// for every change of a badge or a chip.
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
      {param && (
        <p class="muted as-typed" dir="ltr">
          {param}
        </p>
      )}
    </div>
  );
}

// The parts of the top bar that change every second, apart, so that the rest
// of the shell is not drawn again with them.
function LongDate() {
  const now = useNow();
  return <span class="muted">{longDate(now)}</span>;
}

function ClockChip() {
  const now = useNow();
  return <span class="chip">{time(now, true)}</span>;
}

// On a phone the sidebar is a bar at the foot of the screen with this many
// pages, each with its word, and a menu of every page: twelve icons in a
// narrow rail say nothing to a finger, which never brings up their titles.
const kPhoneBarPages = 4;

function NavItem(props: { page: PageInfo; active: boolean; badge: number; class: string; onClick(): void }) {
  const Icon = props.page.icon;
  return (
    <button
      type="button"
      class={props.active ? props.class + " active" : props.class}
      aria-current={props.active ? "page" : undefined}
      onClick={props.onClick}
      title={props.page.label}
    >
      <Icon size={20} />
      <span class="nav-label">{props.page.label}</span>
      {props.badge > 0 && <span class="badge">{digits(props.badge)}</span>}
    </button>
  );
}

export function Shell() {
  const { store, api } = useServices();
  const isAdmin = useStore((s) => s.isAdmin);
  const [route, navigate, guardLeave] = useRoute(isAdmin, store);
  const userID = useStore((s) => s.user?.id ?? null);
  const here = routeHash(route.page, route.param);
  useEffect(() => notePage(userID, here), [userID, here]);
  const [dialog, setDialog] = useState(false);
  const [menu, setMenu] = useState(false);
  const [arrived] = useState(takeArrival);
  useHeadingFocus(arrived);
  const op = useOperation();
  const bar = useStore((s) => ({
    shop: s.settings.general?.shop_name || "کوروانت",
    active: s.stations.filter((st) => st.session).length,
    stations: s.stations.length,
    lowStock: Number(s.state?.alerts?.low_stock ?? 0),
    openBills: Number(s.state?.today?.open_bills ?? 0),
    sales: s.state?.today?.sales ?? 0,
    rate: s.state?.today?.rate_per_minute ?? 0,
  }));
  const pages = allowedPages(isAdmin);
  const badges: Partial<Record<PageID, number>> = { inventory: bar.lowStock, bills: bar.openBills };

  const leave = (path: "/api/auth/lock" | "/api/auth/logout") => {
    if (store.boot?.auth?.required !== true) {
      setDialog(true);
      return;
    }
    void op.run(() => api.post(path), {
      after: () => {
        store.setNeedLogin(true);
        if (typeof BroadcastChannel !== "undefined") {
          const ch = new BroadcastChannel(kAuthChannel);
          ch.postMessage("locked");
          ch.close();
        }
      },
    });
  };

  const page = pages.find((p) => p.id === route.page) ?? pages[0];
  const Page = page.page;
  return (
    <div class="shell">
      <nav class="sidebar" aria-label="بخش‌های برنامه">
        <Logo size={44} />
        {pages.map((p, i) => (
          <NavItem
            key={p.id}
            page={p}
            active={p.id === route.page}
            badge={badges[p.id] ?? 0}
            onClick={() => navigate(p.id)}
            class={i >= kPhoneBarPages ? "nav-item past-bar" : "nav-item"}
          />
        ))}
        <button
          type="button"
          class={
            pages.findIndex((p) => p.id === route.page) >= kPhoneBarPages
              ? "nav-item nav-all active"
              : "nav-item nav-all"
          }
          aria-haspopup="dialog"
          onClick={() => setMenu(true)}
        >
          <LayoutGrid size={20} aria-hidden="true" />
          <span class="nav-label">همهٔ بخش‌ها</span>
          {/* A count of a page in the menu (the open bills) is a sign here, and its figure there. */}
          {pages.slice(kPhoneBarPages).some((p) => (badges[p.id] ?? 0) > 0) && (
            <span class="badge nav-sign" aria-hidden="true" />
          )}
        </button>
      </nav>
      <div class="main">
        <header class="topbar">
          <div class="shop">
            <strong>{bar.shop}</strong>
            <LongDate />
          </div>
          <div class="chips">
            <ClockChip />
            <button type="button" class="chip" onClick={() => navigate("stations")}>
              {digits(bar.active)}/{digits(bar.stations)} <small>میز فعال</small>
            </button>
            <button type="button" class="chip" onClick={() => navigate("today")}>
              {number(bar.sales)} <small>{"فروش امروز (" + formatSettings().currency + ")"}</small>
            </button>
            <span class="chip">
              {money(bar.rate, false)} <small>درآمد هر دقیقه</small>
            </span>
          </div>
          <div class="top-actions">
            <Button
              variant="ghost"
              size="sm"
              title="قفل فوری همهٔ نشست‌ها"
              icon={<Lock size={16} />}
              onClick={() => leave("/api/auth/lock")}
            >
              <span class="top-word">قفل</span>
            </Button>
            <Button
              variant="ghost"
              size="sm"
              title="خروج از حساب کاربری"
              icon={<LogOut size={16} />}
              onClick={() => leave("/api/auth/logout")}
            >
              <span class="top-word">خروج از حساب</span>
            </Button>
          </div>
        </header>
        <UpdateScreen required={false} />
        <EnvironmentBar />
        <StorageBar />
        <ServerBar />
        <main class="page" key={page.id}>
          <Still key={page.id + "/" + route.param}>
            {Page ? (
              <Page param={route.param} navigate={navigate} guardLeave={guardLeave} />
            ) : (
              <PagePlaceholder label={page.label} param={route.param} />
            )}
          </Still>
        </main>
      </div>
      {dialog && <EnableLoginDialog onClose={() => setDialog(false)} />}
      {menu && (
        <Drawer title="همهٔ بخش‌ها" class="nav-menu" onClose={() => setMenu(false)}>
          {pages.map((p) => (
            <NavItem
              key={p.id}
              page={p}
              active={p.id === route.page}
              badge={badges[p.id] ?? 0}
              onClick={() => (setMenu(false), navigate(p.id))}
              class="nav-item"
            />
          ))}
        </Drawer>
      )}
    </div>
  );
}
