// The first-run wizard of the work workspace, in place of the shell: six
// steps over one draft kept on the server, then the shop written whole and
// the page started again on its login.
import type { ComponentChildren } from "preact";
import { useEffect, useMemo, useReducer, useRef, useState } from "preact/hooks";
import { Check, FlaskConical, Plus, Trash2 } from "lucide-preact";

import { digits, money } from "../lib/format";
import { switchWorkspace } from "../lib/workspace";
import { useServices } from "../ui/context";
import { Button, Callout, Field, KeyValue, Logo, MoneyInput, Select, Spinner, TextInput } from "../ui/ui";
import {
  kCurrencies,
  kLastStep,
  kLimits,
  kSetupKinds,
  kSteps,
  newProduct,
  newStation,
  newTariff,
  removeTariff,
  renameCategory,
  renameWarehouse,
  replaced,
  stockValue,
  typedPin,
  without,
  type SetupDraft,
  type SetupProduct,
  type SetupTariff,
} from "./draft";
import { SetupFlow } from "./flow";
import "./setup.css";

type Edit = (change: (d: SetupDraft) => SetupDraft) => void;

export function SetupWizard() {
  const { store, api } = useServices();
  const flow = useMemo(
    () =>
      new SetupFlow(api, {
        toast: (m) => store.toast(m),
        confirm: (title, text, okText) => store.confirm({ title, text, okText }),
        restart: () => {
          history.replaceState(null, "", location.pathname + location.search);
          location.reload();
        },
      }),
    [],
  );
  const [, bump] = useReducer((n: number, _: void) => n + 1, 0);
  useEffect(() => flow.subscribe(() => bump()), [flow]);
  useEffect(() => void flow.load(), [flow]);

  // Unsaved answers: leaving or reloading the page asks first.
  useEffect(() => {
    const onLeave = (e: BeforeUnloadEvent) => {
      if (flow.saved) return;
      e.preventDefault();
      e.returnValue = "";
    };
    window.addEventListener("beforeunload", onLeave);
    return () => window.removeEventListener("beforeunload", onLeave);
  }, [flow]);

  const toDemo = async () => {
    if (await flow.saveBeforeLeaving()) await switchWorkspace(store, api, "demo");
  };

  const d = flow.draft;
  return (
    <main class="setup">
      <header class="setup-head">
        <Logo size={56} />
        <div class="grow">
          <p class="eyebrow">QUORVANTE · محیط کاری</p>
          <h1>راه‌اندازی مجموعهٔ شما</h1>
          <p class="muted">
            اطلاعات واقعی را وارد کنید. انبار، کالا و میز اختیاری‌اند و بعداً هم قابل افزودن و ویرایش هستند.
          </p>
        </div>
        <Button
          variant="cyan"
          icon={<FlaskConical size={18} />}
          disabled={!d}
          busy={flow.busy}
          onClick={() => void toDemo()}
        >
          محیط تست
        </Button>
      </header>
      {!d ? (
        flow.loadError ? (
          <Callout type="danger">{flow.loadError}</Callout>
        ) : (
          <div class="setup-loading">
            <Spinner />
            <p class="muted">در حال دریافت پیش‌نویس…</p>
          </div>
        )
      ) : (
        <Steps flow={flow} draft={d} />
      )}
    </main>
  );
}

