// The five hand-drawn charts: bars (stacked or grouped), lines over filled
// areas, the ring, the week-by-hour heat map and ranked bars. Drawn right to
// left in SVG from the theme's colours, sized by the container they sit in.
import { Fragment, type ComponentChildren } from "preact";
import { useEffect, useLayoutEffect, useRef, useState } from "preact/hooks";

import { kWeekdays } from "../lib/calendar";
import { digits, hoursInWords, kSep, money, twoDigits } from "../lib/format";
import {
  axisTop,
  compactMoney,
  finite,
  heatOpacity,
  heatRows,
  kColors,
  kHeatGlow,
  kPalette,
  labelStep,
  linePaths,
  peakHour,
  ringArcs,
  sharePercent,
  slotCentre,
  yOf,
  type RingItem,
} from "./chart-math";

export interface Series {
  key: string;
  label: string;
  color: string;
}
export interface Point {
  label: string;
  title?: string;
  values: Record<string, number>;
}
type Format = (v: number) => string;

const moneyPlain: Format = (v) => money(v, false);
let ids = 0;

// The container's width: 600 before the first measure, never below 160.
function useWidth(): [preact.RefObject<HTMLDivElement>, number] {
  const ref = useRef<HTMLDivElement>(null);
  const [width, setWidth] = useState(600);
  useEffect(() => {
    const el = ref.current;
    if (!el) return;
    const measure = () => setWidth(Math.max(160, Math.floor(el.clientWidth || 600)));
    measure();
    if (typeof ResizeObserver === "undefined") return;
    const obs = new ResizeObserver(measure);
    obs.observe(el);
    return () => obs.disconnect();
  }, []);
  return [ref, width];
}

function useId(prefix: string): string {
  const [id] = useState(() => `${prefix}${++ids}`);
  return id;
}

function Empty({ text, height }: { text: string; height: number }) {
  return (
    <div class="chart-empty" style={{ height: `${height}px` }}>
      {text}
    </div>
  );
}

function Legend({ series }: { series: Series[] }) {
  return (
    <div class="chart-legend">
      {series.map((s) => (
        <span key={s.key}>
          <i style={{ background: s.color }} />
          {s.label}
        </span>
      ))}
    </div>
  );
}

// The chart's values in a table a screen reader walks, cell by cell: the
// drawing answers only a pointer. Not drawn; the drawing is hidden from the
// reader instead, who would otherwise meet the same figures twice.
function ValuesTable(props: { caption: string; head: string[]; rows: { label: string; cells: string[] }[] }) {
  return (
    // Named, not captioned: a caption's words would hold the table wider than
    // the pixel it is kept to.
    <table class="sr-only" aria-label={props.caption}>
      <thead>
        <tr>
          {props.head.map((h, i) => (
            <th key={i} scope="col">
              {h}
            </th>
          ))}
        </tr>
      </thead>
      <tbody>
        {props.rows.map((r, i) => (
          <tr key={i}>
            <th scope="row">{r.label}</th>
            {r.cells.map((c, j) => (
              <td key={j}>{c}</td>
            ))}
          </tr>
        ))}
      </tbody>
    </table>
  );
}

function Tip(props: {
  x: number;
  y: number;
  width: number;
  title: string;
  rows: { color?: string; label: string; value: string; bold?: boolean }[];
}) {
  // Kept inside the chart: flipped to the other side of the point near an edge.
  const right = props.x > props.width / 2;
  const style = right ? { right: `${props.width - props.x + 8}px` } : { left: `${props.x + 8}px` };
  return (
    <div class="chart-tip" style={{ ...style, top: `${Math.max(0, props.y - 10)}px` }}>
      <strong>{props.title}</strong>
      {props.rows.map((r) => (
        <div key={r.label} class={r.bold ? "tip-row bold" : "tip-row"}>
          {r.color && <i style={{ background: r.color }} />}
          <span>{r.label}</span>
          <b>{r.value}</b>
        </div>
      ))}
    </div>
  );
}

