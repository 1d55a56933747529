// The API's records, each typed once as the server writes it, with a shape
// beside each type. The compiler holds every shape to its type, key by key;
// the browser run holds real answers to the shapes, so a key the client reads
// cannot go missing, change its kind or appear undeclared without a failure.
// This module imports nothing: the browser run loads it on its own.

// Shapes

// A value's kind as JSON has it; "json" is any value at all.
export type Leaf = "number" | "string" | "boolean" | "json";
export type Shape = Leaf | readonly [Shape] | { readonly $null: Shape } | { readonly $opt: Shape } | { readonly $map: Shape } | Fields;
export interface Fields {
  readonly [key: string]: Shape;
}

type OptionalKeys<T> = { [K in keyof T]-?: {} extends Pick<T, K> ? K : never }[keyof T];

// The one shape a type allows: a key that may be absent is `opt`, a value
// that may be null `orNull`, a list `[element]`, an object of any keys `mapOf`.
export type ShapeOf<T> = [unknown] extends [T]
  ? "json"
  : null extends T
    ? { readonly $null: ShapeOf<Exclude<T, null>> }
    : [T] extends [readonly (infer E)[]]
      ? readonly [ShapeOf<E>]
      : [T] extends [number]
        ? "number"
        : [T] extends [string]
          ? "string"
          : [T] extends [boolean]
            ? "boolean"
            : string extends keyof T
              ? { readonly $map: ShapeOf<T[string]> }
              : { readonly [K in keyof T]-?: K extends OptionalKeys<T> ? { readonly $opt: ShapeOf<Exclude<T[K], undefined>> } : ShapeOf<T[K]> };

const opt = <S extends Shape>(shape: S) => ({ $opt: shape }) as const;
const orNull = <S extends Shape>(shape: S) => ({ $null: shape }) as const;
const mapOf = <S extends Shape>(shape: S) => ({ $map: shape }) as const;
const list = <S extends Shape>(shape: S) => [shape] as const;

const isMarker = (shape: Shape, key: "$null" | "$opt" | "$map"): boolean => typeof shape === "object" && !Array.isArray(shape) && key in shape;

function kindOf(value: unknown): string {
  if (value === null) return "null";
  if (Array.isArray(value)) return "a list";
  return typeof value === "object" ? "an object" : typeof value;
}

// Where a value departs from its shape, one line per departure, each named by
// its path ("$.stations[0].session.quote.total: missing").
export function mismatches(value: unknown, shape: Shape, path = "$"): string[] {
  if (typeof shape === "string") {
    if (shape === "json") return value === undefined ? [`${path}: missing`] : [];
    const ok = shape === "number" ? typeof value === "number" && Number.isFinite(value) : typeof value === shape;
    return ok ? [] : [`${path}: ${kindOf(value)}, not a ${shape}`];
  }
  if (Array.isArray(shape)) {
    if (!Array.isArray(value)) return [`${path}: ${kindOf(value)}, not a list`];
    return value.flatMap((v, i) => mismatches(v, shape[0], `${path}[${i}]`));
  }
  const marker = shape as { $null?: Shape; $opt?: Shape; $map?: Shape };
  if (isMarker(shape, "$null")) return value === null ? [] : mismatches(value, marker.$null!, path);
  if (isMarker(shape, "$opt")) return mismatches(value, marker.$opt!, path);
  if (value === null || typeof value !== "object" || Array.isArray(value)) return [`${path}: ${kindOf(value)}, not an object`];
  const obj = value as Record<string, unknown>;
  if (isMarker(shape, "$map")) return Object.entries(obj).flatMap(([k, v]) => mismatches(v, marker.$map!, `${path}.${k}`));
  const fields = shape as Fields;
  const out: string[] = [];
  for (const [key, inner] of Object.entries(fields)) {
    if (!(key in obj)) {
      if (!isMarker(inner, "$opt")) out.push(`${path}.${key}: missing`);
      continue;
    }
    out.push(...mismatches(obj[key], inner, `${path}.${key}`));
  }
  for (const key of Object.keys(obj)) if (!(key in fields)) out.push(`${path}.${key}: not declared`);
  return out;
}

// The floor's catalogue

export interface Station {
  id: number;
  name: string;
  kind: string;
  tariff_id: number;
  color: string;
  sort: number;
  active: boolean;
  note: string;
}
const station = {
  id: "number", name: "string", kind: "string", tariff_id: "number", color: "string", sort: "number", active: "boolean", note: "string",
} as const satisfies ShapeOf<Station>;

export interface Plan {
  id: string;
  label: string;
  price: number;
  special_price: number;
}
const plan = { id: "string", label: "string", price: "number", special_price: "number" } as const satisfies ShapeOf<Plan>;

