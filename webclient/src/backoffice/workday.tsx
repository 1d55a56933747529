// The cash-day page: the open day against the cash counted so far, its
// close in the order the shop expects (the empty count asked about, the
// danger confirmation, the close, the closed day's dialog), and the history
// of closed days.
import { useEffect, useState } from "preact/hooks";
import { Printer } from "lucide-preact";

import { dateTime, longDate } from "../lib/calendar";
import { digits, kSep, money, typedMoney as typedMoneyOf } from "../lib/format";
import type { CloseAnswer, ClosedDay, Summary, Workday, WorkdayList } from "../lib/records";
import type { PageProps } from "../lib/route";
import type { Store } from "../lib/store";
import { useLoad, useOperation, useServices, useStore } from "../ui/context";
import { printDocument } from "../ui/print";
import {
  Badge,
  Button,
  Callout,
  EmptyState,
  Field,
  Modal,
  MoneyInput,
  Panel,
  RefreshButton,
  Spinner,
  TextArea,
} from "../ui/ui";
import { finite } from "./chart-math";
import { sinceText, useWorkday } from "./open-day";
import { DiffLine, diffText, ExplainNote, SummaryView } from "./parts";
import { dayReportHTML, dayReportPaper } from "./report-print";
import "./backoffice.css";

const kPage = 20;
// The history's columns: the table's head, and each figure's own label where
// a phone draws a day as a card.
const kHistoryCols = {
  opened: "شروع",
  closed: "پایان",
  sales: "فروش",
  received: "دریافتی",
  expected: "مورد انتظار",
  counted: "شمارش‌شده",
  diff: "اختلاف",
  user: "کاربر",
};
const kClosedTitle = "گزارش پایان روز کاری";

function printDay(store: Store, summary: Partial<Summary>, day: Workday | null, title: string, counted: number | null) {
  const paper = dayReportPaper(store.settings.print?.paper);
  const html = dayReportHTML(summary, {
    title,
    subtitle: day?.id ? "روز کاری #" + digits(day.id) : undefined,
    shopName: store.settings.general?.shop_name,
    day,
    counted,
    paper,
    now: store.clock.now(),
  });
  printDocument(html, title, paper);
}

function diffBadge(diff: number) {
  if (diff < 0) return <span class="badge badge-danger">{"کسری " + money(Math.abs(diff))}</span>;
  if (diff > 0) return <span class="badge badge-ok">{"اضافه " + money(Math.abs(diff))}</span>;
  return <span class="badge">{"تراز " + money(0)}</span>;
}

// The dialog of a closed day: just closed (`fresh`), or from the history.
function ClosedDialog(props: { day: Workday; summary: Partial<Summary>; fresh: boolean; onClose(): void }) {
  const { store } = useServices();
  const { day, summary: s } = props;
  const title = props.fresh
    ? "روز کاری #" + digits(day.id) + " بسته شد"
    : "روز کاری #" + digits(day.id) + " — " + longDate(day.opened_at);
  return (
    <Modal
      title={title}
      size="xl"
      onClose={props.onClose}
      class="closed-day"
      footer={
        <>
          <Button
            icon={<Printer size={16} />}
            onClick={() => printDay(store, s, day, kClosedTitle, finite(day.counted_cash))}
          >
            {props.fresh ? "چاپ گزارش" : "چاپ"}
          </Button>
          <Button variant="ghost" onClick={props.onClose}>
            بستن
          </Button>
        </>
      }
    >
      <div class="page-head">
        <Badge>{dateTime(day.opened_at) + " تا " + dateTime(day.closed_at)}</Badge>
        {props.fresh ? (
          <>
            <Badge>{"فروش " + money(s.sales_total ?? day.total_sales)}</Badge>
            <Badge>{"دریافتی " + money(s.received_total ?? day.received)}</Badge>
            {typeof day.diff === "number" && diffBadge(day.diff)}
          </>
        ) : (
          <>
            {day.user && <Badge>{"کاربر: " + day.user}</Badge>}
            {day.note && <Badge>{"یادداشت: " + day.note}</Badge>}
          </>
        )}
      </div>
      <SummaryView s={s} counted={finite(day.counted_cash)} />
    </Modal>
  );
}

