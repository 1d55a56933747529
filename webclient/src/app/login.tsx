// The login screen: who logs in, the PIN by pad or keyboard, and recovery of
// a forgotten PIN by a code sent to the owner's e-mail.
import { useEffect, useLayoutEffect, useRef, useState } from "preact/hooks";
import { Delete, KeyRound, ShieldCheck, UserRound } from "lucide-preact";

import { errorText, RequestError } from "../lib/api";
import { longDate } from "../lib/calendar";
import { digits } from "../lib/format";
import { addDigit, digitsOnly, keyDigit, kPadRows } from "../lib/pin";
import type { LoginInfo, LoginUser } from "../lib/records";
import { play } from "../lib/sound";
import { useNow, useOperation, useServices, useStore } from "../ui/context";
import { Button, Callout, Field, Logo } from "../ui/ui";
import { landingFor } from "./last-page";

// Without the owner's credential (or an account service) no code can be sent:
// the owner is told what else sets a PIN, and no field asks for a code.
function NoRecovery({ onDone }: { onDone(): void }) {
  return (
    <div class="recovery">
      <Callout>
        بازیابی رمز برای این نصب فعال نیست؛ برای تعیین رمز تازه با مدیر دیگری وارد شوید یا با پشتیبانی تماس بگیرید
      </Callout>
      <Button variant="ghost" onClick={onDone}>
        بازگشت به ورود
      </Button>
    </div>
  );
}

function Recovery({ user, onDone }: { user: LoginUser; onDone(): void }) {
  const { api } = useServices();
  const [code, setCode] = useState("");
  const [pin, setPin] = useState("");
  const [status, setStatus] = useState("");
  const op = useOperation();
  // A failure shows on the status line, not in a toast.
  const inPlace = { failure: () => "", failed: (e: unknown) => setStatus(errorText(e)) };
  const request = () =>
    op.run(() => api.post<{ message?: string }>("/api/auth/recovery/request", { user_id: user.id }), {
      ...inPlace,
      after: (r) => setStatus(String(r?.message ?? "")),
    });
  const complete = () =>
    op.run(() => api.post("/api/auth/recovery/complete", { code, pin }), {
      ...inPlace,
      success: "پین تغییر کرد؛ با پین جدید وارد شوید",
      after: onDone,
    });
  return (
    <div class="recovery">
      <p class="muted">
        کد بازیابی فقط به ایمیل تأییدشدهٔ حساب مالک مجموعه فرستاده می‌شود و برای ارسال آن اینترنت لازم است.
      </p>
      <Button variant="cyan" loading={op.busy} onClick={request}>
        ارسال کد بازیابی به ایمیل
      </Button>
      <Field label="کد شش‌رقمی ایمیل">
        <input
          class="input as-typed"
          dir="ltr"
          inputMode="numeric"
          value={code}
          onInput={(e) => setCode(digitsOnly(e.currentTarget.value, 6))}
        />
      </Field>
      <Field label="پین جدید (۴ تا ۸ رقم)">
        <input
          class="input as-typed"
          type="password"
          dir="ltr"
          inputMode="numeric"
          value={pin}
          onInput={(e) => setPin(digitsOnly(e.currentTarget.value, 8))}
        />
      </Field>
      {status && <p class="status-line">{status}</p>}
      <Button disabled={code.length !== 6 || pin.length < 4} busy={op.busy} onClick={complete}>
        ثبت پین جدید
      </Button>
      <Button variant="ghost" onClick={onDone}>
        بازگشت به ورود
      </Button>
    </div>
  );
}

// Who may log in, as last heard (the screen asks again when it opens); null
// while nothing is known, which is not an empty list: that says nobody may.
function listed(info: LoginInfo | null): LoginUser[] | null {
  if (!info) return null;
  return Array.isArray(info.users) ? info.users : [];
}

