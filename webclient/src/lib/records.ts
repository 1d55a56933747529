// The API's records, each declared once as its shape, the server's answer
// key by key, and typed from it: the browser run holds real answers to the
// shapes, so a key the client reads cannot go missing, change its kind or
// appear undeclared without a failure, and the types cannot part from them.
// This module imports nothing: the browser run loads it on its own.

// Shapes

// A value's kind as JSON has it; "json" is any value at all.
export type Leaf = "number" | "string" | "boolean" | "json";
export type Shape =
  Leaf | readonly [Shape] | { readonly $null: Shape } | { readonly $opt: Shape } | { readonly $map: Shape } | Fields;
export interface Fields {
  readonly [key: string]: Shape;
}

type Flat<T> = { [K in keyof T]: T[K] };
type OptionalKeys<S> = { [K in keyof S]: S[K] extends { readonly $opt: Shape } ? K : never }[keyof S];

// The type a shape describes: a key marked `opt` may be absent, a value
// marked `orNull` may be null, `[element]` is a list and `mapOf` an object
// of any keys.
export type TypeOf<S> = S extends "number"
  ? number
  : S extends "string"
    ? string
    : S extends "boolean"
      ? boolean
      : S extends "json"
        ? unknown
        : S extends readonly [infer E]
          ? TypeOf<E>[]
          : S extends { readonly $null: infer N }
            ? TypeOf<N> | null
            : S extends { readonly $map: infer M }
              ? Record<string, TypeOf<M>>
              : Flat<
                  { -readonly [K in Exclude<keyof S, OptionalKeys<S>>]: TypeOf<S[K]> } & {
                    -readonly [K in OptionalKeys<S>]?: S[K] extends { readonly $opt: infer O } ? TypeOf<O> : never;
                  }
                >;

const opt = <S extends Shape>(shape: S) => ({ $opt: shape }) as const;
const orNull = <S extends Shape>(shape: S) => ({ $null: shape }) as const;
const mapOf = <S extends Shape>(shape: S) => ({ $map: shape }) as const;
const list = <S extends Shape>(shape: S) => [shape] as const;

const isMarker = (shape: Shape, key: "$null" | "$opt" | "$map"): boolean =>
  typeof shape === "object" && !Array.isArray(shape) && key in shape;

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
  if (value === null || typeof value !== "object" || Array.isArray(value))
    return [`${path}: ${kindOf(value)}, not an object`];
  const obj = value as Record<string, unknown>;
  if (isMarker(shape, "$map"))
    return Object.entries(obj).flatMap(([k, v]) => mismatches(v, marker.$map!, `${path}.${k}`));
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

const station = {
  id: "number",
  name: "string",
  kind: "string",
  tariff_id: "number",
  color: "string",
  sort: "number",
  active: "boolean",
  note: "string",
} as const satisfies Fields;
export type Station = TypeOf<typeof station>;

const plan = { id: "string", label: "string", price: "number", special_price: "number" } as const satisfies Fields;
export type Plan = TypeOf<typeof plan>;

// The special hours: "HH:MM" to "HH:MM" on the weekdays listed (0 = Sunday).
const specialWindow = { from: "string", to: "string", days: list("number") } as const satisfies Fields;
export type SpecialWindow = TypeOf<typeof specialWindow>;
const special = { enabled: "boolean", label: "string", windows: list(specialWindow) } as const satisfies Fields;
export type Special = TypeOf<typeof special>;
const tariff = { id: "number", name: "string", color: "string", plans: list(plan), special } as const satisfies Fields;
export type Tariff = TypeOf<typeof tariff>;

// Plays

const segment = {
  id: "number",
  station_id: "number",
  station_name: "string",
  tariff_id: "number",
  plan_id: "string",
  plan_label: "string",
  price: "number",
  special_price: "number",
  started_at: "number",
  // Null while the segment is open.
  ended_at: orNull("number"),
} as const satisfies Fields;
export type Segment = TypeOf<typeof segment>;

// A line of goods or a free-text service, on a play or a bill; product_id 0
// for free text.
const item = {
  id: "number",
  product_id: "number",
  name: "string",
  kind: "string",
  icon: "string",
  category_id: "number",
  qty: "number",
  unit_price: "number",
  total: "number",
  created_at: "number",
} as const satisfies Fields;
export type Item = TypeOf<typeof item>;

