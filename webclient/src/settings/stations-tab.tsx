// The stations tab: the list joined with the live plays, its order, the one
// station editor and the bulk add.
import { useRef, useState } from "preact/hooks";
import { ArrowDown, ArrowUp, Layers, Pencil, Plus, Trash2 } from "lucide-preact";

import { errorText } from "../lib/api";
import { digits, kSep, toAsciiDigits } from "../lib/format";
import type { Station, Tariff } from "../lib/records";
import { useOperation, useServices, useStore } from "../ui/context";
import { KindIcon, kindOf, kKinds, stationColor } from "../ui/kinds";
import { useRadioGroup } from "../ui/radio";
import { Button, Callout, Field, Modal, SaveFoot, Select, TextArea, Toggle } from "../ui/ui";
import { Section, type TabProps } from "./frame";
import { bulkCount, bulkNames, bulkStart, kStationNameMax, reorderedIDs, sortedStations } from "./stations";

const kKindValues = kKinds.map((k) => k.kind);

function KindTiles({ value, onChange }: { value: string; onChange(kind: string): void }) {
  const radios = useRadioGroup(kKindValues, value, onChange);
  return (
    <div class="kind-tiles" aria-label="نوع ایستگاه" {...radios.group}>
      {kKinds.map((k) => (
        <button
          type="button"
          key={k.kind}
          {...radios.radio(k.kind)}
          title={k.name}
          class={value === k.kind ? "kind-tile active" : "kind-tile"}
        >
          <KindIcon kind={k.kind} size={28} />
          <small>{k.short}</small>
        </button>
      ))}
    </div>
  );
}

const tariffOptions = (tariffs: Tariff[]) => tariffs.map((t) => ({ value: String(t.id), label: t.name }));

function StationEditor({ station, tariffs, onClose }: { station: Station | null; tariffs: Tariff[]; onClose(): void }) {
  const { store, api } = useServices();
  const op = useOperation();
  const name = useRef<HTMLInputElement>(null);
  const [s, setS] = useState(() => ({
    name: station?.name ?? "",
    kind: station?.kind ?? "ps5",
    tariff_id: String(station?.tariff_id ?? tariffs[0]?.id ?? ""),
    color: station?.color ?? "",
    active: station?.active ?? true,
    note: station?.note ?? "",
  }));
  const set = (patch: Partial<typeof s>) => setS((v) => ({ ...v, ...patch }));
  const save = () => {
    if (s.name.trim() === "") return store.toast("نام ایستگاه را وارد کنید", "error");
    if (!Number(s.tariff_id)) return store.toast("یک تعرفه برای ایستگاه انتخاب کنید", "error");
    const body = {
      name: s.name.trim(),
      kind: s.kind,
      tariff_id: Number(s.tariff_id),
      note: s.note,
      active: s.active,
      color: s.color,
      sort: station?.sort ?? 0,
    };
    void op.run(() => (station ? api.put(`/api/stations/${station.id}`, body) : api.post("/api/stations", body)), {
      success: station ? "ایستگاه ویرایش شد" : "ایستگاه اضافه شد",
      after: async () => {
        await store.reloadAll().catch(() => undefined);
        onClose();
      },
    });
  };
  return (
    <Modal
      title={station ? "ویرایش ایستگاه" : "ایستگاه جدید"}
      size="lg"
      onClose={onClose}
      initialFocus={name}
      footer={<SaveFoot label={station ? "ذخیره" : "افزودن ایستگاه"} busy={op.busy} onSave={save} onCancel={onClose} />}
    >
      <div class="form-grid">
        <Field label="نام ایستگاه">
          <input
            ref={name}
            class="input"
            maxLength={kStationNameMax}
            value={s.name}
            placeholder="مثلاً PS5 شماره ۱"
            onInput={(e) => set({ name: e.currentTarget.value })}
          />
        </Field>
        <Field label="تعرفه">
          <Select
            value={s.tariff_id}
            placeholder="انتخاب تعرفه"
            options={tariffOptions(tariffs)}
            onChange={(v) => set({ tariff_id: v })}
          />
        </Field>
      </div>
      <div class="field">
        <span class="field-label">نوع ایستگاه</span>
        <KindTiles value={s.kind} onChange={(kind) => set({ kind })} />
      </div>
      <div class="field">
        <span class="field-label">رنگ اختصاصی (اختیاری)</span>
        <span class="color-row">
          <input
            type="color"
            class="color-input"
            aria-label="رنگ اختصاصی"
            value={stationColor(s)}
            onInput={(e) => set({ color: e.currentTarget.value })}
          />
          <Button size="sm" variant={s.color ? "ghost" : "subtle"} onClick={() => set({ color: "" })}>
            پیش‌فرض
          </Button>
        </span>
      </div>
      <div class="field">
        <span class="field-label">وضعیت</span>
        <Toggle
          checked={s.active}
          label={s.active ? "فعال (در صفحه میزها نمایش داده می‌شود)" : "غیرفعال"}
          onChange={(v) => set({ active: v })}
        />
      </div>
      <label class="field">
        <span class="field-label">یادداشت</span>
        <TextArea value={s.note} rows={2} onChange={(v) => set({ note: v })} />
      </label>
    </Modal>
  );
}

