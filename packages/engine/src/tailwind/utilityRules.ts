/**
 * Cuts a compiled Tailwind CSS stylesheet down to what a page that already
 * has the project's stylesheet lacks for some new candidates: their rules in
 * the utilities layer, the theme variables those rules use (and the theme
 * variables those use in turn), and the `@property` and `@keyframes` rules
 * they name.
 *
 * The whole compiled entry also holds the theme and base layers the page
 * already has; putting them in again would restyle every element of the page
 * for an edit of one.
 */

/** One statement of a stylesheet: `prelude { block }` or `prelude;`. */
interface Statement {
  prelude: string;
  /** The text between the braces; undefined for a statement ending in ";". */
  block?: string;
  text: string;
}

/** The statements of `css` at its top level, comments dropped. */
function statements(css: string): Statement[] {
  const out: Statement[] = [];
  let start = 0;
  let depth = 0;
  let open = -1;
  let i = 0;
  const skipped: Array<[number, number]> = [];
  while (i < css.length) {
    const c = css[i];
    if (c === "/" && css[i + 1] === "*") {
      const end = css.indexOf("*/", i + 2);
      const stop = end < 0 ? css.length : end + 2;
      if (depth === 0) skipped.push([i, stop]);
      i = stop;
      continue;
    }
    if (c === '"' || c === "'") {
      i += 1;
      while (i < css.length && css[i] !== c) i += css[i] === "\\" ? 2 : 1;
      i += 1;
      continue;
    }
    if (c === "\\") {
      i += 2;
      continue;
    }
    if (c === "{") {
      if (depth === 0) open = i;
      depth += 1;
    } else if (c === "}") {
      depth -= 1;
      if (depth === 0) {
        out.push(statement(css, start, open, i + 1, skipped));
        start = i + 1;
      }
      if (depth < 0) depth = 0;
    } else if (c === ";" && depth === 0) {
      out.push(statement(css, start, -1, i + 1, skipped));
      start = i + 1;
    }
    i += 1;
  }
  return out.filter((s) => s.prelude.length > 0 || s.block !== undefined);
}

function statement(css: string, start: number, open: number, end: number, comments: Array<[number, number]>): Statement {
  // A comment before the statement is not part of it.
  for (const [from, to] of comments) if (from >= start && from < (open < 0 ? end : open)) start = Math.max(start, to);
  const text = css.slice(start, end).trim();
  if (open < 0) return { prelude: css.slice(start, end - 1).trim(), text };
  return { prelude: css.slice(start, open).trim(), block: css.slice(open + 1, end - 1), text };
}

/** A class name as it appears in a selector (the CSS `escape` algorithm). */
export function escapeClassName(value: string): string {
  let out = "";
  for (let i = 0; i < value.length; i++) {
    const code = value.charCodeAt(i);
    const digit = code >= 0x30 && code <= 0x39;
    if (code === 0) out += "\uFFFD";
    else if ((code >= 0x1 && code <= 0x1f) || code === 0x7f || (i === 0 && digit) || (i === 1 && digit && value.charCodeAt(0) === 0x2d))
      out += `\\${code.toString(16)} `;
    else if (i === 0 && value.length === 1 && code === 0x2d) out += `\\${value[i]}`;
    else if (code >= 0x80 || code === 0x2d || code === 0x5f || digit || (code >= 0x41 && code <= 0x5a) || (code >= 0x61 && code <= 0x7a))
      out += value[i];
    else out += `\\${value[i]}`;
  }
  return out;
}

/** Whether `text` has a class selector for exactly this (escaped) class. */
function namesClass(text: string, escaped: string): boolean {
  const needle = `.${escaped}`;
  for (let at = text.indexOf(needle); at >= 0; at = text.indexOf(needle, at + 1)) {
    const next = text.charCodeAt(at + needle.length);
    const continues =
      next === 0x2d || next === 0x5f || next === 0x5c || next >= 0x80 || (next >= 0x30 && next <= 0x39) || (next >= 0x41 && next <= 0x5a) || (next >= 0x61 && next <= 0x7a);
    if (!continues) return true;
  }
  return false;
}

const CUSTOM_PROPERTY = /--[A-Za-z0-9_-]+/g;

