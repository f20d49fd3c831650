import MagicString from "magic-string";
import type { AstNode, ElementSite } from "../core/analyze";
import { analyze, tagNameOf } from "../core/analyze";
import { parseModule } from "../core/modules";
import type { ClassMerge } from "../tailwind/classMerge";
import { EntityStyle, entityStyleOf, escapeJsxText, renderedPieces, RenderedPiece, textHunks } from "./jsxText";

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
/** Joiners that also merge with tailwind-merge: a later class drops an earlier one it overrides. */
const CLASS_MERGERS = new Set(["cn", "twMerge"]);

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

/** A module other than the element's, holding class strings it renders. */
export interface ForeignModule {
  rel: string;
  source: string;
}

/** What a class edit may read beyond the element's own file. */
export interface ClassContext {
  /**
   * The classes the element carries on the page. They tell which branch of
   * a conditional and which `cva` variant are in effect; without them only
   * the parts that always apply are edited.
   */
  rendered?: ReadonlySet<string>;
  /** The project module an import specifier of the element's file names, if it is one. */
  resolveModule?: (specifier: string) => ForeignModule | undefined;
  /**
   * The merge `cn(…)` and `twMerge(…)` run on the page (the project's
   * tailwind-merge). With it a new class goes where the merge keeps it.
   */
  merge?: ClassMerge;
}

/**
 * A string of the class list: a string literal, a template without
 * expressions, or one quasi of a template with expressions. Its classes are
 * `words`; `lead` and `trail` are kept around them as written: in a quasi,
 * the text glued to a neighbouring `${…}` (`-500` in `${tone}-500`) and the
 * space that parts the words from it. `module` is set when the string is
 * written in a module other than the element's.
 */
interface ClassPart {
  node: AstNode;
  module?: ForeignModule & { program: AstNode };
  lead: string;
  words: string;
  trail: string;
  /** A `${…}` stands right before / right after the part: it must stay parted from any word. */
  joinsBefore: boolean;
  joinsAfter: boolean;
  /** The `cva` variant value the part is written in (`size: { sm: "…" }`); absent for a base or a plain string. */
  variant?: { call: string; name: string; option: string };
  /** The array the string is an element of (`cva(["a", "b"], …)`). */
  array?: AstNode;
}

/** Where a part sits: the `cva` variant value it belongs to, the array holding it. */
interface PartPlace {
  variant?: ClassPart["variant"];
  array?: AstNode;
}

function stringPart(node: AstNode, module?: ClassPart["module"], place: PartPlace = {}): ClassPart {
  return { node, module, lead: "", words: plainString(node)!.value, trail: "", joinsBefore: false, joinsAfter: false, ...place };
}

/** The quasis of a template with expressions, as parts; the words glued to an expression are not classes of their own. */
function quasiParts(template: AstNode, module?: ClassPart["module"]): ClassPart[] {
  const quasis: AstNode[] = template.quasis;
  return quasis.map((q, i) => {
    const text: string = q.value.cooked ?? q.value.raw;
    const joinsBefore = i > 0;
    const joinsAfter = i < quasis.length - 1;
    const gluedLead = joinsBefore ? /^\S*/.exec(text)![0] : "";
    const rest = text.slice(gluedLead.length);
    const gluedTrail = joinsAfter ? /\S*$/.exec(rest)![0] : "";
    const middle = rest.slice(0, rest.length - gluedTrail.length);
    const core = middle.trim();
    const ws1 = core === "" ? middle : middle.slice(0, middle.length - middle.trimStart().length);
    const ws2 = core === "" ? "" : middle.slice(middle.trimEnd().length);
    return { node: q, module, lead: gluedLead + ws1, words: core, trail: ws2 + gluedTrail, joinsBefore: joinsBefore || gluedLead !== "", joinsAfter: joinsAfter || gluedTrail !== "" };
  });
}

/** A part's text with new words, still parted from the expressions beside it. */
function partText(part: ClassPart, words: string): string {
  if (words === "") {
    // Between two expressions the space parting them stays; at an end of
    // the template it goes with the last word.
    if (part.joinsBefore && part.joinsAfter) return part.lead + (/\s$/.test(part.lead) ? part.trail.trimStart() : part.trail);
    return part.lead.trimEnd() + part.trail.trimStart();
  }
  const before = part.joinsBefore && !/\s$/.test(part.lead) ? " " : "";
  const after = part.joinsAfter && !/^\s/.test(part.trail) ? " " : "";
  return part.lead + before + words + after + part.trail;
}

