/**
 * CSS colour values to a six-digit sRGB hex preview (`#rrggbb`). Reads hex,
 * rgb()/rgba(), hsl()/hsla(), oklch(), oklab() and a few keywords; alpha is
 * dropped and out-of-gamut colours are clipped, which is fine for a swatch.
 */

const KEYWORDS: Record<string, [number, number, number]> = {
  black: [0, 0, 0],
  white: [255, 255, 255],
  red: [255, 0, 0],
  green: [0, 128, 0],
  blue: [0, 0, 255],
  gray: [128, 128, 128],
  grey: [128, 128, 128],
};

function hex2(n: number): string {
  return Math.round(Math.min(255, Math.max(0, n))).toString(16).padStart(2, "0");
}

function toHex([r, g, b]: [number, number, number]): string {
  return `#${hex2(r)}${hex2(g)}${hex2(b)}`;
}

/** Arguments of a colour function: space, comma and slash separated. */
function args(inner: string): string[] {
  return inner
    .replace(/\//g, " ")
    .split(/[\s,]+/)
    .filter((a) => a.length > 0);
}

function num(token: string | undefined, percentScale = 1): number | undefined {
  if (token === undefined) return undefined;
  if (token === "none") return 0;
  const m = /^(-?\d*\.?\d+(?:e-?\d+)?)(%|deg|rad|turn)?$/i.exec(token);
  if (!m) return undefined;
  const v = Number.parseFloat(m[1]);
  switch (m[2]?.toLowerCase()) {
    case "%":
      return (v / 100) * percentScale;
    case "rad":
      return (v * 180) / Math.PI;
    case "turn":
      return v * 360;
    default:
      return v;
  }
}

function gamma(c: number): number {
  const x = Math.min(1, Math.max(0, c));
  return x <= 0.0031308 ? 12.92 * x : 1.055 * Math.pow(x, 1 / 2.4) - 0.055;
}

function oklabToRgb(L: number, a: number, b: number): [number, number, number] {
  const l_ = L + 0.3963377774 * a + 0.2158037573 * b;
  const m_ = L - 0.1055613458 * a - 0.0638541728 * b;
  const s_ = L - 0.0894841775 * a - 1.291485548 * b;
  const l = l_ ** 3;
  const m = m_ ** 3;
  const s = s_ ** 3;
  const r = 4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s;
  const g = -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s;
  const bl = -0.0041960863 * l - 0.7034186147 * m + 1.707614701 * s;
  return [gamma(r) * 255, gamma(g) * 255, gamma(bl) * 255];
}

function hslToRgb(h: number, s: number, l: number): [number, number, number] {
  const hue = ((h % 360) + 360) % 360;
  const c = (1 - Math.abs(2 * l - 1)) * s;
  const x = c * (1 - Math.abs(((hue / 60) % 2) - 1));
  const m = l - c / 2;
  const [r, g, b] = hue < 60 ? [c, x, 0] : hue < 120 ? [x, c, 0] : hue < 180 ? [0, c, x] : hue < 240 ? [0, x, c] : hue < 300 ? [x, 0, c] : [c, 0, x];
  return [(r + m) * 255, (g + m) * 255, (b + m) * 255];
}

export function cssColorToHex(value: string): string | undefined {
  const v = value.trim().toLowerCase();
  if (KEYWORDS[v]) return toHex(KEYWORDS[v]);
  let m = /^#([0-9a-f]{3,8})$/.exec(v);
  if (m) {
    const h = m[1];
    if (h.length === 3 || h.length === 4) return toHex([0, 1, 2].map((i) => Number.parseInt(h[i] + h[i], 16)) as [number, number, number]);
    if (h.length === 6 || h.length === 8) return toHex([0, 2, 4].map((i) => Number.parseInt(h.slice(i, i + 2), 16)) as [number, number, number]);
    return undefined;
  }
  m = /^([a-z]+)\((.*)\)$/.exec(v);
  if (!m) return undefined;
  const a = args(m[2]);
  switch (m[1]) {
    case "rgb":
    case "rgba": {
      const [r, g, b] = [num(a[0], 255), num(a[1], 255), num(a[2], 255)];
      return r === undefined || g === undefined || b === undefined ? undefined : toHex([r, g, b]);
    }
    case "hsl":
    case "hsla": {
      const [h, s, l] = [num(a[0]), num(a[1], 1), num(a[2], 1)];
      if (h === undefined || s === undefined || l === undefined) return undefined;
      // hsl(210 40% 50%) percentages are already scaled; bare numbers in the modern syntax mean percent.
      return toHex(hslToRgb(h, a[1].endsWith("%") ? s : s / 100, a[2].endsWith("%") ? l : l / 100));
    }
    case "oklch": {
      const [L, C, H] = [num(a[0], 1), num(a[1], 0.4), num(a[2])];
      if (L === undefined || C === undefined || H === undefined) return undefined;
      const rad = (H * Math.PI) / 180;
      return toHex(oklabToRgb(L, C * Math.cos(rad), C * Math.sin(rad)));
    }
    case "oklab": {
      const [L, A, B] = [num(a[0], 1), num(a[1], 0.4), num(a[2], 0.4)];
      if (L === undefined || A === undefined || B === undefined) return undefined;
      return toHex(oklabToRgb(L, A, B));
    }
    default:
      return undefined;
  }
}

/** Whether a custom property's value is written as a colour. */
export function looksLikeColor(value: string): boolean {
  const v = value.trim().toLowerCase();
  return cssColorToHex(v) !== undefined || /^(#[0-9a-f]{3,8}|(rgb|rgba|hsl|hsla|oklch|oklab|lab|lch|hwb|color|color-mix)\()/.test(v) || v === "transparent" || v === "currentcolor";
}
