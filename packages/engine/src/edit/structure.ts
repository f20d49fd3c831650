import MagicString from "magic-string";
import { analyze, AstNode, ElementSite, isRepeatingCall, SKIP_KEYS } from "../core/analyze";
import type { ModuleResolver } from "../core/modules";
import { analyzeScopes, Binding, ScopeAnalysis } from "../core/scope";
import type { MovedRange } from "../core/oidLineage";
import { addImports, ImportNeed, removeImportSpecifiers } from "./imports";
import { indentOf, Placement, placeChild, reindent, removalRange, templateRanges } from "./layout";
import { EditError, escapeJsxText, jsxAttributeValue } from "./sourceEdits";

/**
 * Structural edits (delete, insert, copy-paste, move) as pure functions over
 * file contents. Each check runs before the first splice; a refusal throws
 * `EditError` (or `MoveRefusal` from a preflight) and nothing is written.
 * Callers re-parse every result before writing it.
 */

export interface LoadedFile {
  rel: string;
  code: string;
  ast: AstNode;
  elements: ElementSite[];
  readonly scopes: ScopeAnalysis;
  readonly parents: Map<AstNode, AstNode>;
  directive?: string;
}

function parentMap(ast: AstNode): Map<AstNode, AstNode> {
  const parents = new Map<AstNode, AstNode>();
  const walk = (node: AstNode): void => {
    for (const key of Object.keys(node)) {
      if (SKIP_KEYS.has(key)) continue;
      const v = node[key];
      if (Array.isArray(v)) {
        for (const c of v)
          if (c && typeof c.type === "string") {
            parents.set(c, node);
            walk(c);
          }
      } else if (v && typeof v.type === "string") {
        parents.set(v, node);
        walk(v);
      }
    }
  };
  walk(ast.program ?? ast);
  return parents;
}

export function loadFile(rel: string, code: string): LoadedFile {
  const a = analyze(code, rel);
  if (!a.ok) throw new EditError(`${rel}:${a.error.line}:${a.error.col}: ${a.error.message}. Fix the syntax error before editing this file.`, 409);
  const program = a.ast.program ?? a.ast;
  const directive = program.directives?.find((d: AstNode) => /^use (client|server)$/.test(d.value?.value ?? ""))?.value.value;
  // Scopes and parent links are only needed by structural edits; a lookup
  // that only finds an element does without them.
  let scopes: ScopeAnalysis | undefined;
  let parents: Map<AstNode, AstNode> | undefined;
  return {
    rel,
    code,
    ast: a.ast,
    elements: a.elements,
    get scopes() {
      return (scopes ??= analyzeScopes(a.ast));
    },
    get parents() {
      return (parents ??= parentMap(a.ast));
    },
    directive,
  };
}

/**
 * Parsed files by project path, reused while the file's text is unchanged:
 * selecting an element asks several lookups about the same file, and each
 * would otherwise parse it again. Holds the most recently used files only.
 */
export class ParsedFileCache {
  private readonly files = new Map<string, LoadedFile>();

  constructor(private readonly capacity = 32) {}

  /** The parsed file for this text; throws the syntax error of `loadFile`. */
  get(rel: string, code: string): LoadedFile {
    const cached = this.files.get(rel);
    if (cached && cached.code === code) {
      this.files.delete(rel);
      this.files.set(rel, cached);
      return cached;
    }
    this.files.delete(rel);
    const file = loadFile(rel, code);
    this.files.set(rel, file);
    if (this.files.size > this.capacity) this.files.delete(this.files.keys().next().value as string);
    return file;
  }
}

export function siteIn(file: LoadedFile, oid: string, role = "element"): ElementSite {
  const site = file.elements.find((e) => e.oid === oid);
  if (!site) throw new EditError(`The ${role} ${oid} is no longer in ${file.rel}; reload the page and select it again.`, 409);
  return site;
}

function where(site: ElementSite): string {
  return `<${site.tag}> at ${site.file}:${site.line}:${site.col}`;
}

// ------------------------------------------------------------ context

type Context =
  | { kind: "child"; range: [number, number] }
  | { kind: "branch"; range: [number, number] }
  | { kind: "component-root" }
  | { kind: "repeated-root" }
  | { kind: "attribute" }
  | { kind: "expression" };