function History(props: { reload: number }) {
  const col = kHistoryCols;
  const { api } = useServices();
  // A further page joins the days before it; a failed first one shows none.
  const history = useLoad(
    async (offset: number) => {
      const { items } = await api.get<WorkdayList>("/api/workdays", { limit: kPage, offset });
      const list = Array.isArray(items) ? items : [];
      return { days: list, more: list.length >= kPage };
    },
    null,
    {
      show: (page, had, offset) => ({
        days: [...(offset === 0 ? [] : (had?.days ?? [])), ...page.days],
        more: page.more,
      }),
      failed: (had) => had ?? { days: [], more: false },
    },
  );
  const days = history.data?.days ?? null;
  const more = history.data?.more ?? false;
  useEffect(() => void history.load(0), [props.reload]);
  const opened = useLoad((id: number) => api.get<ClosedDay>(`/api/workdays/${id}`), null);
  const open = opened.data;
  const show = (id: number) => opened.load(id);
  const shown = (days ?? []).filter((d) => d.closed_at > 0);
  return (
    <Panel title="تاریخچه روزهای کاری">
      {days === null ? (
        <Spinner />
      ) : shown.length === 0 ? (
        <EmptyState title="هنوز روز کاری بسته نشده" text="بعد از اولین پایان روز، گزارش‌ها اینجا می‌آیند" />
      ) : (
        <div class="table-wrap" tabIndex={0}>
          <table class="bo-table history-table card-table">
            <thead>
              <tr>
                <th>#</th>
                <th>{col.opened}</th>
                <th>{col.closed}</th>
                <th class="num">{col.sales}</th>
                <th class="num">{col.received}</th>
                <th class="num">{col.expected}</th>
                <th class="num">{col.counted}</th>
                <th class="num">{col.diff}</th>
                <th>{col.user}</th>
                <th>
                  <span class="sr-only">عملیات</span>
                </th>
              </tr>
            </thead>
            <tbody>
              {shown.map((d) => (
                <tr key={d.id} class="clickable" data-day={d.id} onClick={() => void show(d.id)}>
                  <td class="row-rank">{digits(d.id)}</td>
                  <td class="row-name">{dateTime(d.opened_at)}</td>
                  <td data-label={col.closed}>{dateTime(d.closed_at)}</td>
                  <td class="num" data-label={col.sales}>
                    <b>{money(d.total_sales, false)}</b>
                  </td>
                  <td class="num" data-label={col.received}>
                    {money(d.received, false)}
                  </td>
                  <td class="num" data-label={col.expected}>
                    {money(d.expected_cash, false)}
                  </td>
                  <td class="num" data-label={col.counted}>
                    {money(d.counted_cash, false)}
                  </td>
                  <td class={`num ${d.diff < 0 ? "neg" : d.diff > 0 ? "pos" : ""}`} data-label={col.diff}>
                    {money(d.diff, false)}
                  </td>
                  <td data-label={col.user}>{d.user || "—"}</td>
                  <td>
                    <Button size="sm" variant="ghost" onClick={(e) => (e.stopPropagation(), void show(d.id))}>
                      جزئیات
                    </Button>
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
      {more && (
        <Button variant="ghost" loading={history.loading} onClick={() => void history.load(days?.length ?? 0)}>
          نمایش بیشتر
        </Button>
      )}
      {open && (
        <ClosedDialog day={open.workday} summary={open.summary} fresh={false} onClose={() => opened.set(null)} />
      )}
    </Panel>
  );
}

export function WorkdayPage({ navigate }: PageProps) {
  const { api, store } = useServices();
  const op = useOperation();
  const { data, error, loading, load } = useWorkday();
  const playing = useStore((s) => s.stations.filter((st) => st.session).map((st) => st.name));
  const [counted, setCounted] = useState<number | null>(null);
  const [nextCash, setNextCash] = useState<number | null>(0);
  const [note, setNote] = useState("");
  const [closed, setClosed] = useState<ClosedDay | null>(null);
  const [historyKey, setHistoryKey] = useState(0);
  const [now, setNow] = useState(() => store.clock.now());
  useEffect(() => {
    const t = setInterval(() => setNow(store.clock.now()), 30_000);
    return () => clearInterval(t);
  }, [store]);
  const w = data?.workday ?? null;
  const s = data?.summary ?? null;

  const close = () =>
    op.run(
      async () => {
        const shown = s;
        if (counted === null) {
          const go = await store.confirm({
            title: "مبلغ صندوق شمرده نشده",
            text: "مبلغ نقدی شمارش‌شده صندوق را وارد نکرده‌اید. بدون ثبت شمارش، روز کاری بسته شود؟",
            okText: "بله، ببند",
          });
          if (!go) return null;
        }
        const parts = ["فروش این روز کاری: " + money(shown?.sales_total), "دریافتی: " + money(shown?.received_total)];
        if (counted !== null) parts.push(diffText(counted - finite(shown?.expected_cash)));
        if (playing.length)
          parts.push(
            "⚠ " +
              digits(playing.length) +
              " میز هنوز فعال است؛ این بازی‌ها ادامه پیدا می‌کنند و در روز کاری بعدی حساب می‌شوند.",
          );
        const sure = await store.confirm({
          title: "بستن روز کاری",
          text: parts.join(" — "),
          okText: "بستن روز کاری",
          danger: true,
        });
        if (!sure) return null;
        const answer = await api.post<CloseAnswer>("/api/workday/close", {
          counted_cash: counted ?? 0,
          next_opening_cash: nextCash ?? 0,
          note: note.trim(),
        });
        try {
          return await api.get<ClosedDay>(`/api/workdays/${answer.closed.id}`);
        } catch {
          return { workday: answer.closed, summary: shown ?? answer.summary };
        }
      },
      {
        after: async (day) => {
          if (!day) return;
          setClosed(day);
          store.toast("روز کاری با موفقیت بسته شد و روز جدید شروع شد 🌙", "success", 4500);
          if (store.settings.print?.auto_print === true)
            printDay(store, day.summary, day.workday, kClosedTitle, finite(day.workday.counted_cash));
          setCounted(null);
          setNextCash(0);
          setNote("");
          await load();
          await store.refreshState();
          setHistoryKey((k) => k + 1);
        },
      },
    );

  return (
    <div class="bo-page workday-page">
      <div class="page-head">
        <h1>پایان روز کاری</h1>
        {w && <Badge>{"روز کاری #" + digits(w.id)}</Badge>}
        {w && (
          <Badge>
            {"شروع: " + dateTime(w.opened_at) + (sinceText(w.opened_at, now) ? kSep + sinceText(w.opened_at, now) : "")}
          </Badge>
        )}
        <div class="page-actions">
          <RefreshButton loading={loading} onClick={() => void load()} />
          {s && (
            <Button
              variant="subtle"
              icon={<Printer size={16} />}
              onClick={() => printDay(store, s, w, "گزارش لحظه‌ای روز کاری", counted)}
            >
              چاپ گزارش
            </Button>
          )}
        </div>
      </div>
      {!data && error && <Callout type="danger">{error}</Callout>}
      {!data && !error && <Spinner />}
      {playing.length > 0 && (
        <Callout>
          <b>{digits(playing.length) + " میز هنوز فعال است"}</b>
          {" (" + playing.join("، ") + "). با بستن روز کاری این بازی‌ها متوقف نمی‌شوند؛"}{" "}
          {"فاکتورشان هنگام تسویه در روز کاری بعدی ثبت می‌شود."}{" "}
          <button type="button" class="link" onClick={() => navigate("stations")}>
            رفتن به میزها
          </button>
        </Callout>
      )}
      {s && (
        <>
          <SummaryView s={s} counted={counted} />
          <Panel title="بستن صندوق و پایان روز" glow>
            <div class="close-form">
              <div class="big">
                <Field label="مبلغ نقدی شمارش‌شده در صندوق" hint={"مورد انتظار: " + money(s.expected_cash)}>
                  <MoneyInputWithPlaceholder value={counted} onChange={setCounted} placeholder="مثلاً ۲,۵۰۰,۰۰۰" />
                </Field>
                {/* Where the count is typed, not only in the drawer's block above. */}
                {counted !== null && <DiffLine diff={counted - finite(s.expected_cash)} />}
              </div>
              <Field label="موجودی صندوق برای شروع روز بعد" hint="پولی که در صندوق می‌ماند (تنخواه)">
                <MoneyInput value={nextCash} onChange={setNextCash} />
              </Field>
              <Field label="یادداشت (اختیاری)">
                <TextArea value={note} onChange={setNote} rows={2} placeholder="مثلاً: ۵۰۰ هزار برداشت توسط مدیر" />
              </Field>
            </div>
            <div class="page-head">
              <Button variant="danger" size="lg" loading={op.busy} onClick={() => void close()}>
                بستن روز کاری
              </Button>
              <span class="muted small">
                بعد از بستن، آمار امروز صفر می‌شود، یک بکاپ خودکار گرفته می‌شود و روز کاری جدید شروع می‌شود.
              </span>
            </div>
          </Panel>
        </>
      )}
      <ExplainNote />
      <History reload={historyKey} />
      {closed && <ClosedDialog day={closed.workday} summary={closed.summary} fresh onClose={() => setClosed(null)} />}
    </div>
  );
}

// The money box that stays empty until something is typed, so an uncounted
// drawer is told apart from a counted 0.
function MoneyInputWithPlaceholder(props: {
  value: number | null;
  onChange(v: number | null): void;
  placeholder: string;
}) {
  const shown = props.value === null ? "" : money(props.value, false);
  return (
    <span class="input-wrap">
      <input
        class="input counted-cash"
        inputMode="numeric"
        placeholder={props.placeholder}
        value={shown}
        onFocus={(e) => e.currentTarget.select()}
        onInput={(e) => {
          const text = e.currentTarget.value;
          props.onChange(text.trim() === "" ? null : typedMoneyOf(text));
        }}
      />
    </span>
  );
}
