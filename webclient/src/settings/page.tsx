// The settings page: its tabs by the route's parameter, the badge of a tab
// with unsaved changes, and the question before such a tab is left.
import type { ComponentType } from "preact";
import { useEffect, useLayoutEffect, useState } from "preact/hooks";

import type { PageProps } from "../lib/route";
import { Tabs, tabID } from "../ui/ui";
import { BackupTab } from "./backup-tab";
import { BillingTab, GeneralTab, PaymentTab, SessionTab } from "./config";
import type { TabProps } from "./frame";
import { EnvironmentTab, SystemTab, UpdateTab } from "./program";
import { StationsTab } from "./stations-tab";
import { TariffsTab } from "./tariffs-tab";
import { UsersTab } from "./users-tab";
import "./settings.css";

export const kSettingsTabs: { id: string; label: string; tab: ComponentType<TabProps> }[] = [
  { id: "update", label: "به‌روزرسانی", tab: UpdateTab },
  { id: "environment", label: "محیط تست و کاری", tab: EnvironmentTab },
  { id: "general", label: "عمومی", tab: GeneralTab },
  { id: "stations", label: "ایستگاه‌ها", tab: StationsTab },
  { id: "tariffs", label: "تعرفه‌ها", tab: TariffsTab },
  { id: "billing", label: "محاسبه و گرد کردن", tab: BillingTab },
  { id: "payment", label: "پرداخت", tab: PaymentTab },
  { id: "session", label: "جلسات و بوفه", tab: SessionTab },
  { id: "users", label: "کاربران", tab: UsersTab },
  { id: "backup", label: "پشتیبان‌گیری", tab: BackupTab },
  { id: "system", label: "سیستم", tab: SystemTab },
];

// Asked before a tab with unsaved changes is left, whichever way.
export const kLeaveAsk = {
  title: "تغییرات ذخیره نشده",
  text: "در این بخش تغییراتی دارید که هنوز ذخیره نشده‌اند. بدون ذخیره خارج می‌شوید؟",
  okText: "خروج بدون ذخیره",
  danger: true,
};

export function SettingsPage({ param, navigate, guardLeave }: PageProps) {
  const current = kSettingsTabs.find((t) => t.id === param) ?? kSettingsTabs.find((t) => t.id === "general")!;
  const [dirty, setDirty] = useState(false);
  // The shell asks before any way out of a dirty tab: another tab, another
  // page, the browser's Back, a reload.
  useLayoutEffect(() => guardLeave?.(dirty ? kLeaveAsk : null), [dirty]);
  useLayoutEffect(() => () => guardLeave?.(null), []);
  // On a phone the strip scrolls: the chosen tab is brought into it.
  useEffect(
    () =>
      document
        .getElementById(tabID("settings-tab", current.id))
        ?.scrollIntoView({ block: "nearest", inline: "nearest" }),
    [],
  );
  const Tab = current.tab;
  return (
    <div class="settings-page">
      <div class="page-head">
        <h1>تنظیمات نرم‌افزار</h1>
        {dirty && <span class="chip tone-warn unsaved">ذخیره نشده</span>}
      </div>
      <div class="settings-tabs">
        <Tabs
          id="settings-tab"
          label="بخش‌های تنظیمات"
          panel="settings-panel"
          items={kSettingsTabs.map((t) => ({ value: t.id, label: t.label }))}
          value={current.id}
          onChange={(id) => id !== current.id && navigate("settings", id)}
        />
      </div>
      <div
        class="settings-body"
        id="settings-panel"
        role="tabpanel"
        aria-labelledby={tabID("settings-tab", current.id)}
      >
        <Tab key={current.id} onDirty={setDirty} navigate={navigate} />
      </div>
    </div>
  );
}
