import { parseExpression } from "@babel/parser";
import type { AstNode } from "../core/analyze";

/**
 * The text an element renders, character by character, with the source
 * range each character is written in: a letter of JSX text, an entity
 * (`&apos;`), a run of white space with a line break that JSX folds into one
 * space, or a whole string expression (`{" "}`). A text edit rewrites only the
 * ranges behind the characters that changed, so everything else in the
 * paragraph (its line breaks and indentation, its entities, `{" "}` and
 * comments) stays as written.
 */
export interface RenderedPiece {
  text: string;
  start: number;
  end: number;
}

const decodedEntities = new Map<string, string | undefined>();

/** What JSX text reads `&…;` as, asked of the parser itself; undefined when it reads a plain `&`. */
function decodeEntity(entity: string): string | undefined {
  if (!decodedEntities.has(entity)) {
    let decoded: string | undefined;
    try {
      const e = parseExpression(`<>${entity}</>`, { plugins: ["jsx"] }) as AstNode;
      const value: string | undefined = e.children?.[0]?.value;
      decoded = value !== undefined && value !== entity ? value : undefined;
    } catch {
      decoded = undefined;
    }
    decodedEntities.set(entity, decoded);
  }
  return decodedEntities.get(entity);
}

/** A JSX text as written, entities and all. */
function rawOf(node: AstNode): string {
  return node.extra?.raw ?? node.value;
}

