// The tournaments page: the list of tournaments with the ranking over closed
// ones and the introduction, or, with an id in the route, that tournament.
import { useEffect, useState } from "preact/hooks";
import { Plus, Trophy } from "lucide-preact";

import { kSep, number } from "../lib/format";
import type { CupListAnswer } from "../lib/records";
import type { PageProps } from "../lib/route";
import { useServices, useStore } from "../ui/context";
import { Button, Tabs } from "../ui/ui";
import { kFormatOrder, kFormats, kStates, label } from "./labels";
import { CupPage } from "./page";
import { ErrorBar, useCupRunner } from "./runner";
import { Wizard } from "./wizard";
import "./tournaments.css";

export function TournamentsPage({ param, navigate }: PageProps) {
  const id = /^\d+$/.test(param) ? Number(param) : 0;
  if (id > 0) return <CupPage id={id} navigate={navigate} />;
  return <CupList navigate={navigate} />;
}

function CupList({ navigate }: Pick<PageProps, "navigate">) {
  const { api } = useServices();
  const isAdmin = useStore((s) => s.isAdmin);
  const runner = useCupRunner();
  const [list, setList] = useState<CupListAnswer | null>(null);
  const [intro, setIntro] = useState(false);
  const [wizard, setWizard] = useState(false);
  const load = () => runner.run(() => api.get<CupListAnswer>("/api/tournaments"), setList);
  useEffect(() => void load(), []);

  const open = (id: number) => navigate("tournaments", id);
  return (
    <div class="cup-page">
      <header class="cup-head">
        <div>
          <small class="cup-eyebrow" dir="ltr">
            QUORVANTE TOURNAMENTS
          </small>
          <h1>جام‌های شما، قهرمان‌های شما</h1>
          <p class="muted">از اولین ثبت‌نام تا آخرین سوت؛ مدیریت مسابقه در همین نرم‌افزار</p>
        </div>
        {isAdmin && (
          <Button icon={<Plus size={18} />} onClick={() => setWizard(true)}>
            جام جدید
          </Button>
        )}
      </header>
      <ErrorBar runner={runner} />
      <div class="cup-notice">
        <span>{list?.access.message || "مدیریت جام آماده است"}</span>
        <Button variant="subtle" size="sm" onClick={() => setIntro(!intro)}>
          {intro ? "بستن معرفی" : "آشنایی با امکانات"}
        </Button>
      </div>
      {intro && <Introduction />}
      {!list ? (
        <p class="muted cup-loading">دریافت اطلاعات جام…</p>
      ) : list.items.length === 0 ? (
        <div class="empty">
          <Trophy size={40} />
          <h2>اولین جام را بسازید</h2>
          <p>ساختار مسابقه را انتخاب کنید؛ ویزارد مرحله‌به‌مرحله همراه شماست</p>
          {isAdmin && <Button onClick={() => setWizard(true)}>ساخت جام جدید</Button>}
        </div>
      ) : (
        <section>
          <h2 class="cup-section">جام‌های ثبت‌شده</h2>
          <div class="cup-cards">
            {list.items.map((c) => (
              <button type="button" key={c.id} class="cup-card" data-cup={c.id} onClick={() => open(c.id)}>
                <span class={`cup-badge cup-state-${c.state}`}>{label(kStates, c.state)}</span>
                <strong class="cup-card-name">{c.name}</strong>
                <span class="muted">{c.game + kSep + label(kFormats, c.format)}</span>
                <span>
                  {number(c.entries) +
                    " شرکت‌کننده" +
                    kSep +
                    number(c.done) +
                    " /" +
                    " " +
                    number(c.matches) +
                    " مسابقه"}
                </span>
                {c.champion !== "" && <span class="cup-champion">{"قهرمان: " + c.champion}</span>}
                <span class="cup-more">مشاهدهٔ جام ←</span>
              </button>
            ))}
          </div>
        </section>
      )}
      {list && list.rankings.length > 0 && (
        <details class="panel cup-rankings">
          <summary>رتبه‌بندی محلی از جام‌های بسته‌شده — سیاست نسخهٔ ۱</summary>
          <p class="muted">
            اول ۱۰۰، دوم ۶۰، سوم ۴۰، چهارم ۳۰، یک‌چهارم ۲۰، حضور ۵؛ امتیاز تک‌نفره و تیمی جدا تفسیر می‌شود
          </p>
          <div class="cup-scroll">
            <table class="cup-table">
              <thead>
                <tr>
                  <th>رتبه</th>
                  <th>نام</th>
                  <th>نوع</th>
                  <th>جام</th>
                  <th>امتیاز</th>
                </tr>
              </thead>
              <tbody>
                {list.rankings.map((r) => (
                  <tr key={r.key + "/" + r.team_size}>
                    <td>{number(r.rank)}</td>
                    <td>{r.name}</td>
                    <td>{r.team_size === 1 ? "تک‌نفره" : "تیمی"}</td>
                    <td>{number(r.cups)}</td>
                    <td>{number(r.points)}</td>
                  </tr>
                ))}
              </tbody>
            </table>
          </div>
        </details>
      )}
      {wizard && <Wizard onClose={() => setWizard(false)} onCreated={(created) => open(created)} />}
    </div>
  );
}

