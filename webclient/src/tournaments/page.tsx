// One tournament: the toolbar, the hero with its podium, and the six tabs,
// or the display projection in their place; every change is one command
// through the page's runner, after which the tournament is read again.
import { useEffect, useState } from "preact/hooks";
import { ArrowRight, Copy, Download, Monitor, Printer, RefreshCw } from "lucide-preact";

import { dateTime } from "../lib/calendar";
import { digits, kSep, number } from "../lib/format";
import type { Cup, CupAnswer, CupEntry, CupMatch, CupPublic, CupResult, CupStanding } from "../lib/records";
import type { PageProps } from "../lib/route";
import { useServices, useStore } from "../ui/context";
import { Button, Callout, Tabs, tabID } from "../ui/ui";
import { CommandDialog, EntriesEditor, ResultDialog, type DialogRequest } from "./dialogs";
import { kEntryStatuses, kFormats, kMoneyKinds, kStates, label } from "./labels";
import { matchButtons, matchColumns, matchSubject, placeTitle, stateLine, type MatchButton } from "./matches";
import { downloadResults } from "./results";
import { ErrorBar, sendCommand, useCupRunner } from "./runner";
import { copySeed, Wizard } from "./wizard";

// A match as both the document and the display projection carry it.
type ViewMatch = Pick<
  CupMatch,
  "id" | "stage" | "round" | "group" | "a" | "b" | "state" | "winner" | "station_id" | "scheduled_at" | "two_leg"
> & {
  result?: CupResult | null;
  dispute?: string;
};
interface View {
  name: string;
  game: string;
  state: string;
  format: string;
  entries: { id: string; name: string }[];
  matches: ViewMatch[];
  champion: string;
  runner_up: string;
  third: string;
  fourth: string;
  shared_third: string[] | null;
}

const kTabs = [
  { value: "matches", label: "مسابقه‌ها" },
  { value: "entries", label: "شرکت‌کننده‌ها" },
  { value: "tables", label: "جدول امتیاز" },
  { value: "finance", label: "مالی" },
  { value: "rules", label: "قوانین" },
  { value: "audit", label: "رویدادها" },
];

const nextFrame = () => new Promise<void>((r) => requestAnimationFrame(() => r()));

