import * as fs from "node:fs";
import * as path from "node:path";
import { parse } from "@babel/parser";
import type { AstNode, ElementSite } from "./analyze";
import { toPosix } from "./paths";

/**
 * What one module declares and imports, as far as the engine follows
 * components: its directive, its imports and exports, and the components
 * declared at its top level with the JSX element each one returns.
 */

export interface ImportFact {
  local: string;
  /** "default", "*" or the exported name. */
  imported: string;
  source: string;
  typeOnly: boolean;
}

export interface ExportFact {
  exported: string;
  /** The local name behind the export; absent for re-exports. */
  local?: string;
  /** Module of a re-export (`export { a } from "./b"`). */
  source?: string;
  /** Name taken from `source`. */
  imported?: string;
}

export interface ComponentFact {
  name: string;
  line: number;
  col: number;
  /** The element the component returns, when there is exactly one. */
  root?: { oid: string; line: number; col: number };
  /** Why no single root element could be named. */
  rootIssue?: string;
}

export interface ModuleFacts {
  directive?: string;
  imports: ImportFact[];
  exports: ExportFact[];
  /** `export * from "…"` sources. */
  starExports: string[];
  components: ComponentFact[];
}

function parserPlugins(rel: string): AstNode[] {
  if (/\.tsx$/.test(rel)) return ["jsx", "typescript"];
  if (/\.(ts|mts|cts)$/.test(rel)) return ["typescript"];
  return ["jsx"];
}

export function parseModule(source: string, rel: string): AstNode | undefined {
  try {
    const ast = parse(source, { sourceType: "module", plugins: parserPlugins(rel) as never, errorRecovery: true, allowImportExportEverywhere: true, allowReturnOutsideFunction: true });
    if (((ast as AstNode).errors ?? []).length > 0) return undefined;
    return ast;
  } catch {
    return undefined;
  }
}

function unwrapExpression(node: AstNode): AstNode {
  let n = node;
  while (n && (n.type === "ParenthesizedExpression" || n.type === "TSAsExpression" || n.type === "TSSatisfiesExpression" || n.type === "TSNonNullExpression")) n = n.expression;
  return n;
}

/** The function behind `memo(forwardRef((p, r) => …))` and similar wrappers. */
function functionOf(init: AstNode): AstNode | undefined {
  const n = unwrapExpression(init);
  if (!n) return undefined;
  if (n.type === "ArrowFunctionExpression" || n.type === "FunctionExpression") return n;
  if (n.type === "CallExpression") {
    for (const a of n.arguments) {
      const f = functionOf(a);
      if (f) return f;
    }
  }
  return undefined;
}

/** Return statements of a function body, not of functions nested in it. */
function returnsOf(node: AstNode, out: AstNode[] = []): AstNode[] {
  if (!node || typeof node.type !== "string") return out;
  if (node.type === "ReturnStatement") {
    out.push(node);
    return out;
  }
  if (/Function|ClassMethod|ObjectMethod|ClassDeclaration|ClassExpression/.test(node.type)) return out;
  for (const key of Object.keys(node)) {
    if (key === "loc" || key === "leadingComments" || key === "trailingComments" || key === "innerComments") continue;
    const v = node[key];
    if (Array.isArray(v)) for (const c of v) returnsOf(c, out);
    else if (v && typeof v.type === "string") returnsOf(v, out);
  }
  return out;
}

function isFragment(node: AstNode): boolean {
  if (node.type === "JSXFragment") return true;
  if (node.type !== "JSXElement") return false;
  const n = node.openingElement.name;
  const name = n.type === "JSXIdentifier" ? n.name : n.type === "JSXMemberExpression" ? n.property.name : "";
  return name === "Fragment";
}

function rootOf(fn: AstNode, name: string, elements: ElementSite[]): Pick<ComponentFact, "root" | "rootIssue"> {
  let candidates: AstNode[];
  if (fn.type === "ClassDeclaration" || fn.type === "ClassExpression") {
    const render = fn.body.body.find((m: AstNode) => m.type === "ClassMethod" && m.key?.name === "render");
    if (!render) return { rootIssue: `${name} has no render method.` };
    candidates = returnsOf(render.body).map((r) => r.argument);
  } else if (fn.body?.type === "BlockStatement") {
    candidates = returnsOf(fn.body).map((r) => r.argument);
  } else {
    candidates = [fn.body];
  }
  const jsx = candidates.map((c) => unwrapExpression(c)).filter((c) => c && (c.type === "JSXElement" || c.type === "JSXFragment"));
  if (candidates.length !== 1 || jsx.length !== 1) {
    return { rootIssue: `${name} returns from ${candidates.length === 1 ? "an expression that is not one JSX element" : "several places"}, so no single root element can be named.` };
  }
  if (isFragment(jsx[0])) return { rootIssue: `${name} returns a fragment, which renders no element of its own.` };
  const site = elements.find((e) => e.node.start === jsx[0].start);
  if (!site) return { rootIssue: `The root element of ${name} is not indexed.` };
  return { root: { oid: site.oid, line: site.line, col: site.col } };
}