function enclosingFunction(file: LoadedFile, node: AstNode): AstNode | undefined {
  for (let p = file.parents.get(node); p; p = file.parents.get(p)) {
    if (/Function|ObjectMethod|ClassMethod/.test(p.type)) return p;
  }
  return undefined;
}

/** Where an element stands in its surroundings, which decides what can be done with it. */
function contextOf(file: LoadedFile, site: ElementSite): Context {
  const node = site.node;
  const p = file.parents.get(node);
  if (p?.type === "JSXElement" || p?.type === "JSXFragment") return { kind: "child", range: [node.start, node.end] };
  if (p?.type === "JSXExpressionContainer") {
    const pp = file.parents.get(p);
    if (pp?.type === "JSXElement" || pp?.type === "JSXFragment") return { kind: "child", range: [p.start, p.end] };
    return { kind: "attribute" };
  }
  if ((p?.type === "ConditionalExpression" && p.test !== node) || (p?.type === "LogicalExpression" && p.right === node)) {
    return { kind: "branch", range: [node.start, node.end] };
  }
  if (p?.type === "ArrowFunctionExpression" || p?.type === "ReturnStatement") {
    const fn = p.type === "ArrowFunctionExpression" ? p : enclosingFunction(file, p);
    if (fn && isRepeatingCall(file.parents.get(fn), fn)) return { kind: "repeated-root" };
    return { kind: "component-root" };
  }
  return { kind: "expression" };
}

/** The `.map(...)` callback the node is rendered by, if any. */
function repeatingCallback(file: LoadedFile, node: AstNode): AstNode | undefined {
  for (let p = file.parents.get(node); p; p = file.parents.get(p)) {
    if ((p.type === "ArrowFunctionExpression" || p.type === "FunctionExpression") && isRepeatingCall(file.parents.get(p), p)) return p;
  }
  return undefined;
}

const REPEATED_REASON = "Repeated-template runtime instances cannot be moved structurally";
const AMONG_REPEATED_REASON = "Nothing can be placed among repeated-template runtime instances";

function contextRefusal(site: ElementSite, ctx: Context, verb: string): string | undefined {
  switch (ctx.kind) {
    case "child":
      return undefined;
    case "component-root":
      return `${where(site)} is the root element its component returns, so it cannot be ${verb} on its own; ${verb === "deleted" ? "remove" : "move"} the component's use instead.`;
    case "repeated-root":
      return `${REPEATED_REASON}: ${where(site)} is what a .map(...) callback returns; ${verb === "deleted" ? "remove the list in the source" : "move the list or edit the callback in the source"} instead.`;
    case "branch":
      return `${where(site)} is one branch of a condition, so it cannot be ${verb} on its own; edit the condition in the source.`;
    case "attribute":
      return `${where(site)} is passed as an attribute value, so it cannot be ${verb} on its own; edit that attribute in the source.`;
    default:
      return `${where(site)} is part of an expression, so it cannot be ${verb} on its own; edit it in the source.`;
  }
}

// ------------------------------------------------------------ targets

interface Target {
  parent: ElementSite;
  before?: ElementSite;
  placement: Placement;
}

function targetIn(file: LoadedFile, parentOid: string, beforeOid: string | undefined): Target {
  const parent = siteIn(file, parentOid, "target parent");
  if (parent.isFragment) throw new EditError(`${where(parent)} is a fragment; choose an element that renders as a container.`, 422);
  let before: ElementSite | undefined;
  if (beforeOid !== undefined) {
    before = siteIn(file, beforeOid, "sibling");
    const ctx = contextOf(file, before);
    const holder = file.parents.get(before.node);
    const directParent = holder?.type === "JSXExpressionContainer" ? file.parents.get(holder) : holder;
    if (ctx.kind !== "child" || directParent !== parent.node) {
      throw new EditError(`${where(before)} is not a direct child of ${where(parent)}, so nothing can be placed before it there.`, 422);
    }
  }
  const beforeNode = before ? (file.parents.get(before.node)?.type === "JSXExpressionContainer" ? file.parents.get(before.node) : before.node) : undefined;
  return { parent, before, placement: placeChild(file.code, parent.node, beforeNode) };
}

