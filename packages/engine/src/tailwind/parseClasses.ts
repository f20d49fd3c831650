/**
 * Sorts an element's utility classes into the inspector's sections. A section
 * field holds the utility's value without its prefix ("p-4" → padding "4"),
 * so the inspector rebuilds the class by putting the prefix back. Utilities
 * with "!" or "-" are not reported.
 *
 * A field reports the class in effect on the canvas: given the canvas's
 * width and colour scheme, a class counts when each of its variants holds
 * (a breakpoint the width reaches, `max-*` below one, `dark` in a dark
 * scheme); states such as `hover:` never hold. Of the classes that count,
 * the one the stylesheet puts last wins: a later breakpoint over an earlier
 * one over none, `dark` after the breakpoints (before them on Tailwind CSS
 * 3, whose screens come last), then the last in the string. Without
 * conditions only classes without variants count. Every field whose class
 * carries variants is listed in `inEffectVariants`, so an edit can keep them.
 * A variant that tests the element itself (`has-[>svg]:`, `data-[state=open]:`,
 * `aria-expanded:`, `[&.active]:`) counts when the canvas found that it holds
 * for the element as rendered (`holding`); Tailwind writes those before the
 * breakpoints and after the classes without variants. A class that applies
 * but sets nothing the report shows, because another class wins every field
 * it sets, is listed in `overridden` with the classes that win.
 */

export interface SpacingSides { top?: string; right?: string; bottom?: string; left?: string }
export type BackgroundKind = "none" | "namedSolid" | "arbitrarySolid" | "gradient" | "image" | "unsupported";
export type GradientStopRole = "from" | "via" | "to";
export type GradientStopKind = "namedSolid" | "arbitrarySolid" | "unsupported";

export interface ParsedGradientStop {
  role: GradientStopRole;
  kind: GradientStopKind;
  value: string;
  fullClass: string;
  editable: boolean;
  reason?: string;
}

export interface ParsedGradientInfo { direction: string; directionClass: string; stops: ParsedGradientStop[] }

export interface ParsedBackgroundClass {
  kind: BackgroundKind;
  value?: string;
  fullClass?: string;
  editable: boolean;
  reason?: string;
  gradient?: ParsedGradientInfo;
}

export interface ParsedTailwindClasses {
  layout: { display?: string; direction?: string; justify?: string; align?: string; gap?: string };
  spacing: { margin: SpacingSides; padding: SpacingSides };
  sizing: { width?: string; height?: string; minWidth?: string; minHeight?: string; maxWidth?: string; maxHeight?: string };
  typography: { fontSize?: string; fontWeight?: string; lineHeight?: string; textAlign?: string };
  colors: { background?: string; backgroundInfo: ParsedBackgroundClass; text?: string };
  borders: { width?: string; radius?: string; color?: string };
  effects: { shadow?: string; blur?: string; backdropBlur?: string };
  visibility: { opacity?: string; overflow?: string };
  raw: string[];
  /** The classes with variants that set a reported field, in `raw` order. */
  inEffectVariants: InEffectVariant[];
  /** Classes that apply but lose every field they set, in `raw` order. */
  overridden?: OverriddenClass[];
}

export interface OverriddenClass {
  token: string;
  /** The classes in effect for the fields it sets. */
  by: string[];
}

export interface InEffectVariant {
  /** The class as written: "sm:text-4xl". */
  token: string;
  /** Its variants with their colons: "sm:", "dark:md:". */
  variant: string;
  /** The class without them: "text-4xl". */
  utility: string;
  /** The section fields it sets, as paths: "typography.fontSize", "spacing.padding.top". */
  fields: string[];
}

/** What the canvas shows under: its width in CSS pixels and its colour scheme. */
export interface CanvasConditions {
  viewportWidth: number;
  dark: boolean;
  /** Breakpoint name → min width in px; the Tailwind defaults when absent. */
  breakpoints?: Record<string, number>;
  /** Tailwind CSS 3 puts its screens after `dark`. */
  screensAfterDark?: boolean;
  /** Variants other than breakpoints and `dark` the element as rendered matches, each with its colon. */
  holding?: readonly string[];
}

export const DEFAULT_BREAKPOINTS: Readonly<Record<string, number>> = { sm: 640, md: 768, lg: 1024, xl: 1280, "2xl": 1536 };

