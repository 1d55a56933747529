// The application's root: the services, the start-up watchers and the gates.
import { Component, type ComponentChildren } from "preact";
import { useEffect, useLayoutEffect, useMemo } from "preact/hooks";

import { Login } from "./app/login";
import { Splash, UpdateScreen, Welcome } from "./app/screens";
import { kAuthChannel, Shell } from "./app/shell";
import { SetupWizard } from "./setup/wizard";
import { Api } from "./lib/api";
import { gateOf } from "./lib/gates";
import { setSoundEnabled } from "./lib/sound";
import { Store } from "./lib/store";
import { Services, useServices, useStore, type AppServices } from "./ui/context";
import { ConfirmDialog, Toasts } from "./ui/ui";

class Boundary extends Component<{ children: ComponentChildren }, { failed: boolean }> {
  state = { failed: false };
  static getDerivedStateFromError() {
    return { failed: true };
  }
  render() {
    if (!this.state.failed) return this.props.children;
    return (
      <main class="splash">
        <h1>بارگذاری برنامه کامل نشد</h1>
        <p>اطلاعات شما محفوظ است؛ برنامه را دوباره بارگذاری کنید.</p>
        <button type="button" class="btn btn-primary" onClick={() => location.reload()}>
          تلاش دوباره
        </button>
      </main>
    );
  }
}

function useStartup() {
  const { store } = useServices();
  // Before the first paint, not after it: every request of the start goes
  // out at once, as soon as the script has run.
  useLayoutEffect(() => {
    let channel: BroadcastChannel | null = null;
    if (typeof BroadcastChannel !== "undefined") {
      channel = new BroadcastChannel(kAuthChannel);
      channel.onmessage = () => store.setNeedLogin(true);
    }
    const checkMe = async () => {
      try {
        const me = await store.askLogin();
        if (me.required === true && !me.user) store.setNeedLogin(true);
      } catch {
        // the next request tells
      }
    };
    window.addEventListener("focus", checkMe);
    const online = () => void store.watchUpdates("check");
    window.addEventListener("online", online);
    // From a microtask, still before the first paint, but not from within
    // the script's own first run: DevTools records each request's initiator
    // stack (so the browser runs and benchmarks pay it too), and a stack that
    // holds the script's top level has V8 parse all of the script again.
    queueMicrotask(() => {
      void store.watchStart();
      void checkMe();
      store.reloadBoot().then(
        () => store.refreshState(),
        () => undefined,
      );
    });
    const updates = setInterval(() => void store.watchUpdates("status"), 3000);
    return () => {
      channel?.close();
      window.removeEventListener("focus", checkMe);
      window.removeEventListener("online", online);
      clearInterval(updates);
    };
  }, []);

  // The live state while the page is visible and nobody must log in.
  const { boot, ready, every } = useStore((s) => ({ boot: s.boot, ready: !!s.boot && !s.needLogin, every: s.pollMs }));
  useEffect(() => {
    if (!ready) return;
    const t = setInterval(() => {
      if (!document.hidden) void store.refreshState();
    }, every);
    return () => clearInterval(t);
  }, [ready, every, boot]);
}

function Gates() {
  const { store } = useServices();
  useStartup();
  const { gate, bootError } = useStore((s) => ({ gate: gateOf(s), bootError: s.bootError }));
  switch (gate) {
    case "splash":
      return <Splash />;
    case "required-update":
      return (
        <>
          <UpdateScreen required />
          <Toasts />
        </>
      );
    case "boot":
      return <Splash error={bootError} onRetry={() => void store.reloadAll().catch(() => undefined)} />;
    case "login":
      return (
        <div class="backdrop">
          <Login />
          <Toasts />
        </div>
      );
    case "welcome":
    case "setup":
      return (
        <>
          {gate === "welcome" ? <Welcome /> : <SetupWizard />}
          <Toasts />
          <ConfirmDialog />
        </>
      );
    default:
      return (
        <>
          <Shell />
          <Toasts />
          <ConfirmDialog />
        </>
      );
  }
}

export function makeServices(): AppServices {
  let store: Store | null = null;
  const api = new Api({
    onUnauthorized: () => store?.setNeedLogin(true),
    onEnvironmentChanged: () => location.reload(),
  });
  store = new Store(api, {
    setTheme: (theme) => document.documentElement.setAttribute("data-theme", theme),
    setBodyClass: (name, on) => document.body.classList.toggle(name, on),
    setSound: setSoundEnabled,
  });
  return { store, api };
}

export function App() {
  const services = useMemo(makeServices, []);
  return (
    <Boundary>
      <Services.Provider value={services}>
        <Gates />
      </Services.Provider>
    </Boundary>
  );
}