// The price of one stretch of a play's time.
const priceLine = {
  station_name: "string",
  plan_label: "string",
  seconds: "number",
  normal_seconds: "number",
  special_seconds: "number",
  price: "number",
  special_price: "number",
  amount: "number",
  started_at: "number",
  ended_at: "number",
} as const satisfies Fields;
export type PriceLine = TypeOf<typeof priceLine>;

// The full account of a play (or of a counter sale) at the instant `at`.
const quote = {
  at: "number",
  played_seconds: "number",
  billed_minutes: "number",
  free: "boolean",
  game_exact: "number",
  time_adjust: "number",
  game_amount: "number",
  buffet_amount: "number",
  service_amount: "number",
  customer_discount: "number",
  manual_discount: "number",
  discount: "number",
  round_adjust: "number",
  rounding: "number",
  total: "number",
  rate_per_hour: "number",
  in_special: "boolean",
  running: "boolean",
  lines: list(priceLine),
} as const satisfies Fields;
export type Quote = TypeOf<typeof quote>;

// Customers

// The short form a play, a single bill and a chip carry.
const customerLite = {
  id: "number",
  name: "string",
  phone: "string",
  visits: "number",
  wallet: "number",
  debt: "number",
  discount_percent: "number",
} as const satisfies Fields;
export type CustomerLite = TypeOf<typeof customerLite>;

const customer = {
  ...customerLite,
  note: "string",
  total_spent: "number",
  // The latest bill's instant, 0 for none.
  last_visit: "number",
  created_at: "number",
} as const satisfies Fields;
export type Customer = TypeOf<typeof customer>;

const session = {
  id: "number",
  station_id: "number",
  // "active" or "paused".
  status: "string",
  started_at: "number",
  // Null without a countdown.
  planned_minutes: orNull("number"),
  note: "string",
  customer: orNull(customerLite),
  plan_id: "string",
  plan_label: "string",
  tariff_id: "number",
  segments: list(segment),
  items: list(item),
  quote,
  user: "string",
} as const satisfies Fields;
export type Session = TypeOf<typeof session>;

// Bills

const payment = {
  id: "number",
  method_id: "string",
  method_name: "string",
  amount: "number",
  created_at: "number",
  user: "string",
} as const satisfies Fields;
export type Payment = TypeOf<typeof payment>;

// What every bill carries, listed or single, but its customer.
const billFigures = {
  id: "number",
  // Always the id.
  number: "number",
  // "session" or "direct".
  type: "string",
  session_id: "number",
  station_id: "number",
  station_name: "string",
  started_at: "number",
  ended_at: "number",
  played_seconds: "number",
  billed_minutes: "number",
  game_exact: "number",
  game_amount: "number",
  buffet_amount: "number",
  service_amount: "number",
  discount: "number",
  round_adjust: "number",
  rounding: "number",
  total: "number",
  paid: "number",
  credit: "number",
  due: "number",
  // "paid", "credit", "open" or "void".
  status: "string",
  note: "string",
  user: "string",
  created_at: "number",
  workday_id: "number",
  void_reason: "string",
} as const satisfies Fields;

// A bill as a list shows it.
const listedBill = {
  ...billFigures,
  customer: orNull({ id: "number", name: "string", phone: "string" }),
} as const satisfies Fields;
export type ListedBill = TypeOf<typeof listedBill>;

// A single bill: the short customer, and its goods, price lines and live
// payments, each left out when empty.
const bill = {
  ...billFigures,
  customer: orNull(customerLite),
  items: opt(list(item)),
  lines: opt(list(priceLine)),
  payments: opt(list(payment)),
} as const satisfies Fields;
export type Bill = TypeOf<typeof bill>;

// A move of a customer's wallet or debt.
const ledgerRow = {
  id: "number",
  account: "string",
  amount: "number",
  ref_type: "string",
  ref_id: "number",
  note: "string",
  created_at: "number",
  user: "string",
} as const satisfies Fields;
export type LedgerRow = TypeOf<typeof ledgerRow>;

// The buffet's catalogue