// ------------------------------------------------------------ references

export interface Transfer {
  /** Imports the target needs for the element. */
  needs: ImportNeed[];
  /** Names whose imports travel with the element. */
  transferable: string[];
  /** Names the element reads that would not mean the same at the target. */
  unresolved: string[];
}

function sameModule(resolver: ModuleResolver, fromA: string, specA: string, fromB: string, specB: string): boolean {
  const a = resolver.resolve(fromA, specA);
  const b = resolver.resolve(fromB, specB);
  if (a.kind === "file" && b.kind === "file") return a.rel === b.rel;
  if (a.kind === "package" && b.kind === "package") return a.specifier === b.specifier;
  return specA === specB && fromA === fromB;
}

/** What the source range reads from its surroundings, judged from position `pos` of `dst`. */
export function analyzeTransfer(src: LoadedFile, range: [number, number], dst: LoadedFile, pos: number, resolver: ModuleResolver): Transfer {
  const out: Transfer = { needs: [], transferable: [], unresolved: [] };
  const seen = new Set<string>();
  for (const ref of src.scopes.freeReferences(range[0], range[1])) {
    if (seen.has(ref.name)) continue;
    seen.add(ref.name);
    const b = ref.binding;
    const atTarget = dst.scopes.resolveAt(ref.name, pos);
    if (src === dst) {
      if (atTarget !== b) out.unresolved.push(ref.name);
      continue;
    }
    if (!b) {
      if (atTarget) out.unresolved.push(ref.name);
      continue;
    }
    if (b.kind === "import" && b.import && !b.import.typeOnly) {
      if (!atTarget) {
        out.needs.push({ local: ref.name, imported: b.import.imported, source: resolver.specifierFor(dst.rel, src.rel, b.import.source) });
        out.transferable.push(ref.name);
      } else if (!(atTarget.kind === "import" && atTarget.import && atTarget.import.imported === b.import.imported && sameModule(resolver, src.rel, b.import.source, dst.rel, atTarget.import.source))) {
        out.unresolved.push(ref.name);
      }
      continue;
    }
    out.unresolved.push(ref.name);
  }
  return out;
}

/** Imports read only inside [start, end) and named nowhere else in the file. */
function importsOnlyUsedIn(file: LoadedFile, start: number, end: number): Array<{ specifier: AstNode; declaration: AstNode }> {
  const out: Array<{ specifier: AstNode; declaration: AstNode }> = [];
  const seen = new Set<Binding>();
  for (const ref of file.scopes.freeReferences(start, end)) {
    const b = ref.binding;
    if (!b || b.kind !== "import" || !b.import || seen.has(b)) continue;
    seen.add(b);
    if (file.scopes.uses(b).some((u) => u.node.start < start || u.node.end > end)) continue;
    // A name that still appears outside (in a type, a comment the analysis skips) keeps its import.
    const decl = b.import.declaration;
    const [first, second] = decl.start < start ? [[decl.start, decl.end], [start, end]] : [[start, end], [decl.start, decl.end]];
    const outside = file.code.slice(0, first[0]) + " " + file.code.slice(first[1], second[0]) + " " + file.code.slice(second[1]);
    const pattern = new RegExp(`(^|[^\\w$.])${b.name.replace(/\$/g, "\\$")}(?![\\w$])`);
    if (pattern.test(outside)) continue;
    out.push({ specifier: b.import.specifier, declaration: b.import.declaration });
  }
  return out;
}

// ------------------------------------------------------------ delete

export function planDelete(file: LoadedFile, oid: string): string {
  const site = siteIn(file, oid);
  const ctx = contextOf(file, site);
  const s = new MagicString(file.code);
  if (ctx.kind === "child") {
    const [a, b] = removalRange(file.code, ctx.range[0], ctx.range[1]);
    s.remove(a, b);
    removeImportSpecifiers(s, file.code, importsOnlyUsedIn(file, ctx.range[0], ctx.range[1]));
    return s.toString();
  }
  if (ctx.kind === "branch") {
    s.overwrite(ctx.range[0], ctx.range[1], "null");
    removeImportSpecifiers(s, file.code, importsOnlyUsedIn(file, ctx.range[0], ctx.range[1]));
    return s.toString();
  }
  throw new EditError(contextRefusal(site, ctx, "deleted")!, 422);
}

