/**
 * Just enough of a CSS reader to find custom-property declarations and the
 * blocks (selectors and at-rules) they sit in, with exact offsets so that a
 * declaration can be replaced without touching any other byte.
 */

export interface CssBlock {
  /** The text before `{`, trimmed: `:root`, `@theme inline`, `.dark`. */
  prelude: string;
  start: number;
  /** Offset just after the matching `}` (or the end of the text). */
  end: number;
  parent?: CssBlock;
}

export interface CssDeclaration {
  /** Property name with its dashes: `--card`. */
  property: string;
  /** Raw value, trimmed. */
  value: string;
  block: CssBlock;
  /** Offset of the first character of the property. */
  start: number;
  /** Offset just after the `;`, or after the value when the block ends without one. */
  end: number;
  /** 1-based line of the property. */
  line: number;
}

export interface CssDocument {
  blocks: CssBlock[];
  declarations: CssDeclaration[];
}

/** Skips a comment or string starting at `i`; returns the offset after it, or `i` when there is none. */
function skipOpaque(text: string, i: number): number {
  if (text[i] === "/" && text[i + 1] === "*") {
    const close = text.indexOf("*/", i + 2);
    return close < 0 ? text.length : close + 2;
  }
  if (text[i] === '"' || text[i] === "'") {
    const q = text[i];
    let j = i + 1;
    while (j < text.length && text[j] !== q && text[j] !== "\n") j += text[j] === "\\" ? 2 : 1;
    return Math.min(j + 1, text.length);
  }
  return i;
}

export function parseCss(text: string): CssDocument {
  const blocks: CssBlock[] = [];
  const declarations: CssDeclaration[] = [];
  const stack: CssBlock[] = [];
  let segmentStart = 0;
  let i = 0;
  let parenDepth = 0;
  let lineCache: { offset: number; line: number } = { offset: 0, line: 1 };
  const lineOf = (offset: number): number => {
    if (offset < lineCache.offset) lineCache = { offset: 0, line: 1 };
    let line = lineCache.line;
    for (let k = lineCache.offset; k < offset; k++) if (text.charCodeAt(k) === 10) line++;
    lineCache = { offset, line };
    return line;
  };

  const endSegment = (at: number, terminator: number): void => {
    // A segment inside a block that is `--name: value` becomes a declaration.
    const block = stack[stack.length - 1];
    const raw = text.slice(segmentStart, at);
    const lead = raw.length - raw.trimStart().length;
    const start = segmentStart + lead;
    if (block && text.startsWith("--", start)) {
      const colon = indexOutsideOpaque(text, ":", start, at);
      if (colon > start) {
        const property = text.slice(start, colon).trim();
        // `--name-*` is Tailwind's reset of a whole namespace (`--color-*: initial`).
        if (/^--[\w-]+(-\*)?$/.test(property)) {
          declarations.push({
            property,
            value: text.slice(colon + 1, at).trim(),
            block,
            start,
            // Without a `;` the declaration ends with its value; the
            // whitespace before `}` stays outside it.
            end: terminator === at ? segmentStart + raw.trimEnd().length : terminator,
            line: lineOf(start),
          });
        }
      }
    }
    segmentStart = terminator;
  };

  while (i < text.length) {
    const skipped = skipOpaque(text, i);
    if (skipped !== i) {
      // A comment before a declaration is not part of it.
      if (text.slice(segmentStart, i).trim() === "" && text[i] === "/") segmentStart = skipped;
      i = skipped;
      continue;
    }
    const ch = text[i];
    if (ch === "(") parenDepth++;
    else if (ch === ")") parenDepth = Math.max(0, parenDepth - 1);
    else if (parenDepth === 0 && ch === "{") {
      const prelude = text.slice(segmentStart, i).trim();
      const head = text.slice(segmentStart, i);
      const block: CssBlock = { prelude, start: segmentStart + (head.length - head.trimStart().length), end: text.length, parent: stack[stack.length - 1] };
      blocks.push(block);
      stack.push(block);
      segmentStart = i + 1;
    } else if (parenDepth === 0 && ch === "}") {
      endSegment(i, i);
      const block = stack.pop();
      if (block) block.end = i + 1;
      segmentStart = i + 1;
    } else if (parenDepth === 0 && ch === ";") {
      endSegment(i, i + 1);
    }
    i++;
  }
  return { blocks, declarations };
}

function indexOutsideOpaque(text: string, needle: string, from: number, to: number): number {
  let i = from;
  while (i < to) {
    const skipped = skipOpaque(text, i);
    if (skipped !== i) {
      i = skipped;
      continue;
    }
    if (text[i] === needle) return i;
    i++;
  }
  return -1;
}