export function moduleFacts(ast: AstNode, elements: ElementSite[] = []): ModuleFacts {
  const program = ast.program ?? ast;
  const facts: ModuleFacts = { imports: [], exports: [], starExports: [], components: [] };
  const directive = program.directives?.find((d: AstNode) => /^use (client|server)$/.test(d.value?.value ?? ""));
  if (directive) facts.directive = directive.value.value;

  const addComponent = (name: string, at: AstNode, fn: AstNode): void => {
    if (!/^[A-Z]/.test(name) && name !== "default") return;
    facts.components.push({ name, line: at.loc.start.line, col: at.loc.start.column, ...rootOf(fn, name, elements) });
  };
  const declare = (decl: AstNode, exported: boolean, isDefault: boolean): void => {
    if (!decl) return;
    if ((decl.type === "FunctionDeclaration" || decl.type === "ClassDeclaration") && decl.id) {
      addComponent(decl.id.name, decl, decl);
      if (exported) facts.exports.push({ exported: isDefault ? "default" : decl.id.name, local: decl.id.name });
    } else if ((decl.type === "FunctionDeclaration" || decl.type === "ClassDeclaration" || decl.type === "ArrowFunctionExpression" || decl.type === "FunctionExpression") && isDefault) {
      addComponent("default", decl, decl);
      facts.exports.push({ exported: "default", local: "default" });
    } else if (decl.type === "VariableDeclaration") {
      for (const d of decl.declarations) {
        if (d.id.type !== "Identifier") continue;
        const fn = d.init ? functionOf(d.init) : undefined;
        if (fn) addComponent(d.id.name, d, fn);
        if (exported) facts.exports.push({ exported: d.id.name, local: d.id.name });
      }
    } else if (isDefault && decl.type === "Identifier") {
      facts.exports.push({ exported: "default", local: decl.name });
    } else if (isDefault) {
      const fn = functionOf(decl);
      if (fn) {
        addComponent("default", decl, fn);
        facts.exports.push({ exported: "default", local: "default" });
      }
    }
  };

  for (const s of program.body) {
    switch (s.type) {
      case "ImportDeclaration": {
        const typeOnly = s.importKind === "type" || s.importKind === "typeof";
        for (const spec of s.specifiers) {
          const imported = spec.type === "ImportDefaultSpecifier" ? "default" : spec.type === "ImportNamespaceSpecifier" ? "*" : spec.imported.type === "StringLiteral" ? spec.imported.value : spec.imported.name;
          facts.imports.push({ local: spec.local.name, imported, source: s.source.value, typeOnly: typeOnly || spec.importKind === "type" });
        }
        break;
      }
      case "ExportNamedDeclaration":
        if (s.declaration) declare(s.declaration, true, false);
        for (const spec of s.specifiers ?? []) {
          const exported = spec.exported.type === "StringLiteral" ? spec.exported.value : spec.exported.name;
          if (s.source) {
            const imported = spec.type === "ExportNamespaceSpecifier" ? "*" : spec.local?.name ?? "default";
            facts.exports.push({ exported, source: s.source.value, imported });
          } else {
            facts.exports.push({ exported, local: spec.local.name });
          }
        }
        break;
      case "ExportDefaultDeclaration":
        declare(s.declaration, true, true);
        break;
      case "ExportAllDeclaration":
        if (!s.exported) facts.starExports.push(s.source.value);
        else facts.exports.push({ exported: s.exported.name, source: s.source.value, imported: "*" });
        break;
      default:
        declare(s, false, false);
    }
  }
  return facts;
}

// ------------------------------------------------------------ resolution

const CODE_EXTENSIONS = [".tsx", ".ts", ".jsx", ".js", ".mjs", ".cjs", ".mts", ".cts"];

export type Resolved = { kind: "file"; rel: string } | { kind: "package"; specifier: string } | { kind: "missing"; specifier: string };

interface PathAliases {
  baseUrl?: string;
  paths: Array<{ prefix: string; suffix: string; exact: boolean; targets: string[] }>;
}

/** JSON with the comments and trailing commas that tsconfig files allow. */
export function parseJsonc(text: string): unknown {
  let out = "";
  let inString = false;
  for (let i = 0; i < text.length; i++) {
    const ch = text[i];
    if (inString) {
      out += ch;
      if (ch === "\\") out += text[++i] ?? "";
      else if (ch === '"') inString = false;
    } else if (ch === '"') {
      inString = true;
      out += ch;
    } else if (ch === "/" && text[i + 1] === "/") {
      while (i < text.length && text[i] !== "\n") i++;
      out += "\n";
    } else if (ch === "/" && text[i + 1] === "*") {
      i += 2;
      while (i < text.length && !(text[i] === "*" && text[i + 1] === "/")) i++;
      i++;
    } else {
      out += ch;
    }
  }
  return JSON.parse(out.replace(/,(\s*[}\]])/g, "$1"));
}