const product = {
  warehouse_id: "number",
  id: "number",
  code: "string",
  name: "string",
  category_id: "number",
  // "goods" or "service".
  kind: "string",
  price: "number",
  cost: "number",
  stock: "number",
  track_stock: "boolean",
  icon: "string",
  active: "boolean",
  sort: "number",
  // Units on bills that are not void.
  sold: "number",
} as const satisfies Fields;
export type Product = TypeOf<typeof product>;

const category = {
  id: "number",
  name: "string",
  icon: "string",
  color: "string",
  sort: "number",
} as const satisfies Fields;
export type Category = TypeOf<typeof category>;

const warehouse = { id: "number", name: "string" } as const satisfies Fields;
export type Warehouse = TypeOf<typeof warehouse>;

// Cash days and their money

const workday = {
  id: "number",
  opened_at: "number",
  // 0 while open.
  closed_at: "number",
  opening_cash: "number",
  counted_cash: "number",
  expected_cash: "number",
  diff: "number",
  note: "string",
  user: "string",
  total_sales: "number",
  received: "number",
} as const satisfies Fields;
export type Workday = TypeOf<typeof workday>;

// What one payment method took in and paid out.
const methodSum = {
  id: "string",
  name: "string",
  type: "string",
  bill: "number",
  tournament: "number",
  wallet_charge: "number",
  debt_settle: "number",
  wallet_withdraw: "number",
  expenses: "number",
  total_in: "number",
  net: "number",
} as const satisfies Fields;
export type MethodSum = TypeOf<typeof methodSum>;

// The money of a cash day, or of a span of time, added up.
const summary = {
  bills_count: "number",
  sessions_count: "number",
  direct_count: "number",
  played_seconds: "number",
  game_exact: "number",
  rounding: "number",
  game_amount: "number",
  buffet_amount: "number",
  service_amount: "number",
  discount: "number",
  round_adjust: "number",
  sales_total: "number",
  tournament_income: "number",
  buffet_cost: "number",
  buffet_profit: "number",
  credit_new: "number",
  open_due: "number",
  wallet_used: "number",
  wallet_charged: "number",
  wallet_bonus: "number",
  wallet_withdrawn: "number",
  debt_settled: "number",
  expenses: "number",
  received_total: "number",
  methods: list(methodSum),
  opening_cash: "number",
  cash_in: "number",
  cash_out: "number",
  expected_cash: "number",
  void_count: "number",
  void_total: "number",
  customers_count: "number",
  new_customers: "number",
  from: "number",
  to: "number",
} as const satisfies Fields;
export type Summary = TypeOf<typeof summary>;

// The back office's answers

// One row of a product's stock history.
const stockMove = {
  id: "number",
  created_at: "number",
  // "purchase", "sale", "return", "adjust" or "void".
  reason: "string",
  // The signed change of the stock.
  qty: "number",
  unit_cost: "number",
  note: "string",
  user: "string",
  ref_id: "number",
} as const satisfies Fields;
export type StockMove = TypeOf<typeof stockMove>;

const expense = {
  id: "number",
  created_at: "number",
  title: "string",
  category: "string",
  amount: "number",
  method_id: "string",
  method_name: "string",
  note: "string",
  workday_id: "number",
  user: "string",
} as const satisfies Fields;
export type Expense = TypeOf<typeof expense>;

// A local day of a report: "yyyy-mm-dd".
const reportDay = {
  date: "string",
  sales: "number",
  game: "number",
  buffet: "number",
  service: "number",
  received: "number",
  expenses: "number",
  sessions: "number",
} as const satisfies Fields;
export type ReportDay = TypeOf<typeof reportDay>;
const reportStation = {
  station_id: "number",
  name: "string",
  kind: "string",
  sessions: "number",
  seconds: "number",
  revenue: "number",
} as const satisfies Fields;
export type ReportStation = TypeOf<typeof reportStation>;
const reportProduct = {
  product_id: "number",
  name: "string",
  icon: "string",
  kind: "string",
  qty: "number",
  revenue: "number",
  profit: "number",
} as const satisfies Fields;
export type ReportProduct = TypeOf<typeof reportProduct>;
const reportCustomer = {
  id: "number",
  name: "string",
  phone: "string",
  visits: "number",
  spent: "number",
} as const satisfies Fields;
export type ReportCustomer = TypeOf<typeof reportCustomer>;
const reportPlan = { label: "string", seconds: "number", amount: "number" } as const satisfies Fields;
export type ReportPlan = TypeOf<typeof reportPlan>;