export function CupPage({ id, navigate }: { id: number } & Pick<PageProps, "navigate">) {
  const { api } = useServices();
  const isAdmin = useStore((s) => s.isAdmin);
  const runner = useCupRunner();
  const [detail, setDetail] = useState<CupAnswer | null>(null);
  const [shown, setShown] = useState<CupPublic | null>(null);
  const [display, setDisplay] = useState(false);
  const [tab, setTab] = useState("matches");
  const [dialog, setDialog] = useState<DialogRequest | null>(null);
  const [result, setResult] = useState<CupMatch | null>(null);
  const [editor, setEditor] = useState(false);
  const [wizard, setWizard] = useState(false);

  const read = async (withDisplay: boolean) => {
    const d = await api.get<CupAnswer>(`/api/tournaments/${id}`);
    const p = withDisplay ? await api.get<CupPublic>(`/api/tournaments/${id}/display`) : null;
    setDetail(d);
    if (p) setShown(p);
  };
  const load = (withDisplay = display) => runner.run(() => read(withDisplay));
  useEffect(() => void load(false), [id]);

  // After a command: read again, close the dialog (which clears its reason).
  const command = (action: string, fields: Record<string, unknown> = {}) =>
    runner.run(
      async () => {
        await sendCommand(api, detail!.cup, action, fields);
        await read(display);
      },
      () => {
        setDialog(null);
        setResult(null);
        setEditor(false);
      },
    );

  const showDisplay = (then?: () => Promise<void>) =>
    runner.run(async () => {
      setShown(await api.get<CupPublic>(`/api/tournaments/${id}/display`));
      setDisplay(true);
      setTab("matches");
      if (then) await then();
    });
  const print = () =>
    showDisplay(async () => {
      await nextFrame();
      await nextFrame();
      window.print();
    });
  const exportResults = () =>
    runner.run(async () => downloadResults(await api.get<CupPublic>(`/api/tournaments/${id}/display`)));

  const toolbar = (
    <div class="cup-toolbar">
      <Button variant="ghost" size="sm" icon={<ArrowRight size={16} />} onClick={() => navigate("tournaments")}>
        همهٔ جام‌ها
      </Button>
      <Button variant="ghost" size="sm" icon={<RefreshCw size={16} />} onClick={() => void load()}>
        تازه‌سازی
      </Button>
      {display ? (
        <Button variant="ghost" size="sm" icon={<Monitor size={16} />} onClick={() => setDisplay(false)}>
          بازگشت به مدیریت
        </Button>
      ) : (
        <Button variant="ghost" size="sm" icon={<Monitor size={16} />} onClick={() => void showDisplay()}>
          نمای نمایشگر
        </Button>
      )}
      <Button variant="ghost" size="sm" icon={<Printer size={16} />} onClick={() => void print()}>
        چاپ جدول
      </Button>
      {isAdmin && !display && detail && (
        <Button variant="ghost" size="sm" icon={<Copy size={16} />} onClick={() => setWizard(true)}>
          کپی تنظیمات جام
        </Button>
      )}
      <Button variant="ghost" size="sm" icon={<Download size={16} />} onClick={() => void exportResults()}>
        خروجی عمومی
      </Button>
    </div>
  );

  if (!detail)
    return (
      <div class="cup-page">
        {toolbar}
        <ErrorBar runner={runner} />
        <p class="muted cup-loading">دریافت جام…</p>
      </div>
    );

  const cup = detail.cup;
  const view: View = display && shown ? shown : { ...cup, format: cup.rules.format };
  const readOnly = cup.state === "closed" || cup.state === "cancelled";
  const started = cup.started_at > 0;
  const drawn = cup.matches.length > 0;
  const names = new Map(view.entries.map((e) => [e.id, e.name]));
  const nameOf = (eid: string) => names.get(eid) ?? "";
  const podium: [string, string][] = [
    ["قهرمان: ", view.champion],
    ["نایب‌قهرمان: ", view.runner_up],
    ["سوم: ", view.third],
    ["چهارم: ", view.fourth],
  ];
  const ask = (req: DialogRequest) => setDialog(req);
  const pressMatch = (b: MatchButton, m: CupMatch) => {
    if (b === "result") setResult(m);
    else if (b === "pause" || b === "resume") void command(b, { match_id: m.id });
    else ask({ type: b === "confirm" ? "confirm" : b, match: m });
  };
  const full = (mid: string) => cup.matches.find((x) => x.id === mid);

  return (
    <div class={display ? "cup-page cup-display" : "cup-page"}>
      {toolbar}
      <ErrorBar runner={runner} />
      <header class="cup-hero">
        <small class="muted">
          {label(kFormats, view.format) + kSep + label(kStates, view.state) + kSep}
          <bdi class="cup-nowrap">{view.game}</bdi>
        </small>
        <h1>{view.name}</h1>
        <p>{number(view.entries.length) + " شرکت‌کننده" + kSep + number(view.matches.length) + " مسابقه"}</p>
        {view.champion && (
          <div class="cup-podium">
            {podium
              .filter(([, eid]) => eid)
              .map(([title, eid]) => (
                <span key={title} class="cup-place">
                  <small>{title}</small>
                  <strong>{nameOf(eid)}</strong>
                </span>
              ))}
            {(view.shared_third ?? []).length > 0 && (
              <span class="cup-place">
                <small>سوم مشترک: </small>
                <strong>{(view.shared_third ?? []).map(nameOf).join(" و ")}</strong>
              </span>
            )}
          </div>
        )}
      </header>
      {!display && (
        <>
          {detail.access.message && (
            <div class="cup-notice">
              <span>{detail.access.message}</span>
            </div>
          )}
          {cup.pending && <Callout>{cup.pending}</Callout>}
          <Tabs id="cup-tab" panel="cup-panel" label="بخش‌های جام" items={kTabs} value={tab} onChange={setTab} />
        </>
      )}
      <div
        id="cup-panel"
        role={display ? undefined : "tabpanel"}
        aria-labelledby={display ? undefined : tabID("cup-tab", tab)}
      >
        {tab === "matches" && (
          <section class="cup-tab">
            {isAdmin && !display && !readOnly && (
              <div class="cup-actions">
                {!drawn && (
                  <Button loading={runner.busy} onClick={() => void command("draw")}>
                    قرعه‌کشی و ساخت جدول
                  </Button>
                )}
                {drawn && !started && (
                  <>
                    <Button busy={runner.busy} onClick={() => void command("start")}>
                      شروع جام
                    </Button>
                    <Button variant="ghost" onClick={() => ask({ type: "invalidate_draw" })}>
                      ابطال قرعه
                    </Button>
                  </>
                )}
                {started && (
                  <Button variant="ghost" onClick={() => ask({ type: "auto_schedule" })}>
                    زمان‌بندی دور آماده
                  </Button>
                )}
                {cup.state === "finished" && (
                  <Button variant="success" busy={runner.busy} onClick={() => void command("close")}>
                    بستن نهایی جام
                  </Button>
                )}
              </div>
            )}
            {view.matches.length === 0 ? (
              <div class="empty">
                <h2>جدول هنوز ساخته نشده</h2>
                <p>شرکت‌کننده‌ها را ثبت و حضور آن‌ها را تأیید کنید؛ سپس قرعه‌کشی را بزنید</p>
              </div>
            ) : (
              <div class="cup-bracket">
                {matchColumns(view.matches).map((col) => (
                  <div key={col.key} class="cup-column">
                    <h2>{placeTitle(col)}</h2>
                    {col.matches.map((m) => (
                      <MatchCard
                        key={m.id}
                        m={m}
                        nameOf={nameOf}
                        display={display}
                        buttons={matchButtons(m.state, { admin: isAdmin, readOnly, started, display })}
                        busy={runner.busy}
                        onPress={(b) => {
                          const f = full(m.id);
                          if (f) pressMatch(b, f);
                        }}
                      />
                    ))}
                  </div>
                ))}
              </div>
            )}
          </section>
        )}
        {!display && tab === "entries" && (
          <EntriesTab
            cup={cup}
            isAdmin={isAdmin}
            readOnly={readOnly}
            busy={runner.busy}
            onEdit={() => setEditor(true)}
            onSeed={() => void command("seed_history")}
            onCheckin={(e, present) => void command("checkin", { entry_id: e.id, present })}
            onWithdraw={(e) => ask({ type: "withdraw", entry: e })}
          />
        )}
        {!display && tab === "tables" && (
          <TablesTab
            tables={detail.tables}
            canResolve={isAdmin && !readOnly}
            onResolve={(key, rows) => ask({ type: "resolve_tie", group: key, rows })}
          />
        )}
        {!display && tab === "finance" && (
          <FinanceTab cup={cup} isAdmin={isAdmin} onPay={() => ask({ type: "payment" })} />
        )}
        {!display && tab === "rules" && (
          <RulesTab cup={cup} isAdmin={isAdmin} readOnly={readOnly} onAsk={(type) => ask({ type })} />
        )}
        {!display && tab === "audit" && <AuditTab cup={cup} />}
      </div>

      {dialog && (
        <CommandDialog req={dialog} cup={cup} runner={runner} onClose={() => setDialog(null)} onSend={command} />
      )}
      {result && (
        <ResultDialog
          match={result}
          nameOf={nameOf}
          runner={runner}
          onClose={() => setResult(null)}
          onSend={(r) => void command("submit", { match_id: result.id, result: r })}
        />
      )}
      {editor && (
        <EntriesEditor
          cup={cup}
          runner={runner}
          onClose={() => setEditor(false)}
          onSave={(entries) => void command("entries", { entries })}
        />
      )}
      {wizard && (
        <Wizard
          seed={copySeed(cup)}
          onClose={() => setWizard(false)}
          onCreated={(nid) => navigate("tournaments", nid)}
        />
      )}
    </div>
  );
}