function Steps({ flow, draft: d }: { flow: SetupFlow; draft: SetupDraft }) {
  const heading = useRef<HTMLHeadingElement>(null);
  const [pin, setPin] = useState("");
  const [again, setAgain] = useState("");
  useEffect(() => heading.current?.focus(), [d.step]);
  const edit: Edit = (change) => flow.edit(change);
  const step = d.step;
  const last = step === kLastStep;

  return (
    <>
      <ol class="setup-steps">
        {kSteps.map((title, i) => (
          <li
            key={i}
            class={i === step ? "current" : i < step ? "done" : ""}
            aria-current={i === step ? "step" : undefined}
          >
            <span class="setup-step-no">{i < step ? <Check size={14} /> : digits(i + 1)}</span>
            <span>{title}</span>
          </li>
        ))}
      </ol>
      <section class="panel setup-body">
        <h2 ref={heading} tabIndex={-1} class="setup-title">
          {digits(step + 1) + ". " + kSteps[step]}
        </h2>
        {step === 0 && <ShopStep d={d} edit={edit} />}
        {step === 1 && <PlacesStep d={d} edit={edit} />}
        {step === 2 && <ProductsStep d={d} edit={edit} />}
        {step === 3 && <TariffsStep d={d} edit={edit} />}
        {step === 4 && <StationsStep d={d} edit={edit} />}
        {step === 5 && (
          <ReviewStep
            d={d}
            pin={pin}
            again={again}
            setPin={(v) => (setPin(v), flow.clearMessage())}
            setAgain={(v) => (setAgain(v), flow.clearMessage())}
          />
        )}
        {flow.message && <Callout type="danger">{flow.message}</Callout>}
      </section>
      <footer class="setup-foot">
        <Button variant="ghost" disabled={step === 0} busy={flow.busy} onClick={() => void flow.move(step - 1)}>
          قبلی
        </Button>
        <Button variant="subtle" busy={flow.busy} onClick={() => void flow.move()}>
          ذخیره و ادامه در فرصت بعد
        </Button>
        <span class="muted setup-status">
          {flow.saved ? "پیش‌نویس ذخیره شده" : "با رفتن به مرحلهٔ بعد ذخیره می‌شود"}
        </span>
        {last ? (
          <Button loading={flow.busy} onClick={() => void flow.finish(pin, again)}>
            ثبت نهایی و شروع کار
          </Button>
        ) : (
          <Button loading={flow.busy} onClick={() => void flow.move(step + 1)}>
            ذخیره و مرحلهٔ بعد
          </Button>
        )}
      </footer>
    </>
  );
}

function ShopStep({ d, edit }: { d: SetupDraft; edit: Edit }) {
  return (
    <>
      <div class="setup-grid">
        <Field label="نام مجموعه">
          <TextInput
            value={d.shop}
            maxLength={80}
            placeholder="نام گیم‌نت شما"
            onChange={(v) => edit((x) => ({ ...x, shop: v }))}
          />
        </Field>
        <Field label="نام مدیر">
          <TextInput value={d.admin} maxLength={60} onChange={(v) => edit((x) => ({ ...x, admin: v }))} />
        </Field>
        <Field label="تلفن مجموعه (اختیاری)">
          <TextInput
            value={d.phone}
            maxLength={40}
            class="input as-typed"
            dir="ltr"
            inputMode="tel"
            onChange={(v) => edit((x) => ({ ...x, phone: v }))}
          />
        </Field>
        <Field label="واحد پول">
          <Select
            value={d.currency}
            options={kCurrencies.map((c) => ({ value: c, label: c }))}
            onChange={(v) => edit((x) => ({ ...x, currency: v }))}
          />
        </Field>
      </div>
      <Field label="نشانی مجموعه (اختیاری)">
        <TextInput value={d.address} maxLength={250} onChange={(v) => edit((x) => ({ ...x, address: v }))} />
      </Field>
      <p class="muted setup-note">
        رمز ورود مدیر را در مرحلهٔ نهایی تعیین می‌کنید. همهٔ قیمت‌ها با واحد پول انتخابی شما ثبت می‌شوند.
      </p>
    </>
  );
}

// One list of names: numbered rows, each with its delete button.
function NameList(props: {
  title: string;
  noun: string;
  names: string[];
  max: number;
  onRename(i: number, name: string): void;
  onAdd(): void;
  onRemove(i: number): void;
}) {
  return (
    <div class="panel setup-panel">
      <h3>{props.title}</h3>
      <p class="muted setup-note">هر مورد را جداگانه وارد کنید. اگر نیازی ندارید، این بخش را خالی بگذارید.</p>
      {props.names.map((name, i) => (
        <div class="setup-row" key={i}>
          <span class="setup-no">{digits(i + 1)}</span>
          <TextInput
            value={name}
            maxLength={60}
            aria-label={props.noun + " " + digits(i + 1)}
            onChange={(v) => props.onRename(i, v)}
          />
          <RemoveButton label="حذف ردیف" onClick={() => props.onRemove(i)} />
        </div>
      ))}
      <Button
        variant="ghost"
        size="sm"
        icon={<Plus size={16} />}
        disabled={props.names.length >= props.max}
        onClick={props.onAdd}
      >
        {"افزودن " + props.noun}
      </Button>
    </div>
  );
}