const kFormatLines: Record<string, string> = {
  knockout: "هر شکست، پایان حضور در جدول؛ همراه با رده‌بندی اختیاری",
  league: "مسابقهٔ همه با همه، جدول امتیاز و رفع تساوی",
  groups: "گروه‌بندی و سیدبندی؛ صعود به مرحلهٔ حذفی",
  double: "فرصت بازگشت از جدول بازندگان و فینال مجدد",
};

// A made-up bracket: the first side of every match wins 2 to 1 and goes on.
const kSampleNames = ["آرمان", "بهار", "کاوه", "نیلوفر", "سامان", "ترانه", "پویا", "مهسا"];
const kSampleRounds = ["یک‌چهارم نهایی", "نیمه‌نهایی", "فینال"];

const kSetupSteps = [
  "معرفی جام و انتخاب بازی",
  "انتخاب لیگ یا ساختار جام",
  "تنظیم امتیاز و قوانین",
  "زمان مسابقه و استراحت",
  "تعیین ورودی",
  "تعریف جوایز",
  "بازبینی تنظیمات",
  "ساخت و ثبت‌نام بازیکن‌ها",
];

const kFeatures: [string, string][] = [
  ["ثبت‌نام و حضور", "نام، شماره، تیم، سید و ورودی هر شرکت‌کننده"],
  ["قرعهٔ ثبت‌شده", "قرعهٔ ثابت، سوابق تغییرات و قفل ساختار بعد از شروع"],
  ["داوری و نتایج", "ثبت نتیجه، تأیید مدیر، اعتراض و بازگشایی کنترل‌شده"],
  ["دستگاه و زمان", "کنترل تداخل دستگاه‌ها و استراحت بازیکن‌ها"],
  ["حسابداری جام", "ورودی، استرداد و جایزه همراه با صندوق اصلی"],
  ["نمایش و قهرمان", "جدول، سکوی قهرمانی و چاپ بدون شماره‌های تماس"],
];

function Introduction() {
  const [tab, setTab] = useState("formats");
  let rounds: string[][] = [kSampleNames];
  while (rounds[rounds.length - 1].length > 1)
    rounds = [...rounds, rounds[rounds.length - 1].filter((_, i) => i % 2 === 0)];
  return (
    <section class="panel cup-intro">
      <Tabs
        value={tab}
        onChange={setTab}
        items={[
          { value: "formats", label: "روش‌های برگزاری" },
          { value: "sample", label: "نمونه جدول" },
          { value: "setup", label: "راه‌اندازی جام" },
          { value: "features", label: "امکانات مدیریت" },
        ]}
      />
      {tab === "formats" && (
        <div class="cup-intro-cards">
          {kFormatOrder.map((f) => (
            <div key={f} class="cup-intro-card">
              <strong>{kFormats[f]}</strong>
              <p class="muted">{kFormatLines[f]}</p>
            </div>
          ))}
        </div>
      )}
      {tab === "sample" && (
        <>
          <p class="muted">نمونهٔ نمایشی — این داده‌ها جام واقعی شما نیستند</p>
          <div class="cup-bracket">
            {kSampleRounds.map((title, r) => (
              <div key={title} class="cup-column">
                <h3>{title}</h3>
                {Array.from({ length: rounds[r].length / 2 }, (_, i) => (
                  <div key={i} class="cup-match">
                    <div class="cup-side cup-won">
                      <span>{rounds[r][2 * i]}</span>
                      <b>۲</b>
                    </div>
                    <div class="cup-side">
                      <span>{rounds[r][2 * i + 1]}</span>
                      <b>۱</b>
                    </div>
                  </div>
                ))}
              </div>
            ))}
          </div>
        </>
      )}
      {tab === "setup" && (
        <ol class="cup-intro-cards cup-setup">
          {kSetupSteps.map((s, i) => (
            <li key={s} class="cup-intro-card">
              <span class="cup-step-no">{number(i + 1)}</span>
              <strong>{s}</strong>
            </li>
          ))}
        </ol>
      )}
      {tab === "features" && (
        <div class="cup-intro-cards">
          {kFeatures.map(([title, line]) => (
            <div key={title} class="cup-intro-card">
              <strong>{title}</strong>
              <p class="muted">{line}</p>
            </div>
          ))}
        </div>
      )}
    </section>
  );
}