/** The `cva(…)` call behind `name`: in the element's module, or in the project module it imports `name` from. */
function cvaCallFor(program: AstNode, name: string, context: ClassContext): { call: AstNode; module?: ClassPart["module"] } | undefined {
  const local = moduleCvaCall(program, name);
  if (local) return { call: local };
  if (!context.resolveModule) return undefined;
  for (const s of program?.body ?? []) {
    if (s.type !== "ImportDeclaration" || s.importKind === "type") continue;
    const spec = (s.specifiers ?? []).find((x: AstNode) => x.type === "ImportSpecifier" && x.local?.name === name);
    if (!spec) continue;
    const imported: string = spec.imported?.type === "StringLiteral" ? spec.imported.value : spec.imported?.name;
    const found = context.resolveModule(s.source.value);
    const parsed = found && parseModule(found.source, found.rel);
    const call = parsed && moduleCvaCall(parsed.program ?? parsed, imported);
    return call ? { call, module: { ...found, program: parsed.program ?? parsed } } : undefined;
  }
  return undefined;
}

/** A class string, or an array of them (`["h-9", "px-3"]`). */
function isClassStrings(node: AstNode): boolean {
  return !!plainString(node) || (node?.type === "ArrayExpression" && node.elements.every((e: AstNode) => !!plainString(e)));
}

function stringTokens(node: AstNode): string[] {
  if (node?.type === "ArrayExpression") return node.elements.flatMap(stringTokens);
  const str = plainString(node);
  return str ? tokensOf(str.value) : [];
}

/**
 * Which of several alternative class strings the element renders, judged by
 * its classes on the page: the one whose classes are all there, or, when a
 * merge dropped some, the only one with a class the others lack that is
 * there. Undefined when the page does not tell.
 */
function alternativeInEffect(options: AstNode[], rendered: ReadonlySet<string>): number | undefined {
  const tokens = options.map(stringTokens);
  const complete = tokens.flatMap((t, i) => (t.length > 0 && t.every((x) => rendered.has(x)) ? [i] : []));
  const widest = complete.find((i) => complete.every((j) => tokens[j].every((x) => tokens[i].includes(x))));
  if (widest !== undefined) return widest;
  if (complete.length > 0) return undefined;
  const evidenced = tokens.flatMap((t, i) => (t.some((x) => rendered.has(x) && tokens.every((other, j) => j === i || !other.includes(x))) ? [i] : []));
  return evidenced.length === 1 ? evidenced[0] : undefined;
}

/**
 * The string literals of a class expression that apply: the string
 * arguments of `cn(…)` and its kin (nested calls included) and the base of a
 * `cva(…)` declared in the module or imported from another. Given the
 * element's classes on the page, also the branch of a conditional
 * (`on ? "a" : "b"`, `on && "a"`) and the `cva` variant strings in effect.
 * Object arguments and anything the page cannot decide are left to the
 * source.
 */
function classParts(expr: AstNode, program: AstNode, context: ClassContext, module?: ClassPart["module"], depth = 0): ClassPart[] | undefined {
  if (depth > 4) return undefined;
  const rendered = context.rendered;
  const parts: ClassPart[] = [];
  const take = (arg: AstNode, from: ClassPart["module"], level: number, place: PartPlace = {}): void => {
    if (!arg || level > 6) return;
    if (plainString(arg)) parts.push(stringPart(arg, from, place));
    else if (arg.type === "TemplateLiteral") {
      // `${font.className} text-xl`: the static words are classes; each
      // expression stays as written, or gives the strings it is made of.
      parts.push(...quasiParts(arg, from));
      for (const e of arg.expressions) take(e, from, level + 1);
    } else if (arg.type === "CallExpression") parts.push(...(classParts(arg, from?.program ?? program, context, from, depth + 1) ?? []));
    else if (arg.type === "ArrayExpression") for (const e of arg.elements) take(e, from, level + 1, { variant: place.variant, array: arg });
    else if (rendered && arg.type === "ConditionalExpression") {
      const branches = [arg.consequent, arg.alternate];
      const simple = branches.every((b) => plainString(b));
      const chosen = simple ? alternativeInEffect(branches, rendered) : undefined;
      if (chosen !== undefined) take(branches[chosen], from, level + 1);
    } else if (rendered && arg.type === "LogicalExpression" && arg.operator === "&&" && plainString(arg.right)) {
      if (alternativeInEffect([arg.right], rendered) === 0) take(arg.right, from, level + 1);
    }
  };
  if (expr?.type === "TemplateLiteral" || expr?.type === "ConditionalExpression" || expr?.type === "LogicalExpression") {
    take(expr, module, 0);
    return parts;
  }
  if (expr?.type !== "CallExpression" || expr.callee?.type !== "Identifier") return undefined;
  const name: string = expr.callee.name;
  if (CLASS_JOINERS.has(name)) {
    for (const arg of expr.arguments) take(arg, module, 0);
    return parts;
  }
  const cva = cvaCallFor(program, name, context);
  if (!cva) return undefined;
  const from = cva.module ?? module;
  const [base, config] = cva.call.arguments;
  take(base, from, 0);
  if (rendered && config?.type === "ObjectExpression") {
    const variants = config.properties.find((p: AstNode) => p.type === "ObjectProperty" && !p.computed && (p.key?.name ?? p.key?.value) === "variants")?.value;
    for (const variant of variants?.type === "ObjectExpression" ? variants.properties : []) {
      const entries: AstNode[] = variant.type === "ObjectProperty" && variant.value?.type === "ObjectExpression" ? variant.value.properties.filter((o: AstNode) => o.type === "ObjectProperty") : [];
      const options = entries.map((o) => o.value);
      if (options.length === 0 || !options.every(isClassStrings)) continue;
      const chosen = alternativeInEffect(options, rendered);
      if (chosen === undefined) continue;
      const place = { call: name, name: propertyName(variant.key), option: propertyName(entries[chosen].key) };
      take(options[chosen], from, 0, { variant: place });
    }
  }
  return parts;
}