function readAliases(root: string): PathAliases {
  for (const name of ["tsconfig.json", "jsconfig.json"]) {
    try {
      // eslint-disable-next-line @typescript-eslint/no-explicit-any
      const json = parseJsonc(fs.readFileSync(path.join(root, name), "utf8")) as any;
      const options = json?.compilerOptions ?? {};
      const baseUrl = typeof options.baseUrl === "string" ? options.baseUrl : undefined;
      const paths: PathAliases["paths"] = [];
      for (const [pattern, targets] of Object.entries(options.paths ?? {})) {
        if (!Array.isArray(targets)) continue;
        const star = pattern.indexOf("*");
        const strings = (targets as unknown[]).filter((t): t is string => typeof t === "string");
        if (star >= 0) paths.push({ prefix: pattern.slice(0, star), suffix: pattern.slice(star + 1), exact: false, targets: strings });
        else paths.push({ prefix: pattern, suffix: "", exact: true, targets: strings });
      }
      return { baseUrl, paths };
    } catch {
      // missing or unreadable: try the next one
    }
  }
  return { paths: [] };
}

/** Resolves module specifiers of project files to project files, as the bundler would. */
export class ModuleResolver {
  private aliases?: PathAliases;
  private readonly cache = new Map<string, Resolved>();

  constructor(private readonly root: string) {}

  /** Forgets the tsconfig paths and earlier answers (after files changed). */
  reset(): void {
    this.aliases = undefined;
    this.cache.clear();
  }

  private candidates(absBase: string): string[] {
    const out = [absBase];
    for (const ext of CODE_EXTENSIONS) out.push(absBase + ext);
    for (const ext of CODE_EXTENSIONS) out.push(path.join(absBase, "index" + ext));
    return out;
  }

  private firstFile(absBase: string): string | undefined {
    for (const c of this.candidates(absBase)) {
      try {
        if (fs.statSync(c).isFile()) return c;
      } catch {
        // not this one
      }
    }
    return undefined;
  }

  private inside(abs: string): string | undefined {
    let real: string;
    try {
      real = fs.realpathSync(abs);
    } catch {
      return undefined;
    }
    const rel = path.relative(this.root, real);
    if (rel === "" || rel.startsWith("..") || path.isAbsolute(rel)) return undefined;
    const posix = toPosix(rel);
    if (posix.split("/").includes("node_modules")) return undefined;
    return posix;
  }

  resolve(fromRel: string, specifier: string): Resolved {
    const key = `${path.posix.dirname(fromRel)}\0${specifier}`;
    let hit = this.cache.get(key);
    if (!hit) {
      hit = this.resolveUncached(fromRel, specifier);
      this.cache.set(key, hit);
    }
    return hit;
  }

  private resolveUncached(fromRel: string, specifier: string): Resolved {
    this.aliases ??= readAliases(this.root);
    const bases: string[] = [];
    if (specifier.startsWith("./") || specifier.startsWith("../") || specifier === "." || specifier === "..") {
      bases.push(path.resolve(this.root, path.dirname(fromRel), specifier));
    } else if (specifier.startsWith("/")) {
      return { kind: "missing", specifier };
    } else {
      const baseDir = path.resolve(this.root, this.aliases.baseUrl ?? ".");
      for (const alias of this.aliases.paths) {
        if (alias.exact) {
          if (specifier === alias.prefix) for (const t of alias.targets) bases.push(path.resolve(baseDir, t));
          continue;
        }
        if (!specifier.startsWith(alias.prefix) || !specifier.endsWith(alias.suffix) || specifier.length < alias.prefix.length + alias.suffix.length) continue;
        const middle = specifier.slice(alias.prefix.length, specifier.length - alias.suffix.length);
        for (const t of alias.targets) bases.push(path.resolve(baseDir, t.replace("*", middle)));
      }
      if (this.aliases.baseUrl !== undefined) bases.push(path.resolve(baseDir, specifier));
    }
    for (const b of bases) {
      const file = this.firstFile(b);
      if (file) {
        const rel = this.inside(file);
        return rel ? { kind: "file", rel } : { kind: "package", specifier };
      }
    }
    if (bases.length > 0 && (specifier.startsWith(".") || this.aliases.paths.some((a) => (a.exact ? specifier === a.prefix : a.prefix.length > 0 && specifier.startsWith(a.prefix))))) {
      return { kind: "missing", specifier };
    }
    return { kind: "package", specifier };
  }

  /**
   * The specifier by which `fromRel` imports the module `targetRel`, keeping
   * the style of `original` (an alias stays an alias, a relative path is
   * recomputed).
   */
  specifierFor(fromRel: string, originalFromRel: string, original: string): string {
    if (!original.startsWith(".")) return original;
    const resolvedBase = path.resolve(this.root, path.dirname(originalFromRel), original);
    let rel = toPosix(path.relative(path.resolve(this.root, path.dirname(fromRel)), resolvedBase));
    if (!rel.startsWith(".")) rel = `./${rel}`;
    return rel;
  }
}
