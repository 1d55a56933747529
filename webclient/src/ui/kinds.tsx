// The station kinds: short label, Persian name, colour and the line drawing
// (paths on a 48 by 48 grid), and the icon drawn from them. The order is
// also the board's kind filter.

export interface Kind {
  kind: string;
  short: string;
  name: string;
  color: string;
  paths: string[];
}

const pad = [
  "M14 16h20c5 0 8 4 9 10l2 9c1 4-2 7-5 7-2 0-4-1-5-3l-3-5H16l-3 5c-1 2-3 3-5 3-3 0-6-3-5-7l2-9c1-6 4-10 9-10z",
  "M15 23v8M11 27h8",
  "M32 25h.01M36 29h.01",
];

export const kKinds: Kind[] = [
  { kind: "ps5", short: "PS5", name: "پلی‌استیشن ۵", color: "#3d8bff", paths: pad },
  { kind: "ps4", short: "PS4", name: "پلی‌استیشن ۴", color: "#5b7cff", paths: pad },
  { kind: "ps3", short: "PS3", name: "پلی‌استیشن ۳", color: "#8a7dff", paths: pad },
  { kind: "xbox", short: "XBOX", name: "ایکس‌باکس", color: "#22f59a", paths: pad },
  {
    kind: "pc",
    short: "PC",
    name: "کامپیوتر",
    color: "#00e5ff",
    paths: ["M6 9h36v24H6z", "M18 41h12M24 33v8", "M12 27l7-7 5 4 10-9"],
  },
  {
    kind: "vr",
    short: "VR",
    name: "واقعیت مجازی",
    color: "#ff2bd6",
    paths: ["M6 18c0-3 2-5 5-5h26c3 0 5 2 5 5v10c0 3-2 5-5 5h-8l-3-4h-4l-3 4h-8c-3 0-5-2-5-5z", "M2 22h4M42 22h4"],
  },
  {
    kind: "billiard",
    short: "بیلیارد",
    name: "بیلیارد",
    color: "#2ee66b",
    paths: ["M18 30a8 8 0 1 0 0.01 0z", "M18 34v.01", "M28 26L44 6"],
  },
  {
    kind: "pingpong",
    short: "پینگ‌پنگ",
    name: "پینگ‌پنگ",
    color: "#ff7a1a",
    paths: [
      "M20 6a12 12 0 0 1 10 20l-6 2-4-4 2-6a12 12 0 0 1-2-12z",
      "M20 24l-9 9a3 3 0 0 0 4 4l9-9",
      "M38 36a4 4 0 1 0 .01 0z",
    ],
  },
  {
    kind: "foosball",
    short: "فوتبال‌دستی",
    name: "فوتبال دستی",
    color: "#ffb020",
    paths: ["M8 12h32v24H8z", "M4 20h40M4 28h40", "M16 17v6M32 25v6M24 22v4"],
  },
  {
    kind: "hockey",
    short: "ایرهاکی",
    name: "ایرهاکی",
    color: "#00d0ff",
    paths: [
      "M6 30c0-3 6-5 14-5s14 2 14 5-6 5-14 5-14-2-14-5z",
      "M6 30v3c0 3 6 5 14 5s14-2 14-5v-3",
      "M36 10a6 6 0 1 0 .01 0zM36 16v6",
    ],
  },
  {
    kind: "sim",
    short: "شبیه‌ساز",
    name: "شبیه‌ساز رانندگی",
    color: "#ff3b5c",
    paths: ["M24 6a18 18 0 1 0 .01 0z", "M24 20a4 4 0 1 0 .01 0z", "M6 22l14 2M42 22l-14 2M24 28v14"],
  },
  {
    kind: "board",
    short: "بردگیم",
    name: "بردگیم",
    color: "#b6ff3b",
    paths: ["M8 8h32v32H8z", "M16 16h.01M32 16h.01M24 24h.01M16 32h.01M32 32h.01"],
  },
  {
    kind: "other",
    short: "سایر",
    name: "سایر",
    color: "#9b6bff",
    paths: ["M24 8a6 6 0 1 0 .01 0z", "M16 34c0-5 4-9 8-9s8 4 8 9", "M10 40h28"],
  },
];

const byKind = new Map(kKinds.map((k) => [k.kind, k]));

export function kindOf(kind: unknown): Kind {
  return byKind.get(String(kind)) ?? byKind.get("other")!;
}

// A station's own colour wins over its kind's.
export function stationColor(station: { kind?: unknown; color?: unknown }): string {
  return typeof station.color === "string" && station.color ? station.color : kindOf(station.kind).color;
}

// The glow is a soft halo painted behind the icon and a wider, fainter copy
// of its strokes: a drop-shadow filter looks the same but is laid out and
// painted again every second on every card, which a slow machine feels
// across a big board.
export function KindIcon({
  kind,
  color,
  size = 40,
  glow,
}: {
  kind: unknown;
  color?: string;
  size?: number;
  glow?: boolean;
}) {
  const k = kindOf(kind);
  const c = color || k.color;
  return (
    <svg
      class={glow ? "kind-icon glow-icon" : "kind-icon"}
      width={size}
      height={size}
      viewBox="0 0 48 48"
      fill="none"
      stroke="currentColor"
      stroke-width="1.8"
      stroke-linecap="round"
      stroke-linejoin="round"
      aria-hidden="true"
      style={{ color: c }}
    >
      {glow && (
        <g stroke-width="5" stroke-opacity="0.16">
          {k.paths.map((d) => (
            <path key={d} d={d} />
          ))}
        </g>
      )}
      {k.paths.map((d) => (
        <path key={d} d={d} />
      ))}
    </svg>
  );
}
