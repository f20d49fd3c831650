import { parse } from "@babel/parser";
import { oidFor, disambiguatedOid } from "./oid";

/* eslint-disable @typescript-eslint/no-explicit-any */
export type AstNode = any;

/** One JSX element written in a source file. */
export interface ElementSite {
  oid: string;
  /** Project-relative path with forward slashes. */
  file: string;
  /** 1-based line of the `<`. */
  line: number;
  /** 0-based column of the `<`. */
  col: number;
  /** Name of the enclosing component (see `componentNameOf`); part of the oid key. */
  owner: string;
  /**
   * The element's own name as the app looks elements up: the tag as written,
   * `section` for a host element, `Card` or `motion.div` for a component.
   */
  component: string;
  /** Tag as written: `div`, `Card`, `motion.div`. */
  tag: string;
  /** How often the element's own component renders this site (see `repetitionOf`). */
  repetition: Repetition;
  /** Host elements have a lowercase tag name and reach the DOM as they are. */
  isHost: boolean;
  /** Fragments receive no attributes (React refuses unknown props on them). */
  isFragment: boolean;
  /** Offset just after the tag name (and its type arguments), where attributes can be inserted. */
  nameEnd: number;
  node: AstNode;
  /** The program the element was parsed in: class edits find module-level `cva(...)` bases there. */
  program: AstNode;
}

/**
 * How a source site is rendered within its own component: once
 * ("singular"), once per item of a `.map(...)`-like call ("repeated", with
 * the call as summary), or from a callback or module-level expression whose
 * count the engine cannot tell ("ambiguous", with a reason).
 */
export interface Repetition {
  kind: "singular" | "repeated" | "ambiguous";
  summary?: string;
  reason?: string;
}

export interface SyntaxProblem {
  message: string;
  /** 1-based */
  line: number;
  /** 0-based */
  col: number;
}

export type Analysis =
  | { ok: true; ast: AstNode; elements: ElementSite[] }
  | { ok: false; error: SyntaxProblem };

export function isInstrumentable(relFile: string): boolean {
  return /\.(tsx|jsx)$/.test(relFile);
}

export function parseSource(source: string, relFile: string): { ast: AstNode } | { error: SyntaxProblem } {
  const plugins: any[] = relFile.endsWith(".jsx") || relFile.endsWith(".js") ? ["jsx"] : ["jsx", "typescript"];
  try {
    const ast = parse(source, {
      sourceType: "module",
      plugins,
      errorRecovery: true,
      allowImportExportEverywhere: true,
      allowReturnOutsideFunction: true,
      allowAwaitOutsideFunction: true,
    });
    const errors: any[] = (ast as any).errors ?? [];
    if (errors.length > 0) return { error: problemOf(errors[0]) };
    return { ast };
  } catch (e) {
    return { error: problemOf(e) };
  }
}

function problemOf(e: any): SyntaxProblem {
  const raw = String(e?.message ?? e);
  // Babel appends "(line:col)"; the position travels in its own fields.
  const message = raw.replace(/\s*\(\d+:\d+\)\s*$/, "");
  const loc = e?.loc ?? {};
  return { message, line: typeof loc.line === "number" ? loc.line : 1, col: typeof loc.column === "number" ? loc.column : 0 };
}

export const SKIP_KEYS = new Set(["loc", "start", "end", "extra", "comments", "leadingComments", "trailingComments", "innerComments", "range", "errors", "tokens"]);

export function tagNameOf(nameNode: AstNode): string {
  switch (nameNode?.type) {
    case "JSXIdentifier":
      return nameNode.name;
    case "JSXMemberExpression":
      return `${tagNameOf(nameNode.object)}.${tagNameOf(nameNode.property)}`;
    case "JSXNamespacedName":
      return `${nameNode.namespace.name}:${nameNode.name.name}`;
    default:
      return "";
  }
}

function isFragmentTag(tag: string): boolean {
  return tag === "Fragment" || tag.endsWith(".Fragment");
}

/**
 * Walks a parsed file and lists its JSX elements with their oids.
 *
 * Structural path: an element's index among the elements whose nearest JSX
 * element ancestor is the same (fragments are transparent, elements inside
 * attributes count as children of the element that carries the attribute);
 * elements without a JSX ancestor are numbered per enclosing component. The
 * path from the component down to the element, together with the file and the
 * component name, is the oid key. Class and text edits never change it, nor do
 * edits elsewhere in the file that leave this component's tree shape alone.
 */