interface AxisChartProps {
  // What the chart shows, for its table of values; else its series' names.
  title?: string;
  points: Point[];
  series: Series[];
  height?: number;
  format?: Format;
  axisFormat?: Format;
  rtl?: boolean;
  empty?: string;
  legend?: boolean;
}

const kTop = 14;
const kBottom = 30;
const kLabels = 78;

function Grid(props: {
  top: number;
  left: number;
  plotWidth: number;
  plotHeight: number;
  axisFormat: Format;
  width: number;
}) {
  return (
    <g class="chart-grid">
      {[0, 0.25, 0.5, 0.75, 1].map((f) => {
        const y = kTop + props.plotHeight - f * props.plotHeight;
        return (
          <g key={f}>
            <line x1={props.left} x2={props.left + props.plotWidth} y1={y} y2={y} />
            <text x={props.width - 4} y={y + 4} text-anchor="start">
              {props.axisFormat(props.top * f)}
            </text>
          </g>
        );
      })}
    </g>
  );
}

function AxisLabels(props: { points: Point[]; xs: number[]; step: number; height: number }) {
  return (
    <g class="chart-axis">
      {props.points.map((p, i) =>
        i % props.step === 0 ? (
          <text key={i} x={props.xs[i]} y={props.height - 10} text-anchor="middle">
            {p.label}
          </text>
        ) : null,
      )}
    </g>
  );
}