function RemoveButton({ label, onClick }: { label: string; onClick(): void }) {
  return (
    <Button variant="ghost" size="sm" title={label} aria-label={label} icon={<Trash2 size={16} />} onClick={onClick} />
  );
}

function PlacesStep({ d, edit }: { d: SetupDraft; edit: Edit }) {
  return (
    <div class="setup-columns">
      <NameList
        title="انبارها"
        noun="انبار"
        names={d.warehouses}
        max={kLimits.warehouses}
        onRename={(i, v) => edit((x) => renameWarehouse(x, i, v))}
        onAdd={() => edit((x) => ({ ...x, warehouses: [...x.warehouses, ""] }))}
        onRemove={(i) => edit((x) => ({ ...x, warehouses: without(x.warehouses, i) }))}
      />
      <NameList
        title="دسته‌بندی کالاها"
        noun="دسته‌بندی"
        names={d.categories}
        max={kLimits.categories}
        onRename={(i, v) => edit((x) => renameCategory(x, i, v))}
        onAdd={() => edit((x) => ({ ...x, categories: [...x.categories, ""] }))}
        onRemove={(i) => edit((x) => ({ ...x, categories: without(x.categories, i) }))}
      />
    </div>
  );
}

// The choices of a list of names, the stale value kept visible so that the
// step's check can point at it.
function nameOptions(names: string[], current: string) {
  const options = names.filter((n) => n.trim() !== "").map((n) => ({ value: n, label: n }));
  if (current !== "" && !names.includes(current)) options.push({ value: current, label: current });
  return options;
}

function ProductsStep({ d, edit }: { d: SetupDraft; edit: Edit }) {
  const set = (i: number, change: Partial<SetupProduct>) =>
    edit((x) => ({ ...x, products: replaced(x.products, i, { ...x.products[i], ...change }) }));
  const unit = " (" + d.currency + ")";
  return (
    <>
      <p class="muted setup-note">
        {"قیمت‌ها را به " +
          d.currency +
          " وارد کنید. موجودی اولیهٔ هر کالا با قیمت خرید آن ثبت می‌شود و فروش از همان موجودی کم می‌کند."}
      </p>
      {d.products.length === 0 && <p class="setup-empty">هنوز کالایی ثبت نشده. می‌توانید بدون کالا هم ادامه دهید.</p>}
      {d.products.map((p, i) => (
        <Card
          key={i}
          title={"کالا / خدمت " + digits(i + 1)}
          onRemove={() => edit((x) => ({ ...x, products: without(x.products, i) }))}
        >
          <div class="setup-grid">
            <Field label="نام کالا یا خدمت">
              <TextInput value={p.name} maxLength={60} onChange={(v) => set(i, { name: v })} />
            </Field>
            <Field label="کد کالا (اختیاری)">
              <TextInput
                value={p.code}
                maxLength={20}
                class="input as-typed"
                dir="ltr"
                onChange={(v) => set(i, { code: v })}
              />
            </Field>
            <Field label="نوع">
              <Select
                value={p.kind}
                onChange={(v) => set(i, { kind: v === "service" ? "service" : "goods" })}
                options={[
                  { value: "goods", label: "کالا با موجودی" },
                  { value: "service", label: "خدمت بدون موجودی" },
                ]}
              />
            </Field>
            <Field label="دسته‌بندی">
              <Select
                value={p.category}
                placeholder="بدون دسته‌بندی"
                options={nameOptions(d.categories, p.category)}
                onChange={(v) => set(i, { category: v })}
              />
            </Field>
            {p.kind === "goods" && (
              <Field label="انبار">
                <Select
                  value={p.warehouse}
                  placeholder="انتخاب کنید"
                  options={nameOptions(d.warehouses, p.warehouse)}
                  onChange={(v) => set(i, { warehouse: v })}
                />
              </Field>
            )}
            <Field label={"قیمت خرید" + unit}>
              <MoneyInput value={p.cost} onChange={(v) => set(i, { cost: v })} />
            </Field>
            <Field label={"قیمت فروش" + unit}>
              <MoneyInput value={p.price} onChange={(v) => set(i, { price: v })} />
            </Field>
            {p.kind === "goods" && (
              <Field label="موجودی اولیه (عدد)">
                <MoneyInput value={p.stock} onChange={(v) => set(i, { stock: v })} />
              </Field>
            )}
          </div>
        </Card>
      ))}
      <Button
        variant="ghost"
        icon={<Plus size={18} />}
        disabled={d.products.length >= kLimits.products}
        onClick={() => edit((x) => ({ ...x, products: [...x.products, newProduct(x)] }))}
      >
        افزودن کالا یا خدمت
      </Button>
    </>
  );
}