function propertyName(key: AstNode): string {
  if (key?.type === "Identifier") return key.name;
  if (key?.type === "StringLiteral" || key?.type === "NumericLiteral" || key?.type === "BooleanLiteral") return String(key.value);
  return "?";
}

type ClassLiteral =
  | { kind: "absent" }
  | { kind: "attr-string"; node: AstNode; value: string }
  | { kind: "expr-string"; node: AstNode; value: string }
  | { kind: "expr-template"; node: AstNode; value: string }
  | { kind: "call"; parts: ClassPart[]; value: string; merges: boolean }
  | { kind: "dynamic"; reason: string };

function classLiteralOf(site: ElementSite, context: ClassContext = {}): ClassLiteral {
  const attr = classAttribute(site);
  if (!attr) return { kind: "absent" };
  const v = attr.value;
  if (!v) return { kind: "dynamic", reason: `The className of <${site.tag}> at ${where(site)} has no value; give it a string in the source first.` };
  if (v.type === "StringLiteral") return { kind: "attr-string", node: v, value: v.value };
  if (v.type === "JSXExpressionContainer") {
    const e = v.expression;
    if (e.type === "StringLiteral") return { kind: "expr-string", node: e, value: e.value };
    if (e.type === "TemplateLiteral" && e.expressions.length === 0) return { kind: "expr-template", node: e, value: e.quasis[0].value.cooked ?? "" };
    const parts = classParts(e, site.program, context);
    if (parts && parts.some(isStaticPart)) {
      const merges = e.type === "CallExpression" && e.callee?.type === "Identifier" && CLASS_MERGERS.has(e.callee.name);
      return { kind: "call", parts, value: parts.map((p) => p.words.trim()).filter((t) => t).join(" "), merges };
    }
    if (parts) {
      const label = `The className of <${site.tag}> at ${where(site)}`;
      let reason = `${label} joins only computed parts, with no string of classes to edit; add one (for example cn("…", className)) in the source first.`;
      if (e.type === "TemplateLiteral") reason = `${label} is made only of expressions (\`\${…}\`), with no classes written in it; add classes to the template in the source first.`;
      else if (e.type !== "CallExpression") reason = `${label} depends on a condition, and the page does not tell which of its classes are in effect; edit it in the source instead.`;
      return { kind: "dynamic", reason };
    }
  }
  return {
    kind: "dynamic",
    reason: `The className of <${site.tag}> at ${where(site)} is computed by an expression, so it cannot be rewritten here; edit that expression in the source instead.`,
  };
}

export function classEditTarget(site: ElementSite, context: ClassContext = {}): ClassEditTarget {
  const lit = classLiteralOf(site, context);
  if (lit.kind === "absent") return { editable: true, value: "" };
  if (lit.kind === "dynamic") return { editable: false, reason: lit.reason };
  return { editable: true, value: lit.value };
}

/** A part a class can be written in: a string, or a quasi with words (not one that only parts two expressions). */
function isStaticPart(part: ClassPart): boolean {
  return part.node.type !== "TemplateElement" || part.words !== "";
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
  /** Other modules the edit rewrote (a `cva` imported from another file), with their new text. */
  otherFiles?: { rel: string; code: string }[];
  /** Where a class went other than asked, and which elements that changes. */
  note?: string;
}