// The special hours: "HH:MM" to "HH:MM" on the weekdays listed (0 = Sunday).
export interface SpecialWindow {
  from: string;
  to: string;
  days: number[];
}
export interface Special {
  enabled: boolean;
  label: string;
  windows: SpecialWindow[];
}
export interface Tariff {
  id: number;
  name: string;
  color: string;
  plans: Plan[];
  special: Special;
}
const tariff = {
  id: "number",
  name: "string",
  color: "string",
  plans: list(plan),
  special: { enabled: "boolean", label: "string", windows: list({ from: "string", to: "string", days: list("number") }) },
} as const satisfies ShapeOf<Tariff>;

// Plays

export interface Segment {
  id: number;
  station_id: number;
  station_name: string;
  tariff_id: number;
  plan_id: string;
  plan_label: string;
  price: number;
  special_price: number;
  started_at: number;
  // Null while the segment is open.
  ended_at: number | null;
}
const segment = {
  id: "number", station_id: "number", station_name: "string", tariff_id: "number", plan_id: "string", plan_label: "string",
  price: "number", special_price: "number", started_at: "number", ended_at: orNull("number"),
} as const satisfies ShapeOf<Segment>;

// A line of goods or a free-text service, on a play or a bill; product_id 0
// for free text.
export interface Item {
  id: number;
  product_id: number;
  name: string;
  kind: string;
  icon: string;
  category_id: number;
  qty: number;
  unit_price: number;
  total: number;
  created_at: number;
}
const item = {
  id: "number", product_id: "number", name: "string", kind: "string", icon: "string", category_id: "number", qty: "number",
  unit_price: "number", total: "number", created_at: "number",
} as const satisfies ShapeOf<Item>;

// The price of one stretch of a play's time.
export interface PriceLine {
  station_name: string;
  plan_label: string;
  seconds: number;
  normal_seconds: number;
  special_seconds: number;
  price: number;
  special_price: number;
  amount: number;
  started_at: number;
  ended_at: number;
}
const priceLine = {
  station_name: "string", plan_label: "string", seconds: "number", normal_seconds: "number", special_seconds: "number", price: "number",
  special_price: "number", amount: "number", started_at: "number", ended_at: "number",
} as const satisfies ShapeOf<PriceLine>;

// The full account of a play (or of a counter sale) at the instant `at`.
export interface Quote {
  at: number;
  played_seconds: number;
  billed_minutes: number;
  free: boolean;
  game_exact: number;
  time_adjust: number;
  game_amount: number;
  buffet_amount: number;
  service_amount: number;
  customer_discount: number;
  manual_discount: number;
  discount: number;
  round_adjust: number;
  rounding: number;
  total: number;
  rate_per_hour: number;
  in_special: boolean;
  running: boolean;
  lines: PriceLine[];
}
const quote = {
  at: "number", played_seconds: "number", billed_minutes: "number", free: "boolean", game_exact: "number", time_adjust: "number",
  game_amount: "number", buffet_amount: "number", service_amount: "number", customer_discount: "number", manual_discount: "number",
  discount: "number", round_adjust: "number", rounding: "number", total: "number", rate_per_hour: "number", in_special: "boolean",
  running: "boolean", lines: list(priceLine),
} as const satisfies ShapeOf<Quote>;

// Customers

// The short form a play, a single bill and a chip carry.
export interface CustomerLite {
  id: number;
  name: string;
  phone: string;
  visits: number;
  wallet: number;
  debt: number;
  discount_percent: number;
}
const customerLite = {
  id: "number", name: "string", phone: "string", visits: "number", wallet: "number", debt: "number", discount_percent: "number",
} as const satisfies ShapeOf<CustomerLite>;

export interface Customer extends CustomerLite {
  note: string;
  total_spent: number;
  // The latest bill's instant, 0 for none.
  last_visit: number;
  created_at: number;
}
const customer = {
  ...customerLite, note: "string", total_spent: "number", last_visit: "number", created_at: "number",
} as const satisfies ShapeOf<Customer>;

export interface Session {
  id: number;
  station_id: number;
  // "active" or "paused".
  status: string;
  started_at: number;
  // Null without a countdown.
  planned_minutes: number | null;
  note: string;
  customer: CustomerLite | null;
  plan_id: string;
  plan_label: string;
  tariff_id: number;
  segments: Segment[];
  items: Item[];
  quote: Quote;
  user: string;
}
const session = {
  id: "number", station_id: "number", status: "string", started_at: "number", planned_minutes: orNull("number"), note: "string",
  customer: orNull(customerLite), plan_id: "string", plan_label: "string", tariff_id: "number", segments: list(segment),
  items: list(item), quote, user: "string",
} as const satisfies ShapeOf<Session>;

// Bills

export interface Payment {
  id: number;
  method_id: string;
  method_name: string;
  amount: number;
  created_at: number;
  user: string;
}
const payment = {
  id: "number", method_id: "string", method_name: "string", amount: "number", created_at: "number", user: "string",
} as const satisfies ShapeOf<Payment>;