export function collectElements(ast: AstNode, relFile: string, source = ""): ElementSite[] {
  const out: ElementSite[] = [];
  const rootCounters = new Map<string, number>();
  const childCounters = new Map<AstNode, number>();
  const paths = new Map<AstNode, number[]>();
  const used = new Map<string, number>();

  const perItem = functionsRenderedPerItem(ast.program ?? ast, source);
  const visit = (node: AstNode, ancestors: AstNode[]): void => {
    if (!node || typeof node.type !== "string") return;
    if (node.type === "JSXElement") {
      const opening = node.openingElement;
      const tag = tagNameOf(opening.name);
      const owner = componentNameOf(ancestors);
      const jsxParent = nearestJsxElement(ancestors);
      let path: number[];
      if (jsxParent) {
        const i = childCounters.get(jsxParent) ?? 0;
        childCounters.set(jsxParent, i + 1);
        path = [...(paths.get(jsxParent) ?? []), i];
      } else {
        const i = rootCounters.get(owner) ?? 0;
        rootCounters.set(owner, i + 1);
        path = [i];
      }
      paths.set(node, path);
      let oid = oidFor(relFile, owner, path);
      const seen = used.get(oid) ?? 0;
      used.set(oid, seen + 1);
      if (seen > 0) oid = disambiguatedOid(oid, seen);
      const first = tag.charAt(0);
      out.push({
        oid,
        file: relFile,
        line: node.loc.start.line,
        col: node.loc.start.column,
        owner,
        component: tag,
        tag,
        repetition: repetitionOf(ancestors, source, perItem),
        isHost: opening.name.type === "JSXIdentifier" && first === first.toLowerCase() && first !== first.toUpperCase(),
        isFragment: isFragmentTag(tag),
        // After `<Select<Option>` the attributes go behind the type arguments.
        nameEnd: (opening.typeArguments ?? opening.typeParameters ?? opening.name).end,
        node,
        program: ast.program ?? ast,
      });
    }
    ancestors.push(node);
    for (const key of Object.keys(node)) {
      if (SKIP_KEYS.has(key)) continue;
      const value = node[key];
      if (Array.isArray(value)) {
        for (const child of value) if (child && typeof child.type === "string") visit(child, ancestors);
      } else if (value && typeof value.type === "string") {
        visit(value, ancestors);
      }
    }
    ancestors.pop();
  };
  visit(ast.program ?? ast, []);
  return out;
}

function nearestJsxElement(ancestors: AstNode[]): AstNode | undefined {
  for (let i = ancestors.length - 1; i >= 0; i--) {
    const a = ancestors[i];
    // Function boundaries do not stop the search: a render callback inside
    // `items.map(...)` belongs under the element that holds the map.
    if (a.type === "JSXElement") return a;
  }
  return undefined;
}

function nameOfFunction(ancestors: AstNode[], i: number): string | undefined {
  const fn = ancestors[i];
  if ((fn.type === "FunctionDeclaration" || fn.type === "FunctionExpression" || fn.type === "ClassDeclaration" || fn.type === "ClassExpression") && fn.id?.name) {
    return fn.id.name;
  }
  if (fn.type === "ObjectMethod" || fn.type === "ClassMethod") return fn.key?.name;
  // memo(forwardRef(...)) and similar wrappers: the name sits on the declarator.
  let j = i - 1;
  while (j >= 0 && ancestors[j].type === "CallExpression") j--;
  const p = ancestors[j];
  if (p?.type === "VariableDeclarator" && p.id?.type === "Identifier") return p.id.name;
  if ((p?.type === "ObjectProperty" || p?.type === "ClassProperty") && p.key?.type === "Identifier") return p.key.name;
  if (p?.type === "AssignmentExpression" && p.left?.type === "Identifier") return p.left.name;
  return undefined;
}

const FUNCTION_TYPES = new Set(["FunctionDeclaration", "FunctionExpression", "ArrowFunctionExpression", "ObjectMethod", "ClassMethod", "ClassDeclaration", "ClassExpression"]);

/**
 * The nearest enclosing function or class whose name starts with a capital
 * letter (a component); failing that, the nearest named one; failing that,
 * "default" for an anonymous default export and "Anonymous" otherwise.
 */
export function componentNameOf(ancestors: AstNode[]): string {
  let fallback: string | undefined;
  let anonymousDefault = false;
  for (let i = ancestors.length - 1; i >= 0; i--) {
    const node = ancestors[i];
    if (!FUNCTION_TYPES.has(node.type)) continue;
    if (node.type === "ClassMethod") continue; // the class carries the name
    const name = nameOfFunction(ancestors, i);
    if (name) {
      if (/^[A-Z]/.test(name)) return name;
      fallback ??= name;
    } else if (ancestors[i - 1]?.type === "ExportDefaultDeclaration") {
      anonymousDefault = true;
    }
  }
  return fallback ?? (anonymousDefault ? "default" : "Anonymous");
}

export function analyze(source: string, relFile: string): Analysis {
  const parsed = parseSource(source, relFile);
  if ("error" in parsed) return { ok: false, error: parsed.error };
  return { ok: true, ast: parsed.ast, elements: collectElements(parsed.ast, relFile, source) };
}

/** Calls whose callback renders once per item. */
const REPEATING_METHODS = new Set(["map", "flatMap"]);

export function isRepeatingCall(call: AstNode, fn: AstNode): boolean {
  if (call?.type !== "CallExpression" && call?.type !== "OptionalCallExpression") return false;
  const callee = call.callee;
  if (callee?.type !== "MemberExpression" && callee?.type !== "OptionalMemberExpression") return false;
  const name = callee.computed ? undefined : callee.property?.name;
  if (name && REPEATING_METHODS.has(name)) return call.arguments[0] === fn;
  // Array.from(items, (item) => <li />)
  return name === "from" && callee.object?.type === "Identifier" && callee.object.name === "Array" && call.arguments[1] === fn;
}

