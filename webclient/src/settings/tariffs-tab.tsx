// The tariffs tab: the cards with their station counts, the copy, and the
// one tariff editor with its plans and special hours.
import { useMemo, useRef, useState } from "preact/hooks";
import { ArrowDown, ArrowUp, Copy, Moon, Pencil, Plus, Trash2 } from "lucide-preact";

import { kWeekOrder, kWeekdays } from "../lib/calendar";
import { digits, kSep, money, typedMoney } from "../lib/format";
import type { Tariff } from "../lib/records";
import { useOperation, useServices, useStore } from "../ui/context";
import { TimeBox } from "../ui/time-box";
import { Button, Field, Modal, MoneyInput, SaveFoot, Toggle } from "../ui/ui";
import { Section, type TabProps } from "./frame";
import { moved } from "./payment";
import {
  colourName,
  copyOf,
  editedOf,
  kQuickPlans,
  kSwatches,
  newTariff,
  newWindow,
  overnight,
  PlanIDs,
  stationCounts,
  tariffBody,
  tariffCheck,
  toggleDay,
  windowText,
  type EditedTariff,
} from "./tariffs";

function TariffEditor({ start, onClose }: { start: EditedTariff; onClose(): void }) {
  const { store, api } = useServices();
  const op = useOperation();
  const ids = useMemo(() => new PlanIDs(), []);
  const name = useRef<HTMLInputElement>(null);
  const [t, setT] = useState(start);
  const set = (patch: Partial<EditedTariff>) => setT((v) => ({ ...v, ...patch }));
  const setPlans = (plans: EditedTariff["plans"]) => set({ plans });
  const editPlan = (i: number, patch: Partial<EditedTariff["plans"][number]>) =>
    setPlans(t.plans.map((p, j) => (j === i ? { ...p, ...patch } : p)));
  const special = t.special;
  const setSpecial = (patch: Partial<EditedTariff["special"]>) => set({ special: { ...special, ...patch } });
  const editWindow = (i: number, patch: Partial<EditedTariff["special"]["windows"][number]>) =>
    setSpecial({ windows: special.windows.map((w, j) => (j === i ? { ...w, ...patch } : w)) });

  const save = async () => {
    if (op.running()) return;
    const check = tariffCheck(t);
    if (check.warn) return store.toast(check.warn, "warn");
    if (check.zeroPriced) {
      const ok = await store.confirm({
        title: "قیمت صفر",
        text: "برخی حالت‌ها قیمت صفر دارند و رایگان حساب می‌شوند. ادامه می‌دهید؟",
        okText: "بله، ذخیره کن",
      });
      if (!ok) return;
    }
    if (check.windowWarn) return store.toast(check.windowWarn, "warn");
    const body = tariffBody(t);
    await op.run(() => (t.id ? api.put(`/api/tariffs/${t.id}`, body) : api.post("/api/tariffs", body)), {
      success: t.id ? "تعرفه ذخیره شد" : "تعرفه ساخته شد",
      after: async () => {
        await store.reloadAll().catch(() => undefined);
        onClose();
      },
    });
  };

  return (
    <Modal
      title={t.id ? "ویرایش تعرفه" : "تعرفه جدید"}
      size="xl"
      onClose={onClose}
      initialFocus={name}
      class="tariff-editor"
      footer={<SaveFoot label={t.id ? "ذخیره تعرفه" : "ساخت تعرفه"} busy={op.busy} onSave={save} onCancel={onClose} />}
    >
      <Field label="نام تعرفه">
        <input
          ref={name}
          class="input"
          maxLength={60}
          value={t.name}
          placeholder="مثلاً PS5 یا بیلیارد"
          onInput={(e) => set({ name: e.currentTarget.value })}
        />
      </Field>
      <div class="field">
        <span class="field-label">رنگ</span>
        <span class="swatches">
          {kSwatches.map((c) => (
            <button
              type="button"
              key={c}
              class={t.color === c ? "swatch active" : "swatch"}
              style={{ background: c }}
              title={colourName(c)}
              aria-label={colourName(c)}
              aria-pressed={t.color === c}
              onClick={() => set({ color: c })}
            />
          ))}
          <input
            type="color"
            class="color-input"
            aria-label="رنگ دلخواه"
            value={t.color || kSwatches[0]}
            onInput={(e) => set({ color: e.currentTarget.value })}
          />
        </span>
      </div>

      <h3 class="sub-title">حالت‌های قیمت</h3>
      <div class="table-wrap" tabIndex={0}>
        <table class="set-table plans-table">
          <thead>
            <tr>
              <th>#</th>
              <th>عنوان</th>
              <th>قیمت هر ساعت</th>
              <th>قیمت ساعات ویژه</th>
              <th>
                <span class="sr-only">عملیات</span>
              </th>
            </tr>
          </thead>
          <tbody>
            {t.plans.map((p, i) => (
              <tr key={p.id} data-plan={i}>
                <td>{digits(i + 1)}</td>
                <td>
                  <input
                    class="input"
                    aria-label="عنوان حالت"
                    maxLength={40}
                    value={p.label}
                    onInput={(e) => editPlan(i, { label: e.currentTarget.value })}
                  />
                </td>
                <td>
                  <MoneyInput value={p.price} label="قیمت هر ساعت" onChange={(v) => editPlan(i, { price: v })} />
                </td>
                <td>
                  <span class="input-wrap">
                    <input
                      class="input"
                      inputMode="numeric"
                      aria-label="قیمت ویژه"
                      placeholder="۰ = مثل عادی"
                      value={p.special_price ? money(p.special_price, false) : ""}
                      onInput={(e) => editPlan(i, { special_price: typedMoney(e.currentTarget.value) })}
                    />
                  </span>
                </td>
                <td class="row-buttons">
                  <Button
                    variant="ghost"
                    size="sm"
                    title="بالا"
                    aria-label={"بالا " + (p.label || "حالت " + digits(i + 1))}
                    icon={<ArrowUp size={16} />}
                    disabled={i === 0}
                    onClick={() => setPlans(moved(t.plans, i, -1))}
                  />
                  <Button
                    variant="ghost"
                    size="sm"
                    title="پایین"
                    aria-label={"پایین " + (p.label || "حالت " + digits(i + 1))}
                    icon={<ArrowDown size={16} />}
                    disabled={i === t.plans.length - 1}
                    onClick={() => setPlans(moved(t.plans, i, 1))}
                  />
                  <Button
                    variant="ghost"
                    size="sm"
                    title="حذف"
                    aria-label={"حذف حالت " + (p.label || digits(i + 1))}
                    icon={<Trash2 size={16} />}
                    onClick={() => setPlans(t.plans.filter((_, j) => j !== i))}
                  />
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      </div>
      <div class="quick-plans">
        {[...kQuickPlans, ""].map((label) => (
          <Button
            key={label || "custom"}
            size="sm"
            variant="subtle"
            icon={<Plus size={14} />}
            onClick={() => setPlans([...t.plans, { id: ids.next(), label, price: 0, special_price: 0 }])}
          >
            {label || "حالت دلخواه"}
          </Button>
        ))}
      </div>
      <p class="muted small">حالت اول، حالت پیش‌فرض شروع بازی است. قیمت ویژهٔ صفر یعنی همان قیمت عادی.</p>

      <div class="special-block">
        <Toggle checked={special.enabled} label="ساعات ویژه" onChange={(v) => setSpecial({ enabled: v })} />
        {special.enabled && (
          <>
            <Field label="عنوان (روی فاکتور)">
              <input
                class="input"
                value={special.label}
                placeholder="مثلاً ساعات شب"
                onInput={(e) => setSpecial({ label: e.currentTarget.value })}
              />
            </Field>
            {special.windows.map((w, i) => (
              <div class="window-row" key={i} data-window={i}>
                <span class="window-times">
                  <label>
                    از ساعت <TimeBox label="از ساعت" value={w.from} onChange={(v) => editWindow(i, { from: v })} />
                  </label>
                  <label>
                    تا ساعت <TimeBox label="تا ساعت" value={w.to} onChange={(v) => editWindow(i, { to: v })} />
                  </label>
                  {overnight(w) && (
                    <span class="chip tone-warn">
                      <Moon size={14} /> تا بامداد روز بعد
                    </span>
                  )}
                </span>
                <span class="day-chips">
                  <button
                    type="button"
                    class={w.days.length === 0 ? "tab active" : "tab"}
                    onClick={() => editWindow(i, { days: [] })}
                  >
                    همه روزها
                  </button>
                  {kWeekOrder.map((d) => (
                    <button
                      type="button"
                      key={d}
                      class={w.days.includes(d) ? "tab active" : "tab"}
                      aria-pressed={w.days.includes(d)}
                      onClick={() => editWindow(i, { days: toggleDay(w.days, d) })}
                    >
                      {kWeekdays[d]}
                    </button>
                  ))}
                </span>
                <Button
                  size="sm"
                  variant="ghost"
                  icon={<Trash2 size={14} />}
                  onClick={() => setSpecial({ windows: special.windows.filter((_, j) => j !== i) })}
                >
                  حذف بازه
                </Button>
              </div>
            ))}
            <Button
              size="sm"
              variant="subtle"
              icon={<Plus size={14} />}
              onClick={() => setSpecial({ windows: [...special.windows, newWindow()] })}
            >
              افزودن بازه زمانی
            </Button>
          </>
        )}
      </div>
    </Modal>
  );
}

export function TariffsTab(_: TabProps) {
  const { store, api } = useServices();
  const { tariffs, stations } = useStore((s) => ({ tariffs: s.list("tariffs"), stations: s.shopStations }));
  const [editing, setEditing] = useState<EditedTariff | null>(null);
  const ids = useMemo(() => new PlanIDs(), []);
  const op = useOperation();
  const counts = stationCounts(stations);

  const remove = async (t: Tariff) => {
    const used = counts.get(t.id) ?? 0;
    if (used > 0) {
      store.toast(
        "این تعرفه به " + digits(used) + " ایستگاه اختصاص دارد؛ ابتدا تعرفه آن ایستگاه‌ها را عوض کنید",
        "error",
      );
      return;
    }
    const ok = await store.confirm({
      title: "حذف تعرفه",
      text: "تعرفه «" + t.name + "» حذف شود؟",
      okText: "حذف",
      danger: true,
    });
    if (ok)
      await op.run(() => api.del(`/api/tariffs/${t.id}`), {
        success: "تعرفه حذف شد",
        after: () => store.reloadAll().catch(() => undefined),
      });
  };

  return (
    <Section
      title="تعرفه‌ها"
      desc="قیمت هر ساعت بازی برای هر حالت، و ساعات ویژه با قیمت جدا."
      actions={
        <Button size="sm" icon={<Plus size={16} />} onClick={() => setEditing(newTariff(ids))}>
          تعرفه جدید
        </Button>
      }
    >
      <div class="tariff-cards">
        {tariffs.map((t) => {
          const plans = Array.isArray(t.plans) ? t.plans : [];
          const windows = t.special?.enabled && Array.isArray(t.special.windows) ? t.special.windows : [];
          return (
            <div class="panel tariff-card" key={t.id} data-tariff={t.id}>
              <div class="tariff-head">
                <span class="dot" style={{ background: t.color || kSwatches[0] }} />
                <strong>{t.name}</strong>
                <span class="chip">{digits(counts.get(t.id) ?? 0) + " ایستگاه"}</span>
              </div>
              <ul class="plan-list">
                {plans.map((p) => (
                  <li key={p.id}>
                    <span>{p.label}</span>
                    <span class="tone-money">
                      {money(p.price)}
                      {t.special?.enabled && p.special_price > 0 && p.special_price !== p.price && (
                        <small class="tone-accent">{kSep + "ویژه " + money(p.special_price)}</small>
                      )}
                    </span>
                  </li>
                ))}
              </ul>
              {windows.length > 0 && (
                <div class="windows">
                  <Moon size={14} />
                  <span>{(t.special.label ? t.special.label + ": " : "") + windows.map(windowText).join(" | ")}</span>
                </div>
              )}
              <div class="row-buttons">
                <Button
                  size="sm"
                  variant="ghost"
                  icon={<Pencil size={14} />}
                  aria-label={"ویرایش " + t.name}
                  onClick={() => setEditing(editedOf(t, ids))}
                >
                  ویرایش
                </Button>
                <Button
                  size="sm"
                  variant="ghost"
                  icon={<Copy size={14} />}
                  aria-label={"کپی " + t.name}
                  onClick={() => setEditing(copyOf(t, ids))}
                >
                  کپی
                </Button>
                <Button
                  size="sm"
                  variant="ghost"
                  icon={<Trash2 size={14} />}
                  aria-label={"حذف " + t.name}
                  busy={op.busy}
                  onClick={() => void remove(t)}
                >
                  حذف
                </Button>
              </div>
            </div>
          );
        })}
      </div>
      {editing && <TariffEditor start={editing} onClose={() => setEditing(null)} />}
    </Section>
  );
}