// A bill as a list shows it.
export interface ListedBill {
  id: number;
  // Always the id.
  number: number;
  // "session" or "direct".
  type: string;
  session_id: number;
  station_id: number;
  station_name: string;
  customer: { id: number; name: string; phone: string } | null;
  started_at: number;
  ended_at: number;
  played_seconds: number;
  billed_minutes: number;
  game_exact: number;
  game_amount: number;
  buffet_amount: number;
  service_amount: number;
  discount: number;
  round_adjust: number;
  rounding: number;
  total: number;
  paid: number;
  credit: number;
  due: number;
  // "paid", "credit", "open" or "void".
  status: string;
  note: string;
  user: string;
  created_at: number;
  workday_id: number;
  void_reason: string;
}
const billFigures = {
  id: "number", number: "number", type: "string", session_id: "number", station_id: "number", station_name: "string",
  started_at: "number", ended_at: "number", played_seconds: "number", billed_minutes: "number", game_exact: "number",
  game_amount: "number", buffet_amount: "number", service_amount: "number", discount: "number", round_adjust: "number",
  rounding: "number", total: "number", paid: "number", credit: "number", due: "number", status: "string", note: "string",
  user: "string", created_at: "number", workday_id: "number", void_reason: "string",
} as const satisfies ShapeOf<Omit<ListedBill, "customer">>;
const listedBill = {
  ...billFigures, customer: orNull({ id: "number", name: "string", phone: "string" }),
} as const satisfies ShapeOf<ListedBill>;

// A single bill: the short customer, and its goods, price lines and live
// payments, each left out when empty.
export interface Bill extends Omit<ListedBill, "customer"> {
  customer: CustomerLite | null;
  items?: Item[];
  lines?: PriceLine[];
  payments?: Payment[];
}
const bill = {
  ...billFigures, customer: orNull(customerLite), items: opt(list(item)), lines: opt(list(priceLine)), payments: opt(list(payment)),
} as const satisfies ShapeOf<Bill>;

// A move of a customer's wallet or debt.
export interface LedgerRow {
  id: number;
  account: string;
  amount: number;
  ref_type: string;
  ref_id: number;
  note: string;
  created_at: number;
  user: string;
}
const ledgerRow = {
  id: "number", account: "string", amount: "number", ref_type: "string", ref_id: "number", note: "string", created_at: "number",
  user: "string",
} as const satisfies ShapeOf<LedgerRow>;

// The buffet's catalogue

export interface Product {
  warehouse_id: number;
  id: number;
  code: string;
  name: string;
  category_id: number;
  // "goods" or "service".
  kind: string;
  price: number;
  cost: number;
  stock: number;
  track_stock: boolean;
  icon: string;
  active: boolean;
  sort: number;
  // Units on bills that are not void.
  sold: number;
}
const product = {
  warehouse_id: "number", id: "number", code: "string", name: "string", category_id: "number", kind: "string", price: "number",
  cost: "number", stock: "number", track_stock: "boolean", icon: "string", active: "boolean", sort: "number", sold: "number",
} as const satisfies ShapeOf<Product>;

export interface Category {
  id: number;
  name: string;
  icon: string;
  color: string;
  sort: number;
}
const category = { id: "number", name: "string", icon: "string", color: "string", sort: "number" } as const satisfies ShapeOf<Category>;

export interface Warehouse {
  id: number;
  name: string;
}
const warehouse = { id: "number", name: "string" } as const satisfies ShapeOf<Warehouse>;

// Cash days and their money

export interface Workday {
  id: number;
  opened_at: number;
  // 0 while open.
  closed_at: number;
  opening_cash: number;
  counted_cash: number;
  expected_cash: number;
  diff: number;
  note: string;
  user: string;
  total_sales: number;
  received: number;
}
const workday = {
  id: "number", opened_at: "number", closed_at: "number", opening_cash: "number", counted_cash: "number", expected_cash: "number",
  diff: "number", note: "string", user: "string", total_sales: "number", received: "number",
} as const satisfies ShapeOf<Workday>;

// What one payment method took in and paid out.
export interface MethodSum {
  id: string;
  name: string;
  type: string;
  bill: number;
  tournament: number;
  wallet_charge: number;
  debt_settle: number;
  wallet_withdraw: number;
  expenses: number;
  total_in: number;
  net: number;
}
const methodSum = {
  id: "string", name: "string", type: "string", bill: "number", tournament: "number", wallet_charge: "number", debt_settle: "number",
  wallet_withdraw: "number", expenses: "number", total_in: "number", net: "number",
} as const satisfies ShapeOf<MethodSum>;