// `totalLabel` names the stacked bars' sum in the tip; `more` adds rows of
// other values of the point after it (a day's sales once its discount is off).
export function BarChart(
  props: AxisChartProps & { stacked?: boolean; totalLabel?: string; more?: { key: string; label: string }[] },
) {
  const {
    points,
    series,
    height = 280,
    format = moneyPlain,
    axisFormat = compactMoney,
    rtl = true,
    legend = true,
  } = props;
  const stacked = props.stacked !== false;
  const [ref, width] = useWidth();
  const [hover, setHover] = useState<number | null>(null);
  const gid = useId("bar");
  const val = (p: Point, k: string) => Math.max(0, finite(p.values[k]));
  const any = points.some((p) => series.some((s) => val(p, s.key) > 0));
  const left = 8;
  const plotWidth = Math.max(40, width - left - kLabels);
  const plotHeight = Math.max(10, height - kTop - kBottom);
  const largest = Math.max(
    0,
    ...points.map((p) =>
      stacked ? series.reduce((n, s) => n + val(p, s.key), 0) : Math.max(0, ...series.map((s) => val(p, s.key))),
    ),
  );
  const top = axisTop(largest);
  const slot = points.length ? plotWidth / points.length : plotWidth;
  const barWidth = Math.min(stacked ? 46 : 64, 0.66 * slot);
  const xs = points.map((_, i) => slotCentre(i, points.length, left, plotWidth, rtl, false));
  const step = labelStep(points.length, plotWidth);
  const bar = (x: number, y0: number, y1: number, w: number, color: string, key: string, i: number) => {
    const h = Math.max(0, y0 - y1);
    if (h <= 0) return null;
    const r = Math.min(5, w / 3, h);
    return (
      <rect
        key={key}
        x={x}
        y={y1}
        width={w}
        height={h}
        rx={r}
        fill={`url(#${gid}-${i})`}
        class="chart-bar"
        style={{ color }}
      />
    );
  };
  const hp = hover === null ? null : points[hover];
  return (
    <div class="chart" ref={ref}>
      {!any ? (
        <Empty text={props.empty ?? "داده‌ای برای نمایش نیست"} height={height} />
      ) : (
        <>
          <svg width={width} height={height} viewBox={`0 0 ${width} ${height}`} aria-hidden="true">
            <defs>
              {series.map((s, i) => (
                <linearGradient key={s.key} id={`${gid}-${i}`} x1="0" y1="0" x2="0" y2="1">
                  <stop offset="0" stop-color={s.color} />
                  <stop offset="1" stop-color={s.color} stop-opacity="0.55" />
                </linearGradient>
              ))}
            </defs>
            <Grid
              top={top}
              left={left}
              plotWidth={plotWidth}
              plotHeight={plotHeight}
              axisFormat={axisFormat}
              width={width}
            />
            {points.map((p, i) => {
              const x = xs[i];
              const dim = hover !== null && hover !== i;
              let base = kTop + plotHeight;
              const parts: ComponentChildren[] = [];
              if (stacked) {
                let sum = 0;
                series.forEach((s, si) => {
                  sum += val(p, s.key);
                  const y = yOf(sum, top, kTop, plotHeight);
                  parts.push(bar(x - barWidth / 2, base, y, barWidth, s.color, s.key, si));
                  base = y;
                });
              } else {
                const w = Math.max(2, (barWidth - 2 * (series.length - 1)) / Math.max(1, series.length));
                series.forEach((s, si) => {
                  const order = rtl ? series.length - 1 - si : si;
                  const bx = x - barWidth / 2 + order * (w + 2);
                  parts.push(
                    bar(bx, kTop + plotHeight, yOf(val(p, s.key), top, kTop, plotHeight), w, s.color, s.key, si),
                  );
                });
              }
              return (
                <g
                  key={i}
                  opacity={dim ? 0.55 : 1}
                  onPointerEnter={() => setHover(i)}
                  onPointerLeave={() => setHover(null)}
                >
                  <rect
                    class={hover === i ? "chart-slot on" : "chart-slot"}
                    x={x - slot / 2}
                    y={kTop}
                    width={slot}
                    height={plotHeight}
                  />
                  {parts}
                </g>
              );
            })}
            <AxisLabels points={points} xs={xs} step={step} height={height} />
          </svg>
          {hp && hover !== null && (
            <Tip
              x={xs[hover]}
              y={kTop}
              width={width}
              title={hp.title ?? hp.label}
              rows={[
                ...series.map((s) => ({ color: s.color, label: s.label, value: format(finite(hp.values[s.key])) })),
                ...(stacked && series.length > 1
                  ? [
                      {
                        label: props.totalLabel ?? "جمع",
                        value: format(series.reduce((n, s) => n + finite(hp.values[s.key]), 0)),
                        bold: true,
                      },
                    ]
                  : []),
                ...(props.more ?? []).map((m) => ({
                  label: m.label,
                  value: format(finite(hp.values[m.key])),
                  bold: true,
                })),
              ]}
            />
          )}
          <ValuesTable
            caption={props.title ?? series.map((s) => s.label).join("، ")}
            head={[
              "تاریخ",
              ...series.map((s) => s.label),
              ...(stacked && series.length > 1 ? [props.totalLabel ?? "جمع"] : []),
              ...(props.more ?? []).map((m) => m.label),
            ]}
            rows={points.map((p) => ({
              label: p.title ?? p.label,
              cells: [
                ...series.map((s) => format(finite(p.values[s.key]))),
                ...(stacked && series.length > 1
                  ? [format(series.reduce((n, s) => n + finite(p.values[s.key]), 0))]
                  : []),
                ...(props.more ?? []).map((m) => format(finite(p.values[m.key]))),
              ],
            }))}
          />
          {legend && series.length > 1 && <Legend series={series} />}
        </>
      )}
    </div>
  );
}