const kButtonLabels: Record<MatchButton, string> = {
  start: "شروع",
  schedule: "زمان‌بندی",
  result: "ثبت نتیجه",
  pause: "توقف",
  resume: "ادامه",
  confirm: "تأیید نتیجه",
  dispute: "اعتراض",
  reopen: "اصلاح نتیجه",
};

function MatchCard(props: {
  m: ViewMatch;
  nameOf(id: string): string;
  display: boolean;
  buttons: MatchButton[];
  busy: boolean;
  onPress(b: MatchButton): void;
}) {
  const { m, nameOf } = props;
  const r = m.result ?? null;
  const side = (eid: string, goals: number | undefined) => (
    <div class={m.winner && m.winner === eid ? "cup-side cup-won" : "cup-side"}>
      <span>{eid ? nameOf(eid) : "در انتظار حریف"}</span>
      <b>{r ? number(goals) : "—"}</b>
    </div>
  );
  const line = stateLine(m);
  return (
    <div class={`cup-match cup-m-${m.state}`} data-match={m.id}>
      <div class="cup-match-head">
        <small>{placeTitle(m)}</small>
        <small class="muted" dir="ltr">
          {m.id}
        </small>
      </div>
      {side(m.a, r?.a)}
      {side(m.b, r?.b)}
      {m.two_leg && r && <small class="muted">{"برگشت: " + number(r.leg_a) + " — " + number(r.leg_b)}</small>}
      {r && (r.pen_a > 0 || r.pen_b > 0) && (
        <small class="muted">{"پنالتی: " + number(r.pen_a) + " — " + number(r.pen_b)}</small>
      )}
      <small class="muted cup-match-state">{line}</small>
      {!props.display && m.dispute && <small class="warn-text">{"اعتراض: " + m.dispute}</small>}
      {props.buttons.length > 0 && (
        <div class="cup-match-buttons">
          {props.buttons.map((b) => (
            <Button
              key={b}
              size="sm"
              variant={b === "result" || b === "start" ? "primary" : "ghost"}
              aria-label={kButtonLabels[b] + " " + matchSubject(m, nameOf)}
              busy={props.busy}
              onClick={() => props.onPress(b)}
            >
              {kButtonLabels[b]}
            </Button>
          ))}
        </div>
      )}
    </div>
  );
}

