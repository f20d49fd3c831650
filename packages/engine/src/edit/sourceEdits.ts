import MagicString from "magic-string";
import type { AstNode, ElementSite } from "../core/analyze";
import { analyze } from "../core/analyze";

/** A refused edit. The message says where, what, and what to do instead. */
export class EditError extends Error {
  constructor(message: string, readonly status = 422) {
    super(message);
  }
}

function where(site: ElementSite): string {
  return `${site.file}:${site.line}:${site.col}`;
}

// ---------------------------------------------------------------- classes

export interface ClassEditTarget {
  editable: boolean;
  value?: string;
  reason?: string;
}

function classAttribute(site: ElementSite): AstNode | undefined {
  let found: AstNode | undefined;
  for (const attr of site.node.openingElement.attributes ?? []) {
    if (attr.type === "JSXAttribute" && attr.name?.type === "JSXIdentifier" && attr.name.name === "className") found = attr;
  }
  return found;
}

/** A string the class list is written in: a string literal or a template without expressions. */
function plainString(node: AstNode): { node: AstNode; value: string } | undefined {
  if (node?.type === "StringLiteral") return { node, value: node.value };
  if (node?.type === "TemplateLiteral" && node.expressions.length === 0) return { node, value: node.quasis[0].value.cooked ?? "" };
  return undefined;
}

/** Functions that join class strings; their string arguments are the element's classes as written. */
const CLASS_JOINERS = new Set(["cn", "clsx", "twMerge", "classNames"]);

/** `const name = cva(base, …)` at the top of the module: the call. */
function moduleCvaCall(program: AstNode, name: string): AstNode | undefined {
  for (const raw of program?.body ?? []) {
    const s = raw.type === "ExportNamedDeclaration" && raw.declaration ? raw.declaration : raw;
    if (s.type !== "VariableDeclaration" || s.kind !== "const") continue;
    for (const d of s.declarations) {
      if (d.id?.type !== "Identifier" || d.id.name !== name) continue;
      const init = d.init;
      return init?.type === "CallExpression" && init.callee?.type === "Identifier" && init.callee.name === "cva" ? init : undefined;
    }
  }
  return undefined;
}

/**
 * The string literals of a class expression that always apply: the string
 * arguments of `cn(…)` and its kin (nested calls included) and the base of
 * a module-level `cva(…)`. Conditional parts (`a && "x"`, objects, ternaries)
 * are left to the source: whether they apply depends on the render.
 */
function unconditionalParts(expr: AstNode, program: AstNode, depth = 0): AstNode[] | undefined {
  if (depth > 4 || expr?.type !== "CallExpression" || expr.callee?.type !== "Identifier") return undefined;
  const name: string = expr.callee.name;
  let args: AstNode[];
  if (CLASS_JOINERS.has(name)) args = expr.arguments;
  else {
    const cva = moduleCvaCall(program, name);
    if (!cva) return undefined;
    const base = cva.arguments[0];
    args = base?.type === "ArrayExpression" ? base.elements.filter(Boolean) : base ? [base] : [];
  }
  const parts: AstNode[] = [];
  for (const arg of args) {
    const str = plainString(arg);
    if (str) parts.push(str.node);
    else if (arg.type === "CallExpression") parts.push(...(unconditionalParts(arg, program, depth + 1) ?? []));
  }
  return parts;
}

type ClassLiteral =
  | { kind: "absent" }
  | { kind: "attr-string"; node: AstNode; value: string }
  | { kind: "expr-string"; node: AstNode; value: string }
  | { kind: "expr-template"; node: AstNode; value: string }
  | { kind: "call"; parts: AstNode[]; value: string }
  | { kind: "dynamic"; reason: string };