const DISPLAY = new Set([
  "block", "inline-block", "inline", "flex", "inline-flex", "grid", "inline-grid", "hidden", "contents", "flow-root", "list-item",
  "table", "inline-table", "table-caption", "table-cell", "table-column", "table-column-group", "table-footer-group",
  "table-header-group", "table-row-group", "table-row",
]);
const DIRECTION = new Set(["row", "row-reverse", "col", "col-reverse"]);
const JUSTIFY = new Set(["start", "end", "center", "between", "around", "evenly", "stretch", "normal", "baseline", "end-safe", "center-safe"]);
const ALIGN = new Set(["start", "end", "center", "baseline", "stretch", "baseline-last", "end-safe", "center-safe"]);
const FONT_SIZES = new Set(["xs", "sm", "base", "lg", "xl", "2xl", "3xl", "4xl", "5xl", "6xl", "7xl", "8xl", "9xl"]);
const TEXT_ALIGN = new Set(["left", "center", "right", "justify", "start", "end"]);
const TEXT_OTHER = new Set(["wrap", "nowrap", "balance", "pretty", "ellipsis", "clip"]);
const FONT_WEIGHTS = new Set(["thin", "extralight", "light", "normal", "medium", "semibold", "bold", "extrabold", "black"]);
const BORDER_STYLES = new Set(["solid", "dashed", "dotted", "double", "hidden", "none", "collapse", "separate"]);
const SHADOW_SIZES = new Set(["2xs", "xs", "sm", "md", "lg", "xl", "2xl", "none", "inner"]);
const BLUR_SIZES = new Set(["xs", "sm", "md", "lg", "xl", "2xl", "3xl", "none"]);
const OVERFLOW = new Set(["auto", "hidden", "clip", "visible", "scroll"]);
const BG_NON_COLOR = /^(fixed|local|scroll|clip-.*|origin-.*|repeat.*|no-repeat|auto|cover|contain|center|top|bottom|left|right|left-top|left-bottom|right-top|right-bottom|top-left|top-right|bottom-left|bottom-right|blend-.*|position-.*|size-.*|none)$/;
const GRADIENT_DIRECTION = /^(?:gradient|linear)-(to-(?:t|tr|r|br|b|bl|l|tl))$/;
const ROUNDED_SIDES = /^(t|r|b|l|tl|tr|br|bl|s|e|ss|se|es|ee)(-|$)/;

function isArbitrary(v: string): boolean {
  return /^\[.*\](\/.*)?$/.test(v);
}