function Card(props: { title: string; onRemove(): void; children: ComponentChildren }) {
  return (
    <div class="panel setup-panel">
      <div class="setup-card-head">
        <h3>{props.title}</h3>
        <RemoveButton label={"حذف " + props.title} onClick={props.onRemove} />
      </div>
      {props.children}
    </div>
  );
}

function TariffsStep({ d, edit }: { d: SetupDraft; edit: Edit }) {
  const set = (i: number, t: SetupTariff) => edit((x) => ({ ...x, tariffs: replaced(x.tariffs, i, t) }));
  const unit = " (" + d.currency + ")";
  return (
    <>
      <p class="muted setup-note">
        هر تعرفه قیمت یک ساعت بازی را برای هر حالت بازی (مثلاً یک دسته یا دو دسته) تعیین می‌کند. ساعات ویژه و رنگ تعرفه
        را بعداً از تنظیمات تغییر دهید.
      </p>
      {d.tariffs.length === 0 && <p class="setup-empty">برای ثبت میز، ابتدا حداقل یک تعرفه تعریف کنید.</p>}
      {d.tariffs.map((t, i) => (
        <Card key={i} title={"تعرفه " + digits(i + 1)} onRemove={() => edit((x) => removeTariff(x, i))}>
          <Field label="نام تعرفه">
            <TextInput
              value={t.name}
              maxLength={60}
              placeholder="مثلاً پلی‌استیشن ۵"
              onChange={(v) => set(i, { ...t, name: v })}
            />
          </Field>
          {t.plans.map((p, j) => (
            <div class="setup-row setup-plan" key={j}>
              <Field label="حالت بازی">
                <TextInput
                  value={p.label}
                  maxLength={40}
                  placeholder="مثلاً دو دسته"
                  onChange={(v) => set(i, { ...t, plans: replaced(t.plans, j, { ...p, label: v }) })}
                />
              </Field>
              <Field label={"قیمت هر ساعت" + unit}>
                <MoneyInput
                  value={p.price}
                  onChange={(v) => set(i, { ...t, plans: replaced(t.plans, j, { ...p, price: v }) })}
                />
              </Field>
              <RemoveButton label="حذف حالت بازی" onClick={() => set(i, { ...t, plans: without(t.plans, j) })} />
            </div>
          ))}
          <Button
            variant="ghost"
            size="sm"
            icon={<Plus size={16} />}
            disabled={t.plans.length >= kLimits.plans}
            onClick={() => set(i, { ...t, plans: [...t.plans, { label: "", price: 0 }] })}
          >
            حالت بازی دیگر
          </Button>
        </Card>
      ))}
      <Button
        variant="ghost"
        icon={<Plus size={18} />}
        disabled={d.tariffs.length >= kLimits.tariffs}
        onClick={() => edit((x) => ({ ...x, tariffs: [...x.tariffs, newTariff()] }))}
      >
        افزودن تعرفه
      </Button>
    </>
  );
}