export function LineChart(props: AxisChartProps) {
  const {
    points,
    series,
    height = 220,
    format = moneyPlain,
    axisFormat = compactMoney,
    rtl = true,
    legend = true,
  } = props;
  const [ref, width] = useWidth();
  const [hover, setHover] = useState<number | null>(null);
  const gid = useId("line");
  const val = (p: Point, k: string) => Math.max(0, finite(p.values[k]));
  const any = points.some((p) => series.some((s) => val(p, s.key) > 0));
  const left = 10;
  const plotWidth = Math.max(40, width - left - kLabels);
  const plotHeight = Math.max(10, height - kTop - kBottom);
  const top = axisTop(Math.max(0, ...points.flatMap((p) => series.map((s) => val(p, s.key)))));
  const xs = points.map((_, i) => slotCentre(i, points.length, left, plotWidth, rtl, true));
  const step = labelStep(points.length, plotWidth);
  const base = kTop + plotHeight;
  const slot = points.length ? plotWidth / points.length : plotWidth;
  const hp = hover === null ? null : points[hover];
  return (
    <div class="chart" ref={ref}>
      {!any ? (
        <Empty text={props.empty ?? "داده‌ای برای نمایش نیست"} height={height} />
      ) : (
        <>
          <svg width={width} height={height} viewBox={`0 0 ${width} ${height}`} aria-hidden="true">
            <defs>
              {series.map((s, i) => (
                <linearGradient key={s.key} id={`${gid}-${i}`} x1="0" y1="0" x2="0" y2="1">
                  <stop offset="0" stop-color={s.color} stop-opacity="0.55" />
                  <stop offset="1" stop-color={s.color} stop-opacity="0.02" />
                </linearGradient>
              ))}
            </defs>
            <Grid
              top={top}
              left={left}
              plotWidth={plotWidth}
              plotHeight={plotHeight}
              axisFormat={axisFormat}
              width={width}
            />
            {series.map((s, si) => {
              const { line: shown, area } = linePaths(
                points.map((p) => val(p, s.key)),
                xs,
                top,
                kTop,
                plotHeight,
              );
              return (
                <g key={s.key}>
                  <path d={area} fill={`url(#${gid}-${si})`} stroke="none" />
                  <path
                    d={shown}
                    fill="none"
                    stroke={s.color}
                    stroke-width="2.6"
                    stroke-linejoin="round"
                    stroke-linecap="round"
                    class="chart-line"
                    style={{ color: s.color }}
                  />
                </g>
              );
            })}
            {hover !== null && hp && (
              <g class="chart-guide">
                <line x1={xs[hover]} x2={xs[hover]} y1={kTop} y2={base} />
                {series.map((s) => (
                  <circle
                    key={s.key}
                    cx={xs[hover]}
                    cy={yOf(val(hp, s.key), top, kTop, plotHeight)}
                    r="5"
                    stroke={s.color}
                  />
                ))}
              </g>
            )}
            {points.map((_, i) => (
              <rect
                key={i}
                class="chart-slot"
                x={xs[i] - slot / 2}
                y={kTop}
                width={slot}
                height={plotHeight}
                onPointerEnter={() => setHover(i)}
                onPointerLeave={() => setHover(null)}
              />
            ))}
            <AxisLabels points={points} xs={xs} step={step} height={height} />
          </svg>
          {hp && hover !== null && (
            <Tip
              x={xs[hover]}
              y={kTop}
              width={width}
              title={hp.title ?? hp.label}
              rows={series.map((s) => ({ color: s.color, label: s.label, value: format(finite(hp.values[s.key])) }))}
            />
          )}
          <ValuesTable
            caption={props.title ?? series.map((s) => s.label).join("، ")}
            head={["تاریخ", ...series.map((s) => s.label)]}
            rows={points.map((p) => ({
              label: p.title ?? p.label,
              cells: series.map((s) => format(finite(p.values[s.key]))),
            }))}
          />
          {legend && series.length > 1 && <Legend series={series} />}
        </>
      )}
    </div>
  );
}