// ------------------------------------------------------------ insert

const HOST_TAG = /^[a-z][a-z0-9]*(-[a-z0-9]+)*$/;
const VOID_TAGS = new Set(["area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "source", "track", "wbr"]);

export function elementMarkup(tagName: string, className: string | undefined, text: string | undefined): string {
  if (!HOST_TAG.test(tagName)) throw new EditError(`"${tagName}" is not an HTML tag name; only plain elements such as div or section can be inserted.`, 400);
  const cls = className ? ` className=${jsxAttributeValue(className)}` : "";
  if (VOID_TAGS.has(tagName) || !text) return `<${tagName}${cls} />`;
  const body = /[\r\n]/.test(text) || /^\s|\s$/.test(text) ? `{${JSON.stringify(text)}}` : escapeJsxText(text);
  return `<${tagName}${cls}>${body}</${tagName}>`;
}

export function planInsert(file: LoadedFile, parentOid: string, beforeOid: string | undefined, tagName: string, className: string | undefined): string {
  const markup = elementMarkup(tagName, className, undefined);
  const target = targetIn(file, parentOid, beforeOid);
  const s = new MagicString(file.code);
  target.placement.insert(s, markup);
  return s.toString();
}

// ------------------------------------------------------------ copy

function elementText(file: LoadedFile, range: [number, number], node: AstNode, toIndent: string): string {
  return reindent(file.code.slice(range[0], range[1]), range[0], indentOf(file.code, range[0]), toIndent, templateRanges(node));
}

export interface CopyRequest {
  sourceOid: string;
  targetParentOid: string;
  insertBeforeOid?: string;
  fallbackTagName: string;
  fallbackClassName?: string;
  fallbackTextContent?: string;
}

export interface CopyPlan {
  code: string;
  mode: "source" | "fallback";
  transferredImports: string[];
  unresolvedReferences: string[];
  fallbackReason?: string;
  targetLine: number;
  sourceLine: number;
}

export function planCopy(src: LoadedFile, dst: LoadedFile, req: CopyRequest, resolver: ModuleResolver): CopyPlan {
  const site = siteIn(src, req.sourceOid, "copied element");
  const fallback = elementMarkup(req.fallbackTagName, req.fallbackClassName, req.fallbackTextContent);
  const target = targetIn(dst, req.targetParentOid, req.insertBeforeOid);
  const range: [number, number] = [site.node.start, site.node.end];
  const transfer = analyzeTransfer(src, range, dst, target.placement.pos, resolver);
  const s = new MagicString(dst.code);
  const targetLine = dst.code.slice(0, target.placement.pos).split("\n").length;
  if (transfer.unresolved.length === 0) {
    target.placement.insert(s, elementText(src, range, site.node, target.placement.indent));
    if (transfer.needs.length > 0) addImports(s, dst.code, dst.ast, transfer.needs);
    return { code: s.toString(), mode: "source", transferredImports: transfer.transferable, unresolvedReferences: [], targetLine, sourceLine: site.line };
  }
  target.placement.insert(s, fallback);
  const list = transfer.unresolved.join(", ");
  return {
    code: s.toString(),
    mode: "fallback",
    transferredImports: [],
    unresolvedReferences: transfer.unresolved,
    fallbackReason: `The source of ${where(site)} reads ${list}, which ${transfer.unresolved.length === 1 ? "is" : "are"} not available in ${dst.rel} at the paste position`,
    targetLine,
    sourceLine: site.line,
  };
}

// ------------------------------------------------------------ move

export interface MoveRequest {
  oid: string;
  targetParentOid: string;
  insertBeforeOid?: string;
}

export interface MoveVerdict {
  allowed: boolean;
  sourceFile: string;
  targetFile: string;
  fallbackRecommendation: string;
  reason?: string;
  transferableImports: string[];
  unresolvableLocals: string[];
}

function hasEventHandlers(node: AstNode): boolean {
  let found = false;
  const walk = (n: AstNode): void => {
    if (found || !n || typeof n.type !== "string") return;
    if (n.type === "JSXAttribute" && n.name?.type === "JSXIdentifier" && /^on[A-Z]/.test(n.name.name) && n.value?.type === "JSXExpressionContainer") {
      found = true;
      return;
    }
    for (const key of Object.keys(n)) {
      if (SKIP_KEYS.has(key)) continue;
      const v = n[key];
      if (Array.isArray(v)) v.forEach(walk);
      else if (v && typeof v.type === "string") walk(v);
    }
  };
  walk(node);
  return found;
}

interface MoveAnalysis {
  verdict: MoveVerdict;
  site: ElementSite;
  range: [number, number];
  /** Absent when the element cannot be moved wherever it goes. */
  target?: Target;
  transfer: Transfer;
  noop: boolean;
}

function analyzeMove(src: LoadedFile, dst: LoadedFile, req: MoveRequest, resolver: ModuleResolver): MoveAnalysis {
  const site = siteIn(src, req.oid);
  const verdict: MoveVerdict = { allowed: false, sourceFile: src.rel, targetFile: dst.rel, fallbackRecommendation: "none", transferableImports: [], unresolvableLocals: [] };
  const ctx = contextOf(src, site);
  const range: [number, number] = ctx.kind === "child" ? ctx.range : [site.node.start, site.node.end];
  // What the element is decides before where it goes: an item of a list
  // dropped among its rendered siblings names a sibling that is no child of
  // the target either, and the answer is about the item.
  const refusal = contextRefusal(site, ctx, "moved");
  if (refusal) {
    verdict.reason = refusal;
    return { verdict, site, range, transfer: { needs: [], transferable: [], unresolved: [] }, noop: false };
  }
  // A drop among the rendered items of a list names one of them as the
  // place: their source is one callback, so there is no place between them.
  const beforeSite = req.insertBeforeOid === undefined ? undefined : dst.elements.find((e) => e.oid === req.insertBeforeOid);
  if (beforeSite && contextOf(dst, beforeSite).kind === "repeated-root") {
    verdict.reason = `${AMONG_REPEATED_REASON}: ${where(beforeSite)} is what a .map(...) callback returns; place ${where(site)} outside the list or edit the callback in the source instead.`;
    return { verdict, site, range, transfer: { needs: [], transferable: [], unresolved: [] }, noop: false };
  }
  const target = targetIn(dst, req.targetParentOid, req.insertBeforeOid);
  const base = { site, range, target, transfer: { needs: [], transferable: [], unresolved: [] } as Transfer, noop: false };
  const sameFile = src === dst;
  if (sameFile && target.parent.node.start >= site.node.start && target.parent.node.end <= site.node.end) {
    verdict.reason = `${where(site)} cannot be moved into itself or into one of its own children.`;
    return { verdict, ...base };
  }
  const callback = repeatingCallback(src, site.node);
  if (callback && (!sameFile || target.parent.node.start < callback.start || target.parent.node.end > callback.end)) {
    verdict.reason = `${REPEATED_REASON}: ${where(site)} is rendered once per item of a .map(...); move the list or edit the callback in the source instead.`;
    return { verdict, ...base };
  }
  const transfer = analyzeTransfer(src, range, dst, target.placement.pos, resolver);
  verdict.transferableImports = transfer.transferable;
  verdict.unresolvableLocals = transfer.unresolved;
  if (!sameFile && src.directive === "use client" && dst.directive !== "use client" && hasEventHandlers(site.node)) {
    verdict.reason = `${src.rel} is a "use client" module and ${dst.rel} is not: ${where(site)} passes event handlers, which cannot cross these module directives into a server component.`;
    return { verdict, ...base, transfer };
  }
  if (transfer.unresolved.length > 0) {
    verdict.fallbackRecommendation = "copy";
    verdict.reason = `${where(site)} depends on local references that do not exist in ${dst.rel} at the drop position: ${transfer.unresolved.join(", ")}.`;
    return { verdict, ...base, transfer };
  }
  verdict.allowed = true;
  const noop = sameFile && (target.before?.node === site.node || (target.before === undefined && src.parents.get(site.node) === target.parent.node && lastChild(target.parent.node) === site.node));
  return { verdict, ...base, transfer, noop };
}

function lastChild(parent: AstNode): AstNode | undefined {
  const kids = parent.children.filter((c: AstNode) => !(c.type === "JSXText" && /^\s*$/.test(c.value)));
  return kids[kids.length - 1];
}

export function preflightMove(src: LoadedFile, dst: LoadedFile, req: MoveRequest, resolver: ModuleResolver): MoveVerdict {
  return analyzeMove(src, dst, req, resolver).verdict;
}

export interface MovePlan {
  files: Array<{ rel: string; code: string }>;
  /** Where the moved element was and is, within one file; absent for a move between files. */
  moved?: MovedRange;
  transferredImports: string[];
  sourceLine: number;
  targetLine: number;
}

/** Thrown when a move is refused; carries the preflight verdict. */
export class MoveRefusal extends EditError {
  constructor(readonly verdict: MoveVerdict) {
    super(verdict.reason ?? "This move cannot be written safely.", 422);
  }
}

const MOVED_START = "\u0001";
const MOVED_END = "\u0002";

function mapPos(pos: number, a: number, b: number): number {
  return pos >= b ? pos - (b - a) : pos > a ? a : pos;
}

export function planMove(src: LoadedFile, dst: LoadedFile, req: MoveRequest, resolver: ModuleResolver): MovePlan {
  const analysis = analyzeMove(src, dst, req, resolver);
  const target = analysis.target;
  if (!analysis.verdict.allowed || !target) throw new MoveRefusal(analysis.verdict);
  const m = { ...analysis, target };
  const targetLine = dst.code.slice(0, m.target.placement.pos).split("\n").length;
  if (m.noop) return { files: [], transferredImports: [], sourceLine: m.site.line, targetLine };
  const [a, b] = removalRange(src.code, m.range[0], m.range[1]);
  if (src === dst) {
    // Remove first, then place into the shortened file, so that whitespace
    // around both ends is judged on the text as it will be.
    const first = new MagicString(src.code);
    first.remove(a, b);
    const removed = first.toString();
    const mid = loadFile(src.rel, removed);
    const find = (site: ElementSite): AstNode | undefined => {
      const at = mapPos(site.node.start, a, b);
      return mid.elements.find((e) => e.node.start === at && e.tag === site.tag)?.node;
    };
    const parentNode = find(m.target.parent);
    const beforeNode = m.target.before ? find(m.target.before) : undefined;
    if (!parentNode || (m.target.before && !beforeNode)) throw new EditError(`The move of ${where(m.site)} could not be placed; reload the page and try again.`, 409);
    const beforeAnchor = beforeNode && mid.parents.get(beforeNode)?.type === "JSXExpressionContainer" ? mid.parents.get(beforeNode) : beforeNode;
    const placement = placeChild(removed, parentNode, beforeAnchor);
    const s = new MagicString(removed);
    // Marks around the placed text tell where it landed, whichever way the
    // placement wrote it; they are taken out again at once.
    const marked = !removed.includes(MOVED_START) && !removed.includes(MOVED_END);
    const text = elementText(src, m.range, m.site.node, placement.indent);
    placement.insert(s, marked ? `${MOVED_START}${text}${MOVED_END}` : text);
    let code = s.toString();
    let moved: MovedRange | undefined;
    if (marked) {
      const start = code.indexOf(MOVED_START);
      code = code.replace(MOVED_START, "");
      const end = code.indexOf(MOVED_END);
      code = code.replace(MOVED_END, "");
      moved = { from: m.range, to: [start, end] };
    }
    return { files: [{ rel: src.rel, code }], moved, transferredImports: [], sourceLine: m.site.line, targetLine: removed.slice(0, placement.pos).split("\n").length };
  }
  const out = new MagicString(src.code);
  out.remove(a, b);
  removeImportSpecifiers(out, src.code, importsOnlyUsedIn(src, m.range[0], m.range[1]));
  const into = new MagicString(dst.code);
  m.target.placement.insert(into, elementText(src, m.range, m.site.node, m.target.placement.indent));
  if (m.transfer.needs.length > 0) addImports(into, dst.code, dst.ast, m.transfer.needs);
  return {
    files: [
      { rel: dst.rel, code: into.toString() },
      { rel: src.rel, code: out.toString() },
    ],
    transferredImports: m.transfer.transferable,
    sourceLine: m.site.line,
    targetLine,
  };
}