function classLiteralOf(site: ElementSite): ClassLiteral {
  const attr = classAttribute(site);
  if (!attr) return { kind: "absent" };
  const v = attr.value;
  if (!v) return { kind: "dynamic", reason: `The className of <${site.tag}> at ${where(site)} has no value; give it a string in the source first.` };
  if (v.type === "StringLiteral") return { kind: "attr-string", node: v, value: v.value };
  if (v.type === "JSXExpressionContainer") {
    const e = v.expression;
    if (e.type === "StringLiteral") return { kind: "expr-string", node: e, value: e.value };
    if (e.type === "TemplateLiteral" && e.expressions.length === 0) return { kind: "expr-template", node: e, value: e.quasis[0].value.cooked ?? "" };
    const parts = unconditionalParts(e, site.program);
    if (parts && parts.length > 0) return { kind: "call", parts, value: parts.map((p) => plainString(p)!.value.trim()).filter((t) => t).join(" ") };
    if (parts) {
      return {
        kind: "dynamic",
        reason: `The className of <${site.tag}> at ${where(site)} joins only computed parts, with no string of classes to edit; add one (for example cn("…", className)) in the source first.`,
      };
    }
  }
  return {
    kind: "dynamic",
    reason: `The className of <${site.tag}> at ${where(site)} is computed by an expression, so it cannot be rewritten here; edit that expression in the source instead.`,
  };
}

export function classEditTarget(site: ElementSite): ClassEditTarget {
  const lit = classLiteralOf(site);
  if (lit.kind === "absent") return { editable: true, value: "" };
  if (lit.kind === "dynamic") return { editable: false, reason: lit.reason };
  return { editable: true, value: lit.value };
}

function tokensOf(value: string): string[] {
  return value.split(/\s+/).filter((t) => t.length > 0);
}

/**
 * `value` without the `removed` tokens and with the `added` ones appended,
 * every other character kept: a removed token goes with the white space
 * before it (after it, at the start); an added one goes after one space,
 * before any trailing white space.
 */
export function withTokenChange(value: string, removed: ReadonlySet<string>, added: readonly string[]): string {
  let out = "";
  const re = /(\s*)(\S+)/g;
  let m: RegExpExecArray | null;
  let last = 0;
  let dropLeading = false;
  while ((m = re.exec(value))) {
    last = re.lastIndex;
    if (removed.has(m[2])) {
      if (out === "") dropLeading = true;
      continue;
    }
    out += dropLeading && out === "" ? "" : m[1];
    dropLeading = false;
    out += m[2];
  }
  const trailing = value.slice(last);
  const present = new Set(tokensOf(out));
  for (const t of added) {
    if (present.has(t)) continue;
    out += out === "" ? t : ` ${t}`;
    present.add(t);
  }
  return out + trailing;
}