function StationsStep({ d, edit }: { d: SetupDraft; edit: Edit }) {
  const set = (i: number, change: Partial<SetupDraft["stations"][number]>) =>
    edit((x) => ({ ...x, stations: replaced(x.stations, i, { ...x.stations[i], ...change }) }));
  const tariffs = d.tariffs.map((t, i) => ({ value: String(i), label: t.name.trim() || "تعرفه " + digits(i + 1) }));
  return (
    <>
      <p class="muted setup-note">هر میز یا دستگاه با تعرفهٔ خودش قیمت می‌خورد. نام هر میز باید یکتا باشد.</p>
      {d.stations.length === 0 && (
        <p class="setup-empty">هنوز میزی ثبت نشده؛ بعداً از تنظیمات هم می‌توانید اضافه کنید.</p>
      )}
      {d.stations.map((s, i) => (
        <div class="setup-row setup-station" key={i}>
          <span class="setup-no">{digits(i + 1)}</span>
          <Field label="نام میز">
            <TextInput value={s.name} maxLength={60} onChange={(v) => set(i, { name: v })} />
          </Field>
          <Field label="نوع دستگاه">
            <Select value={s.kind} options={kSetupKinds} onChange={(v) => set(i, { kind: v })} />
          </Field>
          <Field label="تعرفه">
            <Select
              value={s.tariff >= 0 && s.tariff < d.tariffs.length ? String(s.tariff) : ""}
              placeholder="انتخاب کنید"
              options={tariffs}
              onChange={(v) => set(i, { tariff: v === "" ? -1 : Number(v) })}
            />
          </Field>
          <RemoveButton label="حذف ردیف" onClick={() => edit((x) => ({ ...x, stations: without(x.stations, i) }))} />
        </div>
      ))}
      <Button
        variant="ghost"
        icon={<Plus size={18} />}
        disabled={d.tariffs.length === 0 || d.stations.length >= kLimits.stations}
        onClick={() => edit((x) => ({ ...x, stations: [...x.stations, newStation(x)] }))}
      >
        افزودن میز
      </Button>
      {d.tariffs.length === 0 && <p class="muted setup-note">برای افزودن میز، در مرحلهٔ قبل یک تعرفه بسازید.</p>}
    </>
  );
}

function ReviewStep(props: {
  d: SetupDraft;
  pin: string;
  again: string;
  setPin(v: string): void;
  setAgain(v: string): void;
}) {
  const { d } = props;
  return (
    <>
      <div class="setup-review">
        <KeyValue k="مجموعه" v={d.shop.trim()} wraps />
        <KeyValue k="مدیر" v={d.admin.trim()} wraps />
        <KeyValue k="واحد پول" v={d.currency} />
        <KeyValue k="انبارها" v={digits(d.warehouses.length)} />
        <KeyValue k="دسته‌بندی‌ها" v={digits(d.categories.length)} />
        <KeyValue k="کالاها و خدمات" v={digits(d.products.length)} />
        <KeyValue k="تعرفه‌ها" v={digits(d.tariffs.length)} />
        <KeyValue k="میزها" v={digits(d.stations.length)} />
        <KeyValue k={"ارزش موجودی اولیه (" + d.currency + ")"} v={money(stockValue(d), false)} />
      </div>
      <p class="muted setup-note">
        فروش، مشتریان، بدهی و صندوق از صفر شروع می‌شوند. فقط اطلاعاتی که اینجا وارد کرده‌اید ثبت خواهد شد.
      </p>
      <div class="setup-grid">
        <Field label="رمز مدیر (۴ تا ۸ رقم)">
          <input
            class="input as-typed"
            type="password"
            dir="ltr"
            inputMode="numeric"
            autoComplete="new-password"
            value={props.pin}
            onInput={(e) => props.setPin(typedPin(e.currentTarget.value))}
          />
        </Field>
        <Field label="تکرار رمز مدیر">
          <input
            class="input as-typed"
            type="password"
            dir="ltr"
            inputMode="numeric"
            autoComplete="new-password"
            value={props.again}
            onInput={(e) => props.setAgain(typedPin(e.currentTarget.value))}
          />
        </Field>
      </div>
      <p class="muted setup-note">رمز در پیش‌نویس ذخیره نمی‌شود. آن را برای ورود بعدی به خاطر بسپارید.</p>
    </>
  );
}