// The money of a cash day, or of a span of time, added up.
export interface Summary {
  bills_count: number;
  sessions_count: number;
  direct_count: number;
  played_seconds: number;
  game_exact: number;
  rounding: number;
  game_amount: number;
  buffet_amount: number;
  service_amount: number;
  discount: number;
  round_adjust: number;
  sales_total: number;
  tournament_income: number;
  buffet_cost: number;
  buffet_profit: number;
  credit_new: number;
  open_due: number;
  wallet_used: number;
  wallet_charged: number;
  wallet_bonus: number;
  wallet_withdrawn: number;
  debt_settled: number;
  expenses: number;
  received_total: number;
  methods: MethodSum[];
  opening_cash: number;
  cash_in: number;
  cash_out: number;
  expected_cash: number;
  void_count: number;
  void_total: number;
  customers_count: number;
  new_customers: number;
  from: number;
  to: number;
}
const summary = {
  bills_count: "number", sessions_count: "number", direct_count: "number", played_seconds: "number", game_exact: "number",
  rounding: "number", game_amount: "number", buffet_amount: "number", service_amount: "number", discount: "number",
  round_adjust: "number", sales_total: "number", tournament_income: "number", buffet_cost: "number", buffet_profit: "number",
  credit_new: "number", open_due: "number", wallet_used: "number", wallet_charged: "number", wallet_bonus: "number",
  wallet_withdrawn: "number", debt_settled: "number", expenses: "number", received_total: "number", methods: list(methodSum),
  opening_cash: "number", cash_in: "number", cash_out: "number", expected_cash: "number", void_count: "number", void_total: "number",
  customers_count: "number", new_customers: "number", from: "number", to: "number",
} as const satisfies ShapeOf<Summary>;

// The back office's answers

// One row of a product's stock history.
export interface StockMove {
  id: number;
  created_at: number;
  // "purchase", "sale", "return", "adjust" or "void".
  reason: string;
  // The signed change of the stock.
  qty: number;
  unit_cost: number;
  note: string;
  user: string;
  ref_id: number;
}
const stockMove = {
  id: "number", created_at: "number", reason: "string", qty: "number", unit_cost: "number", note: "string", user: "string",
  ref_id: "number",
} as const satisfies ShapeOf<StockMove>;

export interface Expense {
  id: number;
  created_at: number;
  title: string;
  category: string;
  amount: number;
  method_id: string;
  method_name: string;
  note: string;
  workday_id: number;
  user: string;
}
const expense = {
  id: "number", created_at: "number", title: "string", category: "string", amount: "number", method_id: "string",
  method_name: "string", note: "string", workday_id: "number", user: "string",
} as const satisfies ShapeOf<Expense>;

// A local day of a report: "yyyy-mm-dd".
export interface ReportDay {
  date: string;
  sales: number;
  game: number;
  buffet: number;
  service: number;
  received: number;
  expenses: number;
  sessions: number;
}
export interface ReportStation {
  station_id: number;
  name: string;
  kind: string;
  sessions: number;
  seconds: number;
  revenue: number;
}
export interface ReportProduct {
  product_id: number;
  name: string;
  icon: string;
  kind: string;
  qty: number;
  revenue: number;
  profit: number;
}
export interface ReportCustomer {
  id: number;
  name: string;
  phone: string;
  visits: number;
  spent: number;
}
export interface ReportPlan {
  label: string;
  seconds: number;
  amount: number;
}

// GET /api/reports: a range of time added up.
export interface Report {
  summary: Summary;
  daily: ReportDay[];
  stations: ReportStation[];
  products: ReportProduct[];
  customers: ReportCustomer[];
  plans: ReportPlan[];
  // Seven rows (Sunday first) of 24 hours' played seconds.
  hourly: number[][];
  from: number;
  to: number;
}
const report = {
  summary,
  daily: list({
    date: "string", sales: "number", game: "number", buffet: "number", service: "number", received: "number",
    expenses: "number", sessions: "number",
  }),
  stations: list({ station_id: "number", name: "string", kind: "string", sessions: "number", seconds: "number", revenue: "number" }),
  products: list({
    product_id: "number", name: "string", icon: "string", kind: "string", qty: "number", revenue: "number", profit: "number",
  }),
  customers: list({ id: "number", name: "string", phone: "string", visits: "number", spent: "number" }),
  plans: list({ label: "string", seconds: "number", amount: "number" }),
  hourly: list(list("number")),
  from: "number",
  to: "number",
} as const satisfies ShapeOf<Report>;

export interface StockMoveList {
  items: StockMove[];
}
export interface ExpenseList {
  items: Expense[];
  total: number;
}
export interface WorkdayList {
  items: Workday[];
}
export interface ClosedDay {
  workday: Workday;
  summary: Summary;
}
// POST /api/workday/close.
export interface CloseAnswer {
  closed: Workday;
  next: Workday;
  summary: Summary;
}

// Tournaments