export function Login() {
  const { store, api } = useServices();
  const now = useNow();
  const info = useStore((s) => s.loginInfo);
  // The server's word on the shop open now comes first: the bootstrap's
  // settings are out of reach while logins are required (a fresh browser has
  // none) and stale after a restore until the next login.
  const stored = useStore((s) => s.settings.general?.shop_name);
  const shop = info?.shop || stored || "کوروانت";
  const known = listed(info);
  const users = known ?? [];
  const recoveryOffered = info?.recovery === true;
  const [loadError, setLoadError] = useState("");
  const [choice, setChoice] = useState<number | null>(null);
  // The one user listed is chosen from the first drawing on; a user no longer
  // listed is no longer chosen.
  const chosen = users.find((u) => u.id === choice) ?? (users.length === 1 ? users[0] : null);
  const setChosen = (u: LoginUser | null) => setChoice(u ? u.id : null);
  const [pin, setPinState] = useState("");
  // Keys can come faster than renders (Enter right after the last digit):
  // the PIN sent is the one typed so far, not the one last drawn.
  const typed = useRef("");
  const setPin = (next: string | ((p: string) => string)) => {
    typed.current = typeof next === "function" ? next(typed.current) : next;
    setPinState(typed.current);
    if (typed.current) setRefused("");
  };
  const op = useOperation();
  const [shake, setShake] = useState(false);
  const [recovering, setRecovering] = useState(false);
  // A PIN refused, said beside the pad in the toast's words until the next digit.
  const [refused, setRefused] = useState("");
  const pad = useRef<HTMLDivElement>(null);

  const load = async () => {
    setLoadError("");
    try {
      await store.askLogin();
    } catch (e) {
      setLoadError(errorText(e));
    }
  };
  useEffect(() => {
    void load();
  }, []);
  // A PIN typed for a user who has since left the list is not sent for another.
  const gone = choice !== null && !users.some((u) => u.id === choice);
  useLayoutEffect(() => {
    if (!gone) return;
    setChoice(null);
    setPin("");
  }, [gone]);

  const login = () => {
    const pin = typed.current;
    if (!chosen || !pin || op.running()) return;
    void op.run(() => api.post("/api/auth/login", { user_id: chosen.id, pin }), {
      after: async () => {
        play("success");
        // Another user's page is not this one's: the board, or the page this
        // user last had in this tab. Set before the shell reads it.
        const land = landingFor(chosen.id);
        if (land !== null) history.replaceState(history.state, "", land);
        // The shell is drawn from the new user's bootstrap, not from the one
        // before's (whose pages and rights it would show for a moment).
        await store.reloadBoot().catch(() => undefined);
        store.setNeedLogin(false);
        await store.refreshState();
      },
      failure: (e) => {
        const status = e instanceof RequestError ? e.status : 0;
        const text = status === 401 || status === 403 ? "رمز اشتباه است" : errorText(e);
        setRefused(text);
        return text;
      },
      failed: () => {
        play("error");
        setShake(true);
        setTimeout(() => setShake(false), 500);
        setPin("");
      },
    });
  };

  const press = (key: string) => {
    if (op.running()) return;
    play("click");
    if (key === "clear") setPin("");
    else if (key === "back") setPin((p) => p.slice(0, -1));
    else setPin((p) => addDigit(p, key));
  };

  // The chosen user's pad takes the focus: the list that held it is gone,
  // and the digits are typed there.
  const padShown = !!chosen && !recovering;
  useLayoutEffect(() => {
    if (padShown) pad.current?.querySelector<HTMLElement>(".pad-key")?.focus();
  }, [padShown, chosen?.id]);

  // Listening before the pad is drawn, so no key typed at once is lost.
  useLayoutEffect(() => {
    if (!chosen || recovering) return;
    const onKey = (e: KeyboardEvent) => {
      const d = keyDigit(e.key);
      if (d) {
        if (!op.running()) setPin((p) => addDigit(p, d));
      } else if (e.key === "Backspace") {
        if (!op.running()) setPin((p) => p.slice(0, -1));
      } else if (e.key === "Enter") {
        void login();
      } else if (e.key === "Escape") {
        setChosen(null);
        setPin("");
      } else {
        return;
      }
      e.preventDefault();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  });

  return (
    <main class="login-screen">
      <div class="panel login">
        <div class="login-head">
          <Logo size={56} />
          <div>
            <h1>{shop}</h1>
            <p class="muted">{longDate(now)}</p>
          </div>
        </div>
        {loadError && (
          <Callout type="danger">
            {loadError}{" "}
            <Button size="sm" variant="ghost" onClick={load}>
              تلاش دوباره
            </Button>
          </Callout>
        )}
        {!chosen ? (
          !known ? null : users.length ? (
            <>
              <h2>چه کسی وارد می‌شود؟</h2>
              <div class="user-list">
                {users.map((u) => (
                  <button
                    type="button"
                    key={u.id}
                    class="user-pick"
                    onClick={() => {
                      play("click");
                      setChosen(u);
                      setPin("");
                    }}
                  >
                    {u.role === "admin" ? <ShieldCheck size={22} /> : <UserRound size={22} />}
                    <span>{u.name}</span>
                    <small>{u.role === "admin" ? "مدیر" : "اپراتور"}</small>
                  </button>
                ))}
              </div>
            </>
          ) : (
            <div class="empty">
              <h2>کاربری تعریف نشده</h2>
              <p>با مدیر سیستم تماس بگیرید.</p>
            </div>
          )
        ) : recovering ? (
          recoveryOffered ? (
            <Recovery
              user={chosen}
              onDone={() => {
                setRecovering(false);
                setPin("");
              }}
            />
          ) : (
            <NoRecovery onDone={() => setRecovering(false)} />
          )
        ) : (
          <>
            {users.length > 1 && (
              <Button
                variant="ghost"
                size="sm"
                onClick={() => {
                  setChosen(null);
                  setPin("");
                }}
              >
                تغییر کاربر
              </Button>
            )}
            <div class="chosen">
              {chosen.role === "admin" ? <ShieldCheck size={28} /> : <UserRound size={28} />}
              <strong>{chosen.name}</strong>
            </div>
            <div class={shake ? "pin-area shake" : "pin-area"}>
              <div class="pin-dots" role="img" aria-label="پین">
                {Array.from({ length: Math.max(4, pin.length) }, (_, i) => (
                  <span key={i} class={i < pin.length ? "dot on" : "dot"} />
                ))}
              </div>
              {/* What the dots show, for a reader: never the digits themselves. */}
              <p class="pin-said" aria-live="polite">
                {refused || (pin ? digits(pin.length) + " رقم وارد شد" : "")}
              </p>
              <div class="pad" dir="ltr" ref={pad}>
                {kPadRows.flat().map((k) => (
                  <button type="button" key={k} class="pad-key" data-key={k} onClick={() => press(k)}>
                    {k === "clear" ? "پاک" : k === "back" ? <Delete size={20} aria-label="پاک کردن یک رقم" /> : k}
                  </button>
                ))}
              </div>
            </div>
            <Button full size="lg" icon={<KeyRound size={18} />} disabled={!pin} loading={op.busy} onClick={login}>
              ورود
            </Button>
            <button
              type="button"
              class="link"
              onClick={() => {
                setRecovering(true);
                setPin("");
              }}
            >
              پین را فراموش کرده‌ام
            </button>
          </>
        )}
      </div>
    </main>
  );
}