export function RingChart(props: {
  items: RingItem[];
  size?: number;
  thickness?: number;
  centerLabel?: string;
  centerValue?: string;
  format?: Format;
  legend?: boolean;
  empty?: string;
}) {
  const { size = 220, thickness = 26, format = (v: number) => money(v), legend = true } = props;
  const [hover, setHover] = useState<number | null>(null);
  const r = Math.max(1, (size - thickness) / 2 - 6);
  const c = 2 * Math.PI * r;
  const arcs = ringArcs(props.items, c);
  const sum = arcs.reduce((n, a) => n + finite(a.item.value), 0);
  const h = hover === null ? null : arcs[hover];
  const mid = size / 2;
  return (
    <div class="ring">
      <div class="ring-figure" style={{ width: `${size}px`, height: `${size}px` }}>
        <svg
          width={size}
          height={size}
          viewBox={`0 0 ${size} ${size}`}
          role="img"
          aria-label={(props.centerLabel ?? "جمع کل") + " " + (props.centerValue ?? format(sum))}
        >
          <circle cx={mid} cy={mid} r={r} class="ring-base" stroke-width={thickness} />
          {arcs.map((a, i) => (
            <circle
              key={a.item.label}
              cx={mid}
              cy={mid}
              r={r}
              fill="none"
              stroke={a.color}
              stroke-width={thickness + (hover === i ? 8 : 0)}
              stroke-dasharray={`${a.length} ${c}`}
              stroke-dashoffset={-a.start}
              transform={`rotate(-90 ${mid} ${mid})`}
              opacity={hover !== null && hover !== i ? 0.4 : 1}
              class="ring-arc"
              style={{ color: a.color }}
              onPointerEnter={() => setHover(i)}
              onPointerLeave={() => setHover(null)}
            />
          ))}
        </svg>
        <div class="ring-centre">
          {!arcs.length ? (
            <span class="muted">{props.empty ?? "هنوز درآمدی ثبت نشده"}</span>
          ) : h ? (
            <>
              <span class="muted">{h.item.label}</span>
              <strong>{format(finite(h.item.value))}</strong>
              <span>{sharePercent(h.share)}</span>
            </>
          ) : (
            <>
              <span class="muted">{props.centerLabel ?? "جمع کل"}</span>
              <strong>{props.centerValue ?? format(sum)}</strong>
            </>
          )}
        </div>
      </div>
      {legend && arcs.length > 0 && (
        <div class="ring-legend">
          {arcs.map((a, i) => (
            <div
              key={a.item.label}
              class={hover === i ? "ring-row on" : "ring-row"}
              onPointerEnter={() => setHover(i)}
              onPointerLeave={() => setHover(null)}
            >
              <i style={{ background: a.color }} />
              <span class="grow">{a.item.label}</span>
              <b class="num">{format(finite(a.item.value))}</b>
              <span class="muted num">{sharePercent(a.share)}</span>
            </div>
          ))}
        </div>
      )}
    </div>
  );
}