// GET /api/reports: a range of time added up.
const report = {
  summary,
  daily: list(reportDay),
  stations: list(reportStation),
  products: list(reportProduct),
  customers: list(reportCustomer),
  plans: list(reportPlan),
  // Seven rows (Sunday first) of 24 hours' played seconds.
  hourly: list(list("number")),
  from: "number",
  to: "number",
} as const satisfies Fields;
export type Report = TypeOf<typeof report>;

const stockMoveList = { items: list(stockMove) } as const satisfies Fields;
export type StockMoveList = TypeOf<typeof stockMoveList>;
const expenseList = { items: list(expense), total: "number" } as const satisfies Fields;
export type ExpenseList = TypeOf<typeof expenseList>;
const workdayList = { items: list(workday) } as const satisfies Fields;
export type WorkdayList = TypeOf<typeof workdayList>;
const closedDay = { workday, summary } as const satisfies Fields;
export type ClosedDay = TypeOf<typeof closedDay>;
// POST /api/workday/close.
const closeAnswer = { closed: workday, next: workday, summary } as const satisfies Fields;
export type CloseAnswer = TypeOf<typeof closeAnswer>;

// Tournaments

const cupRules = {
  format: "string",
  capacity: "number",
  team_size: "number",
  groups: "number",
  qualify: "number",
  best_extra: "number",
  return_leg: "boolean",
  final_single: "boolean",
  third_place: "boolean",
  win_points: "number",
  draw_points: "number",
  tie_break: "string",
  minutes: "number",
  rest_minutes: "number",
  late_minutes: "number",
  fee: "number",
  station_cost: "string",
  team_policy: "string",
  withdrawal: "string",
  notes: "string",
} as const satisfies Fields;
export type CupRules = TypeOf<typeof cupRules>;

const cupPerson = { id: "string", name: "string", phone: "string", customer_id: "number" } as const satisfies Fields;
export type CupPerson = TypeOf<typeof cupPerson>;
const cupEntry = {
  id: "string",
  name: "string",
  phone: "string",
  members: list(cupPerson),
  team: "string",
  seed: "number",
  group: "number",
  status: "string",
  present: "boolean",
  fee: "number",
  penalty: "number",
  note: "string",
} as const satisfies Fields;
export type CupEntry = TypeOf<typeof cupEntry>;

// Where a side of a match comes from: the winner or loser of another match.
const cupSource = { match: "string", outcome: "string" } as const satisfies Fields;
export type CupSource = TypeOf<typeof cupSource>;
const cupResult = {
  a: "number",
  b: "number",
  pen_a: "number",
  pen_b: "number",
  leg_a: "number",
  leg_b: "number",
  extra: "boolean",
  kind: "string",
  winner: "string",
  note: "string",
} as const satisfies Fields;
export type CupResult = TypeOf<typeof cupResult>;
const cupMatch = {
  id: "string",
  stage: "string",
  round: "number",
  group: "number",
  a: "string",
  b: "string",
  from_a: cupSource,
  from_b: cupSource,
  state: "string",
  winner: "string",
  loser: "string",
  // Left out while there is none.
  result: opt(cupResult),
  station_id: "number",
  scheduled_at: "number",
  started_at: "number",
  ended_at: "number",
  submitted_by: "string",
  confirmed_by: "string",
  dispute: "string",
  two_leg: "boolean",
  reset: "boolean",
  second_leg: "boolean",
} as const satisfies Fields;
export type CupMatch = TypeOf<typeof cupMatch>;

const cupAudit = { at: "number", user: "string", action: "string", detail: "string" } as const satisfies Fields;
export type CupAudit = TypeOf<typeof cupAudit>;
const cupPayment = {
  id: "string",
  entry_id: "string",
  kind: "string",
  amount: "number",
  method: "string",
  note: "string",
  at: "number",
  workday_id: "number",
} as const satisfies Fields;
export type CupPayment = TypeOf<typeof cupPayment>;