function EntriesTab(props: {
  cup: Cup;
  isAdmin: boolean;
  readOnly: boolean;
  busy: boolean;
  onEdit(): void;
  onSeed(): void;
  onCheckin(e: CupEntry, present: boolean): void;
  onWithdraw(e: CupEntry): void;
}) {
  const { cup, isAdmin, readOnly } = props;
  const open = !readOnly && cup.matches.length === 0;
  const started = cup.started_at > 0;
  const withdraw = isAdmin && started && !readOnly;
  return (
    <section class="cup-tab">
      {isAdmin && open && (
        <div class="cup-actions">
          <Button variant="ghost" busy={props.busy} onClick={props.onSeed}>
            سید از رتبه‌بندی قبلی
          </Button>
          <Button onClick={props.onEdit}>ثبت و ویرایش شرکت‌کننده‌ها</Button>
        </div>
      )}
      <div class="cup-scroll">
        <table class="cup-table">
          <thead>
            <tr>
              <th>نام</th>
              <th>تماس</th>
              <th>تیم بازی</th>
              <th>سید</th>
              <th>گروه</th>
              <th>حضور</th>
              <th>وضعیت</th>
              {withdraw && (
                <th>
                  <span class="sr-only">عملیات</span>
                </th>
              )}
            </tr>
          </thead>
          <tbody>
            {cup.entries.map((e) => (
              <tr key={e.id} data-entry={e.id}>
                <td>
                  {e.name}
                  {cup.rules.team_size === 2 && (
                    <div class="small muted">{e.members.map((p) => p.name).join(" / ")}</div>
                  )}
                </td>
                <td dir="ltr">{digits(e.phone)}</td>
                <td>{e.team}</td>
                <td>{number(e.seed)}</td>
                <td>{number(e.group)}</td>
                <td>
                  {open ? (
                    <input
                      type="checkbox"
                      aria-label={"حضور " + e.name}
                      checked={e.present}
                      aria-disabled={props.busy ? "true" : undefined}
                      onClick={(ev) => props.busy && ev.preventDefault()}
                      onChange={(ev) => props.onCheckin(e, ev.currentTarget.checked)}
                    />
                  ) : e.present ? (
                    "حاضر"
                  ) : (
                    "غایب"
                  )}
                </td>
                <td>{label(kEntryStatuses, e.status)}</td>
                {withdraw && (
                  <td>
                    {e.status === "confirmed" && (
                      <Button size="sm" variant="ghost" onClick={() => props.onWithdraw(e)}>
                        انصراف
                      </Button>
                    )}
                  </td>
                )}
              </tr>
            ))}
          </tbody>
        </table>
      </div>
    </section>
  );
}

