// A customer's side panel: the figures, the bills and the ledger, and the
// buttons that charge, pay out, settle, edit and delete.
import { useState } from "preact/hooks";
import { HandCoins, Pencil, Trash2, Undo2, User, Wallet } from "lucide-preact";

import { date, dateTime } from "../lib/calendar";
import { decimal, digits, kSep, money } from "../lib/format";
import type { Customer, CustomerDetail } from "../lib/records";
import { useLoad, useOperation, useServices, useStore } from "../ui/context";
import { openByKey } from "../ui/hooks";
import { Button, Callout, Drawer, EmptyState, Spinner, StatCard, Tabs, tabID } from "../ui/ui";
import { BillDialog } from "./bill-dialog";
import { avatarLetter, billStatus, canDelete, favoursCustomer, reasonLabel, shownName } from "./books";
import { CustomerEditor } from "./customer-editor";
import { SettleDialog, WalletChargeDialog, WalletPayoutDialog } from "./money-dialogs";

type Dialog = "charge" | "payout" | "settle" | "edit" | null;

export function Avatar({ customer }: { customer: Pick<Customer, "name"> }) {
  const letter = avatarLetter(customer);
  return <span class="bk-avatar">{letter || <User size={16} />}</span>;
}

export function CustomerPanel(props: { customerID: number; onClose(): void; onChanged(): void }) {
  const { store, api } = useServices();
  // Only an administrator may delete a customer: an operator is not offered it.
  const isAdmin = useStore((s) => s.isAdmin);
  const op = useOperation();
  const [tab, setTab] = useState("bills");
  const [dialog, setDialog] = useState<Dialog>(null);
  const [bill, setBill] = useState<number | null>(null);

  const read = useLoad(() => api.get<CustomerDetail>(`/api/customers/${props.customerID}`), [props.customerID], {
    inPlace: true,
  });
  const { data: detail, load } = read;
  const failed = read.error !== "";

  const changed = () => {
    void load();
    props.onChanged();
  };
  const done = () => {
    setDialog(null);
    changed();
  };

  const c = detail?.customer;
  const remove = async () => {
    if (!c) return;
    if (!canDelete(c)) {
      store.toast("برای حذف، کیف پول و بدهی مشتری باید صفر باشد", "warn", 4500);
      return;
    }
    const ok = await store.confirm({
      title: "حذف مشتری",
      text: "مشتری «" + shownName(c) + "» حذف شود؟ سوابق فاکتورها باقی می‌ماند.",
      okText: "حذف شود",
      danger: true,
    });
    if (!ok) return;
    await op.run(() => api.del(`/api/customers/${c.id}`), {
      success: "مشتری حذف شد",
      after: () => {
        props.onChanged();
        props.onClose();
      },
    });
  };

  const footer = c && (
    <div class="bk-panel-foot">
      <Button variant="success" icon={<Wallet size={18} />} onClick={() => setDialog("charge")}>
        شارژ کیف پول
      </Button>
      <Button
        variant="warning"
        icon={<HandCoins size={18} />}
        disabled={!(c.debt > 0)}
        onClick={() => setDialog("settle")}
      >
        تسویه بدهی
      </Button>
      {c.wallet > 0 && (
        <Button variant="subtle" icon={<Undo2 size={18} />} onClick={() => setDialog("payout")}>
          برداشت
        </Button>
      )}
      <Button variant="ghost" icon={<Pencil size={18} />} onClick={() => setDialog("edit")}>
        ویرایش
      </Button>
      {isAdmin && (
        <Button
          variant="danger"
          title="حذف مشتری"
          aria-label="حذف مشتری"
          icon={<Trash2 size={18} />}
          loading={op.busy}
          onClick={remove}
        />
      )}
    </div>
  );

  return (
    <>
      <Drawer title={c ? shownName(c) : "مشتری"} class="bk-panel" onClose={props.onClose} footer={footer}>
        {failed && !detail ? (
          <EmptyState icon={<User size={40} />} title="مشتری پیدا نشد" />
        ) : !detail || !c ? (
          <Spinner />
        ) : (
          <div class="bk-customer">
            <div class="bk-customer-head">
              <Avatar customer={c} />
              <div class="bk-name">
                <strong class={String(c.name ?? "").trim() ? "" : "muted"}>{shownName(c)}</strong>
                <small class="muted">
                  {c.phone && <bdi>{digits(c.phone)}</bdi>}
                  {c.phone && kSep}
                  {digits(c.visits) + " بار مراجعه"}
                  {c.discount_percent > 0 && kSep + decimal(c.discount_percent) + "٪ تخفیف"}
                </small>
              </div>
            </div>
            <div class="bk-stats">
              <div class="stat">
                <span class="stat-value">{digits(c.visits)}</span>
                <span class="stat-label">تعداد مراجعه</span>
                <small class="muted">{c.last_visit ? "آخرین: " + date(c.last_visit) : "هنوز مراجعه‌ای ثبت نشده"}</small>
              </div>
              <StatCard label="جمع خرید" value={money(c.total_spent)} />
              <StatCard label="کیف پول" value={<span class={c.wallet > 0 ? "ok-text" : ""}>{money(c.wallet)}</span>} />
              <StatCard
                label="بدهی (نسیه)"
                value={<span class={c.debt > 0 ? "danger-text" : ""}>{money(c.debt)}</span>}
              />
            </div>
            {c.note && <Callout>{c.note}</Callout>}
            <Tabs
              id="customer-tab"
              panel="customer-panel"
              value={tab}
              onChange={setTab}
              items={[
                { value: "bills", label: "فاکتورها (" + digits(detail.bills.length) + ")" },
                { value: "ledger", label: "گردش حساب" },
              ]}
            />
            <div id="customer-panel" role="tabpanel" aria-labelledby={tabID("customer-tab", tab)}>
              {tab === "bills" ? <CustomerBills detail={detail} onOpen={setBill} /> : <Ledger detail={detail} />}
            </div>
          </div>
        )}
      </Drawer>
      {c && dialog === "charge" && <WalletChargeDialog customer={c} onClose={() => setDialog(null)} onDone={done} />}
      {c && dialog === "payout" && <WalletPayoutDialog customer={c} onClose={() => setDialog(null)} onDone={done} />}
      {c && dialog === "settle" && <SettleDialog customer={c} onClose={() => setDialog(null)} onDone={done} />}
      {c && dialog === "edit" && <CustomerEditor customer={c} onClose={() => setDialog(null)} onSaved={done} />}
      {bill !== null && <BillDialog billID={bill} onClose={() => setBill(null)} onChanged={changed} />}
    </>
  );
}