// A tournament as one document.
const cup = {
  id: "number",
  version: "number",
  name: "string",
  game: "string",
  platform: "string",
  date: "string",
  prize: "string",
  state: "string",
  rules: cupRules,
  entries: list(cupEntry),
  matches: list(cupMatch),
  draw_seed: "string",
  draw_version: "number",
  created_at: "number",
  started_at: "number",
  ended_at: "number",
  // Null until set.
  shared_third: orNull(list("string")),
  champion: "string",
  runner_up: "string",
  third: "string",
  fourth: "string",
  qualifiers_locked: "boolean",
  pending: "string",
  tie_order: mapOf(list("string")),
  audit: list(cupAudit),
  payments: list(cupPayment),
  // Null until set.
  stations: orNull(list("number")),
} as const satisfies Fields;
export type Cup = TypeOf<typeof cup>;

// A row of a standings table.
const cupStanding = {
  id: "string",
  name: "string",
  played: "number",
  won: "number",
  drawn: "number",
  lost: "number",
  gf: "number",
  ga: "number",
  gd: "number",
  points: "number",
  rank: "number",
  // The place rests on a tie nothing breaks.
  tied: "boolean",
} as const satisfies Fields;
export type CupStanding = TypeOf<typeof cupStanding>;

// A row of the ranking over closed tournaments.
const cupRank = {
  key: "string",
  name: "string",
  team_size: "number",
  points: "number",
  cups: "number",
  rank: "number",
} as const satisfies Fields;
export type CupRank = TypeOf<typeof cupRank>;

const cupAccess = { write: "boolean", demo: "boolean", mode: "string", message: "string" } as const satisfies Fields;
export type CupAccess = TypeOf<typeof cupAccess>;

// A tournament as the list shows it.
const listedCup = {
  id: "number",
  name: "string",
  game: "string",
  date: "string",
  state: "string",
  format: "string",
  entries: "number",
  matches: "number",
  done: "number",
  champion: "string",
  version: "number",
} as const satisfies Fields;
export type ListedCup = TypeOf<typeof listedCup>;

// A tournament as the display shows it: no phones, members, fees, notes,
// payments or log; a result's note is always empty.
const publicEntry = { id: "string", name: "string", team: "string", group: "number" } as const satisfies Fields;
export type PublicEntry = TypeOf<typeof publicEntry>;
const publicMatch = {
  id: "string",
  stage: "string",
  round: "number",
  group: "number",
  a: "string",
  b: "string",
  state: "string",
  winner: "string",
  result: orNull(cupResult),
  station_id: "number",
  scheduled_at: "number",
  two_leg: "boolean",
  from_a: cupSource,
  from_b: cupSource,
} as const satisfies Fields;
export type PublicMatch = TypeOf<typeof publicMatch>;
const cupPublic = {
  id: "number",
  name: "string",
  game: "string",
  state: "string",
  entries: list(publicEntry),
  matches: list(publicMatch),
  champion: "string",
  runner_up: "string",
  third: "string",
  fourth: "string",
  shared_third: orNull(list("string")),
  format: "string",
  rules: { format: "string" },
} as const satisfies Fields;
export type CupPublic = TypeOf<typeof cupPublic>;

// Users, the workspace and the program

const user = {
  id: "number",
  name: "string",
  // "admin" or "operator".
  role: "string",
  active: "boolean",
  has_pin: "boolean",
} as const satisfies Fields;
export type User = TypeOf<typeof user>;

// A user the login screen offers.
const loginUser = {
  id: "number",
  name: "string",
  // "admin" or "operator".
  role: "string",
} as const satisfies Fields;
export type LoginUser = TypeOf<typeof loginUser>;

const auth = {
  required: "boolean",
  user: orNull(user),
  // Only while logins are required.
  users: list(loginUser),
  // Whether a forgotten PIN can be set anew here through the account service
  // (the owner's credential is set and the build has the service).
  recovery: "boolean",
  // The open database's shop name, for a login screen that may not read the
  // settings yet ("" while none is open).
  shop: "string",
} as const satisfies Fields;
export type Auth = TypeOf<typeof auth>;

const workspaceInfo = {
  mode: "string",
  needs_choice: "boolean",
  needs_setup: "boolean",
  legacy_available: "boolean",
} as const satisfies Fields;
export type WorkspaceInfo = TypeOf<typeof workspaceInfo>;

const systemInfo = {
  version: "string",
  data_dir: "string",
  db_path: "string",
  port: "number",
  urls: list("string"),
  lan: "boolean",
  workspace: workspaceInfo,
  started_at: "number",
} as const satisfies Fields;
export type SystemInfo = TypeOf<typeof systemInfo>;

