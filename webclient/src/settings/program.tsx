// The tabs about the program itself: its updates, its workspace, and the
// system tab with its information, the action log and the shutdown.
import { useEffect, useRef, useState } from "preact/hooks";
import { Briefcase, Download, FlaskConical, History, Power, RefreshCw, RotateCw, ShieldCheck } from "lucide-preact";

import { errorText, RequestError } from "../lib/api";
import { dateTime } from "../lib/calendar";
import { digits } from "../lib/format";
import type { InstallAnswer, LogList, SystemInfo, UpdateInfo } from "../lib/records";
import { kModeLabels, switchWorkspace } from "../lib/workspace";
import { useLoad, useOperation, useServices, useStore } from "../ui/context";
import { Button, Callout, KeyValue, Logo, Spinner } from "../ui/ui";
import { Section, type TabProps } from "./frame";
import { actionLabel, detailsText } from "./logs";
import { pingVersion, waitForVersion } from "./restart";

type Phase = { step: "idle" } | { step: "installing" } | { step: "waiting"; version: string } | { step: "timeout" };

export function UpdateTab(_: TabProps) {
  const { store, api } = useServices();
  const installed = useStore((s) => s.boot?.system?.version ?? "");
  const [info, setInfo] = useState<UpdateInfo | null>(() => store.updateInfo);
  const [checked, setChecked] = useState(false);
  const [checking, setChecking] = useState(false);
  const [error, setError] = useState("");
  const [phase, setPhase] = useState<Phase>({ step: "idle" });
  const alive = useRef(true);
  useEffect(() => () => void (alive.current = false), []);

  // Only a check that this tab made and the server answered says the
  // version is the latest: a failed one says it was not checked.
  const check = async () => {
    setChecking(true);
    setError("");
    setChecked(false);
    try {
      const r = await api.get<UpdateInfo>("/api/update/check");
      setInfo(r);
      setChecked(true);
    } catch (e) {
      setError(errorText(e));
    } finally {
      setChecking(false);
    }
  };
  const release = info?.available ? (info.release ?? null) : null;
  const install = async () => {
    if (!release || phase.step !== "idle") return;
    const ok = await store.confirm({
      title: "نصب به‌روزرسانی",
      text: "ابتدا بازی‌های فعال را تسویه کنید. برنامه پس از دانلود و بررسی فایل، از اطلاعات پشتیبان می‌گیرد و برای نصب بسته می‌شود. سپس دوباره باز خواهد شد.",
      okText: "دانلود و نصب",
    });
    if (!ok) return;
    setError("");
    setPhase({ step: "installing" });
    let version = "";
    try {
      version = (await api.post<InstallAnswer>("/api/update/install")).version || release.version;
    } catch (e) {
      if (e instanceof RequestError && e.status === 401) store.setNeedLogin(true);
      setError(errorText(e));
      setPhase({ step: "idle" });
      return;
    }
    setPhase({ step: "waiting", version });
    const outcome = await waitForVersion(version, {
      ping: pingVersion,
      sleep: (ms) => new Promise((r) => setTimeout(r, ms)),
      now: () => Date.now(),
      alive: () => alive.current,
    });
    if (outcome === "back") location.reload();
    else if (outcome === "timeout") setPhase({ step: "timeout" });
  };

  const notes = Array.isArray(release?.notes) ? release!.notes : [];
  return (
    <>
      <Section
        title="به‌روزرسانی برنامه"
        icon={<Download size={20} class="glow-icon" />}
        desc="نسخه‌های تازه از سایت سازنده دریافت می‌شوند. اطلاعات مجموعه و محیط‌ها با به‌روزرسانی حفظ می‌شوند."
      >
        <KeyValue k="نسخه نصب‌شده" v={<bdi dir="ltr">{digits(installed || "—")}</bdi>} />
        <div class="actions update-actions">
          <Button
            variant="subtle"
            icon={<RefreshCw size={16} />}
            loading={checking}
            disabled={phase.step !== "idle"}
            onClick={check}
          >
            بررسی به‌روزرسانی
          </Button>
        </div>
        {error && <Callout type="danger">{error}</Callout>}
        {release ? (
          <div class="release">
            <p>
              <strong>{"نسخهٔ " + release.version + " آمادهٔ دریافت است."}</strong>
            </p>
            <p class="muted">
              {"اندازهٔ دانلود: " + digits(Math.ceil((Number(release.size) || 0) / 1048576)) + " مگابایت"}
            </p>
            {notes.length > 0 && (
              <ul class="notes">
                {notes.map((n, i) => (
                  <li key={i}>{n}</li>
                ))}
              </ul>
            )}
            {!info?.can_install && <Callout>نصب خودکار مخصوص نسخهٔ ویندوز ۶۴ بیتی است.</Callout>}
            {phase.step === "installing" && (
              <p class="set-status">
                <Spinner /> در حال دریافت و بررسی بسته؛ این صفحه را باز نگه دارید…
              </p>
            )}
            {phase.step === "waiting" && (
              <p class="set-status">
                <Spinner /> نصب در حال انجام است؛ منتظر بازشدن برنامه هستیم…
              </p>
            )}
            {phase.step === "timeout" && (
              <Callout type="danger">
                راه‌اندازی دوباره تأیید نشد. اگر برنامه باز نشده، از آیکن کوروانت روی دسکتاپ اجرا کنید.
              </Callout>
            )}
            <Button
              icon={<Download size={18} />}
              disabled={!info?.can_install || phase.step !== "idle"}
              loading={phase.step === "installing"}
              onClick={install}
            >
              {"دانلود و نصب نسخهٔ " + release.version}
            </Button>
          </div>
        ) : checked ? (
          <p class="ok-text">آخرین نسخهٔ منتشرشده را دارید.</p>
        ) : (
          error && <p class="muted">وجود نسخهٔ تازه بررسی نشد؛ پس از رفع خطا دوباره بررسی کنید.</p>
        )}
        <ul class="assurances">
          <li>
            <ShieldCheck size={16} /> پشتیبان خودکار پیش از نصب
          </li>
          <li>
            <ShieldCheck size={16} /> بررسی اصالت و کامل‌بودن بسته
          </li>
        </ul>
      </Section>
    </>
  );
}