function isLengthLike(inner: string): boolean {
  return /^(length:|-?\d|calc\(|min\(|max\(|clamp\(|var\(--[\w-]*(size|width|spacing|length)[\w-]*\))/.test(inner);
}

/** Text inside the first [...] of a value. */
function arbitraryInner(v: string): string {
  const m = /^\[(.*)\]/.exec(v);
  return m ? m[1] : "";
}

function colorKind(value: string): GradientStopKind {
  if (value.startsWith("(")) return "unsupported";
  if (isArbitrary(value)) {
    const inner = arbitraryInner(value);
    if (/^(color:)?(#|rgb|hsl|oklch|oklab|lab|lch|hwb|color\()/i.test(inner)) return "arbitrarySolid";
    return "unsupported";
  }
  return "namedSolid";
}

/** A class's variants ("md:", "[&>svg]:", each with its colon) and the utility after them. */
function splitVariants(token: string): { variants: string[]; utility: string } {
  // A colon outside brackets ends a variant.
  const variants: string[] = [];
  let depth = 0;
  let from = 0;
  for (let i = 0; i < token.length; i++) {
    const ch = token[i];
    if (ch === "[" || ch === "(") depth++;
    else if (ch === "]" || ch === ")") depth--;
    else if (ch === ":" && depth === 0) {
      variants.push(token.slice(from, i + 1));
      from = i + 1;
    }
  }
  return { variants, utility: token.slice(from) };
}

/** Utilities with modifiers the inspector does not edit ("!", negative values) give none. */
function editableUtility(utility: string): string | undefined {
  if (utility.startsWith("!") || utility.endsWith("!") || utility.startsWith("-")) return undefined;
  return utility;
}

/**
 * Where a class with these variants stands in the stylesheet, or undefined
 * when one of them does not hold. Each variant sets one bit, so more
 * specific combinations come later, as Tailwind orders them.
 */
function variantRank(variants: string[], conditions: CanvasConditions | undefined): number | undefined {
  if (variants.length === 0) return 0;
  if (!conditions) return undefined;
  const breakpoints = Object.entries(conditions.breakpoints ?? DEFAULT_BREAKPOINTS).sort((a, b) => a[1] - b[1]);
  const darkBit = conditions.screensAfterDark ? 1 : breakpoints.length * 2 + 1;
  const screenBase = conditions.screensAfterDark ? 2 : 1;
  let rank = 0;
  for (const raw of variants) {
    const name = raw.slice(0, -1);
    if (name === "dark") {
      if (!conditions.dark) return undefined;
      rank += 2 ** darkBit;
      continue;
    }
    const max = /^max-(.+)$/.exec(name);
    const index = breakpoints.findIndex(([n]) => n === (max ? max[1] : name));
    if (index < 0) {
      if (!conditions.holding?.includes(raw)) return undefined;
      rank |= 1;
      continue;
    }
    const holds = max ? conditions.viewportWidth < breakpoints[index][1] : conditions.viewportWidth >= breakpoints[index][1];
    if (!holds) return undefined;
    // `max-*` variants come after the min-width ones, the narrowest last.
    rank += 2 ** (max ? screenBase + breakpoints.length + (breakpoints.length - 1 - index) : screenBase + index);
  }
  return rank;
}

/** Every field path an object sets, with dots ("spacing.padding.top"). */
function fieldPaths(value: unknown, prefix: string, out: string[]): string[] {
  if (value === undefined) return out;
  if (typeof value !== "object" || value === null || Array.isArray(value)) {
    out.push(prefix);
    return out;
  }
  for (const [k, v] of Object.entries(value)) fieldPaths(v, prefix ? `${prefix}.${k}` : k, out);
  return out;
}

function setSides(sides: SpacingSides, which: "all" | "x" | "y" | "t" | "r" | "b" | "l", value: string): void {
  if (which === "all" || which === "y" || which === "t") sides.top = value;
  if (which === "all" || which === "x" || which === "r") sides.right = value;
  if (which === "all" || which === "y" || which === "b") sides.bottom = value;
  if (which === "all" || which === "x" || which === "l") sides.left = value;
}

const SIDE_OF: Record<string, "all" | "x" | "y" | "t" | "r" | "b" | "l"> = { "": "all", x: "x", y: "y", t: "t", r: "r", b: "b", l: "l" };

export function parseClasses(className: string, conditions?: CanvasConditions): ParsedTailwindClasses {
  const raw = className.split(/\s+/).filter((t) => t.length > 0);
  const counted = raw
    .map((token, index) => ({ token, index, ...splitVariants(token) }))
    .map((t) => ({ ...t, rank: variantRank(t.variants, conditions), u: editableUtility(t.utility) }))
    .filter((t): t is typeof t & { rank: number; u: string } => t.rank !== undefined && t.u !== undefined)
    .sort((a, b) => a.rank - b.rank || a.index - b.index);
  const result = classify(counted.map((t) => ({ u: t.u, rank: t.rank })));
  result.raw = raw;
  // Which class each reported field comes from: the last of the counted
  // classes that sets it alone, a side after its shorthands as above.
  const provider = new Map<string, (typeof counted)[number]>();
  const sideOrder = (u: string): number => (/^[mp][trbl]-/.test(u) ? 2 : /^[mp][xy]-/.test(u) ? 1 : 0);
  const bySpecificity = [...counted].sort((a, b) => a.rank - b.rank || sideOrder(a.u) - sideOrder(b.u) || a.index - b.index);
  for (const t of bySpecificity) for (const path of fieldsAlone(t.u)) provider.set(path, t);
  const shown = new Set(fieldPaths({ ...result, raw: undefined, inEffectVariants: undefined, colors: { ...result.colors, backgroundInfo: undefined, background: result.colors.backgroundInfo.kind === "none" ? undefined : "set" } }, "", []));
  const byToken = new Map<number, InEffectVariant>();
  for (const [path, t] of provider) {
    if (t.variants.length === 0 || !shown.has(path)) continue;
    let entry = byToken.get(t.index);
    if (!entry) byToken.set(t.index, (entry = { token: t.token, variant: t.variants.join(""), utility: t.utility, fields: [] }));
    entry.fields.push(path);
  }
  result.inEffectVariants = [...byToken.entries()].sort((a, b) => a[0] - b[0]).map(([, v]) => v);
  const overridden: OverriddenClass[] = [];
  for (const t of [...counted].sort((a, b) => a.index - b.index)) {
    const own = fieldsAlone(t.u);
    if (own.length === 0 || own.some((path) => provider.get(path) === t)) continue;
    overridden.push({ token: t.token, by: [...new Set(own.map((path) => provider.get(path)!.token))] });
  }
  if (overridden.length > 0) result.overridden = overridden;
  return result;
}

/** The field paths one utility sets on its own. */
function fieldsAlone(utility: string): string[] {
  const alone = classify([{ u: utility, rank: 0 }]);
  const { backgroundInfo, ...colors } = alone.colors;
  const sections = { ...alone, colors: { ...colors, background: backgroundInfo.kind === "none" ? undefined : backgroundInfo.fullClass }, raw: undefined, inEffectVariants: undefined };
  return fieldPaths(sections, "", []);
}

function classify(utilities: Array<{ u: string; rank: number }>): ParsedTailwindClasses {
  const result: ParsedTailwindClasses = {
    layout: {},
    spacing: { margin: {}, padding: {} },
    sizing: {},
    typography: {},
    colors: { backgroundInfo: { kind: "none", editable: true } },
    borders: {},
    effects: {},
    visibility: {},
    raw: [],
    inEffectVariants: [],
  };
  // Spacing shorthands first, then single sides, so "p-4 pt-2" reports top 2.
  const spacing: Array<{ rank: number; order: number; target: SpacingSides; which: keyof typeof SIDE_OF; value: string }> = [];
  let bgToken: string | undefined;
  let gradientDirection: { direction: string; directionClass: string } | undefined;
  const stops: ParsedGradientStop[] = [];

  for (const { u, rank } of utilities) {
    let m: RegExpExecArray | null;
    if (DISPLAY.has(u)) { result.layout.display = u; continue; }
    if ((m = /^flex-(.+)$/.exec(u)) && DIRECTION.has(m[1])) { result.layout.direction = m[1]; continue; }
    if ((m = /^justify-(.+)$/.exec(u)) && JUSTIFY.has(m[1])) { result.layout.justify = m[1]; continue; }
    if ((m = /^items-(.+)$/.exec(u)) && ALIGN.has(m[1])) { result.layout.align = m[1]; continue; }
    if ((m = /^gap-(.+)$/.exec(u)) && !/^[xy]-/.test(m[1])) { result.layout.gap = m[1]; continue; }
    if ((m = /^([mp])([xytrbl]?)-(.+)$/.exec(u))) {
      const target = m[1] === "m" ? result.spacing.margin : result.spacing.padding;
      spacing.push({ rank, order: m[2] === "" ? 0 : m[2] === "x" || m[2] === "y" ? 1 : 2, target, which: m[2], value: m[3] });
      continue;
    }
    if ((m = /^size-(.+)$/.exec(u))) { result.sizing.width = m[1]; result.sizing.height = m[1]; continue; }
    if ((m = /^(min-w|min-h|max-w|max-h|w|h)-(.+)$/.exec(u))) {
      const key = { w: "width", h: "height", "min-w": "minWidth", "min-h": "minHeight", "max-w": "maxWidth", "max-h": "maxHeight" }[m[1]] as keyof ParsedTailwindClasses["sizing"];
      result.sizing[key] = m[2];
      continue;
    }
    if ((m = /^text-(.+)$/.exec(u))) {
      const v = m[1];
      if (TEXT_ALIGN.has(v)) result.typography.textAlign = v;
      else if (TEXT_OTHER.has(v)) { /* wrapping and overflow, not edited here */ }
      else if (FONT_SIZES.has(v.split("/")[0]) || (isArbitrary(v) && isLengthLike(arbitraryInner(v)))) result.typography.fontSize = v;
      else result.colors.text = v;
      continue;
    }
    if ((m = /^font-(.+)$/.exec(u))) {
      const v = m[1];
      if (FONT_WEIGHTS.has(v) || (isArbitrary(v) && /^\d+$/.test(arbitraryInner(v)))) result.typography.fontWeight = v;
      continue;
    }
    if ((m = /^leading-(.+)$/.exec(u))) { result.typography.lineHeight = m[1]; continue; }
    if (u === "border") { result.borders.width = "1"; continue; }
    if ((m = /^border-(.+)$/.exec(u))) {
      const v = m[1];
      if (/^[xytrblse](-|$)/.test(v) || BORDER_STYLES.has(v) || v.startsWith("spacing")) continue;
      if (/^\d+$/.test(v) || (isArbitrary(v) && isLengthLike(arbitraryInner(v)))) result.borders.width = v;
      else result.borders.color = v;
      continue;
    }
    if (u === "rounded") { result.borders.radius = "DEFAULT"; continue; }
    if ((m = /^rounded-(.+)$/.exec(u))) { if (!ROUNDED_SIDES.test(m[1])) result.borders.radius = m[1]; continue; }
    if (u === "shadow") { result.effects.shadow = "DEFAULT"; continue; }
    if ((m = /^shadow-(.+)$/.exec(u))) { if (SHADOW_SIZES.has(m[1]) || isArbitrary(m[1])) result.effects.shadow = m[1]; continue; }
    if (u === "blur") { result.effects.blur = "DEFAULT"; continue; }
    if ((m = /^blur-(.+)$/.exec(u))) { if (BLUR_SIZES.has(m[1]) || isArbitrary(m[1])) result.effects.blur = m[1]; continue; }
    if (u === "backdrop-blur") { result.effects.backdropBlur = "DEFAULT"; continue; }
    if ((m = /^backdrop-blur-(.+)$/.exec(u))) { if (BLUR_SIZES.has(m[1]) || isArbitrary(m[1])) result.effects.backdropBlur = m[1]; continue; }
    if ((m = /^opacity-(.+)$/.exec(u))) { result.visibility.opacity = m[1]; continue; }
    if ((m = /^overflow-(.+)$/.exec(u)) && OVERFLOW.has(m[1])) { result.visibility.overflow = m[1]; continue; }
    if ((m = /^bg-(.+)$/.exec(u))) {
      const v = m[1];
      const dir = GRADIENT_DIRECTION.exec(v);
      if (dir) { gradientDirection = { direction: dir[1], directionClass: u }; bgToken = u; continue; }
      if (/^(linear|radial|conic)(-|$)/.test(v)) { gradientDirection = { direction: v, directionClass: u }; bgToken = u; continue; }
      if (BG_NON_COLOR.test(v)) continue;
      bgToken = u;
      continue;
    }
    if ((m = /^(from|via|to)-(.+)$/.exec(u))) {
      const role = m[1] as GradientStopRole;
      const value = m[2];
      // "from-10%" positions a stop; it is not a colour.
      if (/^\d+(\.\d+)?%$/.test(value) || (isArbitrary(value) && /%$/.test(arbitraryInner(value)))) continue;
      const kind = value === "inherit" || value === "current" ? "unsupported" : colorKind(value);
      const stop: ParsedGradientStop = { role, kind, value, fullClass: u, editable: kind !== "unsupported" };
      if (kind === "unsupported") stop.reason = `The stop ${u} is not a plain colour, so it cannot be edited here.`;
      const existing = stops.findIndex((s) => s.role === role);
      if (existing >= 0) stops[existing] = stop;
      else stops.push(stop);
    }
  }

  spacing.sort((a, b) => a.rank - b.rank || a.order - b.order);
  for (const s of spacing) setSides(s.target, SIDE_OF[s.which], s.value);

  result.colors.backgroundInfo = classifyBackground(bgToken, gradientDirection, stops);
  const info = result.colors.backgroundInfo;
  if (info.kind === "namedSolid" || info.kind === "arbitrarySolid") result.colors.background = info.value;
  return result;
}

function classifyBackground(
  bgToken: string | undefined,
  gradientDirection: { direction: string; directionClass: string } | undefined,
  stops: ParsedGradientStop[],
): ParsedBackgroundClass {
  if (!bgToken) return { kind: "none", editable: true };
  const value = bgToken.slice(3);
  if (gradientDirection && bgToken === gradientDirection.directionClass) {
    const order: Record<GradientStopRole, number> = { from: 0, via: 1, to: 2 };
    const sorted = [...stops].sort((a, b) => order[a.role] - order[b.role]);
    const linear = /^to-(t|tr|r|br|b|bl|l|tl)$/.test(gradientDirection.direction);
    const info: ParsedBackgroundClass = {
      kind: "gradient",
      value,
      fullClass: bgToken,
      editable: linear,
      gradient: { direction: gradientDirection.direction, directionClass: gradientDirection.directionClass, stops: sorted },
    };
    if (!linear) info.reason = `${bgToken} is not a linear gradient with a side direction, so it cannot be edited here.`;
    return info;
  }
  if (isArbitrary(value) && /^(url\(|image:)/.test(arbitraryInner(value))) {
    return { kind: "image", value, fullClass: bgToken, editable: false, reason: `Background images such as ${bgToken} cannot be edited here; change them in the source.` };
  }
  const kind = colorKind(value);
  if (kind === "namedSolid") return { kind: "namedSolid", value, fullClass: bgToken, editable: true };
  if (kind === "arbitrarySolid") return { kind: "arbitrarySolid", value, fullClass: bgToken, editable: true };
  return { kind: "unsupported", value, fullClass: bgToken, editable: false, reason: `${bgToken} is not a plain colour, so it cannot be edited here.` };
}