export function applyClassEdit(source: string, site: ElementSite, className: string, context: ClassContext = {}): SpliceResult {
  const lit = classLiteralOf(site, context);
  if (lit.kind === "dynamic") throw new EditError(lit.reason);
  const s = new MagicString(source);
  if (lit.kind === "absent") {
    if (className === "") return { code: source, oldValue: "", noop: true };
    s.appendLeft(site.nameEnd, ` className=${jsxAttributeValue(className)}`);
    return { code: s.toString(), oldValue: "", noop: false };
  }
  if (lit.value === className) return { code: source, oldValue: lit.value, noop: true };
  if (lit.kind === "call") return applyCallClassEdit(source, s, lit, className, context.merge);
  const n = lit.node;
  if (lit.kind === "attr-string") s.overwrite(n.start, n.end, jsxAttributeValue(className, quoteOf(source, n)));
  else if (lit.kind === "expr-string") s.overwrite(n.start, n.end, jsStringLiteral(className, quoteOf(source, n)));
  else s.overwrite(n.start, n.end, "`" + templateLiteralBody(className) + "`");
  return { code: s.toString(), oldValue: lit.value, noop: false };
}

/** A class's variants and the first word of its utility: `md:px-4` → `md:px`. */
function utilityKind(token: string): string {
  const colon = token.lastIndexOf(":");
  const utility = token.slice(colon + 1).replace(/^-/, "");
  return token.slice(0, colon + 1) + utility.split("-")[0];
}

/**
 * A class list spread over several strings (the string arguments of
 * `cn("a", "b", className)`, the words of a template between its `${…}`):
 * the new list is taken as a change of tokens. Removed tokens leave
 * whichever string holds them; added ones join the string that held the
 * first removed token (the one that set what is being edited), else the
 * first string with classes. The call, the template's expressions and
 * everything else stay byte for byte.
 */

function applyCallClassEdit(source: string, s: MagicString, lit: { parts: ClassPart[]; value: string; merges: boolean }, className: string, merge: ClassMerge | undefined): SpliceResult {
  const before = new Set(tokensOf(lit.value));
  const after = tokensOf(className);
  const afterSet = new Set(after);
  const removed = new Set([...before].filter((t) => !afterSet.has(t)));
  const added = after.filter((t) => !before.has(t));
  if (removed.size === 0 && added.length === 0) return { code: source, oldValue: lit.value, noop: true };
  const values = lit.parts.map((p) => p.words);
  let home = values.findIndex((v) => tokensOf(v).some((t) => removed.has(t)));
  if (home < 0) home = Math.max(0, lit.parts.findIndex(isStaticPart));
  // A new class that replaces a removed one of its own kind takes its place
  // in the string that held it (a variant's string, the base); the others
  // join the string of the first removed class.
  const replacing = new Map<string, string>();
  for (const t of added) {
    const replaced = [...removed].find((r) => utilityKind(r) === utilityKind(t) && !replacing.has(r));
    if (replaced !== undefined) replacing.set(replaced, t);
  }
  const placed = new Set(replacing.values());
  const appended = added.filter((t) => !placed.has(t));
  const dropped = new Set([...removed].filter((t) => !replacing.has(t)));
  const kept = values.map((v) => withTokenChange(v.replace(/\S+/g, (t) => replacing.get(t) ?? t), dropped, []));
  const placement = new Map<string, number>(appended.map((t) => [t, home]));
  const note = lit.merges && merge ? placeWhereMergeKeeps(lit.parts, kept, placement, added, merge) : undefined;
  const others = new Map<string, { module: ForeignModule; text: MagicString }>();
  const textOf = (module: ClassPart["module"]): MagicString =>
    module ? (others.get(module.rel) ?? others.set(module.rel, { module, text: new MagicString(module.source) }).get(module.rel)!).text : s;
  const newElements = new Map<AstNode, { part: ClassPart; tokens: string[] }>();
  lit.parts.forEach((part, i) => {
    const { node, module } = part;
    const own = appended.filter((t) => placement.get(t) === i);
    const oneClassArray = part.array && isOneClassArray(part.array);
    // In an array written one class to a string, a new class is a string of
    // its own and a string left empty goes.
    if (oneClassArray && own.length > 0) {
      const entry = newElements.get(part.array) ?? newElements.set(part.array, { part, tokens: [] }).get(part.array)!;
      entry.tokens.push(...own);
    }
    const next = oneClassArray ? kept[i] : withTokenChange(kept[i], new Set(), own);
    if (next === values[i]) return;
    const text = textOf(module);
    if (oneClassArray && next.trim() === "") {
      removeArrayElement(text, part.array, node);
      return;
    }
    let replacement: string;
    if (node.type === "TemplateElement") replacement = templateLiteralBody(partText(part, next));
    else if (node.type === "TemplateLiteral") replacement = "`" + templateLiteralBody(next) + "`";
    else replacement = jsStringLiteral(next, quoteOf(module?.source ?? source, node));
    if (node.start === node.end) text.appendLeft(node.start, replacement);
    else text.overwrite(node.start, node.end, replacement);
  });
  for (const [array, { part, tokens }] of newElements) appendArrayElements(textOf(part.module), part.module?.source ?? source, array, tokens);
  const otherFiles = [...others.values()].map(({ module, text }) => ({ rel: module.rel, code: text.toString() }));
  for (const { rel, code } of otherFiles) {
    if (!parseModule(code, rel)) throw new EditError(`The edit would leave ${rel} unparseable; no file was changed.`);
  }
  return { code: s.toString(), oldValue: lit.value, noop: false, ...(otherFiles.length > 0 ? { otherFiles } : {}), ...(note ? { note } : {}) };
}

