import type MagicString from "magic-string";
import type { AstNode } from "../core/analyze";

/**
 * Whitespace rules for structural edits, so that inserted and removed JSX
 * looks as if a person had typed it: an element alone on its lines leaves
 * with those lines, a new child goes on its own line with its siblings'
 * indentation, and moved text is re-indented (template literals excepted).
 */

/** The file's own line ending: CRLF when most of its lines end so, LF otherwise. */
export function lineEnding(code: string): "\r\n" | "\n" {
  const all = code.split("\n").length - 1;
  const crlf = code.split("\r\n").length - 1;
  return crlf > all - crlf ? "\r\n" : "\n";
}

/** `text` with every line break made `eol`: what an edit inserts takes the file's ending, whatever file it came from. */
export function withLineEnding(text: string, eol: string): string {
  return text.replace(/\r?\n/g, eol);
}

export function lineStart(code: string, pos: number): number {
  return code.lastIndexOf("\n", pos - 1) + 1;
}

export function lineEnd(code: string, pos: number): number {
  const i = code.indexOf("\n", pos);
  return i < 0 ? code.length : i;
}

export function indentOf(code: string, pos: number): string {
  const start = lineStart(code, pos);
  return /^[ \t]*/.exec(code.slice(start, pos))![0];
}

export function startsLine(code: string, pos: number): boolean {
  return /^[ \t]*$/.test(code.slice(lineStart(code, pos), pos));
}

export function endsLine(code: string, pos: number): boolean {
  return /^[ \t\r]*$/.test(code.slice(pos, lineEnd(code, pos)));
}

/** The file's indentation step: the smallest indentation of an indented line, two spaces by default. */
export function indentUnit(code: string): string {
  let best: string | undefined;
  for (const m of code.matchAll(/\n([ \t]+)\S/g)) {
    if (m[1].startsWith("\t")) return "\t";
    if (!best || m[1].length < best.length) best = m[1];
  }
  return best && best.length <= 4 ? best : "  ";
}

/** The range to delete for [start, end): whole lines when the element has them to itself. */
export function removalRange(code: string, start: number, end: number): [number, number] {
  if (startsLine(code, start) && endsLine(code, end)) {
    const e = lineEnd(code, end);
    return [lineStart(code, start), e < code.length ? e + 1 : e];
  }
  return [start, end];
}

/** Offsets inside template literals of `node`, which re-indentation must not touch. */
export function templateRanges(node: AstNode, out: Array<[number, number]> = []): Array<[number, number]> {
  if (!node || typeof node.type !== "string") return out;
  if (node.type === "TemplateLiteral") out.push([node.start + 1, node.end - 1]);
  for (const key of Object.keys(node)) {
    if (key === "loc" || key.endsWith("Comments")) continue;
    const v = node[key];
    if (Array.isArray(v)) for (const c of v) templateRanges(c, out);
    else if (v && typeof v.type === "string") templateRanges(v, out);
  }
  return out;
}

/**
 * Moves `text` (taken from `code` at `offset`, its first line indented by
 * `from`) to the indentation `to`: every later line that starts with `from`
 * gets `to` instead, unless it begins inside a template literal.
 */
export function reindent(text: string, offset: number, from: string, to: string, protectedRanges: Array<[number, number]>): string {
  if (from === to) return text;
  const lines = text.split("\n");
  const out = [lines[0]];
  let pos = offset + lines[0].length + 1;
  for (let i = 1; i < lines.length; i++) {
    const line = lines[i];
    const inTemplate = protectedRanges.some(([a, b]) => pos > a && pos <= b);
    out.push(!inTemplate && line.startsWith(from) ? to + line.slice(from.length) : line);
    pos += line.length + 1;
  }
  return out.join("\n");
}

export interface Placement {
  /** Indentation the inserted element's first line gets. */
  indent: string;
  /** Offset the insertion is anchored at (for scope lookups). */
  pos: number;
  insert(s: MagicString, text: string): void;
}

function isBlank(child: AstNode): boolean {
  return child.type === "JSXText" && /^\s*$/.test(child.value);
}

/**
 * Where a new child of `parent` goes: before `before`, or after the last
 * child. The inserted text and the line breaks around it take the file's
 * line ending; the lines around it keep theirs.
 */
export function placeChild(code: string, parent: AstNode, before: AstNode | undefined): Placement {
  const eol = lineEnding(code);
  const at = (s: MagicString, pos: number, text: string): void => void s.appendLeft(pos, withLineEnding(text, eol));
  const unit = indentUnit(code);
  if (before) {
    if (startsLine(code, before.start)) {
      const indent = indentOf(code, before.start);
      return { indent, pos: before.start, insert: (s, t) => at(s, before.start, `${t}\n${indent}`) };
    }
    return { indent: indentOf(code, before.start), pos: before.start, insert: (s, t) => at(s, before.start, t) };
  }
  const opening = parent.openingElement ?? parent.openingFragment;
  if (opening.selfClosing) {
    const nameText = code.slice(opening.name.start, opening.name.end);
    let cut = opening.end - 2;
    while (cut > opening.name.end && /\s/.test(code[cut - 1])) cut--;
    return { indent: indentOf(code, parent.start) + unit, pos: opening.end - 2, insert: (s, t) => s.overwrite(cut, opening.end, withLineEnding(`>${t}</${nameText}>`, eol)) };
  }
  const closing = parent.closingElement ?? parent.closingFragment;
  const children: AstNode[] = parent.children.filter((c: AstNode) => !isBlank(c));
  if (startsLine(code, closing.start) && lineStart(code, closing.start) > opening.end) {
    const last = children[children.length - 1];
    const indent = last && startsLine(code, last.start) ? indentOf(code, last.start) : indentOf(code, closing.start) + unit;
    let pos = lineStart(code, closing.start) - 1;
    if (code[pos - 1] === "\r") pos--;
    return { indent, pos: closing.start, insert: (s, t) => at(s, pos, `\n${indent}${t}`) };
  }
  return { indent: indentOf(code, parent.start) + unit, pos: closing.start, insert: (s, t) => at(s, closing.start, t) };
}