export function HeatMap(props: { hourly: unknown; format?: Format; empty?: string; title?: string }) {
  const format = props.format ?? ((v: number) => hoursInWords(v));
  const rows = heatRows(props.hourly);
  const largest = Math.max(0, ...rows.flatMap((r) => r.hours));
  const [tip, setTip] = useState<string>("");
  const box = useRef<HTMLDivElement>(null);
  const peak = peakHour(rows);
  // Too narrow for the whole day (a phone, or one turned upright), the map
  // shows its busiest hour in the middle of the view; a scroll of the
  // owner's own stands until the map fits again. Moved by the difference of
  // the two centres, which reads the same whichever way the browser counts
  // an RTL box's scroll.
  useLayoutEffect(() => {
    const el = box.current;
    if (!el || peak === null) return;
    let centred = false;
    const centre = () => {
      if (el.scrollWidth <= el.clientWidth) return void (centred = false);
      const cell = el.querySelector<HTMLElement>(`.heat-hour[data-hour="${peak}"]`);
      if (centred || !cell) return;
      const view = el.getBoundingClientRect();
      const at = cell.getBoundingClientRect();
      el.scrollLeft += at.left + at.width / 2 - (view.left + view.width / 2);
      centred = true;
    };
    centre();
    const watch = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(centre);
    watch?.observe(el);
    return () => watch?.disconnect();
  }, [peak]);
  if (largest <= 0) return <Empty text={props.empty ?? "هنوز بازی ثبت نشده"} height={180} />;
  return (
    <div class="heat">
      {/* Outside the scrolled box, whose scroll would carry it past the
          page's edge. */}
      <ValuesTable
        caption={props.title ?? "ساعات شلوغی"}
        head={["روز", ...Array.from({ length: 24 }, (_, h) => "ساعت " + digits(twoDigits(h)) + ":۰۰")]}
        rows={rows.map((r) => ({ label: kWeekdays[r.weekday], cells: r.hours.map((v) => format(v)) }))}
      />
      {/* Only the grid scrolls: the scale below stays in view. Focused, it
          scrolls by the keys; its cells are read in the table above. */}
      <div class="heat-scroll" ref={box} tabIndex={0} role="group" aria-label={props.title ?? "ساعات شلوغی"}>
        <div class="heat-grid" aria-hidden="true">
          <span />
          {Array.from({ length: 24 }, (_, h) => (
            <span key={h} class="heat-hour" data-hour={h}>
              {h % 2 === 0 ? digits(twoDigits(h)) : ""}
            </span>
          ))}
          {rows.map((r) => (
            <Fragment key={r.weekday}>
              <span class="heat-day">{kWeekdays[r.weekday]}</span>
              {r.hours.map((v, h) => {
                const o = heatOpacity(v, largest);
                const text = `${kWeekdays[r.weekday]} ساعت ${digits(twoDigits(h))}:۰۰ — ${format(v)}`;
                return (
                  <span
                    key={`${r.weekday}-${h}`}
                    class={o > kHeatGlow ? "heat-cell glow" : "heat-cell"}
                    data-hour={h}
                    data-day={r.weekday}
                    title={v > 0 ? text : undefined}
                    style={o > 0 ? { "--o": String(o) } : undefined}
                    onPointerEnter={() => setTip(v > 0 ? text : "")}
                    onPointerLeave={() => setTip("")}
                  />
                );
              })}
            </Fragment>
          ))}
        </div>
      </div>
      <div class="heat-scale">
        <span>کم</span>
        <i />
        <span>شلوغ</span>
        <span class="heat-tip muted">{tip}</span>
      </div>
    </div>
  );
}

export interface RankedItem {
  key: string | number;
  label: string;
  value: number;
  sub?: string;
  icon?: ComponentChildren;
  color?: string;
}

export function RankedBars(props: {
  items: RankedItem[];
  format?: Format;
  limit?: number;
  color?: string;
  ranks?: boolean;
  empty?: string;
}) {
  const { format = (v: number) => money(v), limit = 10, color = kColors.accent2, ranks = true } = props;
  const shown = props.items.slice(0, limit);
  if (!shown.length) return <Empty text={props.empty ?? "موردی نیست"} height={120} />;
  const largest = Math.max(0, ...shown.map((i) => finite(i.value)));
  return (
    <div class="ranked">
      {shown.map((it, i) => {
        const share = largest > 0 ? Math.max(2, (Math.max(0, finite(it.value)) / largest) * 100) : 2;
        const c = it.color ?? color;
        return (
          <div key={it.key} class="ranked-row">
            {ranks && <span class="ranked-rank">{digits(i + 1)}</span>}
            {it.icon && <span class="ranked-icon">{it.icon}</span>}
            <div class="ranked-main">
              <div class="ranked-head">
                <span class="ranked-label" title={it.label}>
                  {it.label}
                </span>
                <span class="ranked-value num">
                  {format(finite(it.value))}
                  {it.sub && <small class="muted">{kSep + it.sub}</small>}
                </span>
              </div>
              <div class="ranked-track">
                <div
                  class="ranked-bar"
                  style={{
                    width: `${share}%`,
                    background: `linear-gradient(to left, ${c}, color-mix(in srgb, ${c} 45%, transparent))`,
                    color: c,
                  }}
                />
              </div>
            </div>
          </div>
        );
      })}
    </div>
  );
}

export { kColors, kPalette };