function BulkAdd({ tariffs, count: existing, onClose }: { tariffs: Tariff[]; count: number; onClose(): void }) {
  const { store, api } = useServices();
  const op = useOperation(5000);
  const [kind, setKind] = useState("ps5");
  const [count, setCount] = useState("4");
  const [prefix, setPrefix] = useState(kindOf("ps5").short);
  const [start, setStart] = useState(String(existing + 1));
  const [tariff, setTariff] = useState(String(tariffs[0]?.id ?? ""));
  const [made, setMade] = useState<number | null>(null);
  const names = bulkNames(prefix, bulkCount(count), bulkStart(start));
  const run = async () => {
    if (op.running()) return;
    if (!Number(tariff)) {
      store.toast("یک تعرفه انتخاب کنید", "warn");
      return;
    }
    let done = 0;
    setMade(0);
    // One by one, so the first refusal stops the rest and the ones made stay.
    await op.run(
      async () => {
        try {
          for (const n of names) {
            try {
              await api.post("/api/stations", {
                name: n,
                kind,
                tariff_id: Number(tariff),
                active: true,
                note: "",
                color: "",
              });
            } catch (e) {
              store.toast("خطا در ساخت «" + n + "»: " + errorText(e), "error", 5000);
              return;
            }
            setMade(++done);
          }
        } finally {
          if (done > 0) {
            store.toast(digits(done) + " ایستگاه اضافه شد");
            await store.reloadAll().catch(() => undefined);
          }
        }
      },
      { after: () => done === names.length && onClose() },
    );
  };
  return (
    <Modal
      title="افزودن چند ایستگاه یکجا"
      size="lg"
      onClose={onClose}
      footer={
        <>
          <Button loading={op.busy} onClick={() => void run()}>
            {"ساخت " + digits(names.length) + " ایستگاه"}
          </Button>
          <Button variant="ghost" onClick={onClose}>
            بستن
          </Button>
        </>
      }
    >
      <div class="field">
        <span class="field-label">نوع ایستگاه</span>
        <KindTiles
          value={kind}
          onChange={(k) => {
            setKind(k);
            setPrefix(kindOf(k).short);
          }}
        />
      </div>
      <div class="form-grid">
        <Field label="تعداد (حداکثر ۵۰)">
          <input
            class="input"
            inputMode="numeric"
            value={count}
            onInput={(e) => setCount(toAsciiDigits(e.currentTarget.value))}
            onBlur={() => setCount(String(bulkCount(count)))}
          />
        </Field>
        <Field label="پیشوند نام">
          <input
            class="input"
            maxLength={kStationNameMax - 4}
            value={prefix}
            onInput={(e) => setPrefix(e.currentTarget.value)}
          />
        </Field>
        <Field label="شماره شروع">
          <input
            class="input"
            inputMode="numeric"
            value={start}
            onInput={(e) => setStart(toAsciiDigits(e.currentTarget.value))}
            onBlur={() => setStart(String(bulkStart(start)))}
          />
        </Field>
        <Field label="تعرفه">
          <Select value={tariff} placeholder="انتخاب تعرفه" options={tariffOptions(tariffs)} onChange={setTariff} />
        </Field>
      </div>
      <div class="bulk-preview">
        {names.slice(0, 20).map((n) => (
          <span key={n} class="chip">
            {n}
          </span>
        ))}
        {names.length > 20 && <span class="chip">…</span>}
      </div>
      {made !== null && <p class="set-status">{digits(made) + " از " + digits(names.length)}</p>}
    </Modal>
  );
}

