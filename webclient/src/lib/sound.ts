// Short generated sounds for key events, silent where the browser has no
// audio or the settings turn sounds off.

interface Tone {
  at: number;
  freq: number;
  dur: number;
  wave?: OscillatorType;
  vol?: number;
}

const alarm: Tone[] = [0, 1, 2, 3].flatMap((k) => [
  { at: k * 0.32, freq: 1046, dur: 0.16, wave: "square" as const, vol: 0.12 },
  { at: k * 0.32 + 0.16, freq: 784, dur: 0.14, wave: "square" as const, vol: 0.12 },
]);

export const kSounds: Record<string, Tone[]> = {
  click: [{ at: 0, freq: 880, dur: 0.06, wave: "triangle", vol: 0.08 }],
  success: [
    { at: 0, freq: 660, dur: 0.12, wave: "triangle", vol: 0.18 },
    { at: 0.1, freq: 990, dur: 0.18, wave: "triangle", vol: 0.18 },
  ],
  start: [
    { at: 0, freq: 440, dur: 0.1, wave: "square", vol: 0.08 },
    { at: 0.09, freq: 660, dur: 0.1, wave: "square", vol: 0.08 },
    { at: 0.18, freq: 880, dur: 0.2, wave: "square", vol: 0.08 },
  ],
  error: [
    { at: 0, freq: 220, dur: 0.18, wave: "sawtooth", vol: 0.1 },
    { at: 0.16, freq: 160, dur: 0.25, wave: "sawtooth", vol: 0.1 },
  ],
  alarm,
  warning: [
    { at: 0, freq: 740, dur: 0.15, wave: "triangle", vol: 0.14 },
    { at: 0.25, freq: 740, dur: 0.15, wave: "triangle", vol: 0.14 },
  ],
};

let enabled = true;
let ctx: AudioContext | null = null;

export function setSoundEnabled(on: boolean): void {
  enabled = on;
}

export function play(name: keyof typeof kSounds): void {
  if (!enabled) return;
  const Ctor = typeof window !== "undefined" ? window.AudioContext : undefined;
  if (!Ctor) return;
  try {
    ctx ??= new Ctor();
    if (ctx.state === "suspended") void ctx.resume();
    const t0 = ctx.currentTime;
    for (const tone of kSounds[name] ?? []) {
      const osc = ctx.createOscillator();
      const gain = ctx.createGain();
      osc.type = tone.wave ?? "sine";
      osc.frequency.value = tone.freq;
      const start = t0 + tone.at;
      gain.gain.setValueAtTime(0, start);
      gain.gain.linearRampToValueAtTime(tone.vol ?? 0.18, start + 0.01);
      gain.gain.exponentialRampToValueAtTime(0.0001, start + tone.dur);
      osc.connect(gain).connect(ctx.destination);
      osc.start(start);
      osc.stop(start + tone.dur + 0.05);
    }
  } catch {
    // a browser that refuses audio stays silent
  }
}