export interface CupRules {
  format: string;
  capacity: number;
  team_size: number;
  groups: number;
  qualify: number;
  best_extra: number;
  return_leg: boolean;
  final_single: boolean;
  third_place: boolean;
  win_points: number;
  draw_points: number;
  tie_break: string;
  minutes: number;
  rest_minutes: number;
  late_minutes: number;
  fee: number;
  station_cost: string;
  team_policy: string;
  withdrawal: string;
  notes: string;
}
const cupRules = {
  format: "string", capacity: "number", team_size: "number", groups: "number", qualify: "number", best_extra: "number",
  return_leg: "boolean", final_single: "boolean", third_place: "boolean", win_points: "number", draw_points: "number",
  tie_break: "string", minutes: "number", rest_minutes: "number", late_minutes: "number", fee: "number", station_cost: "string",
  team_policy: "string", withdrawal: "string", notes: "string",
} as const satisfies ShapeOf<CupRules>;

export interface CupPerson {
  id: string;
  name: string;
  phone: string;
  customer_id: number;
}
export interface CupEntry {
  id: string;
  name: string;
  phone: string;
  members: CupPerson[];
  team: string;
  seed: number;
  group: number;
  status: string;
  present: boolean;
  fee: number;
  penalty: number;
  note: string;
}
const cupEntry = {
  id: "string", name: "string", phone: "string", members: list({ id: "string", name: "string", phone: "string", customer_id: "number" }),
  team: "string", seed: "number", group: "number", status: "string", present: "boolean", fee: "number", penalty: "number", note: "string",
} as const satisfies ShapeOf<CupEntry>;

// Where a side of a match comes from: the winner or loser of another match.
export interface CupSource {
  match: string;
  outcome: string;
}
export interface CupResult {
  a: number;
  b: number;
  pen_a: number;
  pen_b: number;
  leg_a: number;
  leg_b: number;
  extra: boolean;
  kind: string;
  winner: string;
  note: string;
}
export interface CupMatch {
  id: string;
  stage: string;
  round: number;
  group: number;
  a: string;
  b: string;
  from_a: CupSource;
  from_b: CupSource;
  state: string;
  winner: string;
  loser: string;
  // Left out while there is none.
  result?: CupResult;
  station_id: number;
  scheduled_at: number;
  started_at: number;
  ended_at: number;
  submitted_by: string;
  confirmed_by: string;
  dispute: string;
  two_leg: boolean;
  reset: boolean;
  second_leg: boolean;
}
const cupSource = { match: "string", outcome: "string" } as const satisfies ShapeOf<CupSource>;
const cupResult = {
  a: "number", b: "number", pen_a: "number", pen_b: "number", leg_a: "number", leg_b: "number", extra: "boolean", kind: "string",
  winner: "string", note: "string",
} as const satisfies ShapeOf<CupResult>;
const cupMatch = {
  id: "string", stage: "string", round: "number", group: "number", a: "string", b: "string", from_a: cupSource, from_b: cupSource,
  state: "string", winner: "string", loser: "string",
  result: opt(cupResult),
  station_id: "number", scheduled_at: "number", started_at: "number", ended_at: "number", submitted_by: "string",
  confirmed_by: "string", dispute: "string", two_leg: "boolean", reset: "boolean", second_leg: "boolean",
} as const satisfies ShapeOf<CupMatch>;

export interface CupAudit {
  at: number;
  user: string;
  action: string;
  detail: string;
}
export interface CupPayment {
  id: string;
  entry_id: string;
  kind: string;
  amount: number;
  method: string;
  note: string;
  at: number;
  workday_id: number;
}

// A tournament as one document.
export interface Cup {
  id: number;
  version: number;
  name: string;
  game: string;
  platform: string;
  date: string;
  prize: string;
  state: string;
  rules: CupRules;
  entries: CupEntry[];
  matches: CupMatch[];
  draw_seed: string;
  draw_version: number;
  created_at: number;
  started_at: number;
  ended_at: number;
  // Null until set.
  shared_third: string[] | null;
  champion: string;
  runner_up: string;
  third: string;
  fourth: string;
  qualifiers_locked: boolean;
  pending: string;
  tie_order: Record<string, string[]>;
  audit: CupAudit[];
  payments: CupPayment[];
  // Null until set.
  stations: number[] | null;
}
const cup = {
  id: "number", version: "number", name: "string", game: "string", platform: "string", date: "string", prize: "string",
  state: "string", rules: cupRules, entries: list(cupEntry), matches: list(cupMatch), draw_seed: "string", draw_version: "number",
  created_at: "number", started_at: "number", ended_at: "number", shared_third: orNull(list("string")), champion: "string",
  runner_up: "string", third: "string", fourth: "string", qualifiers_locked: "boolean", pending: "string",
  tie_order: mapOf(list("string")),
  audit: list({ at: "number", user: "string", action: "string", detail: "string" }),
  payments: list({
    id: "string", entry_id: "string", kind: "string", amount: "number", method: "string", note: "string", at: "number",
    workday_id: "number",
  }),
  stations: orNull(list("number")),
} as const satisfies ShapeOf<Cup>;