export function EnvironmentTab(_: TabProps) {
  const { store, api } = useServices();
  const ws = useStore((s) => s.boot?.workspace ?? null);
  const mode = ws?.mode ?? "";
  const modes = ["demo", "work", ...(ws?.legacy_available ? ["legacy"] : [])];
  const icons: Record<string, preact.ComponentChildren> = {
    demo: <FlaskConical size={18} />,
    work: <Briefcase size={18} />,
    legacy: <History size={18} />,
  };
  return (
    <Section title="انتخاب محیط" desc={"محیط فعلی: " + (kModeLabels[mode] ?? mode)}>
      <p>
        هر محیط، موجودی، فروش، مشتریان و پشتیبان‌های خودش را دارد. تغییر محیط اطلاعات را حذف نمی‌کند. پیش از خروج از
        محیط کاری، بازی‌های فعال را تسویه کنید.
      </p>
      <div class="actions">
        {modes.map((m) => (
          <Button
            key={m}
            variant={m === "work" ? "primary" : "cyan"}
            icon={icons[m]}
            disabled={m === mode}
            onClick={() => void switchWorkspace(store, api, m)}
          >
            {kModeLabels[m] ?? m}
          </Button>
        ))}
      </div>
    </Section>
  );
}

export function SystemTab(_: TabProps) {
  const { store, api } = useServices();
  const [stopped, setStopped] = useState(false);
  const op = useOperation();
  const system = useLoad(() => api.get<SystemInfo>("/api/system"), []).data;
  const log = useLoad(async () => {
    const r = await api.get<LogList>("/api/logs", { limit: 200 });
    return Array.isArray(r.items) ? r.items : [];
  }, []);
  const logs = log.data ?? [];
  const readLogs = log.load;

  // The final screen only once the server said it stops: a refused request
  // (an operator's token, a server already gone) must not claim a stop.
  const shutdown = async () => {
    const ok = await store.confirm({
      title: "خروج از برنامه",
      text: "سرور کوروانت خاموش می‌شود و تا اجرای دوباره فایل برنامه، هیچ دستگاهی به آن دسترسی ندارد. میزهای در حال بازی متوقف نمی‌شوند و زمانشان پس از اجرای دوباره ادامه پیدا می‌کند.",
      okText: "خاموش کن",
      danger: true,
    });
    if (ok) await op.run(() => api.post("/api/system/shutdown"), { after: () => setStopped(true) });
  };

  if (stopped)
    return (
      <div class="panel stopped-screen">
        <Power size={48} class="danger-icon" />
        <h2>برنامه بسته شد</h2>
        <p class="muted">برای کار دوباره، میانبر کوروانت را روی دسکتاپ اجرا کنید.</p>
      </div>
    );
  const text = (v: string | number | undefined) => (v === undefined || v === "" || v === 0 ? "—" : v);
  const urls = Array.isArray(system?.urls) ? system!.urls : [];
  return (
    <>
      <div class="panel about-card">
        <Logo size={64} />
        <div>
          <h2>
            کوروانت{" "}
            <bdi class="muted" dir="ltr">
              {system?.version ? "v" + system.version : ""}
            </bdi>
          </h2>
          <p>
            نرم‌افزار مدیریت گیم‌نت: میزها و زمان بازی، بوفه و انبار، مشتریان و کیف پول، صندوق و گزارش‌ها، و جام‌ها.
          </p>
          <p class="tone-accent">ساخته شده برای گیمرها</p>
        </div>
      </div>
      <Section title="اطلاعات سیستم">
        <KeyValue k="نسخه" v={<bdi dir="ltr">{text(system?.version)}</bdi>} />
        <KeyValue k="پورت" v={system?.port ? digits(system.port) : "—"} />
        <KeyValue k="زمان اجرای برنامه" v={system?.started_at ? dateTime(system.started_at) : "—"} />
        <KeyValue
          k="پوشه اطلاعات"
          v={
            <bdi class="as-typed path" dir="ltr">
              {text(system?.data_dir)}
            </bdi>
          }
        />
        <KeyValue
          k="فایل پایگاه داده"
          v={
            <bdi class="as-typed path" dir="ltr">
              {text(system?.db_path)}
            </bdi>
          }
        />
        {urls.length > 0 && (
          <div class="urls">
            <span class="muted">آدرس‌های دسترسی (از گوشی یا تبلت در همین شبکه)</span>
            {urls.map((u) => (
              <a key={u} class="as-typed" dir="ltr" href={u} target="_blank" rel="noopener noreferrer">
                {u}
              </a>
            ))}
          </div>
        )}
      </Section>
      <Section
        title="گزارش رویدادها"
        desc="آخرین ۲۰۰ کار انجام‌شده در برنامه (برای کنترل اپراتورها)."
        actions={
          <Button size="sm" variant="ghost" icon={<RotateCw size={16} />} onClick={() => void readLogs()}>
            بارگذاری دوباره
          </Button>
        }
      >
        <div class="table-wrap" tabIndex={0}>
          <table class="set-table log-table">
            <thead>
              <tr>
                <th>زمان</th>
                <th>کاربر</th>
                <th>عملیات</th>
                <th>جزئیات</th>
              </tr>
            </thead>
            <tbody>
              {logs.map((l) => (
                <tr key={l.id}>
                  <td class="nowrap">{dateTime(l.at)}</td>
                  <td>{l.user || "—"}</td>
                  <td class="nowrap">{actionLabel(l.action)}</td>
                  <td>{detailsText(l.details)}</td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      </Section>
      <Section
        title="خاموش کردن برنامه"
        icon={<Power size={20} class="danger-icon" />}
        desc="سرور و همه دستگاه‌های متصل از کار می‌افتند تا برنامه دوباره اجرا شود."
      >
        <Button variant="danger" icon={<Power size={16} />} loading={op.busy} onClick={() => void shutdown()}>
          خاموش کردن برنامه
        </Button>
      </Section>
    </>
  );
}