const ENTITY_LIKE = /&(#\d+|#x[0-9a-f]+|[a-z][a-z0-9]*);/i;
const ENTITY_AT_START = /^&(#\d+|#x[0-9a-f]+|[a-z][a-z0-9]*);/i;

/** A JSX attribute value (with its quotes or braces) that reads back as `value`. */
export function jsxAttributeValue(value: string, preferredQuote: '"' | "'" = '"'): string {
  // JSX attribute strings have no escapes and decode HTML entities; anything
  // they cannot carry as written goes into an expression container.
  const other = preferredQuote === '"' ? "'" : '"';
  if (!ENTITY_LIKE.test(value) && !/[\r\n]/.test(value)) {
    if (!value.includes(preferredQuote)) return `${preferredQuote}${value}${preferredQuote}`;
    if (!value.includes(other)) return `${other}${value}${other}`;
  }
  return `{${JSON.stringify(value)}}`;
}

/** A JavaScript string literal in the given quote style. */
export function jsStringLiteral(value: string, quote: '"' | "'"): string {
  let body = "";
  for (const ch of value) {
    if (ch === "\\") body += "\\\\";
    else if (ch === quote) body += `\\${quote}`;
    else if (ch === "\n") body += "\\n";
    else if (ch === "\r") body += "\\r";
    else if (ch === "\u2028") body += "\\u2028";
    else if (ch === "\u2029") body += "\\u2029";
    else body += ch;
  }
  return `${quote}${body}${quote}`;
}

export function templateLiteralBody(value: string): string {
  return value.replace(/\\/g, "\\\\").replace(/`/g, "\\`").replace(/\$\{/g, "\\${");
}

function quoteOf(source: string, node: AstNode): '"' | "'" {
  return source.charAt(node.start) === "'" ? "'" : '"';
}

export interface SpliceResult {
  code: string;
  oldValue: string;
  noop: boolean;
}

export function applyClassEdit(source: string, site: ElementSite, className: string): SpliceResult {
  const lit = classLiteralOf(site);
  if (lit.kind === "dynamic") throw new EditError(lit.reason);
  const s = new MagicString(source);
  if (lit.kind === "absent") {
    if (className === "") return { code: source, oldValue: "", noop: true };
    s.appendLeft(site.nameEnd, ` className=${jsxAttributeValue(className)}`);
    return { code: s.toString(), oldValue: "", noop: false };
  }
  if (lit.value === className) return { code: source, oldValue: lit.value, noop: true };
  if (lit.kind === "call") return applyCallClassEdit(source, s, lit, className);
  const n = lit.node;
  if (lit.kind === "attr-string") s.overwrite(n.start, n.end, jsxAttributeValue(className, quoteOf(source, n)));
  else if (lit.kind === "expr-string") s.overwrite(n.start, n.end, jsStringLiteral(className, quoteOf(source, n)));
  else s.overwrite(n.start, n.end, "`" + templateLiteralBody(className) + "`");
  return { code: s.toString(), oldValue: lit.value, noop: false };
}

/**
 * A class list spread over the string arguments of a call (`cn("a", "b",
 * className)`): the new list is taken as a change of tokens. Removed tokens
 * leave whichever string holds them; added ones join the string that held
 * the first removed token (the one that set what is being edited), else the
 * first string. The call and its other arguments stay byte for byte.
 */
function applyCallClassEdit(source: string, s: MagicString, lit: { parts: AstNode[]; value: string }, className: string): SpliceResult {
  const before = new Set(tokensOf(lit.value));
  const after = tokensOf(className);
  const afterSet = new Set(after);
  const removed = new Set([...before].filter((t) => !afterSet.has(t)));
  const added = after.filter((t) => !before.has(t));
  if (removed.size === 0 && added.length === 0) return { code: source, oldValue: lit.value, noop: true };
  const values = lit.parts.map((p) => plainString(p)!.value);
  let home = values.findIndex((v) => tokensOf(v).some((t) => removed.has(t)));
  if (home < 0) home = 0;
  lit.parts.forEach((node, i) => {
    const next = withTokenChange(values[i], removed, i === home ? added : []);
    if (next === values[i]) return;
    const replacement = node.type === "TemplateLiteral" ? "`" + templateLiteralBody(next) + "`" : jsStringLiteral(next, quoteOf(source, node));
    s.overwrite(node.start, node.end, replacement);
  });
  return { code: s.toString(), oldValue: lit.value, noop: false };
}

// ---------------------------------------------------------------- text

export type TextEditTargetType = "jsx-text" | "string-literal-expression" | "template-literal-expression";

export interface TextEditTarget {
  editable: boolean;
  value?: string;
  type?: TextEditTargetType;
  reason?: string;
}

/** The text React renders for one JSXText child (its whitespace rules). */
export function renderedJsxText(raw: string): string {
  const lines = raw.split(/\r\n|\n|\r/);
  let lastNonEmpty = 0;
  for (let i = 0; i < lines.length; i++) if (/[^ \t]/.test(lines[i])) lastNonEmpty = i;
  let out = "";
  for (let i = 0; i < lines.length; i++) {
    let line = lines[i].replace(/\t/g, " ");
    if (i !== 0) line = line.replace(/^[ ]+/, "");
    if (i !== lines.length - 1) line = line.replace(/[ ]+$/, "");
    if (line) {
      if (i !== lastNonEmpty) line += " ";
      out += line;
    }
  }
  return out;
}

function isBlankJsxText(node: AstNode): boolean {
  return node.type === "JSXText" && renderedJsxText(node.value) === "";
}

type TextSite =
  | { kind: "jsx-text"; node: AstNode; value: string }
  | { kind: "string-literal-expression"; node: AstNode; value: string }
  | { kind: "template-literal-expression"; node: AstNode; value: string }
  | { kind: "none"; reason: string };

function textSiteOf(site: ElementSite): TextSite {
  const children: AstNode[] = (site.node.children ?? []).filter((c: AstNode) => !isBlankJsxText(c) && !(c.type === "JSXExpressionContainer" && c.expression.type === "JSXEmptyExpression"));
  const label = `<${site.tag}> at ${where(site)}`;
  if (children.length === 0) return { kind: "none", reason: `${label} has no static text to edit.` };
  if (children.length > 1) return { kind: "none", reason: `The text of ${label} is mixed with elements or expressions; edit it in the source instead.` };
  const only = children[0];
  if (only.type === "JSXText") return { kind: "jsx-text", node: only, value: renderedJsxText(only.value) };
  if (only.type === "JSXExpressionContainer") {
    const e = only.expression;
    if (e.type === "StringLiteral") return { kind: "string-literal-expression", node: e, value: e.value };
    if (e.type === "TemplateLiteral" && e.expressions.length === 0) return { kind: "template-literal-expression", node: e, value: e.quasis[0].value.cooked ?? "" };
    return { kind: "none", reason: `The text of ${label} is computed by an expression; edit it in the source instead.` };
  }
  return { kind: "none", reason: `${label} holds an element, not text.` };
}

export function textEditTarget(site: ElementSite): TextEditTarget {
  const t = textSiteOf(site);
  if (t.kind === "none") return { editable: false, reason: t.reason };
  return { editable: true, value: t.value, type: t.kind };
}

const JSX_TEXT_ESCAPES: Record<string, string> = { "{": "&#123;", "}": "&#125;", "<": "&lt;", ">": "&gt;" };

/**
 * JSX text that renders as `text`. The characters JSX would read as syntax
 * become character references, which JSX text decodes, so the element keeps
 * one plain text child that stays editable.
 */
export function escapeJsxText(text: string): string {
  let out = "";
  for (let i = 0; i < text.length; i++) {
    const ch = text[i];
    if (JSX_TEXT_ESCAPES[ch]) out += JSX_TEXT_ESCAPES[ch];
    else if (ch === "&" && ENTITY_AT_START.test(text.slice(i))) out += "&amp;";
    else out += ch;
  }
  return out;
}

export function applyTextEdit(source: string, site: ElementSite, text: string): SpliceResult {
  const t = textSiteOf(site);
  if (t.kind === "none") throw new EditError(t.reason);
  if (t.value === text) return { code: source, oldValue: t.value, noop: true };
  const s = new MagicString(source);
  const n = t.node;
  if (t.kind === "string-literal-expression") {
    s.overwrite(n.start, n.end, jsStringLiteral(text, quoteOf(source, n)));
  } else if (t.kind === "template-literal-expression") {
    s.overwrite(n.start, n.end, "`" + templateLiteralBody(text) + "`");
  } else {
    // Keep the whitespace around the text (indentation, line breaks) as it is.
    const raw: string = source.slice(n.start, n.end);
    const lead = raw.length - raw.trimStart().length;
    const trail = raw.length - raw.trimEnd().length;
    const from = n.start + lead;
    const to = n.end - trail;
    const before = raw.slice(0, lead);
    const after = raw.slice(raw.length - trail);
    // JSX drops whitespace next to line breaks and folds line breaks inside
    // text; such text goes into a string expression so it renders as typed.
    const needsExpression =
      text === "" ||
      /[\r\n]/.test(text) ||
      (/^\s/.test(text) && (/[\r\n]/.test(before) || from === site.node.openingElement.end)) ||
      (/\s$/.test(text) && (/[\r\n]/.test(after) || to === site.node.closingElement?.start));
    const replacement = needsExpression ? `{${JSON.stringify(text)}}` : escapeJsxText(text);
    if (from === to) s.appendLeft(from, replacement);
    else s.overwrite(from, to, replacement);
  }
  return { code: s.toString(), oldValue: t.value, noop: false };
}

// ---------------------------------------------------------------- lookup

/** Re-reads `source` and finds the element with `oid`, or explains why not. */
export function locate(source: string, relFile: string, oid: string): ElementSite {
  const a = analyze(source, relFile);
  if (!a.ok) {
    throw new EditError(`${relFile}:${a.error.line}:${a.error.col}: ${a.error.message}. Fix the syntax error before editing this file.`, 409);
  }
  const site = a.elements.find((e) => e.oid === oid);
  if (!site) throw new EditError(`The element ${oid} is no longer in ${relFile}; reload the page and select it again.`, 409);
  return site;
}

/** Parses an edited file again: an edit never leaves a file that does not parse. */
export function assertParses(code: string, relFile: string): void {
  const a = analyze(code, relFile);
  if (!a.ok) throw new EditError(`The edit would leave ${relFile} unparseable (${a.error.message} at ${a.error.line}:${a.error.col}); the file was not changed.`, 422);
}