/** The declarations `--name: value` of a rule's block. */
function customProperties(block: string): Map<string, string> {
  const found = new Map<string, string>();
  for (const part of block.split(";")) {
    const match = /^\s*(--[A-Za-z0-9_-]+)\s*:([\s\S]*)$/.exec(part);
    if (match) found.set(match[1], match[2].trim());
  }
  return found;
}

/**
 * The parts of `css` (a stylesheet compiled by Tailwind CSS v3, whose rules
 * sit outside any cascade layer) that style `candidates`: their rules, also
 * inside at-rules such as `@media`, and the `@keyframes` those rules name;
 * "" when it has no rule for any of them. Theme values are already written
 * into the rules, and the custom-property defaults they rely on are in the
 * page's own base styles.
 */
export function unlayeredRulesForCandidates(css: string, candidates: string[]): string {
  const classes = candidates.map(escapeClassName);
  const keep = (list: Statement[]): string[] =>
    list.flatMap((s) => {
      if (s.block === undefined || /^@keyframes\s/.test(s.prelude)) return [];
      if (s.prelude.startsWith("@")) {
        const inner = keep(statements(s.block));
        return inner.length > 0 ? [`${s.prelude} {\n${inner.map((rule) => `  ${rule}`).join("\n")}\n}`] : [];
      }
      return classes.some((escaped) => namesClass(s.prelude, escaped)) ? [s.text] : [];
    });
  const top = statements(css);
  const rules = keep(top);
  if (rules.length === 0) return "";
  const usedText = rules.join("\n");
  const keyframes = top.filter((s) => {
    const name = /^@keyframes\s+([A-Za-z0-9_-]+)$/.exec(s.prelude);
    return name !== null && new RegExp(`(^|[^A-Za-z0-9_-])${name[1]}([^A-Za-z0-9_-]|$)`).test(usedText);
  });
  return `${[...rules, ...keyframes.map((s) => s.text)].join("\n")}\n`;
}

/**
 * The parts of `css` (a stylesheet compiled by Tailwind CSS v4) that style
 * `candidates`, or "" when it has no rule for any of them.
 */
export function rulesForCandidates(css: string, candidates: string[]): string {
  const classes = candidates.map(escapeClassName);
  const top = statements(css);
  const layer = (name: string) => top.filter((s) => s.block !== undefined && s.prelude === `@layer ${name}`);

  const rules = layer("utilities")
    .flatMap((s) => statements(s.block ?? ""))
    .filter((s) => classes.some((escaped) => namesClass(s.text, escaped)))
    .map((s) => s.text);
  if (rules.length === 0) return "";

  const theme = new Map<string, string>();
  for (const s of layer("theme"))
    for (const rule of statements(s.block ?? "")) for (const [name, value] of customProperties(rule.block ?? "")) theme.set(name, value);

  // Theme variables used by the rules, and those their values use.
  const used = new Set<string>();
  const pending = rules.flatMap((rule) => rule.match(CUSTOM_PROPERTY) ?? []);
  while (pending.length > 0) {
    const name = pending.pop()!;
    if (used.has(name)) continue;
    used.add(name);
    pending.push(...(theme.get(name)?.match(CUSTOM_PROPERTY) ?? []));
  }
  const variables = [...theme].filter(([name]) => used.has(name));
  const usedText = [...rules, ...variables.map(([, value]) => value)].join("\n");

  const extras = top.filter((s) => {
    const property = /^@property\s+(--[A-Za-z0-9_-]+)$/.exec(s.prelude);
    if (property) return used.has(property[1]);
    const keyframes = /^@keyframes\s+([A-Za-z0-9_-]+)$/.exec(s.prelude);
    return keyframes !== null && new RegExp(`(^|[^A-Za-z0-9_-])${keyframes[1]}([^A-Za-z0-9_-]|$)`).test(usedText);
  });
  const order = top.filter((s) => s.block === undefined && /^@layer\s/.test(s.prelude)).map((s) => s.text);

  const out = [...order];
  if (variables.length > 0) out.push(`@layer theme {\n  :root, :host {\n${variables.map(([name, value]) => `    ${name}: ${value};`).join("\n")}\n  }\n}`);
  out.push(`@layer utilities {\n${rules.map((rule) => `  ${rule}`).join("\n")}\n}`);
  out.push(...extras.map((s) => s.text));
  return `${out.join("\n")}\n`;
}