/**
 * Moves each new class (in `placement`, by part index) to where the merge
 * keeps it. The parts are joined in order and merged as the page merges
 * them; a new class that a later string overrides (`pb-4` in a `cva` base
 * under `py-2` of the size in effect) goes into the last string holding a
 * class that overrides it, which is the one that decides that property for
 * this element. Refuses the edit when a new class would still not show.
 * Returns a note that says where a class went and what that changes, when
 * one moved.
 */
function placeWhereMergeKeeps(parts: ClassPart[], kept: string[], placement: Map<string, number>, added: string[], merge: ClassMerge): string | undefined {
  const shown = (): Set<string> => {
    const joined = kept.map((words, i) => [words, ...[...placement].filter(([, at]) => at === i).map(([t]) => t)].join(" "));
    return new Set(tokensOf(merge(joined.join(" "))));
  };
  const overrides = (later: string, token: string): boolean => !tokensOf(merge(`${token} ${later}`)).includes(token);
  const moved: Array<{ token: string; by: string[]; to: number }> = [];
  let merged = shown();
  for (const [token, at] of placement) {
    if (merged.has(token)) continue;
    for (let k = parts.length - 1; k > at; k--) {
      const by = tokensOf(kept[k]).filter((x) => overrides(x, token));
      if (by.length === 0) continue;
      placement.set(token, k);
      moved.push({ token, by, to: k });
      break;
    }
  }
  if (moved.length > 0) merged = shown();
  const lost = added.filter((t) => !merged.has(t));
  if (lost.length > 0) {
    const which = lost.join(", ");
    throw new EditError(
      `${which} would not show on this element: another class of the same kind, written after ${lost.length === 1 ? "it" : "them"} in the classes the component merges, overrides ${lost.length === 1 ? "it" : "them"}. No file was changed; edit that class instead, or make the edit at Instance scope.`,
    );
  }
  if (moved.length === 0) return undefined;
  return moved
    .map(({ token, by, to }) => {
      const variant = parts[to].variant;
      const overrider = by.join(" ");
      if (!variant) return `${token} was written after ${overrider}, which overrides it where it was first meant to go.`;
      return `${token} was written in the ${variant.name} "${variant.option}" variant of ${variant.call}, because ${overrider} there overrides the shared classes: it changes the elements with ${variant.name} "${variant.option}" only.`;
    })
    .join(" ");
}

/** An array whose strings hold one class each (`["h-9", "px-3"]`), as some `cva` calls are written. */
function isOneClassArray(array: AstNode): boolean {
  return array.elements.length > 0 && array.elements.every((e: AstNode) => plainString(e) && tokensOf(plainString(e)!.value).length <= 1);
}

/** New strings after the array's last one, parted from it the way its strings are parted. */
function appendArrayElements(text: MagicString, source: string, array: AstNode, tokens: string[]): void {
  const elements: AstNode[] = array.elements;
  const last = elements[elements.length - 1];
  const quote = quoteOf(source, last);
  const gap = elements.length > 1 ? source.slice(elements[elements.length - 2].end, last.start) : source.slice(array.start + 1, last.start);
  const separator = elements.length > 1 ? gap : /\n/.test(gap) ? "," + gap : ", ";
  text.appendRight(last.end, tokens.map((t) => separator + jsStringLiteral(t, quote)).join(""));
}

