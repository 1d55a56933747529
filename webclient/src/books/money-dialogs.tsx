// The three dialogs that move a customer's money: a wallet charge with its
// gift, a payout of the wallet and a debt's settlement. Each sends once: a
// second press while its request runs does nothing, and a failure keeps the
// dialog open with the server's text.
import { useState } from "preact/hooks";
import { HandCoins, Undo2, Wallet } from "lucide-preact";

import { digits, formatSettings, money } from "../lib/format";
import type { CustomerAnswer, CustomerLite } from "../lib/records";
import { useOperation, useServices, useStore } from "../ui/context";
import { useRadioGroup } from "../ui/radio";
import { Button, Field, KeyValue, Modal, MoneyInput, TextInput } from "../ui/ui";
import {
  canCharge,
  canPayout,
  canSettle,
  halfOfDebt,
  methodChoices,
  payoutHint,
  preselectedMethod,
  settledText,
  settleHint,
  shownName,
  type MethodChoice,
} from "./books";

export interface MoneyDialogProps {
  customer: CustomerLite;
  onClose(): void;
  // After the change is stored and announced.
  onDone(): void;
}

function useChoices(withWallet: boolean, customer: CustomerLite): [MethodChoice[], string] {
  const { methods, pay } = useStore((s) => ({ methods: s.methods, pay: s.settings.payment }));
  const choices = methodChoices(
    methods,
    withWallet ? { allowed: pay?.allow_wallet !== false, balance: Number(customer.wallet) } : undefined,
  );
  return [choices, preselectedMethod(choices, pay?.default_method)];
}

// `label` is the field's own words: a label element names no group.
function MethodPills(props: { label: string; choices: MethodChoice[]; value: string; onChange(id: string): void }) {
  const radios = useRadioGroup(
    props.choices.map((m) => m.id),
    props.value,
    props.onChange,
  );
  return (
    <div class="pills bk-methods" aria-label={props.label} {...radios.group}>
      {props.choices.map((m) => (
        <button
          type="button"
          key={m.id}
          {...radios.radio(m.id)}
          data-method={m.id}
          class={m.id === props.value ? "tab active" : "tab"}
        >
          <span>{m.name}</span>
          {m.balance !== undefined && <small class="muted">{money(m.balance)}</small>}
        </button>
      ))}
    </div>
  );
}

const kQuick = [50000, 100000, 200000, 500000];

export function WalletChargeDialog({ customer, onClose, onDone }: MoneyDialogProps) {
  const { api } = useServices();
  const op = useOperation();
  const [choices, preset] = useChoices(false, customer);
  const [amount, setAmount] = useState(0);
  const [bonus, setBonus] = useState(0);
  const [method, setMethod] = useState(preset);
  const [note, setNote] = useState("");
  const currency = formatSettings().currency;
  const send = () =>
    op.run(
      () =>
        api.post<CustomerAnswer>(`/api/customers/${customer.id}/wallet`, { amount, bonus, method_id: method, note }),
      {
        success: "کیف پول شارژ شد",
        after: onDone,
      },
    );
  return (
    <Modal
      class="bk-form"
      title={"شارژ کیف پول — " + shownName(customer)}
      icon={<Wallet size={20} />}
      onClose={onClose}
      footer={
        <>
          <Button variant="success" disabled={!canCharge(amount, method)} loading={op.busy} onClick={send}>
            شارژ کن
          </Button>
          <Button variant="ghost" onClick={onClose}>
            انصراف
          </Button>
        </>
      }
    >
      <KeyValue k="موجودی فعلی کیف پول" v={money(customer.wallet)} />
      <Field label="مبلغ دریافتی">
        <MoneyInput value={amount} onChange={setAmount} suffix={currency} />
      </Field>
      <div class="bk-quick">
        {kQuick.map((q) => (
          <Button key={q} size="sm" variant="subtle" onClick={() => setAmount(q)}>
            {money(q, false)}
          </Button>
        ))}
      </div>
      <Field label="هدیه / اعتبار اضافه (اختیاری)" hint="مثلاً با شارژ ۱۰۰ هزار، ۱۰ هزار هدیه">
        <MoneyInput value={bonus} onChange={setBonus} suffix={currency} />
      </Field>
      <Field label="روش دریافت">
        <MethodPills label="روش دریافت" choices={choices} value={method} onChange={setMethod} />
      </Field>
      <Field label="یادداشت">
        <TextInput value={note} onChange={setNote} />
      </Field>
      <p class="bk-result">
        {"اعتبار اضافه‌شده به کیف پول: " +
          money(amount + bonus) +
          " " +
          "— موجودی جدید: " +
          money(Number(customer.wallet) + amount + bonus)}
      </p>
    </Modal>
  );
}

