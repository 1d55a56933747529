// The expenses page: the form that books money paid out, and the expenses of
// a range with their total and their split by category.
import { useEffect, useState } from "preact/hooks";
import { Trash2 } from "lucide-preact";

import { dateTime } from "../lib/calendar";
import { digits, formatSettings, kSep, matchForm, money } from "../lib/format";
import type { Expense, ExpenseList, PaymentMethod } from "../lib/records";
import type { PageProps } from "../lib/route";
import { useLoad, useOperation, useServices, useStore } from "../ui/context";
import { RangeChooser, rangeOf, type ChosenRange } from "../ui/range-chooser";
import { Button, Field, MoneyInput, Panel, RefreshButton, Select, Tabs, TextInput } from "../ui/ui";
import { finite } from "./chart-math";
import { kColors, RankedBars } from "./charts";
import { Figure } from "./parts";
import "./backoffice.css";

export const kExpenseCategories: [string, string][] = [
  ["اجاره", kColors.purple],
  ["حقوق", kColors.cyan],
  ["قبوض", kColors.amber],
  ["خرید بوفه", kColors.lime],
  ["تعمیرات", kColors.red],
  ["اینترنت", kColors.pink],
  ["سایر", ""],
];
const kOther = "سایر";
const listed = (category: string) => kExpenseCategories.find(([c]) => matchForm(c) === matchForm(category));
const colorOf = (category: string) => listed(category)?.[1] || "var(--muted)";

// The method the form starts with: the default when it is offered, else the
// first offered, else cash.
export function preselected(methods: PaymentMethod[], defaultMethod: unknown): string {
  if (typeof defaultMethod === "string" && methods.some((m) => m.id === defaultMethod)) return defaultMethod;
  return methods[0]?.id ?? "cash";
}

// The split by category, largest first; an expense without one is "سایر".
// A category stored without U+200C joins the same one written today, under
// the list's spelling, else the first spelling met.
export function byCategory(items: Pick<Expense, "category" | "amount">[]): { category: string; amount: number }[] {
  const sums = new Map<string, { category: string; amount: number }>();
  for (const e of items) {
    const c = String(e.category ?? "").trim() || kOther;
    const key = matchForm(c);
    const sum = sums.get(key) ?? { category: listed(c)?.[0] ?? c, amount: 0 };
    sum.amount += finite(e.amount);
    sums.set(key, sum);
  }
  return [...sums.values()].sort((a, b) => b.amount - a.amount);
}