// A row of a standings table.
export interface CupStanding {
  id: string;
  name: string;
  played: number;
  won: number;
  drawn: number;
  lost: number;
  gf: number;
  ga: number;
  gd: number;
  points: number;
  rank: number;
  // The place rests on a tie nothing breaks.
  tied: boolean;
}
const cupStanding = {
  id: "string", name: "string", played: "number", won: "number", drawn: "number", lost: "number", gf: "number", ga: "number",
  gd: "number", points: "number", rank: "number", tied: "boolean",
} as const satisfies ShapeOf<CupStanding>;

// A row of the ranking over closed tournaments.
export interface CupRank {
  key: string;
  name: string;
  team_size: number;
  points: number;
  cups: number;
  rank: number;
}
const cupRank = {
  key: "string", name: "string", team_size: "number", points: "number", cups: "number", rank: "number",
} as const satisfies ShapeOf<CupRank>;

export interface CupAccess {
  write: boolean;
  demo: boolean;
  mode: string;
  message: string;
}
const cupAccess = { write: "boolean", demo: "boolean", mode: "string", message: "string" } as const satisfies ShapeOf<CupAccess>;

// A tournament as the list shows it.
export interface ListedCup {
  id: number;
  name: string;
  game: string;
  date: string;
  state: string;
  format: string;
  entries: number;
  matches: number;
  done: number;
  champion: string;
  version: number;
}
const listedCup = {
  id: "number", name: "string", game: "string", date: "string", state: "string", format: "string", entries: "number",
  matches: "number", done: "number", champion: "string", version: "number",
} as const satisfies ShapeOf<ListedCup>;

// A tournament as the display shows it: no phones, members, fees, notes,
// payments or log; a result's note is always empty.
export interface PublicEntry {
  id: string;
  name: string;
  team: string;
  group: number;
}
export interface PublicMatch {
  id: string;
  stage: string;
  round: number;
  group: number;
  a: string;
  b: string;
  state: string;
  winner: string;
  result: CupResult | null;
  station_id: number;
  scheduled_at: number;
  two_leg: boolean;
  from_a: CupSource;
  from_b: CupSource;
}
export interface CupPublic {
  id: number;
  name: string;
  game: string;
  state: string;
  entries: PublicEntry[];
  matches: PublicMatch[];
  champion: string;
  runner_up: string;
  third: string;
  fourth: string;
  shared_third: string[] | null;
  format: string;
  rules: { format: string };
}
const cupPublic = {
  id: "number", name: "string", game: "string", state: "string",
  entries: list({ id: "string", name: "string", team: "string", group: "number" }),
  matches: list({
    id: "string", stage: "string", round: "number", group: "number", a: "string", b: "string", state: "string", winner: "string",
    result: orNull(cupResult), station_id: "number", scheduled_at: "number", two_leg: "boolean", from_a: cupSource, from_b: cupSource,
  }),
  champion: "string", runner_up: "string", third: "string", fourth: "string", shared_third: orNull(list("string")), format: "string",
  rules: { format: "string" },
} as const satisfies ShapeOf<CupPublic>;

// Users, the workspace and the program

export interface User {
  id: number;
  name: string;
  // "admin" or "operator".
  role: string;
  active: boolean;
  has_pin: boolean;
}
const user = { id: "number", name: "string", role: "string", active: "boolean", has_pin: "boolean" } as const satisfies ShapeOf<User>;

// A user the login screen offers.
export interface LoginUser {
  id: number;
  name: string;
  // "admin" or "operator".
  role: string;
}
const loginUser = { id: "number", name: "string", role: "string" } as const satisfies ShapeOf<LoginUser>;

export interface Auth {
  required: boolean;
  user: User | null;
  // Only while logins are required.
  users: LoginUser[];
  // Whether a forgotten PIN can be set anew here through the account service
  // (the owner's credential is set and the build has the service).
  recovery: boolean;
}
const auth = {
  required: "boolean", user: orNull(user), users: list(loginUser), recovery: "boolean",
} as const satisfies ShapeOf<Auth>;

export interface WorkspaceInfo {
  mode: string;
  needs_choice: boolean;
  needs_setup: boolean;
  legacy_available: boolean;
}
const workspaceInfo = {
  mode: "string", needs_choice: "boolean", needs_setup: "boolean", legacy_available: "boolean",
} as const satisfies ShapeOf<WorkspaceInfo>;

export interface SystemInfo {
  version: string;
  data_dir: string;
  db_path: string;
  port: number;
  urls: string[];
  lan: boolean;
  workspace: WorkspaceInfo;
  started_at: number;
}
const systemInfo = {
  version: "string", data_dir: "string", db_path: "string", port: "number", urls: list("string"), lan: "boolean",
  workspace: workspaceInfo, started_at: "number",
} as const satisfies ShapeOf<SystemInfo>;

// A copy of the workspace database in its backups folder.
export interface BackupItem {
  name: string;
  size: number;
  created_at: number;
}
const backupItem = { name: "string", size: "number", created_at: "number" } as const satisfies ShapeOf<BackupItem>;

