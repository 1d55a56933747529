// The one way the client talks to the server: the workspace header, JSON both
// ways, and every failure turned into one error with a Persian message and the
// HTTP status (0 when no answer came). A write the server keeps the answer
// of is sent under a request id (lib/request-ids.ts), the same for every
// retry of the same content until an answer comes.
import { contentKey, keepsAnswer, RequestIDs } from "./request-ids";

export class RequestError extends Error {
  constructor(
    message: string,
    readonly status: number,
  ) {
    super(message);
    this.name = "RequestError";
  }
}

// The text of a failure: a request's Persian message, or any other error's.
export function errorText(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}

export const kUnreachable = "ارتباط با سرور برقرار نشد. آیا برنامه کوروانت در حال اجراست؟";
// A kept write that got no answer may have been applied before the line
// dropped; sent again under its id it is applied once either way.
export const kUncertain = "معلوم نیست ثبت شد یا نه؛ دوباره بزنید، دوبار ثبت نمی‌شود";

export type Query = Record<string, string | number | boolean | null | undefined>;

// "?k=v&…" in the object's order, each part URI-encoded; null, absent and
// empty values are left out (0 and false are sent).
export function queryText(query?: Query): string {
  if (!query) return "";
  const parts: string[] = [];
  for (const [key, value] of Object.entries(query)) {
    if (value === null || value === undefined || value === "") continue;
    parts.push(`${encodeURIComponent(key)}=${encodeURIComponent(String(value))}`);
  }
  return parts.length ? `?${parts.join("&")}` : "";
}

export interface ApiHooks {
  // Called on every 401: the login screen takes over.
  onUnauthorized(): void;
  // Called when the server says the workspace changed under this page.
  onEnvironmentChanged(): void;
}

type Fetch = (input: string, init: RequestInit) => Promise<Response>;

export class Api {
  private mode = "";

  constructor(
    private readonly hooks: ApiHooks,
    private readonly fetcher: Fetch = (input, init) => fetch(input, init),
    private readonly ids = new RequestIDs(),
  ) {}

  // The workspace the page was built for, sent with every request once known.
  setWorkspaceMode(mode: string): void {
    if (mode !== this.mode) this.ids.clear();
    this.mode = mode;
  }

  get<T = unknown>(path: string, query?: Query): Promise<T> {
    return this.request<T>("GET", path + queryText(query));
  }
  post<T = unknown>(path: string, body?: unknown): Promise<T> {
    return this.request<T>("POST", path, body ?? {});
  }
  put<T = unknown>(path: string, body?: unknown): Promise<T> {
    return this.request<T>("PUT", path, body ?? {});
  }
  del<T = unknown>(path: string): Promise<T> {
    return this.request<T>("DELETE", path);
  }
  upload<T = unknown>(path: string, form: FormData): Promise<T> {
    return this.request<T>("POST", path, form);
  }

  private async request<T>(method: string, path: string, body?: unknown): Promise<T> {
    const headers: Record<string, string> = {};
    if (this.mode) headers["X-Vyra-Environment"] = this.mode;
    const init: RequestInit = { method, credentials: "same-origin", headers };
    if (typeof FormData !== "undefined" && body instanceof FormData) {
      init.body = body;
    } else if (body !== undefined) {
      headers["Content-Type"] = "application/json";
      init.body = JSON.stringify(body);
    }
    const kept = keepsAnswer(method, path) && isBody(body) && !("request_id" in body) ? contentKey(path, body) : "";
    if (kept) init.body = JSON.stringify({ ...(body as object), request_id: this.ids.take(kept) });
    let res: Response;
    let data: unknown;
    try {
      res = await this.fetcher(path, init);
      data = await readBody(res);
    } catch {
      throw new RequestError(kept ? kUncertain : kUnreachable, 0);
    }
    if (kept) this.ids.answered(kept);
    if (res.status >= 200 && res.status <= 299) return data as T;
    const obj = data !== null && typeof data === "object" ? (data as Record<string, unknown>) : null;
    if (obj?.environment_changed === true) this.hooks.onEnvironmentChanged();
    else if (res.status === 401) this.hooks.onUnauthorized();
    throw new RequestError(answerError(res.status, data), res.status);
  }
}

function isBody(body: unknown): body is Record<string, unknown> {
  return (
    body !== null &&
    typeof body === "object" &&
    !Array.isArray(body) &&
    !(typeof FormData !== "undefined" && body instanceof FormData)
  );
}

async function readBody(res: Response): Promise<unknown> {
  const type = res.headers.get("Content-Type") ?? "";
  const text = await res.text();
  if (!type.includes("application/json")) return text;
  try {
    return JSON.parse(text);
  } catch {
    return null;
  }
}

// The server's own message in a refused answer, or the status.
function answerError(status: number, body: unknown): string {
  if (body !== null && typeof body === "object") {
    const error = (body as Record<string, unknown>).error;
    if (typeof error === "string" && error) return error;
  }
  if (typeof body === "string" && body) return body;
  return `خطای سرور (${status})`;
}