function shortText(source: string, node: AstNode, max = 60): string {
  const text = source.slice(node.start, node.end).replace(/\s+/g, " ");
  return text.length > max ? `${text.slice(0, max - 1)}…` : text;
}

function repeatingCallback(call: AstNode): AstNode | undefined {
  if (call?.type !== "CallExpression" && call?.type !== "OptionalCallExpression") return undefined;
  const callee = call.callee;
  if (callee?.type !== "MemberExpression" && callee?.type !== "OptionalMemberExpression") return undefined;
  const name = callee.computed ? undefined : callee.property?.name;
  if (name && REPEATING_METHODS.has(name)) return call.arguments[0];
  if (name === "from" && callee.object?.type === "Identifier" && callee.object.name === "Array") return call.arguments[1];
  return undefined;
}

/**
 * The functions of a file that render once per item of a `.map`-like call,
 * by name, with that call: one passed to it (`items.map(Card)`), and one
 * called or rendered inside its callback (`items.map((i) => renderRow(i))`,
 * or `<Card />` of a component declared inside another component, which
 * the component graph cannot follow).
 */
function functionsRenderedPerItem(program: AstNode, source: string): Map<string, string> {
  const found = new Map<string, string>();
  const collect = (node: AstNode, summary: string): void => {
    if (!node || typeof node.type !== "string") return;
    if ((node.type === "CallExpression" || node.type === "OptionalCallExpression") && node.callee?.type === "Identifier") {
      if (!found.has(node.callee.name)) found.set(node.callee.name, summary);
    }
    if (node.type === "JSXOpeningElement" && node.name?.type === "JSXIdentifier" && /^[A-Z]/.test(node.name.name)) {
      if (!found.has(node.name.name)) found.set(node.name.name, summary);
    }
    for (const key of Object.keys(node)) {
      if (SKIP_KEYS.has(key)) continue;
      const value = node[key];
      if (Array.isArray(value)) for (const child of value) collect(child, summary);
      else if (value && typeof value.type === "string") collect(value, summary);
    }
  };
  const visit = (node: AstNode): void => {
    if (!node || typeof node.type !== "string") return;
    const callback = repeatingCallback(node);
    if (callback) {
      const summary = `${source ? shortText(source, node.callee) : "map"}(…)`;
      if (callback.type === "Identifier") {
        if (!found.has(callback.name)) found.set(callback.name, summary);
      } else if (FUNCTION_TYPES.has(callback.type)) collect(callback.body, summary);
    }
    for (const key of Object.keys(node)) {
      if (SKIP_KEYS.has(key)) continue;
      const value = node[key];
      if (Array.isArray(value)) for (const child of value) visit(child);
      else if (value && typeof value.type === "string") visit(value);
    }
  };
  visit(program);
  return found;
}

/**
 * Walks from the element out to its component: the first `.map`-like
 * callback, or a function of the file that renders once per item (see
 * `functionsRenderedPerItem`), makes it repeated; any other function in
 * between (a render helper, a render prop) makes the count unknown; an
 * element outside every function is rendered wherever the expression ends
 * up.
 */
export function repetitionOf(ancestors: AstNode[], source: string, perItem: ReadonlyMap<string, string> = new Map()): Repetition {
  let helper: string | undefined;
  for (let i = ancestors.length - 1; i >= 0; i--) {
    const node = ancestors[i];
    if (!FUNCTION_TYPES.has(node.type) || node.type === "ClassDeclaration" || node.type === "ClassExpression") continue;
    const parent = ancestors[i - 1];
    if (isRepeatingCall(parent, node)) {
      const callee = source ? shortText(source, parent.callee) : "map";
      return { kind: "repeated", summary: `${callee}(…)` };
    }
    // A class component's render method counts as the class.
    const name = node.type === "ClassMethod" && /^Class(Declaration|Expression)$/.test(ancestors[i - 2]?.type ?? "") ? nameOfFunction(ancestors, i - 2) : nameOfFunction(ancestors, i);
    const call = name ? perItem.get(name) : undefined;
    if (call) return { kind: "repeated", summary: `${/^[A-Z]/.test(name!) ? `<${name}>` : `${name}()`} inside ${call}` };
    if (name && /^[A-Z]/.test(name)) {
      return helper === undefined
        ? { kind: "singular" }
        : { kind: "ambiguous", reason: `This element is rendered by ${helper} inside ${name}, so the engine cannot tell how many times it appears.` };
    }
    helper ??= name ? `${name}()` : "a callback";
  }
  if (helper !== undefined) return { kind: "ambiguous", reason: `This element is rendered by ${helper}, outside any component the engine can name.` };
  return { kind: "ambiguous", reason: "This element is written outside any component, so it renders wherever that expression is used." };
}