/** Takes one string out of an array with the separator before it (after it, for the first). */
function removeArrayElement(text: MagicString, array: AstNode, node: AstNode): void {
  const elements: AstNode[] = array.elements;
  const j = elements.indexOf(node);
  if (j > 0) text.remove(elements[j - 1].end, node.end);
  else if (elements.length > 1) text.remove(node.start, elements[1].start);
  else text.remove(node.start, node.end);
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
  | { kind: "jsx-text"; children: AstNode[]; pieces: RenderedPiece[]; value: string }
  | { kind: "string-literal-expression"; node: AstNode; value: string }
  | { kind: "template-literal-expression"; node: AstNode; value: string; written: string; folded: FoldedText }
  | { kind: "none"; reason: string };

/** Text as the page shows it, and for each character shown the range of the written text it stands for. */
interface FoldedText {
  shown: string;
  at: Array<[number, number]>;
}

/**
 * A template literal written over several lines (`{\`\n  Build faster\n  apps\n\`}`)
 * shows on the page as HTML text does: each run of white space one space,
 * none at either end. A one-line literal shows as written.
 */
function foldedTemplateText(written: string): FoldedText {
  const at: Array<[number, number]> = [];
  if (!/[\r\n]/.test(written)) {
    for (let i = 0; i < written.length; i++) at.push([i, i + 1]);
    return { shown: written, at };
  }
  let shown = "";
  const runs = written.matchAll(/[ \t\n\r\f]+|[^ \t\n\r\f]+/g);
  for (const run of runs) {
    const start = run.index ?? 0;
    if (/^[ \t\n\r\f]/.test(run[0])) {
      if (start > 0 && start + run[0].length < written.length) {
        shown += " ";
        at.push([start, start + run[0].length]);
      }
      continue;
    }
    for (let i = 0; i < run[0].length; i++) at.push([start + i, start + i + 1]);
    shown += run[0];
  }
  return { shown, at };
}

/**
 * The written text with the stretch where `next` differs from what was shown
 * replaced: the line breaks and indentation around it stay as written.
 */
function unfoldedEdit(written: string, folded: FoldedText, next: string): string {
  const { shown, at } = folded;
  if (shown === "") return next;
  let head = 0;
  while (head < shown.length && head < next.length && shown[head] === next[head]) head++;
  let tail = 0;
  while (tail < shown.length - head && tail < next.length - head && shown[shown.length - 1 - tail] === next[next.length - 1 - tail]) tail++;
  const from = head < shown.length ? at[head][0] : at[shown.length - 1][1];
  const end = shown.length - tail;
  const to = end > head ? at[end - 1][1] : from;
  return written.slice(0, from) + next.slice(head, next.length - tail) + written.slice(to);
}

/** `children` or `props.children`: a component's slot for what its user nests in it. */
export function isChildrenSlot(e: AstNode): boolean {
  if (e.type === "Identifier") return e.name === "children";
  return e.type === "MemberExpression" && !e.computed && e.property.type === "Identifier" && e.property.name === "children";
}

function textSiteOf(site: ElementSite): TextSite {
  const children: AstNode[] = (site.node.children ?? []).filter((c: AstNode) => !isBlankJsxText(c) && !(c.type === "JSXExpressionContainer" && c.expression.type === "JSXEmptyExpression"));
  const label = `<${site.tag}> at ${where(site)}`;
  if (children.length === 0) return { kind: "none", reason: `${label} has no static text to edit.` };
  // Text with string expressions and comments in it (`{" "}`, `{"'"}`,
  // `{/* … */}`) is one text; they stay as written unless their own
  // characters change.
  if (children.some((c) => c.type === "JSXText") && children.every(isTextChild)) {
    const pieces = renderedPieces(site.node.children);
    return { kind: "jsx-text", children: site.node.children, pieces, value: pieces.map((p) => p.text).join("") };
  }
  if (children.length > 1) return { kind: "none", reason: `The text of ${label} is mixed with elements or expressions; edit it in the source instead.` };
  const only = children[0];
  if (only.type === "JSXExpressionContainer") {
    const e = only.expression;
    if (e.type === "StringLiteral") return { kind: "string-literal-expression", node: e, value: e.value };
    if (e.type === "TemplateLiteral" && e.expressions.length === 0) {
      const written: string = e.quasis[0].value.cooked ?? "";
      const folded = foldedTemplateText(written);
      return { kind: "template-literal-expression", node: e, value: folded.shown, written, folded };
    }
    // What a layout or wrapper renders in its slot is written elsewhere: in a
    // layout it is the route's page, which may be MDX the canvas can't edit.
    if (isChildrenSlot(e)) {
      return {
        kind: "none",
        reason: `The text of ${label} is content passed in as {children} (in a layout, the page of the route shown, which may be an MDX page), so it is not this file's to edit; edit it in the file where it is written.`,
      };
    }
    return { kind: "none", reason: `The text of ${label} is computed by an expression; edit it in the source instead.` };
  }
  const component = childlessComponent(only);
  if (component) {
    return {
      kind: "none",
      reason: `The text of ${label} is rendered by <${component} />, not written here: select it inside <${component} /> on the canvas to edit it, or, where it can't be selected (generated content such as an MDX post), edit it in the file it comes from.`,
    };
  }
  return { kind: "none", reason: `${label} holds an element, not text.` };
}

function isTextChild(c: AstNode): boolean {
  if (c.type === "JSXText") return true;
  const e = c.type === "JSXExpressionContainer" ? c.expression : undefined;
  return e?.type === "StringLiteral" || (e?.type === "TemplateLiteral" && e.expressions.length === 0);
}

/** The name of a component element that is given no children here (`<Content />`), so all its text is its own. */
function childlessComponent(node: AstNode): string | undefined {
  if (node.type !== "JSXElement") return undefined;
  const name = tagNameOf(node.openingElement.name);
  const isComponent = node.openingElement.name.type === "JSXMemberExpression" || /^[A-Z]/.test(name);
  const children = (node.children ?? []).filter((c: AstNode) => !isBlankJsxText(c));
  return isComponent && children.length === 0 ? name : undefined;
}

export function textEditTarget(site: ElementSite): TextEditTarget {
  const t = textSiteOf(site);
  if (t.kind === "none") return { editable: false, reason: t.reason };
  return { editable: true, value: t.value, type: t.kind };
}

export { escapeJsxText };

export function applyTextEdit(source: string, site: ElementSite, text: string): SpliceResult {
  const t = textSiteOf(site);
  if (t.kind === "none") throw new EditError(t.reason);
  if (t.value === text) return { code: source, oldValue: t.value, noop: true };
  let code: string;
  if (t.kind === "string-literal-expression") {
    code = new MagicString(source).overwrite(t.node.start, t.node.end, jsStringLiteral(text, quoteOf(source, t.node))).toString();
  } else if (t.kind === "template-literal-expression") {
    code = new MagicString(source).overwrite(t.node.start, t.node.end, "`" + templateLiteralBody(unfoldedEdit(t.written, t.folded, text)) + "`").toString();
  } else {
    const style = entityStyleOf(site.program);
    const changed = changedTextOnly(source, t.pieces, t.value, text, style);
    code = changed !== undefined && renderedTextAt(changed, site) === text ? changed : wholeText(source, site, t.children, text, style);
  }
  return { code, oldValue: t.value, noop: false };
}

/**
 * The source with only the characters that changed rewritten: a diff of the
 * old and new text, each changed stretch written over the source of the
 * characters it replaces. Undefined where the whole text is better written
 * anew: the old one is empty, the new one is, or it has line breaks.
 */
function changedTextOnly(source: string, pieces: RenderedPiece[], before: string, after: string, style: EntityStyle): string | undefined {
  // Nothing to write over, nothing left, or line breaks JSX text cannot
  // carry: the whole text is rewritten.
  if (pieces.length === 0 || after === "" || /[\r\n]/.test(after)) return undefined;
  const owner: number[] = [];
  const startOf: number[] = [];
  let offset = 0;
  pieces.forEach((p, k) => {
    startOf.push(offset);
    for (let c = 0; c < p.text.length; c++) owner.push(k);
    offset += p.text.length;
  });
  // A change inside a piece (an entity, a `{" "}`) rewrites the whole piece.
  const pieceStart = (at: number): number => (at < before.length ? startOf[owner[at]] : before.length);
  const pieceEnd = (at: number): number => (at > 0 ? startOf[owner[at - 1]] + pieces[owner[at - 1]].text.length : 0);
  // A piece that is layout rather than letters: a folded line break, a `{" "}`.
  const isLayout = (k: number): boolean => /[\r\n{]/.test(source.slice(pieces[k].start, pieces[k].end));
  const groups: Array<{ from: number; to: number; hunks: ReturnType<typeof textHunks> }> = [];
  for (const found of textHunks(before, after)) {
    const h = { ...found };
    // A deletion can often slide over equal characters ("a b c" less " b"
    // or "b "); where one of its places keeps the line breaks, take it.
    if (h.text === "" && h.to > h.from) {
      const breaks = (from: number, to: number): boolean => owner.slice(from, to).some(isLayout);
      let best = h.from;
      for (let d = h.from; d > 0 && before[d - 1] === before[d - 1 + h.to - h.from] && breaks(best, best + h.to - h.from); d--) {
        if (!breaks(d - 1, d - 1 + h.to - h.from)) best = d - 1;
      }
      for (let d = h.from; d + h.to - h.from < before.length && before[d] === before[d + h.to - h.from] && breaks(best, best + h.to - h.from); d++) {
        if (!breaks(d + 1, d + 1 + h.to - h.from)) best = d + 1;
      }
      h.to = best + h.to - h.from;
      h.from = best;
    }
    let from = h.from < before.length && h.from > pieceStart(h.from) ? pieceStart(h.from) : h.from;
    let to = h.to > 0 && h.to < pieceEnd(h.to) ? pieceEnd(h.to) : h.to;
    if (from === to && from > 0 && from < before.length && owner[from - 1] === owner[from]) {
      from = pieceStart(from);
      to = pieceEnd(to + 1);
    }
    const last = groups[groups.length - 1];
    if (last && from <= last.to) {
      last.to = Math.max(last.to, to);
      last.hunks.push(h);
    } else groups.push({ from, to, hunks: [h] });
  }
  const s = new MagicString(source);
  for (const g of groups) {
    let text = "";
    let at = g.from;
    for (const h of g.hunks) {
      text += before.slice(at, h.from) + h.text;
      at = h.to;
    }
    text += before.slice(at, g.to);
    if (g.from < g.to) {
      const start = pieces[owner[g.from]].start;
      const end = pieces[owner[g.to - 1]].end;
      const written = jsxTextAt(source, start, end, text, style);
      if (written === "") s.remove(start, end);
      else s.overwrite(start, end, written);
    } else if (text !== "") {
      // New words go with the text they read with: the next word when they
      // end with a space, else the one before; never after a line break or
      // a `{" "}` when a word follows.
      const next = g.from < before.length ? owner[g.from] : undefined;
      const previous = g.from > 0 ? owner[g.from - 1] : undefined;
      const withNext = next !== undefined && (previous === undefined || isLayout(previous) || (/\s$/.test(text) && !/^\s/.test(text)));
      const at = withNext ? pieces[next].start : pieces[previous!].end;
      s.appendLeft(at, jsxTextAt(source, at, at, text, style));
    }
  }
  return s.toString();
}

/** JSX text for `text` written over source[start, end): white space that JSX would drop next to a line break goes into `{" "}`. */
function jsxTextAt(source: string, start: number, end: number, text: string, style: EntityStyle): string {
  if (/[\r\n]/.test(text)) return `{${JSON.stringify(text)}}`;
  let i = start - 1;
  while (source[i] === " " || source[i] === "\t") i--;
  const breakBefore = source[i] === "\n" || source[i] === "\r";
  let j = end;
  while (source[j] === " " || source[j] === "\t") j++;
  const breakAfter = source[j] === "\n" || source[j] === "\r";
  const lead = /^[ \t]*/.exec(text)![0];
  if (lead === text) return text !== "" && (breakBefore || breakAfter) ? `{${JSON.stringify(text)}}` : text;
  const trail = /[ \t]*$/.exec(text)![0];
  const core = text.slice(lead.length, text.length - trail.length);
  const keep = (ws: string, dropped: boolean): string => (ws !== "" && dropped ? `{${JSON.stringify(ws)}}` : ws);
  return keep(lead, breakBefore) + escapeJsxText(core, style) + keep(trail, breakAfter);
}

/** What the element at `site`'s place renders in `code`, or undefined when it no longer holds plain text. */
function renderedTextAt(code: string, site: ElementSite): string | undefined {
  const a = analyze(code, site.file);
  const again = a.ok ? a.elements.find((e) => e.node.start === site.node.start) : undefined;
  const t = again ? textSiteOf(again) : undefined;
  return t && t.kind !== "none" ? t.value : undefined;
}

/** The element's whole text rewritten, the white space around it (indentation, line breaks) kept as it is. */
function wholeText(source: string, site: ElementSite, children: AstNode[], text: string, style: EntityStyle): string {
  const first = children[0].start;
  const raw: string = source.slice(first, children[children.length - 1].end);
  const lead = raw.length - raw.trimStart().length;
  const trail = raw.length - raw.trimEnd().length;
  const from = first + lead;
  const to = first + raw.length - trail;
  const before = raw.slice(0, lead);
  const after = raw.slice(raw.length - trail);
  // JSX drops whitespace next to line breaks and folds line breaks inside
  // text; such text goes into a string expression so it renders as typed.
  const needsExpression =
    text === "" ||
    /[\r\n]/.test(text) ||
    (/^\s/.test(text) && (/[\r\n]/.test(before) || from === site.node.openingElement.end)) ||
    (/\s$/.test(text) && (/[\r\n]/.test(after) || to === site.node.closingElement?.start));
  const replacement = needsExpression ? `{${JSON.stringify(text)}}` : escapeJsxText(text, style);
  const s = new MagicString(source);
  if (from === to) s.appendLeft(from, replacement);
  else s.overwrite(from, to, replacement);
  return s.toString();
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