export function StationsTab({ navigate }: TabProps) {
  const { store, api } = useServices();
  // The bootstrap's list: a station switched off is off the board, not out of the shop.
  const { stations, tariffs } = useStore((s) => ({ stations: s.shopStations, tariffs: s.list("tariffs") }));
  const [editing, setEditing] = useState<Station | "new" | null>(null);
  const [bulk, setBulk] = useState(false);
  const moving = useOperation();
  const op = useOperation();
  const list = sortedStations(stations);
  const tariffName = (id: number) => tariffs.find((t) => t.id === id)?.name ?? "—";

  const move = (i: number, by: -1 | 1) => {
    const ids = reorderedIDs(list, i, by);
    if (ids)
      void moving.run(() => api.post("/api/stations/reorder", { ids }), {
        after: () => store.reloadAll().catch(() => undefined),
      });
  };
  const remove = async (s: (typeof list)[number]) => {
    if (s.session) {
      store.toast("این ایستگاه جلسه فعال دارد؛ ابتدا آن را تسویه یا لغو کنید", "error");
      return;
    }
    const ok = await store.confirm({
      title: "حذف ایستگاه",
      text: "ایستگاه «" + s.name + "» حذف شود؟ سوابق فاکتورهای قبلی باقی می‌ماند.",
      okText: "حذف شود",
      danger: true,
    });
    if (ok)
      await op.run(() => api.del(`/api/stations/${s.id}`), {
        success: "ایستگاه حذف شد",
        after: () => store.reloadAll().catch(() => undefined),
      });
  };

  return (
    <Section
      title="ایستگاه‌ها"
      desc={digits(list.length) + " ایستگاه؛ ترتیب این فهرست، ترتیب صفحه میزهاست."}
      actions={
        <>
          <Button
            size="sm"
            variant="subtle"
            icon={<Layers size={16} />}
            disabled={!tariffs.length}
            onClick={() => setBulk(true)}
          >
            افزودن چند ایستگاه یکجا
          </Button>
          <Button size="sm" icon={<Plus size={16} />} disabled={!tariffs.length} onClick={() => setEditing("new")}>
            ایستگاه جدید
          </Button>
        </>
      }
    >
      {!tariffs.length && (
        <Callout>
          برای افزودن ایستگاه، ابتدا یک تعرفه بسازید.{" "}
          <button type="button" class="link" onClick={() => navigate("settings", "tariffs")}>
            رفتن به تعرفه‌ها
          </button>
        </Callout>
      )}
      <div class="station-rows">
        {list.map((s, i) => (
          <div class={s.active ? "station-row" : "station-row inactive"} key={s.id} data-station={s.id}>
            <span class="row-num">{digits(i + 1)}</span>
            <KindIcon kind={s.kind} color={stationColor(s)} size={32} />
            <div class="station-main">
              <strong>{s.name}</strong>
              <span class="muted small">{kindOf(s.kind).name + kSep + tariffName(s.tariff_id)}</span>
              {s.note && <span class="muted small">{s.note}</span>}
            </div>
            <span class="station-badges">
              {!s.active && <span class="chip tone-muted">غیرفعال</span>}
              {s.session && <span class="chip tone-cyan">در حال بازی</span>}
            </span>
            <span class="row-buttons">
              <Button
                variant="ghost"
                size="sm"
                title="بالا"
                aria-label={"بالا " + s.name}
                icon={<ArrowUp size={16} />}
                disabled={i === 0}
                busy={moving.busy}
                onClick={() => move(i, -1)}
              />
              <Button
                variant="ghost"
                size="sm"
                title="پایین"
                aria-label={"پایین " + s.name}
                icon={<ArrowDown size={16} />}
                disabled={i === list.length - 1}
                busy={moving.busy}
                onClick={() => move(i, 1)}
              />
              <Button
                variant="ghost"
                size="sm"
                title="ویرایش"
                aria-label={"ویرایش " + s.name}
                icon={<Pencil size={16} />}
                onClick={() => setEditing(s)}
              />
              <Button
                variant="ghost"
                size="sm"
                title="حذف"
                aria-label={"حذف " + s.name}
                icon={<Trash2 size={16} />}
                busy={op.busy}
                onClick={() => void remove(s)}
              />
            </span>
          </div>
        ))}
      </div>
      {editing && (
        <StationEditor
          station={editing === "new" ? null : editing}
          tariffs={tariffs}
          onClose={() => setEditing(null)}
        />
      )}
      {bulk && <BulkAdd tariffs={tariffs} count={list.length} onClose={() => setBulk(false)} />}
    </Section>
  );
}