function CustomerBills({ detail, onOpen }: { detail: CustomerDetail; onOpen(id: number): void }) {
  if (!detail.bills.length) return <EmptyState title="فاکتوری ثبت نشده" />;
  return (
    <div class="bk-scroll">
      <table class="bk-table">
        <thead>
          <tr>
            <th>شماره</th>
            <th>تاریخ</th>
            <th>نوع</th>
            <th>مبلغ</th>
            <th>وضعیت</th>
          </tr>
        </thead>
        <tbody>
          {detail.bills.map((b) => {
            const st = billStatus(b.status);
            return (
              <tr
                key={b.id}
                class="bk-row"
                data-bill={b.id}
                tabIndex={0}
                onClick={() => onOpen(b.id)}
                onKeyDown={(e) => openByKey(e, () => onOpen(b.id))}
              >
                <td data-label="شماره">
                  <bdi>{"#" + digits(b.number || b.id)}</bdi>
                </td>
                <td data-label="تاریخ">{dateTime(b.created_at)}</td>
                <td data-label="نوع">{b.type === "session" ? b.station_name || "ایستگاه" : "بوفه"}</td>
                <td data-label="مبلغ" class="bk-num">
                  {money(b.total)}
                </td>
                <td data-label="وضعیت">
                  <span class={`bk-badge bk-tone-${st.tone}`}>{st.label}</span>
                  {b.credit > 0 && b.status !== "void" && <small class="warn-text">{" نسیه " + money(b.credit)}</small>}
                </td>
              </tr>
            );
          })}
        </tbody>
      </table>
    </div>
  );
}

function Ledger({ detail }: { detail: CustomerDetail }) {
  if (!detail.ledger.length)
    return (
      <EmptyState title="گردش حسابی ثبت نشده" text="شارژ کیف پول، خرید با کیف پول و نسیه‌ها اینجا نمایش داده می‌شود" />
    );
  return (
    <div class="bk-scroll" tabIndex={0}>
      <table class="bk-table">
        <thead>
          <tr>
            <th>تاریخ</th>
            <th>حساب</th>
            <th>شرح</th>
            <th>مبلغ</th>
          </tr>
        </thead>
        <tbody>
          {detail.ledger.map((l) => (
            <tr key={l.id} data-ledger={l.ref_type}>
              <td data-label="تاریخ">{dateTime(l.created_at)}</td>
              <td data-label="حساب">
                {l.account === "wallet" ? <span class="ok-text">کیف پول</span> : <span class="danger-text">بدهی</span>}
              </td>
              <td data-label="شرح">
                <div>
                  {reasonLabel(l.ref_type) +
                    (l.ref_type === "bill" || l.ref_type === "void" ? " #" + digits(l.ref_id) : "")}
                </div>
                {l.note && <small class="muted">{l.note}</small>}
              </td>
              <td
                data-label="مبلغ"
                class={favoursCustomer(l.account, l.amount) ? "bk-num ok-text" : "bk-num danger-text"}
              >
                <bdi>{(l.amount > 0 ? "+" : "") + money(l.amount)}</bdi>
              </td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}