// A copy of the workspace database in its backups folder.
const backupItem = { name: "string", size: "number", created_at: "number" } as const satisfies Fields;
export type BackupItem = TypeOf<typeof backupItem>;

// A row of the action log.
const logRow = {
  id: "number",
  at: "number",
  user: "string",
  action: "string",
  details: "string",
} as const satisfies Fields;
export type LogRow = TypeOf<typeof logRow>;

const paymentMethod = { id: "string", name: "string", type: "string", enabled: "boolean" } as const satisfies Fields;
export type PaymentMethod = TypeOf<typeof paymentMethod>;

// The settings' groups as the defaults lay them out; a stored value may be of
// another kind, so every reader keeps its own fallback.
const settings = {
  general: {
    shop_name: "string",
    currency: "string",
    persian_digits: "boolean",
    theme: "string",
    sound: "boolean",
    animations: "boolean",
    phone: "string",
    address: "string",
    receipt_footer: "string",
    poll_seconds: "number",
  },
  billing: {
    free_minutes: "number",
    time_step: "number",
    time_mode: "string",
    min_minutes: "number",
    min_amount: "number",
    amount_step: "number",
    amount_mode: "string",
    round_target: "string",
    customer_discount_on: "string",
  },
  payment: {
    mode: "string",
    default_method: "string",
    allow_credit: "boolean",
    allow_wallet: "boolean",
    allow_unpaid: "boolean",
    require_customer: "boolean",
    methods: list(paymentMethod),
  },
  session: {
    quick_start: "boolean",
    default_plan_index: "number",
    alert_before_minutes: "number",
    allow_edit_start: "boolean",
    confirm_cancel: "boolean",
  },
  buffet: { allow_negative_stock: "boolean", low_stock_alert: "number" },
  security: { require_login: "boolean" },
  backup: { auto_on_start: "boolean", auto_on_close_day: "boolean", keep: "number", extra_dir: "string" },
  print: { auto_print: "boolean", paper: "string" },
} as const satisfies Fields;
export type Settings = TypeOf<typeof settings>;

// The answers

// GET /api/bootstrap: the master data, read at start and after every change
// of it. A list that could not be read comes as null; the stations never do.
const bootstrap = {
  stations: list(station),
  tariffs: orNull(list(tariff)),
  categories: orNull(list(category)),
  products: orNull(list(product)),
  warehouses: orNull(list(warehouse)),
  workspace: workspaceInfo,
  settings,
  auth,
  system: systemInfo,
  // Why the store refuses the shop's writes (lib/storage.ts); null while it takes them.
  storage: orNull("string"),
  server_time: "number",
} as const satisfies Fields;
export type Bootstrap = TypeOf<typeof bootstrap>;

// A station of the live state, with its play.
const liveStation = {
  ...station,
  session: orNull(session),
  // While a tournament match holds the station.
  cup_busy: "boolean",
} as const satisfies Fields;
export type LiveStation = TypeOf<typeof liveStation>;

// GET /api/state: the floor and the day's figures, polled.
const liveState = {
  stations: list(liveStation),
  today: {
    active_count: "number",
    rate_per_minute: "number",
    sales: "number",
    received: "number",
    open_bills: "number",
    open_due: "number",
    sessions: "number",
  },
  workday: { id: "number", opened_at: "number", opening_cash: "number" },
  alerts: { low_stock: "number" },
  environment: "string",
  storage: orNull("string"),
  server_time: "number",
} as const satisfies Fields;
export type LiveState = TypeOf<typeof liveState>;

const releaseInfo = {
  // The lowest version that may keep running, when the release names one.
  min_version: opt("string"),
  version: "string",
  filename: "string",
  sha256: "string",
  size: "number",
  notes: list("string"),
  published_at: "number",
  expires_at: "number",
} as const satisfies Fields;
export type ReleaseInfo = TypeOf<typeof releaseInfo>;

// GET /api/update/status and /check. Until either answers, the client holds
// only the three flags.
const updateInfo = {
  current: opt("string"),
  release: opt(orNull(releaseInfo)),
  available: "boolean",
  required: "boolean",
  checking: "boolean",
  can_install: opt("boolean"),
} as const satisfies Fields;
export type UpdateInfo = TypeOf<typeof updateInfo>;