/** The source characters of one JSX text, decoded: each unit is one character or one entity. */
function jsxTextUnits(raw: string, offset: number): RenderedPiece[] {
  const units: RenderedPiece[] = [];
  for (let i = 0; i < raw.length; ) {
    if (raw[i] === "&") {
      const m = /^&(#x[0-9a-fA-F]+|#[0-9]+|[^;&\s]{1,10});/.exec(raw.slice(i, i + 16));
      const decoded = m ? decodeEntity(m[0]) : undefined;
      if (m && decoded !== undefined) {
        units.push({ text: decoded, start: offset + i, end: offset + i + m[0].length });
        i += m[0].length;
        continue;
      }
    }
    const width = raw.codePointAt(i)! > 0xffff ? 2 : 1;
    units.push({ text: raw.slice(i, i + width), start: offset + i, end: offset + i + width });
    i += width;
  }
  return units;
}

/**
 * JSX's white space rule over units: lines are trimmed next to their breaks,
 * blank lines vanish, and the break between two lines with text renders as
 * one space written over the white space that parts them.
 */
function renderUnits(units: RenderedPiece[]): RenderedPiece[] {
  const lines: RenderedPiece[][] = [[]];
  for (let i = 0; i < units.length; i++) {
    const u = units[i];
    if (u.text === "\n" || u.text === "\r") {
      if (u.text === "\r" && units[i + 1]?.text === "\n") i++;
      lines.push([]);
    } else {
      lines[lines.length - 1].push(u.text === "\t" ? { ...u, text: " " } : u);
    }
  }
  const kept = lines.map((line, i) => {
    let from = 0;
    let to = line.length;
    if (i !== 0) while (from < to && line[from].text === " ") from++;
    if (i !== lines.length - 1) while (to > from && line[to - 1].text === " ") to--;
    return line.slice(from, to);
  });
  const out: RenderedPiece[] = [];
  let previous: RenderedPiece[] | undefined;
  for (const line of kept) {
    if (line.length === 0) continue;
    if (previous) out.push({ text: " ", start: previous[previous.length - 1].end, end: line[0].start });
    out.push(...line);
    previous = line;
  }
  return out;
}

/** The rendered pieces of the children of an element that holds only text, string expressions and comments. */
export function renderedPieces(children: AstNode[]): RenderedPiece[] {
  const out: RenderedPiece[] = [];
  for (const c of children) {
    if (c.type === "JSXText") out.push(...renderUnits(jsxTextUnits(rawOf(c), c.start)));
    else if (c.type === "JSXExpressionContainer" && c.expression.type !== "JSXEmptyExpression") {
      const e = c.expression;
      const text: string = e.type === "StringLiteral" ? e.value : (e.quasis[0].value.cooked ?? "");
      if (text !== "") out.push({ text, start: c.start, end: c.end });
    }
  }
  return out;
}

export interface TextHunk {
  /** The range of the old text replaced (empty for an insertion). */
  from: number;
  to: number;
  text: string;
}

/** Words and runs of white space: the grain of a text diff. */
function grains(text: string): string[] {
  return text.match(/\s+|[^\s]+/g) ?? [];
}

/** Past this many grain pairs the changed middle is taken as one hunk. */
const MAX_DIFF_CELLS = 250_000;

/**
 * A small diff of two texts: a longest common subsequence of their words
 * and spaces, each changed stretch narrowed to the characters that differ.
 */
export function textHunks(before: string, after: string): TextHunk[] {
  const a = grains(before);
  const b = grains(after);
  let head = 0;
  while (head < a.length && head < b.length && a[head] === b[head]) head++;
  let tail = 0;
  while (tail < a.length - head && tail < b.length - head && a[a.length - 1 - tail] === b[b.length - 1 - tail]) tail++;
  const am = a.slice(head, a.length - tail);
  const bm = b.slice(head, b.length - tail);
  // Pairs of equal grains in order, from a table of common lengths.
  const pairs: Array<[number, number]> = [];
  if (am.length * bm.length <= MAX_DIFF_CELLS) {
    const w = bm.length + 1;
    const lcs = new Uint32Array((am.length + 1) * w);
    for (let i = am.length - 1; i >= 0; i--) {
      for (let j = bm.length - 1; j >= 0; j--) {
        lcs[i * w + j] = am[i] === bm[j] ? lcs[(i + 1) * w + j + 1] + 1 : Math.max(lcs[(i + 1) * w + j], lcs[i * w + j + 1]);
      }
    }
    for (let i = 0, j = 0; i < am.length && j < bm.length; ) {
      if (am[i] === bm[j]) pairs.push([i++, j++]);
      else if (lcs[(i + 1) * w + j] >= lcs[i * w + j + 1]) i++;
      else j++;
    }
  }
  const offsetA = (grainsBefore: number): number => a.slice(0, head + grainsBefore).join("").length;
  const hunks: TextHunk[] = [];
  let i = 0;
  let j = 0;
  for (const [pi, pj] of [...pairs, [am.length, bm.length] as [number, number]]) {
    if (pi > i || pj > j) {
      const oldText = am.slice(i, pi).join("");
      const newText = bm.slice(j, pj).join("");
      let p = 0;
      while (p < oldText.length && p < newText.length && oldText[p] === newText[p]) p++;
      let s = 0;
      while (s < oldText.length - p && s < newText.length - p && oldText[oldText.length - 1 - s] === newText[newText.length - 1 - s]) s++;
      const from = offsetA(i) + p;
      hunks.push({ from, to: from + oldText.length - p - s, text: newText.slice(p, newText.length - s) });
    }
    i = pi + 1;
    j = pj + 1;
  }
  return hunks;
}

// ---------------------------------------------------------------- escaping

const SYNTAX_ESCAPES: Record<string, string> = { "{": "&#123;", "}": "&#125;", "<": "&lt;", ">": "&gt;" };
/**
 * Characters Next.js's lint setup (react/no-unescaped-entities) rejects in
 * JSX text, and fails `next build` over: written as entities unless the file
 * already writes them plainly.
 */
const LINT_ENTITIES: ReadonlyMap<string, string> = new Map([
  ["'", "&apos;"],
  ['"', "&quot;"],
]);
const ENTITY_AT_START = /^&(#\d+|#x[0-9a-f]+|[a-z][a-z0-9]*);/i;

/**
 * How a file writes characters in its JSX text: for each character it
 * writes as an entity at least as often as plainly, that entity
 * (`won&apos;t` → `'` is written `&apos;`); quotes it never writes take
 * the entity the lint rule asks for.
 */
export type EntityStyle = ReadonlyMap<string, string>;

export function entityStyleOf(program: AstNode): EntityStyle {
  const plain = new Map<string, number>();
  const escaped = new Map<string, Map<string, number>>();
  const visit = (node: AstNode): void => {
    if (!node || typeof node.type !== "string") return;
    if (node.type === "JSXText") {
      const raw = rawOf(node);
      for (const u of jsxTextUnits(raw, 0)) {
        if (u.end - u.start === u.text.length) plain.set(u.text, (plain.get(u.text) ?? 0) + 1);
        else {
          const forms = escaped.get(u.text) ?? escaped.set(u.text, new Map()).get(u.text)!;
          const form = raw.slice(u.start, u.end);
          forms.set(form, (forms.get(form) ?? 0) + 1);
        }
      }
      return;
    }
    for (const key of Object.keys(node)) {
      if (key === "loc" || key === "leadingComments" || key === "trailingComments" || key === "extra") continue;
      const v = node[key];
      if (Array.isArray(v)) v.forEach(visit);
      else if (v && typeof v === "object") visit(v);
    }
  };
  visit(program);
  const style = new Map<string, string>();
  for (const [ch, forms] of escaped) {
    const [form, count] = [...forms.entries()].sort((x, y) => y[1] - x[1])[0];
    if (count >= (plain.get(ch) ?? 0) && !/^[ \t\r\n]+$/.test(ch)) style.set(ch, form);
  }
  for (const [ch, entity] of LINT_ENTITIES) {
    if (!style.has(ch) && !plain.has(ch)) style.set(ch, entity);
  }
  return style;
}

/**
 * JSX text that renders as `text`: the characters JSX would read as syntax
 * become character references, and so do those the file writes as entities.
 */
export function escapeJsxText(text: string, style: EntityStyle = LINT_ENTITIES): string {
  let out = "";
  for (let i = 0; i < text.length; ) {
    const ch = String.fromCodePoint(text.codePointAt(i)!);
    const own = style.get(ch);
    if (own) out += own;
    else if (SYNTAX_ESCAPES[ch]) out += SYNTAX_ESCAPES[ch];
    else if (ch === "&" && ENTITY_AT_START.test(text.slice(i))) out += "&amp;";
    else out += ch;
    i += ch.length;
  }
  return out;
}
