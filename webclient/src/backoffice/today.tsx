// The today page: the open cash day's figures read again every 10 seconds
// while the page is visible, its rings, the money by method and the plays
// running now with their live totals.
import { useEffect, useRef, useState } from "preact/hooks";
import { Gamepad2 } from "lucide-preact";

import { dateTime } from "../lib/calendar";
import { clockDuration, digits, kSep, minutesInWords, money } from "../lib/format";
import type { PageProps } from "../lib/route";
import { useServices, useStore } from "../ui/context";
import { KindIcon, kindOf, stationColor } from "../ui/kinds";
import { Badge, Button, Callout, Panel, RefreshButton, Spinner } from "../ui/ui";
import { estimate } from "../floor/live";
import { finite } from "./chart-math";
import { LiveTotals } from "./figures";
import { sinceText, useWorkday } from "./open-day";
import { ExplainNote, Figure, IncomeRing, MethodRing, MethodTable } from "./parts";
import "./backoffice.css";

const kRefreshMs = 10_000;

export function TodayPage({ navigate }: PageProps) {
  const { store } = useServices();
  const { data, error, loading, load } = useWorkday(kRefreshMs);
  const [now, setNow] = useState(() => store.clock.now());
  useEffect(() => {
    const t = setInterval(() => setNow(store.clock.now()), 1000);
    return () => clearInterval(t);
  }, [store]);
  const { today, stations, alertBefore } = useStore((s) => ({
    today: s.state?.today ?? null,
    stations: s.stations,
    alertBefore: Number(s.settings.session?.alert_before_minutes ?? 5),
  }));
  const w = data?.workday;
  const s = data?.summary;
  const playing = stations.filter((st) => st.session);
  const rate = finite(today?.rate_per_minute);
  const since = w ? sinceText(w.opened_at, now) : "";
  const totals = useRef(new LiveTotals()).current;
  totals.keep(playing.map((st) => st.session!.id));

  return (
    <div class="bo-page today-page">
      <div class="page-head">
        <h1>داشبورد امروز</h1>
        {w && <Badge>{"روز کاری #" + digits(w.id)}</Badge>}
        {w && <Badge>{"شروع: " + dateTime(w.opened_at)}</Badge>}
        {since && <Badge>{since}</Badge>}
        <div class="page-actions">
          <RefreshButton loading={loading} onClick={() => void load()} />
          <Button variant="subtle" onClick={() => navigate("workday")}>
            پایان روز کاری
          </Button>
        </div>
      </div>
      {!data && error && <Callout type="danger">{error}</Callout>}
      {!data && !error && <Spinner />}
      {s && (
        <>
          <div class="bo-figures">
            <Figure
              big
              label="فروش کل امروز"
              value={money(s.sales_total)}
              testid="sales_total"
              sub={digits(finite(s.bills_count)) + " فاکتور" + kSep + digits(finite(s.sessions_count)) + " بازی"}
            />
            <Figure
              big
              label="دریافتی کل (پول واقعی)"
              value={money(s.received_total)}
              testid="received_total"
              sub="پرداخت فاکتور + شارژ کیف پول + وصول نسیه"
            />
            <Figure
              big
              label="موجودی مورد انتظار صندوق"
              value={money(s.expected_cash)}
              testid="expected_cash"
              sub={"اول روز " + money(s.opening_cash)}
            />
            <Figure
              big
              label="درآمد هر دقیقه در این لحظه"
              value={money(rate)}
              sub={
                digits(playing.length) + " میز فعال از " + digits(stations.length) + kSep + "ساعتی " + money(60 * rate)
              }
            />
          </div>
          <div class="bo-figures">
            <Figure label="درآمد بازی (زمان دقیق)" value={money(s.game_exact)} testid="game_exact" />
            <Figure label="درآمد گرد کردن" value={money(s.rounding)} sub="گرد کردن زمان و مبلغ + حداقل‌ها" />
            <Figure
              label="بوفه"
              value={money(s.buffet_amount)}
              testid="buffet_amount"
              sub={"سود: " + money(s.buffet_profit)}
            />
            <Figure label="خدمات ویژه" value={money(s.service_amount)} />
            <Figure
              label="شارژ کیف پول"
              value={money(s.wallet_charged)}
              testid="wallet_charged"
              sub={finite(s.wallet_bonus) > 0 ? "هدیه: " + money(s.wallet_bonus) : undefined}
            />
            <Figure label="مصرف از کیف پول" value={money(s.wallet_used)} sub="پرداخت فاکتور با اعتبار مشتری" />
            <Figure label="نسیه جدید" value={money(s.credit_new)} onClick={() => navigate("debts")} />
            <Figure label="وصول نسیه" value={money(s.debt_settled)} onClick={() => navigate("debts")} />
            <Figure label="هزینه‌ها" value={money(s.expenses)} testid="expenses" onClick={() => navigate("expenses")} />
            <Figure
              label="میزهای فعال"
              value={digits(playing.length) + " / " + digits(stations.length)}
              sub={
                finite(today?.open_bills) > 0 ? digits(finite(today?.open_bills)) + " فاکتور باز" : "همه فاکتورها تسویه"
              }
              onClick={() => navigate("stations")}
            />
            <Figure
              label="تعداد بازی‌ها"
              value={digits(finite(s.sessions_count))}
              sub={minutesInWords(Math.floor(finite(s.played_seconds) / 60))}
            />
            <Figure
              label="سود ناخالص بوفه"
              value={money(s.buffet_profit)}
              sub={"بهای تمام‌شده " + money(s.buffet_cost)}
            />
          </div>
          <div class="bo-row">
            <IncomeRing s={s} title="ترکیب درآمد امروز" />
            <MethodRing s={s} empty="هنوز پولی دریافت نشده" />
          </div>
          <Panel title="روش‌های پرداخت">
            <MethodTable s={s} />
          </Panel>
          <Panel
            title={"بازی‌های در حال اجرا (" + digits(playing.length) + ")"}
            icon={<Gamepad2 size={18} />}
            actions={
              <Button size="sm" variant="ghost" onClick={() => navigate("stations")}>
                رفتن به میزها
              </Button>
            }
          >
            {playing.length === 0 ? (
              <div class="empty small-empty">
                <h3>الان هیچ میزی فعال نیست</h3>
                <p class="muted">از صفحه میزها یک بازی را شروع کنید</p>
              </div>
            ) : (
              playing.map((st) => {
                const p = st.session!;
                const est = estimate(p, now, alertBefore);
                const c = p.customer;
                const who = (c?.name && String(c.name).trim()) || c?.phone || "";
                return (
                  <div class="play-row" key={st.id} data-play={p.id}>
                    <KindIcon kind={st.kind} color={stationColor(st)} size={28} />
                    <strong>{st.name}</strong>
                    <span class="badge">{p.plan_label || kindOf(st.kind).short}</span>
                    {who && <span>{who}</span>}
                    {p.status === "paused" && <span class="badge tone-warn">متوقف موقت</span>}
                    {est.remaining !== null &&
                      (est.remaining <= 0 ? (
                        <span class="badge tone-danger">زمان تمام شد</span>
                      ) : (
                        <span class="badge">{"باقی‌مانده " + clockDuration(est.remaining, false)}</span>
                      ))}
                    {p.quote?.in_special && <span class="badge tone-accent">ساعت ویژه</span>}
                    <span class="muted grow">{" از " + dateTime(p.started_at)}</span>
                    <span class="num">{clockDuration(est.playedSeconds)}</span>
                    <span class="play-live num" data-live-total>
                      {money(totals.value(p.id, est))}
                    </span>
                  </div>
                );
              })
            )}
          </Panel>
          <ExplainNote />
        </>
      )}
    </div>
  );
}
