// The screens before the shell: the splash, the update screens and the
// workspace choice.
import { useState } from "preact/hooks";
import { CheckCircle2, Download, FlaskConical, Briefcase } from "lucide-preact";

import { errorText, RequestError } from "../lib/api";
import { switchWorkspace } from "../lib/workspace";
import { useOperation, useServices, useStore } from "../ui/context";
import { Button, Callout, Logo, Spinner } from "../ui/ui";

export function Splash({ error, onRetry }: { error?: string | null; onRetry?(): void }) {
  return (
    <main class="splash">
      <Logo size={88} />
      <h1 class="glow">کوروانت</h1>
      {error ? (
        <div class="splash-error">
          <Callout type="danger">{error}</Callout>
          <Button onClick={onRetry}>تلاش دوباره</Button>
        </div>
      ) : (
        <Spinner />
      )}
    </main>
  );
}

// The release on offer, as a full screen when it is required, else as an
// announcement above the page that can be put off until the next reload.
export function UpdateScreen({ required }: { required: boolean }) {
  const { store, api } = useServices();
  const info = useStore((s) => s.updateInfo);
  const op = useOperation();
  const [started, setStarted] = useState(false);
  const [error, setError] = useState("");
  const [later, setLater] = useState("");
  if (!info?.available || !info.release) return null;
  const version = info.release.version;
  if (!required && later === version) return null;
  const notes = Array.isArray(info.release.notes) ? info.release.notes : [];
  const Box = required ? "main" : "section";
  const Heading = required ? "h1" : "h2";

  // The failure shows in the announcement itself, not in a toast.
  const install = () => {
    setError("");
    void op.run(() => api.post("/api/update/install"), {
      after: () => setStarted(true),
      failure: () => "",
      failed: (e) => {
        if (e instanceof RequestError && e.status === 401) store.setNeedLogin(true);
        setError(errorText(e));
      },
    });
  };
  const adminLogin = async () => {
    try {
      await api.post("/api/auth/logout");
    } catch {
      // the login screen follows either way
    }
    store.setNeedLogin(true);
  };

  return (
    // The required screen is the document's main content; the banner a
    // region of its own above the page, named by its heading.
    <Box class={required ? "update-screen" : "update-banner panel"} aria-labelledby="update-title">
      <Heading id="update-title">
        {required ? "برای ادامه، به‌روزرسانی ضروری است" : "نسخهٔ تازهٔ کوروانت آماده است"}
      </Heading>
      <p>
        {"نسخهٔ " +
          version +
          " " +
          (required
            ? "— نصب این نسخه برای ورود به محیط کاری لازم است"
            : "— می‌توانید همین حالا نصب کنید یا بعداً از تنظیمات به‌روزرسانی کنید")}
      </p>
      {notes.length > 0 && (
        <ul class="notes">
          {notes.map((n, i) => (
            <li key={i}>{n}</li>
          ))}
        </ul>
      )}
      <p class="muted">
        پیش از نصب، نسخهٔ پشتیبان خودکار گرفته می‌شود و اطلاعات مجموعه حفظ می‌شود.
        {required
          ? " بازی‌های باز حفظ می‌شوند و زمان آن‌ها در فاصلهٔ نصب ادامه دارد."
          : " ابتدا بازی‌های فعال را تسویه کنید."}
      </p>
      {!info.can_install && <p class="muted">برای نصب از نسخهٔ ویندوز ۶۴ بیتی استفاده کنید.</p>}
      {error && <Callout type="danger">{error}</Callout>}
      {started ? (
        <p class="ok-line">
          <CheckCircle2 size={18} /> نصب شروع شد؛ برنامه بسته و با نسخهٔ تازه باز می‌شود. اگر باز نشد، آیکن دسکتاپ را
          بزنید.
        </p>
      ) : (
        <div class="actions">
          <Button icon={<Download size={18} />} loading={op.busy} disabled={!info.can_install} onClick={install}>
            دانلود و نصب به‌روزرسانی
          </Button>
          {required ? (
            <>
              <Button variant="ghost" onClick={adminLogin}>
                ورود با حساب مدیر
              </Button>
              <Button variant="subtle" onClick={() => location.reload()}>
                بررسی دوباره
              </Button>
            </>
          ) : (
            <Button variant="ghost" onClick={() => setLater(version)}>
              بعداً
            </Button>
          )}
        </div>
      )}
    </Box>
  );
}

export function Welcome() {
  const { store, api } = useServices();
  const op = useOperation();
  return (
    <main class="welcome">
      <Logo size={72} />
      <p class="eyebrow">QUORVANTE · شروع یک تجربه تازه</p>
      <h1>اول آشنا شوید، بعد شروع کنید.</h1>
      <p class="lead">
        می‌توانید با میزها، تعرفه‌ها و کالاهای نمونه تمرین کنید؛ یا همین حالا مجموعهٔ خودتان را از صفر راه بیندازید.
      </p>
      <div class="choices">
        <div class="panel choice">
          <h2>
            <FlaskConical size={22} /> محیط تست
          </h2>
          <p>اطلاعات این محیط نمونه است. فروش ثبت کنید، بازی شروع کنید و بخش‌های برنامه را امتحان کنید.</p>
          <ul>
            <li>میز و کالای آماده برای تمرین</li>
            <li>گزارش‌ها و موجودی مستقل از کار واقعی</li>
            <li>امکان رفتن به محیط کاری در هر زمان</li>
          </ul>
          <Button variant="cyan" full onClick={() => switchWorkspace(store, api, "demo", false, op)}>
            ورود به محیط تست
          </Button>
        </div>
        <div class="panel choice">
          <h2>
            <Briefcase size={22} /> محیط کاری
          </h2>
          <p>یک محیط خالی برای اطلاعات واقعی مجموعهٔ شما، با راهنمای قدم‌به‌قدم راه‌اندازی.</p>
          <ul>
            <li>ثبت مشخصات مجموعه و مدیر</li>
            <li>تعریف انبارها، کالاها و موجودی اولیه</li>
            <li>تعریف تعرفه‌های بازی و میزها</li>
          </ul>
          <Button full onClick={() => switchWorkspace(store, api, "work", false, op)}>
            راه‌اندازی محیط کاری
          </Button>
        </div>
      </div>
      <p class="muted">محیط تست و محیط کاری از هم جدا هستند؛ آنچه در محیط تست ثبت می‌کنید به محیط کاری نمی‌رود.</p>
    </main>
  );
}
