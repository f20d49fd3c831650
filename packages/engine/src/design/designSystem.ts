import * as fs from "node:fs";
import * as path from "node:path";
import { toPosix, walkProjectTree } from "../core/paths";
import { resolvedTailwind3Config, tailwind3, tailwindConfigFile, tailwindVersion } from "../tailwind/tailwind3";
import { cssColorToHex, looksLikeColor } from "./colors";
import { CssBlock, CssDeclaration, parseCss } from "./css";

/**
 * The design tokens of a Tailwind CSS v4 project: the custom properties of
 * its stylesheets' `@theme` blocks (scope "Base"), `:root` ("Light") and dark
 * variants such as `.dark` ("Dark"), grouped by kind.
 */

export type DesignTokenKind = "color" | "fontFamily" | "fontSize" | "radius" | "spacing";

export interface DesignToken {
  id: string;
  name: string;
  value: string;
  sourceFile: string;
  scopeTitle: string;
  kind: DesignTokenKind;
  editable: boolean;
  line?: number;
  previewHex?: string;
  linkedVariableName?: string;
}

export interface DesignTokenGroup {
  id: string;
  title: string;
  tokens: DesignToken[];
}

export interface DesignSystemManifest {
  system?: string;
  supportStatus: string;
  reason?: string;
  groups: DesignTokenGroup[];
  /**
   * A Tailwind CSS 3 project's colour utilities (`brand-500` → `#…`) from its
   * resolved `theme.colors`. Not tokens: nothing in a stylesheet declares
   * them, so they are only looked up, never listed or edited.
   */
  themeColors?: Record<string, string>;
}

export interface TokenSite {
  token: DesignToken;
  declaration: CssDeclaration;
}

export interface DesignSystemRead {
  manifest: DesignSystemManifest;
  sites: Map<string, TokenSite>;
  /** Every token, in stylesheet order. */
  tokens: DesignToken[];
}

const GROUPS: Array<{ kind: DesignTokenKind; id: string; title: string }> = [
  { kind: "color", id: "colors", title: "Colors" },
  { kind: "fontFamily", id: "font-families", title: "Font Families" },
  { kind: "fontSize", id: "type-scale", title: "Type Scale" },
  { kind: "radius", id: "radius", title: "Radius" },
  { kind: "spacing", id: "spacing", title: "Spacing" },
];

const MAX_LINKS = 5;