const sessionAnswer = { session } as const satisfies Fields;
export type SessionAnswer = TypeOf<typeof sessionAnswer>;
const quoteAnswer = { quote } as const satisfies Fields;
export type QuoteAnswer = TypeOf<typeof quoteAnswer>;
const billAnswer = { bill } as const satisfies Fields;
export type BillAnswer = TypeOf<typeof billAnswer>;
const customerAnswer = { customer } as const satisfies Fields;
export type CustomerAnswer = TypeOf<typeof customerAnswer>;
const customerList = { items: list(customer) } as const satisfies Fields;
export type CustomerList = TypeOf<typeof customerList>;
const customerLookup = { customer: orNull(customer) } as const satisfies Fields;
export type CustomerLookup = TypeOf<typeof customerLookup>;
const customerDetail = { customer, bills: list(listedBill), ledger: list(ledgerRow) } as const satisfies Fields;
export type CustomerDetail = TypeOf<typeof customerDetail>;
const billList = {
  items: list(listedBill),
  total_count: "number",
  // The totals of the bills that are not void, over every matching bill.
  sum_total: "number",
} as const satisfies Fields;
export type BillList = TypeOf<typeof billList>;
// A debtor, with the instant of the latest credit on a bill when there is one.
const debtor = { ...customer, last_credit_at: opt("number") } as const satisfies Fields;
export type Debtor = TypeOf<typeof debtor>;
const debtList = { total: "number", count: "number", items: list(debtor) } as const satisfies Fields;
export type DebtList = TypeOf<typeof debtList>;
const workdayAnswer = { workday, summary, active_sessions: "number" } as const satisfies Fields;
export type WorkdayAnswer = TypeOf<typeof workdayAnswer>;
const cupListAnswer = {
  items: list(listedCup),
  rankings: list(cupRank),
  ranking_policy: "string",
  access: cupAccess,
} as const satisfies Fields;
export type CupListAnswer = TypeOf<typeof cupListAnswer>;
const cupAnswer = {
  cup,
  // By group number ("0" for a league) and "extra" for the best of the rest.
  tables: mapOf(list(cupStanding)),
  access: cupAccess,
} as const satisfies Fields;
export type CupAnswer = TypeOf<typeof cupAnswer>;
// The answer of every tournament command.
const cupCommandAnswer = { cup, access: cupAccess } as const satisfies Fields;
export type CupCommandAnswer = TypeOf<typeof cupCommandAnswer>;
// GET /api/auth/me: the login information.
export type LoginInfo = Auth;

const userList = { items: list(user) } as const satisfies Fields;
export type UserList = TypeOf<typeof userList>;
const backupList = { dir: "string", items: list(backupItem) } as const satisfies Fields;
export type BackupList = TypeOf<typeof backupList>;
const logList = { items: list(logRow) } as const satisfies Fields;
export type LogList = TypeOf<typeof logList>;
// POST /api/update/install: the version the program comes back with.
const installAnswer = { ok: "boolean", restarting: "boolean", version: "string" } as const satisfies Fields;
export type InstallAnswer = TypeOf<typeof installAnswer>;

// The shapes of the answers the browser run reads, by their route.
export const kAnswers = {
  "GET /api/bootstrap": bootstrap,
  "GET /api/state": liveState,
  "GET /api/sessions/{id}": sessionAnswer,
  "GET /api/sessions/{id}/quote": { quote, session },
  "POST /api/sales/quote": quoteAnswer,
  "GET /api/bills/{id}": billAnswer,
  "GET /api/customers": customerList,
  "GET /api/customers/{id}": customerDetail,
  "GET /api/workday": workdayAnswer,
  "GET /api/workdays": workdayList,
  "GET /api/workdays/{id}": closedDay,
  "GET /api/products/{id}/moves": stockMoveList,
  "GET /api/expenses": expenseList,
  "GET /api/reports": report,
  "GET /api/tournaments": cupListAnswer,
  "GET /api/tournaments/{id}": cupAnswer,
  "GET /api/tournaments/{id}/display": cupPublic,
  "GET /api/auth/me": auth,
  "GET /api/users": userList,
  "GET /api/backups": backupList,
  "GET /api/logs": logList,
  "GET /api/system": systemInfo,
  "GET /api/update/status": updateInfo,
} as const satisfies Record<string, Shape>;