function tableOrder(key: string): number {
  return key === "extra" ? Number.MAX_SAFE_INTEGER : Number(key);
}

function TablesTab(props: {
  tables: Record<string, CupStanding[]>;
  canResolve: boolean;
  onResolve(key: string, rows: CupStanding[]): void;
}) {
  const keys = Object.keys(props.tables).sort((a, b) => tableOrder(a) - tableOrder(b));
  if (keys.length === 0)
    return (
      <section class="cup-tab">
        <p class="muted">این جام جدول امتیاز گروهی ندارد</p>
      </section>
    );
  return (
    <section class="cup-tab cup-tables">
      {keys.map((key) => {
        const rows = props.tables[key];
        const title = key === "extra" ? "مقایسهٔ سهمیهٔ اضافه" : key === "0" ? "جدول لیگ" : "گروه " + number(Number(key));
        return (
          <div key={key} class="panel cup-standings" data-table={key}>
            <div class="panel-head">
              <h2>{title}</h2>
              <div class="panel-actions">
                {props.canResolve && rows.some((r) => r.tied) && (
                  <Button size="sm" variant="warning" onClick={() => props.onResolve(key, rows)}>
                    تعیین رتبهٔ مساوی
                  </Button>
                )}
              </div>
            </div>
            <div class="cup-scroll">
              <table class="cup-table">
                <thead>
                  <tr>
                    <th>رتبه</th>
                    <th>نام</th>
                    <th>بازی</th>
                    <th>برد</th>
                    <th>مساوی</th>
                    <th>باخت</th>
                    <th>گل زده</th>
                    <th>گل خورده</th>
                    <th>تفاضل</th>
                    <th>امتیاز</th>
                  </tr>
                </thead>
                <tbody>
                  {rows.map((r) => (
                    <tr key={r.id} class={r.tied ? "cup-tied" : ""}>
                      <td>{number(r.rank) + (r.tied ? " *" : "")}</td>
                      <td>{r.name}</td>
                      <td>{number(r.played)}</td>
                      <td>{number(r.won)}</td>
                      <td>{number(r.drawn)}</td>
                      <td>{number(r.lost)}</td>
                      <td>{number(r.gf)}</td>
                      <td>{number(r.ga)}</td>
                      <td>
                        <bdi>{number(r.gd)}</bdi>
                      </td>
                      <td>
                        <strong>{number(r.points)}</strong>
                      </td>
                    </tr>
                  ))}
                </tbody>
              </table>
            </div>
          </div>
        );
      })}
    </section>
  );
}