// A row of the action log.
export interface LogRow {
  id: number;
  at: number;
  user: string;
  action: string;
  details: string;
}
const logRow = { id: "number", at: "number", user: "string", action: "string", details: "string" } as const satisfies ShapeOf<LogRow>;

export interface PaymentMethod {
  id: string;
  name: string;
  type: string;
  enabled: boolean;
}

// The settings' groups as the defaults lay them out; a stored value may be of
// another kind, so every reader keeps its own fallback.
export interface Settings {
  general: {
    shop_name: string;
    currency: string;
    persian_digits: boolean;
    theme: string;
    sound: boolean;
    animations: boolean;
    phone: string;
    address: string;
    receipt_footer: string;
    poll_seconds: number;
  };
  billing: {
    free_minutes: number;
    time_step: number;
    time_mode: string;
    min_minutes: number;
    min_amount: number;
    amount_step: number;
    amount_mode: string;
    round_target: string;
    customer_discount_on: string;
  };
  payment: {
    mode: string;
    default_method: string;
    allow_credit: boolean;
    allow_wallet: boolean;
    allow_unpaid: boolean;
    require_customer: boolean;
    methods: PaymentMethod[];
  };
  session: {
    quick_start: boolean;
    default_plan_index: number;
    alert_before_minutes: number;
    allow_edit_start: boolean;
    confirm_cancel: boolean;
  };
  buffet: { allow_negative_stock: boolean; low_stock_alert: number };
  security: { require_login: boolean };
  backup: { auto_on_start: boolean; auto_on_close_day: boolean; keep: number; extra_dir: string };
  print: { auto_print: boolean; paper: string };
}
const settings = {
  general: {
    shop_name: "string", currency: "string", persian_digits: "boolean", theme: "string", sound: "boolean", animations: "boolean",
    phone: "string", address: "string", receipt_footer: "string", poll_seconds: "number",
  },
  billing: {
    free_minutes: "number", time_step: "number", time_mode: "string", min_minutes: "number", min_amount: "number",
    amount_step: "number", amount_mode: "string", round_target: "string", customer_discount_on: "string",
  },
  payment: {
    mode: "string", default_method: "string", allow_credit: "boolean", allow_wallet: "boolean", allow_unpaid: "boolean",
    require_customer: "boolean", methods: list({ id: "string", name: "string", type: "string", enabled: "boolean" }),
  },
  session: {
    quick_start: "boolean", default_plan_index: "number", alert_before_minutes: "number", allow_edit_start: "boolean",
    confirm_cancel: "boolean",
  },
  buffet: { allow_negative_stock: "boolean", low_stock_alert: "number" },
  security: { require_login: "boolean" },
  backup: { auto_on_start: "boolean", auto_on_close_day: "boolean", keep: "number", extra_dir: "string" },
  print: { auto_print: "boolean", paper: "string" },
} as const satisfies ShapeOf<Settings>;

// The answers

// GET /api/bootstrap: the master data, read at start and after every change
// of it. A list that could not be read comes as null; the stations never do.
export interface Bootstrap {
  stations: Station[];
  tariffs: Tariff[] | null;
  categories: Category[] | null;
  products: Product[] | null;
  warehouses: Warehouse[] | null;
  workspace: WorkspaceInfo;
  settings: Settings;
  auth: Auth;
  system: SystemInfo;
  server_time: number;
}

// A station of the live state, with its play.
export interface LiveStation extends Station {
  session: Session | null;
  // While a tournament match holds the station.
  cup_busy: boolean;
}

// GET /api/state: the floor and the day's figures, polled.
export interface LiveState {
  stations: LiveStation[];
  today: {
    active_count: number;
    rate_per_minute: number;
    sales: number;
    received: number;
    open_bills: number;
    open_due: number;
    sessions: number;
  };
  workday: { id: number; opened_at: number; opening_cash: number };
  alerts: { low_stock: number };
  environment: string;
  server_time: number;
}

export interface ReleaseInfo {
  // The lowest version that may keep running, when the release names one.
  min_version?: string;
  version: string;
  filename: string;
  sha256: string;
  size: number;
  notes: string[];
  published_at: number;
  expires_at: number;
}

// GET /api/update/status and /check. Until either answers, the client holds
// only the three flags.
export interface UpdateInfo {
  current?: string;
  release?: ReleaseInfo | null;
  available: boolean;
  required: boolean;
  checking: boolean;
  can_install?: boolean;
}