/** Project stylesheets that carry Tailwind CSS v4 tokens. */
export function tokenStylesheets(root: string): string[] {
  const out: string[] = [];
  walkProjectTree(
    root,
    {
      directory: (rel) => rel !== "public",
      file: (rel, entry) => {
        if (!entry.isFile() || !entry.name.endsWith(".css")) return;
        try {
          const text = fs.readFileSync(path.join(root, rel), "utf8");
          if (/@import\s+["']tailwindcss["']|@theme\b|@tailwind\b/.test(text)) out.push(toPosix(rel));
        } catch {
          // unreadable
        }
      },
    },
    12,
  );
  return out.sort();
}

type ScopeKey = "theme" | "light" | "dark";

const SCOPE_TITLES: Record<ScopeKey, string> = { theme: "Base", light: "Light", dark: "Dark" };

function scopeOf(block: CssBlock): ScopeKey | undefined {
  const prelude = block.prelude.replace(/\s+/g, " ").trim();
  if (/^@theme\b/.test(prelude)) return "theme";
  if (prelude.startsWith("@")) return undefined;
  let darkMedia = false;
  for (let p = block.parent; p; p = p.parent) {
    if (/^@media\b.*prefers-color-scheme\s*:\s*dark/.test(p.prelude)) darkMedia = true;
  }
  const parts = prelude.split(",").map((s) => s.trim());
  if (parts.some((s) => /dark/i.test(s))) return "dark";
  if (parts.every((s) => /^(:root|html|:host)$/.test(s) || /^(:root|html)\b/.test(s))) return darkMedia ? "dark" : "light";
  return undefined;
}

const ALIAS = /^var\(\s*--([\w-]+)\s*(?:,[^)]*)?\)$/;

function kindInTheme(name: string): DesignTokenKind | undefined {
  if (name.startsWith("color-")) return "color";
  if (name.startsWith("font-weight") || name.startsWith("font-feature") || name.startsWith("font-variation")) return undefined;
  if (name.startsWith("font-")) return "fontFamily";
  if (name.startsWith("text-shadow")) return undefined;
  if (name.startsWith("text-")) return name.slice(5).includes("--") ? undefined : "fontSize";
  if (name === "radius" || name.startsWith("radius-")) return "radius";
  if (name === "spacing" || name.startsWith("spacing-")) return "spacing";
  return undefined;
}

function kindOfVariable(name: string, value: string): DesignTokenKind | undefined {
  if (/radius/.test(name)) return "radius";
  if (/^font-(size|weight)/.test(name)) return name.startsWith("font-size") ? "fontSize" : undefined;
  if (/^font(-|$)|font-family/.test(name)) return "fontFamily";
  if (/^text-/.test(name) && !looksLikeColor(value)) return "fontSize";
  if (/spacing/.test(name)) return "spacing";
  if (looksLikeColor(value)) return "color";
  return undefined;
}

/** The custom-property declarations of each readable stylesheet among `sheets`, in order. */
function* sheetDeclarations(root: string, sheets: string[]): Generator<{ rel: string; decl: CssDeclaration }> {
  for (const rel of sheets) {
    let text: string;
    try {
      text = fs.readFileSync(path.join(root, rel), "utf8");
    } catch {
      continue;
    }
    for (const decl of parseCss(text).declarations) yield { rel, decl };
  }
}

export function readDesignSystem(root: string): DesignSystemRead {
  const sheets = tokenStylesheets(root);
  const sites = new Map<string, TokenSite>();
  const unknownKind = new Set<string>();
  for (const { rel, decl } of sheetDeclarations(root, sheets)) {
    const scope = scopeOf(decl.block);
    if (!scope) continue;
    const name = decl.property.slice(2);
    const value = decl.value;
    if (value === "" || value === "initial" || name.endsWith("*")) continue;
    const alias = ALIAS.exec(value)?.[1];
    const kind = scope === "theme" ? kindInTheme(name) : kindOfVariable(name, value);
    // An alias in :root takes the kind of what it points at (resolved below).
    if (!kind && !(alias && scope !== "theme")) continue;
    const token: DesignToken = {
      id: `${rel}#${scope}#${name}`,
      name,
      value,
      sourceFile: rel,
      scopeTitle: SCOPE_TITLES[scope],
      kind: kind ?? "color",
      editable: true,
      line: decl.line,
    };
    if (alias) token.linkedVariableName = alias;
    // A later declaration of the same scope wins, as in the cascade.
    sites.delete(token.id);
    sites.set(token.id, { token, declaration: decl });
    if (kind) unknownKind.delete(token.id);
    else unknownKind.add(token.id);
  }
  const known = (): DesignToken[] => [...sites.values()].map((s) => s.token).filter((t) => !unknownKind.has(t.id));
  for (const id of unknownKind) {
    const site = sites.get(id)!;
    const target = known().find((t) => t.name === site.token.linkedVariableName);
    if (target) {
      site.token.kind = target.kind;
      unknownKind.delete(id);
    } else {
      sites.delete(id);
    }
  }
  const byName = (name: string): DesignToken[] => [...sites.values()].map((s) => s.token).filter((t) => t.name === name);
  const tokens = [...sites.values()].map((s) => s.token);
  for (const t of tokens) {
    // A plain alias of another token is edited through that token.
    if (t.linkedVariableName && ALIAS.test(t.value) && byName(t.linkedVariableName).length > 0) t.editable = false;
    if (t.kind === "color") {
      const hex = resolveHex(t, byName, 0);
      if (hex) t.previewHex = hex;
    }
  }
  const groups: DesignTokenGroup[] = [];
  for (const g of GROUPS) {
    const list = tokens.filter((t) => t.kind === g.kind);
    if (list.length > 0) groups.push({ id: g.id, title: g.title, tokens: list });
  }
  let manifest: DesignSystemManifest;
  const config = tailwindConfigFile(root);
  const v3 = config !== undefined && !/^([4-9]|\d\d)/.test(tailwindVersion(root) ?? "") ? toPosix(path.relative(root, config)) : undefined;
  // A Tailwind CSS 3 theme is code, so it has no tokens to list or edit; the
  // inspector still takes its colours and screens from it.
  const v3Theme = v3 && `This project keeps its Tailwind CSS 3 theme in ${v3}; the inspector reads its colours and screens from there, but only custom properties declared in a stylesheet's :root or dark variant are design tokens`;
  if (sheets.length === 0) {
    manifest = {
      supportStatus: "unsupported",
      reason: v3Theme
        ? `${v3Theme}, and no stylesheet with @tailwind was found.`
        : 'No stylesheet with Tailwind CSS tokens (@import "tailwindcss", @theme, @tailwind) was found in the project.',
      groups: [],
    };
  } else {
    manifest = { system: v3 ? "tailwindcss-v3" : "tailwindcss-v4", supportStatus: "supported", groups };
    if (groups.length === 0)
      manifest.reason = v3Theme
        ? `${v3Theme}, and ${sheets.join(", ")} declares no colour, font, size, radius or spacing there.`
        : `${sheets.join(", ")} declares no custom properties under @theme, :root or a dark variant.`;
  }
  return { manifest, sites, tokens };
}

function resolveHex(token: DesignToken, byName: (name: string) => DesignToken[], depth: number): string | undefined {
  const own = cssColorToHex(token.value);
  if (own || depth >= MAX_LINKS || !token.linkedVariableName) return own;
  const candidates = byName(token.linkedVariableName);
  const target = candidates.find((c) => c.scopeTitle === token.scopeTitle) ?? candidates.find((c) => c.scopeTitle === "Light") ?? candidates[0];
  return target ? resolveHex(target, byName, depth + 1) : undefined;
}

/** Why a value cannot be written as a declaration value, or undefined when it can. */
export function invalidTokenValue(value: string): string | undefined {
  if (value.length === 0) return "The value is empty.";
  if (value.length > 1000) return "The value is too long for a design token.";
  if (/[\r\n]/.test(value)) return "A design token value must fit on one line.";
  if (value.includes("/*") || value.includes("*/")) return "A design token value cannot contain a CSS comment.";
  // Not even inside a string: a parser that reads the string differently
  // would see the declaration end there.
  const breaking = /[;{}]/.exec(value);
  if (breaking) return `The value cannot contain "${breaking[0]}".`;
  if (value.endsWith("\\")) return "The value cannot end with a backslash.";
  let depth = 0;
  let quote: string | undefined;
  for (let i = 0; i < value.length; i++) {
    const ch = value[i];
    if (quote) {
      if (ch === "\\") i++;
      else if (ch === quote) quote = undefined;
      continue;
    }
    if (ch === '"' || ch === "'") quote = ch;
    else if (ch === "(") depth++;
    else if (ch === ")") {
      depth--;
      if (depth < 0) return "The value has an unmatched closing parenthesis.";
    }
  }
  if (quote) return "The value has an unterminated string.";
  if (depth !== 0) return "The value has an unmatched opening parenthesis.";
  return undefined;
}

/** The stylesheet with one declaration rewritten as `--name: value;`. */
export function rewriteDeclaration(text: string, decl: CssDeclaration, value: string): string {
  return `${text.slice(0, decl.start)}${decl.property}: ${value};${text.slice(decl.end)}`;
}

export interface ProjectScreens {
  /** Breakpoint name → min width in px. */
  breakpoints: Record<string, number>;
  /** Tailwind CSS 3 (a `tailwind.config.*`) orders its screens after `dark`. */
  screensAfterDark: boolean;
}

const ROOT_FONT_PX = 16;

/**
 * The project's breakpoints. A Tailwind CSS 3 project's are its config's
 * `theme.screens` (with `extend`), resolved by its own `tailwindcss`; others
 * have Tailwind's defaults with the `--breakpoint-*` of its stylesheets'
 * `@theme` blocks over them (`initial` removes one, `--breakpoint-*: initial`
 * all the defaults).
 */
export function projectScreens(root: string): ProjectScreens {
  const config = tailwindConfigFile(root);
  const tailwind = tailwind3(root);
  if (tailwind) {
    try {
      const resolved = resolvedTailwind3Config(tailwind, config) as { theme?: { screens?: unknown } };
      return { breakpoints: minWidthScreens(resolved.theme?.screens), screensAfterDark: true };
    } catch {
      // A config that does not load now: the defaults until it does.
    }
  }
  const breakpoints: Record<string, number> = { sm: 640, md: 768, lg: 1024, xl: 1280, "2xl": 1536 };
  for (const { decl } of sheetDeclarations(root, tokenStylesheets(root))) {
    if (scopeOf(decl.block) !== "theme") continue;
    // `--breakpoint-*: initial` clears the defaults before the project's own.
    if (decl.property === "--breakpoint-*") {
      for (const name of Object.keys(breakpoints)) delete breakpoints[name];
      continue;
    }
    const name = /^--breakpoint-([\w-]+)$/.exec(decl.property)?.[1];
    if (!name) continue;
    if (decl.value === "initial") {
      delete breakpoints[name];
      continue;
    }
    const px = cssPixels(decl.value);
    if (px !== undefined) breakpoints[name] = px;
  }
  return { breakpoints, screensAfterDark: config !== undefined };
}

function cssPixels(value: unknown): number | undefined {
  const m = typeof value === "string" ? /^(\d+(?:\.\d+)?)(px|rem|em)$/.exec(value.trim()) : null;
  if (!m) return undefined;
  return m[2] === "px" ? Number(m[1]) : Number(m[1]) * ROOT_FONT_PX;
}

/**
 * The colour names a Tailwind CSS 3 project's utilities take (`brand-500`,
 * `accent` for a `DEFAULT`), from its config's `theme.colors` with `extend`,
 * resolved by its own `tailwindcss`; undefined for other projects or a config
 * that does not load. A colour built from custom properties
 * (`rgb(var(--brand) / <alpha-value>)`) takes their values from the
 * stylesheets' `:root`, as the page shows it in the light scheme, and is left
 * out when one is not declared there; a function colour has no value outside
 * the page.
 */
export function projectThemeColors(root: string): Record<string, string> | undefined {
  const tailwind = tailwind3(root);
  if (!tailwind) return undefined;
  let colors: unknown;
  try {
    colors = (resolvedTailwind3Config(tailwind, tailwindConfigFile(root)) as { theme?: { colors?: unknown } }).theme?.colors;
  } catch {
    return undefined;
  }
  let variables: Map<string, string> | undefined;
  const rootVariables = (): Map<string, string> => {
    if (variables) return variables;
    variables = new Map();
    for (const { decl } of sheetDeclarations(root, tokenStylesheets(root))) {
      // A later declaration wins, as in the cascade.
      if (scopeOf(decl.block) === "light") variables.set(decl.property.slice(2), decl.value);
    }
    return variables;
  };
  const out: Record<string, string> = {};
  const visit = (value: unknown, name: string[]): void => {
    if (typeof value === "string") {
      const color = value.includes("var(") || value.includes("<alpha-value>") ? colorThroughVariables(value, rootVariables()) : value;
      if (name.length > 0 && color) out[name.join("-")] = color;
    } else if (value && typeof value === "object" && !Array.isArray(value)) {
      for (const [key, inner] of Object.entries(value as Record<string, unknown>)) visit(inner, key === "DEFAULT" ? name : [...name, key]);
    }
  };
  visit(colors, []);
  return out;
}

const VARIABLE = /var\(\s*--([\w-]+)\s*(?:,([^()]*))?\)/;

/** A config colour with its custom properties (or their fallbacks) and an opaque `<alpha-value>` put in, as hex. */
function colorThroughVariables(value: string, variables: Map<string, string>): string | undefined {
  let text = value.replace(/<alpha-value>/g, "1");
  for (let depth = 0; depth <= MAX_LINKS; depth++) {
    const m = VARIABLE.exec(text);
    if (!m) return cssColorToHex(text);
    const replacement = variables.get(m[1]) ?? m[2]?.trim();
    if (replacement === undefined) return undefined;
    text = text.slice(0, m.index) + replacement + text.slice(m.index + m[0].length);
  }
  return undefined;
}

/**
 * The screens of a resolved Tailwind CSS 3 config that start at a width
 * (`"640px"` or `{ min: "640px" }`). Screens that end at one (`max`), ranges
 * and `raw` media queries are left out: a class under them is never taken as
 * the one in effect.
 */
function minWidthScreens(screens: unknown): Record<string, number> {
  const out: Record<string, number> = {};
  if (!screens || typeof screens !== "object" || Array.isArray(screens)) return out;
  for (const [name, value] of Object.entries(screens as Record<string, unknown>)) {
    const min = typeof value === "string" ? cssPixels(value) : value && typeof value === "object" && !Array.isArray(value) && !("max" in value) && !("raw" in value) ? cssPixels((value as { min?: unknown }).min) : undefined;
    if (min !== undefined) out[name] = min;
  }
  return out;
}