function FinanceTab({ cup, isAdmin, onPay }: { cup: Cup; isAdmin: boolean; onPay(): void }) {
  const sum = (kind: string) => cup.payments.filter((p) => p.kind === kind).reduce((n, p) => n + p.amount, 0);
  const names = new Map(cup.entries.map((e) => [e.id, e.name]));
  return (
    <section class="cup-tab">
      <p class="muted">
        دریافت ورودی در صندوق اصلی ثبت می‌شود؛ استرداد و جایزه در هزینه‌ها می‌آید و دوباره به‌عنوان فروش ثبت نمی‌شود
      </p>
      {isAdmin && (
        <div class="cup-actions">
          <Button onClick={onPay}>ثبت دریافت / پرداخت</Button>
        </div>
      )}
      <div class="cup-figures">
        <div class="stat">
          <span class="stat-value">{number(sum("entry"))}</span>
          <span class="stat-label">دریافت ورودی</span>
        </div>
        <div class="stat">
          <span class="stat-value">{number(sum("refund"))}</span>
          <span class="stat-label">استرداد</span>
        </div>
        <div class="stat">
          <span class="stat-value">{number(sum("prize"))}</span>
          <span class="stat-label">جوایز پرداختی</span>
        </div>
      </div>
      <div class="cup-scroll">
        <table class="cup-table">
          <thead>
            <tr>
              <th>نوع</th>
              <th>نام</th>
              <th>مبلغ</th>
              <th>روش</th>
              <th>تاریخ</th>
              <th>شرح</th>
            </tr>
          </thead>
          <tbody>
            {cup.payments.map((p) => (
              <tr key={p.id}>
                <td>{label(kMoneyKinds, p.kind)}</td>
                <td>{names.get(p.entry_id) ?? "جام"}</td>
                <td>{number(p.amount)}</td>
                <td>{p.method}</td>
                <td>{dateTime(p.at)}</td>
                <td>{p.note}</td>
              </tr>
            ))}
          </tbody>
        </table>
      </div>
    </section>
  );
}

function RulesTab({
  cup,
  isAdmin,
  readOnly,
  onAsk,
}: {
  cup: Cup;
  isAdmin: boolean;
  readOnly: boolean;
  onAsk(type: "reopen_cup" | "cancel"): void;
}) {
  const r = cup.rules;
  return (
    <section class="cup-tab panel cup-rules">
      <div class="panel-head">
        <h2>قوانین ثبت‌شده</h2>
        <div class="panel-actions">
          {isAdmin && cup.state === "closed" && (
            <Button size="sm" variant="warning" onClick={() => onAsk("reopen_cup")}>
              بازگشایی جام بسته‌شده
            </Button>
          )}
        </div>
      </div>
      <p>
        {"برد " +
          number(r.win_points) +
          kSep +
          "مساوی " +
          number(r.draw_points) +
          kSep +
          "زمان " +
          number(r.minutes) +
          " دقیقه" +
          kSep +
          "استراحت" +
          " " +
          number(r.rest_minutes) +
          " دقیقه"}
      </p>
      <p>{"ورودی " + number(r.fee) + kSep + (r.return_leg ? "رفت و برگشت" : "تک‌بازی")}</p>
      <p class="cup-pre">{r.notes || "توضیح اختصاصی ندارد"}</p>
      <p>{"جوایز: " + (cup.prize || "تعیین نشده")}</p>
      <p class="muted">
        {"شناسهٔ قرعه: "}
        <bdi dir="ltr">{cup.draw_seed || "هنوز ساخته نشده"}</bdi>
        {kSep + "نسخه" + " " + number(cup.draw_version)}
      </p>
      {isAdmin && !readOnly && (
        <div class="cup-actions">
          <Button variant="danger" onClick={() => onAsk("cancel")}>
            لغو جام با ثبت دلیل
          </Button>
        </div>
      )}
    </section>
  );
}

function AuditTab({ cup }: { cup: Cup }) {
  const rows = [...cup.audit].reverse();
  return (
    <section class="cup-tab">
      <div class="cup-scroll">
        <table class="cup-table">
          <thead>
            <tr>
              <th>زمان</th>
              <th>کاربر</th>
              <th>رویداد</th>
              <th>شرح</th>
            </tr>
          </thead>
          <tbody>
            {rows.map((a, i) => (
              <tr key={i}>
                <td>{dateTime(a.at)}</td>
                <td>{a.user}</td>
                <td dir="ltr" class="as-typed">
                  {a.action}
                </td>
                <td>
                  {a.action === "invalidated_draw" ? (
                    <details>
                      <summary>قرعهٔ قبلی محفوظ است</summary>
                      <pre class="cup-log" dir="ltr">
                        {a.detail}
                      </pre>
                    </details>
                  ) : (
                    a.detail
                  )}
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      </div>
    </section>
  );
}