export interface SessionAnswer {
  session: Session;
}
export interface QuoteAnswer {
  quote: Quote;
}
export interface BillAnswer {
  bill: Bill;
}
export interface CustomerAnswer {
  customer: Customer;
}
export interface CustomerList {
  items: Customer[];
}
export interface CustomerLookup {
  customer: Customer | null;
}
export interface CustomerDetail {
  customer: Customer;
  bills: ListedBill[];
  ledger: LedgerRow[];
}
export interface BillList {
  items: ListedBill[];
  total_count: number;
  // The totals of the bills that are not void, over every matching bill.
  sum_total: number;
}
// A debtor, with the instant of the latest credit on a bill when there is one.
export type Debtor = Customer & { last_credit_at?: number };
export interface DebtList {
  total: number;
  count: number;
  items: Debtor[];
}
export interface WorkdayAnswer {
  workday: Workday;
  summary: Summary;
  active_sessions: number;
}
export interface CupListAnswer {
  items: ListedCup[];
  rankings: CupRank[];
  ranking_policy: string;
  access: CupAccess;
}
export interface CupAnswer {
  cup: Cup;
  // By group number ("0" for a league) and "extra" for the best of the rest.
  tables: Record<string, CupStanding[]>;
  access: CupAccess;
}
// The answer of every tournament command.
export interface CupCommandAnswer {
  cup: Cup;
  access: CupAccess;
}
export interface LoginInfo {
  required: boolean;
  user: User | null;
  users: LoginUser[];
  recovery: boolean;
}

export interface UserList {
  items: User[];
}
export interface BackupList {
  dir: string;
  items: BackupItem[];
}
export interface LogList {
  items: LogRow[];
}
// POST /api/update/install: the version the program comes back with.
export interface InstallAnswer {
  ok: boolean;
  restarting: boolean;
  version: string;
}

const releaseInfo = {
  min_version: opt("string"), version: "string", filename: "string", sha256: "string", size: "number", notes: list("string"),
  published_at: "number", expires_at: "number",
} as const satisfies ShapeOf<ReleaseInfo>;

// The shapes of the answers the browser run reads, by their route.
export const kAnswers = {
  "GET /api/bootstrap": {
    stations: list(station),
    tariffs: orNull(list(tariff)),
    categories: orNull(list(category)),
    products: orNull(list(product)),
    warehouses: orNull(list(warehouse)),
    workspace: workspaceInfo,
    settings,
    auth,
    system: systemInfo,
    server_time: "number",
  } as const satisfies ShapeOf<Bootstrap>,
  "GET /api/state": {
    stations: list({ ...station, session: orNull(session), cup_busy: "boolean" }),
    today: {
      active_count: "number", rate_per_minute: "number", sales: "number", received: "number", open_bills: "number",
      open_due: "number", sessions: "number",
    },
    workday: { id: "number", opened_at: "number", opening_cash: "number" },
    alerts: { low_stock: "number" },
    environment: "string",
    server_time: "number",
  } as const satisfies ShapeOf<LiveState>,
  "GET /api/sessions/{id}": { session } as const satisfies ShapeOf<SessionAnswer>,
  "GET /api/sessions/{id}/quote": { quote, session } as const satisfies ShapeOf<QuoteAnswer & SessionAnswer>,
  "POST /api/sales/quote": { quote } as const satisfies ShapeOf<QuoteAnswer>,
  "GET /api/bills/{id}": { bill } as const satisfies ShapeOf<BillAnswer>,
  "GET /api/customers": { items: list(customer) } as const satisfies ShapeOf<CustomerList>,
  "GET /api/customers/{id}": {
    customer, bills: list(listedBill), ledger: list(ledgerRow),
  } as const satisfies ShapeOf<CustomerDetail>,
  "GET /api/workday": { workday, summary, active_sessions: "number" } as const satisfies ShapeOf<WorkdayAnswer>,
  "GET /api/workdays": { items: list(workday) } as const satisfies ShapeOf<WorkdayList>,
  "GET /api/workdays/{id}": { workday, summary } as const satisfies ShapeOf<ClosedDay>,
  "GET /api/products/{id}/moves": { items: list(stockMove) } as const satisfies ShapeOf<StockMoveList>,
  "GET /api/expenses": { items: list(expense), total: "number" } as const satisfies ShapeOf<ExpenseList>,
  "GET /api/reports": report,
  "GET /api/tournaments": {
    items: list(listedCup), rankings: list(cupRank), ranking_policy: "string", access: cupAccess,
  } as const satisfies ShapeOf<CupListAnswer>,
  "GET /api/tournaments/{id}": { cup, tables: mapOf(list(cupStanding)), access: cupAccess } as const satisfies ShapeOf<CupAnswer>,
  "GET /api/tournaments/{id}/display": cupPublic,
  "GET /api/auth/me": auth satisfies ShapeOf<LoginInfo>,
  "GET /api/users": { items: list(user) } as const satisfies ShapeOf<UserList>,
  "GET /api/backups": { dir: "string", items: list(backupItem) } as const satisfies ShapeOf<BackupList>,
  "GET /api/logs": { items: list(logRow) } as const satisfies ShapeOf<LogList>,
  "GET /api/system": systemInfo satisfies ShapeOf<SystemInfo>,
  "GET /api/update/status": {
    current: opt("string"), release: opt(orNull(releaseInfo)), available: "boolean", required: "boolean", checking: "boolean",
    can_install: opt("boolean"),
  } as const satisfies ShapeOf<UpdateInfo>,
};