export function WalletPayoutDialog({ customer, onClose, onDone }: MoneyDialogProps) {
  const { api } = useServices();
  const op = useOperation();
  const [choices, preset] = useChoices(false, customer);
  const balance = Number(customer.wallet);
  const [amount, setAmount] = useState(balance);
  const [method, setMethod] = useState(preset);
  const [note, setNote] = useState("");
  const send = () =>
    op.run(
      () =>
        api.post<CustomerAnswer>(`/api/customers/${customer.id}/wallet-withdraw`, { amount, method_id: method, note }),
      {
        success: "مبلغ از کیف پول برگشت داده شد",
        after: onDone,
      },
    );
  return (
    <Modal
      class="bk-form"
      title={"برداشت از کیف پول — " + shownName(customer)}
      icon={<Undo2 size={20} />}
      onClose={onClose}
      footer={
        <>
          <Button variant="warning" disabled={!canPayout(amount, balance, method)} loading={op.busy} onClick={send}>
            برگشت وجه
          </Button>
          <Button variant="ghost" onClick={onClose}>
            انصراف
          </Button>
        </>
      }
    >
      <KeyValue k="موجودی کیف پول" v={money(balance)} />
      <Field label="مبلغ برگشتی به مشتری" hint={payoutHint(amount, balance) || undefined}>
        <MoneyInput value={amount} onChange={setAmount} suffix={formatSettings().currency} />
      </Field>
      <Field label="روش پرداخت به مشتری">
        <MethodPills label="روش پرداخت به مشتری" choices={choices} value={method} onChange={setMethod} />
      </Field>
      <Field label="یادداشت">
        <TextInput value={note} onChange={setNote} />
      </Field>
    </Modal>
  );
}

export function SettleDialog({ customer, onClose, onDone }: MoneyDialogProps) {
  const { api } = useServices();
  const op = useOperation();
  const [choices, preset] = useChoices(true, customer);
  const debt = Number(customer.debt);
  const wallet = Number(customer.wallet);
  const [amount, setAmount] = useState(debt);
  const [method, setMethod] = useState(preset);
  const [note, setNote] = useState("");
  const half = halfOfDebt(debt);
  const check = { amount, debt, method, wallet };
  const hint = settleHint(check);
  const send = () =>
    op.run(
      () => api.post<CustomerAnswer>(`/api/customers/${customer.id}/settle`, { amount, method_id: method, note }),
      {
        success: settledText(amount, debt),
        after: onDone,
      },
    );
  return (
    <Modal
      class="bk-form"
      title={"تسویه بدهی — " + shownName(customer)}
      icon={<HandCoins size={20} />}
      onClose={onClose}
      footer={
        <>
          <Button variant="success" disabled={!canSettle(check)} loading={op.busy} onClick={send}>
            ثبت پرداخت
          </Button>
          <Button variant="ghost" onClick={onClose}>
            انصراف
          </Button>
        </>
      }
    >
      <KeyValue k="بدهی فعلی" v={<strong class="danger-text">{money(debt)}</strong>} />
      <Field label="مبلغ پرداختی" hint={hint || undefined}>
        <MoneyInput value={amount} onChange={setAmount} suffix={formatSettings().currency} />
      </Field>
      <div class="pills bk-quick">
        <button type="button" class={amount === debt ? "tab active" : "tab"} onClick={() => setAmount(debt)}>
          کل بدهی
        </button>
        {half !== null && (
          <button type="button" class={amount === half ? "tab active" : "tab"} onClick={() => setAmount(half)}>
            نصف بدهی
          </button>
        )}
      </div>
      <Field label="روش پرداخت">
        <MethodPills label="روش پرداخت" choices={choices} value={method} onChange={setMethod} />
      </Field>
      <Field label="یادداشت">
        <TextInput value={note} onChange={setNote} />
      </Field>
      {amount > 0 && amount <= debt && (
        <KeyValue
          k="بدهی باقی‌مانده بعد از پرداخت"
          v={
            debt - amount > 0 ? (
              <strong class="danger-text">{money(debt - amount)}</strong>
            ) : (
              <strong class="ok-text">{digits(0) + " — تسویه کامل"}</strong>
            )
          }
        />
      )}
    </Modal>
  );
}