export function ExpensesPage(_: PageProps) {
  const { store, api } = useServices();
  const op = useOperation();
  const { methods, allMethods, defaultMethod, isAdmin } = useStore((s) => ({
    methods: s.methods,
    allMethods: Array.isArray(s.settings.payment?.methods) ? s.settings.payment!.methods : [],
    defaultMethod: s.settings.payment?.default_method,
    isAdmin: s.isAdmin,
  }));
  const [category, setCategory] = useState(kOther);
  const [title, setTitle] = useState("");
  const [amount, setAmount] = useState(0);
  const [method, setMethod] = useState(() => preselected(methods, defaultMethod));
  const [note, setNote] = useState("");
  const [range, setRange] = useState<ChosenRange>(() => rangeOf("today", store.clock.now()));
  const methodIDs = methods.map((m) => m.id).join(",");
  useEffect(() => {
    if (!methods.some((m) => m.id === method)) setMethod(preselected(methods, defaultMethod));
  }, [methodIDs]);

  const expenses = useLoad(
    async () => {
      const answer = await api.get<ExpenseList>("/api/expenses", { from: range.from, to: range.to });
      return { items: Array.isArray(answer.items) ? answer.items : [], total: finite(answer.total) };
    },
    [range.from, range.to],
    { failed: (had) => had ?? { items: [], total: 0 } },
  );
  const { data: list, loading, load } = expenses;

  const add = () => {
    if (!(amount > 0)) return store.toast("مبلغ هزینه را وارد کنید", "warn");
    const chosen = category || kOther;
    return op.run(
      () =>
        api.post("/api/expenses", {
          title: title.trim() || chosen,
          category: chosen,
          amount,
          method_id: method,
          note: note.trim(),
        }),
      {
        success: "هزینه ثبت شد",
        reload: "state",
        after: async () => {
          setCategory(kOther);
          setTitle("");
          setAmount(0);
          setNote("");
          setMethod(preselected(methods, defaultMethod));
          await load();
        },
      },
    );
  };
  const remove = async (e: Expense) => {
    const ok = await store.confirm({
      title: "حذف هزینه",
      text: "هزینه «" + e.title + "» به مبلغ " + money(e.amount) + " حذف شود؟",
      okText: "حذف",
      danger: true,
    });
    if (ok)
      await op.run(() => api.del(`/api/expenses/${e.id}`), {
        success: "هزینه حذف شد",
        reload: "state",
        after: () => load(),
      });
  };
  const methodName = (e: Expense) =>
    e.method_name ||
    methods.find((m) => m.id === e.method_id)?.name ||
    allMethods.find((m) => m.id === e.method_id)?.name ||
    e.method_id;
  const items = list?.items ?? [];
  const total = list ? list.total || items.reduce((s, e) => s + finite(e.amount), 0) : 0;
  const currency = formatSettings().currency;

  return (
    <div class="bo-page expenses-page">
      <div class="page-head">
        <h1>هزینه‌ها</h1>
        <div class="page-actions">
          <RefreshButton loading={loading} onClick={() => void load()} />
        </div>
      </div>
      <Panel title="ثبت هزینه جدید" glow>
        <div class="field">
          <span class="field-label">دسته هزینه</span>
          <Tabs
            kind="pills"
            value={category}
            onChange={setCategory}
            items={kExpenseCategories.map(([c]) => ({ value: c, label: c }))}
          />
        </div>
        <div class="form-grid">
          <Field label="عنوان" hint="اگر خالی بماند، نام دسته ثبت می‌شود">
            <TextInput value={title} onChange={setTitle} placeholder="مثلاً قبض برق آبان" />
          </Field>
          <Field label={"مبلغ (" + currency + ")"}>
            <MoneyInput value={amount} onChange={setAmount} />
          </Field>
          <Field label="پرداخت از" hint="نقدی از موجودی صندوق کم می‌شود">
            <Select
              value={method}
              onChange={setMethod}
              options={(methods.length ? methods : [{ id: "cash", name: "نقدی" }]).map((m) => ({
                value: m.id,
                label: m.name,
              }))}
            />
          </Field>
          <Field label="توضیحات">
            <TextInput value={note} onChange={setNote} placeholder="اختیاری" />
          </Field>
        </div>
        <Button variant="danger" loading={op.busy} onClick={() => void add()}>
          ثبت هزینه
        </Button>
      </Panel>
      <RangeChooser value={range} onChange={setRange} />
      <div class="bo-split expenses-split">
        <section class="panel">
          <div class="panel-head">
            <h2>لیست هزینه‌ها</h2>
          </div>
          {items.length === 0 ? (
            <div class="empty small-empty">
              <h3>در این بازه هزینه‌ای ثبت نشده</h3>
              <p class="muted">از فرم بالا هزینه جدید ثبت کنید</p>
            </div>
          ) : (
            <div class="table-wrap" tabIndex={0}>
              <table class="bo-table expenses-table">
                <thead>
                  <tr>
                    <th>زمان</th>
                    <th>عنوان</th>
                    <th>دسته</th>
                    <th>روش</th>
                    <th class="num">مبلغ</th>
                    {isAdmin && (
                      <th>
                        <span class="sr-only">عملیات</span>
                      </th>
                    )}
                  </tr>
                </thead>
                <tbody>
                  {items.map((e) => (
                    <tr key={e.id} data-expense={e.id}>
                      <td>{dateTime(e.created_at)}</td>
                      <td class="wrap">
                        {e.title}
                        {e.note && <div class="muted small">{e.note}</div>}
                      </td>
                      <td>
                        <span class="cat-badge" style={{ color: colorOf(e.category || kOther) }}>
                          {e.category || kOther}
                        </span>
                      </td>
                      <td>{methodName(e)}</td>
                      <td class="num neg">{money(e.amount, false)}</td>
                      {isAdmin && (
                        <td>
                          <Button
                            size="sm"
                            variant="ghost"
                            title="حذف"
                            aria-label="حذف"
                            icon={<Trash2 size={15} />}
                            busy={op.busy}
                            onClick={() => void remove(e)}
                          />
                        </td>
                      )}
                    </tr>
                  ))}
                </tbody>
                <tfoot>
                  <tr>
                    <td colSpan={4}>{"جمع (" + currency + ")"}</td>
                    <td class="num neg">{money(total, false)}</td>
                    {isAdmin && <td />}
                  </tr>
                </tfoot>
              </table>
            </div>
          )}
        </section>
        <div>
          <Figure
            big
            label="جمع هزینه‌ها در این بازه"
            value={<span class="neg">{money(total, false)}</span>}
            testid="expenses_total"
            sub={currency + kSep + digits(items.length) + " مورد"}
          />
          <section class="panel" style={{ marginTop: "1rem" }}>
            <div class="panel-head">
              <h2>به تفکیک دسته</h2>
            </div>
            <RankedBars
              color={kColors.red}
              empty="هزینه‌ای ثبت نشده"
              items={byCategory(items).map((c) => ({ key: c.category, label: c.category, value: c.amount }))}
            />
          </section>
        </div>
      </div>
    </div>
  );
}
