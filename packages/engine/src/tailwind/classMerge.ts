/**
 * The class merge the page runs. A `cn(…)` or `twMerge(…)` call drops a
 * class that a later class of the same kind overrides, so where a class is
 * written decides whether it shows at all: class edits ask this merge before
 * they choose a string. It is the project's own: the `cn` helper module the
 * component imports (which may build its merge with `extendTailwindMerge`
 * and rules of its own), else the project's installed tailwind-merge. A
 * project without either merges nothing.
 *
 * The modules are evaluated afresh whenever one of their files changed, in a
 * context of their own: Node's module cache would keep serving the first
 * copy. The project's code runs here as it does in its dev server, but it
 * gets no Node globals, and every load and every merge runs under a time
 * limit, so a helper that loops cannot hold the engine.
 */
import * as fs from "node:fs";
import { builtinModules, createRequire } from "node:module";
import * as path from "node:path";
import * as vm from "node:vm";
import { projectRequire } from "./tailwind3";

export type ClassMerge = (classes: string) => string;

/** A project file an import of the helper names, by the project's own aliases; undefined for a package. */
export type ProjectModuleResolver = (fromFile: string, specifier: string) => string | undefined;

const LOAD_LIMIT_MS = 3000;
const MERGE_LIMIT_MS = 500;
const MAX_MODULES = 64;
const BUILTINS = new Set(builtinModules.flatMap((name) => [name, `node:${name}`]));

interface Loaded {
  /** Each file read for the merge and its stamp when it was read. */
  stamps: Map<string, string>;
  merge?: ClassMerge;
}

const loaded = new Map<string, Loaded>();

function stampOf(file: string): string {
  try {
    const stat = fs.statSync(file);
    return `${stat.mtimeMs}:${stat.size}`;
  } catch {
    return "absent";
  }
}

function unchanged(known: Loaded): boolean {
  for (const [file, stamp] of known.stamps) if (stampOf(file) !== stamp) return false;
  return true;
}

/** The project's TypeScript, which turns a helper written in TypeScript or as an ES module into a script. */
function projectTranspiler(root: string): ((code: string, file: string) => string) | undefined {
  try {
    const ts = projectRequire(root)("typescript");
    if (typeof ts?.transpileModule !== "function") return undefined;
    const compilerOptions = { module: ts.ModuleKind.CommonJS, target: ts.ScriptTarget.ES2020, esModuleInterop: true, jsx: ts.JsxEmit.ReactJSX };
    return (code, file) => ts.transpileModule(code, { compilerOptions, fileName: file }).outputText;
  } catch {
    return undefined;
  }
}

/**
 * Evaluates `entry` and the modules it requires in a new context and gives
 * the export `pick` chooses as a merge. Files inside node_modules run as the
 * CommonJS they are; the project's own go through its TypeScript first.
 */
function loadMerge(root: string, entry: string, pick: (exports: Record<string, unknown>) => unknown, resolveProject: ProjectModuleResolver | undefined, stamps: Map<string, string>): ClassMerge | undefined {
  const context = vm.createContext({});
  const modules = new Map<string, { exports: unknown }>();
  // Read before the time limit starts: loading TypeScript itself takes a while.
  const transpile = entry.split(path.sep).includes("node_modules") ? undefined : projectTranspiler(root);
  const requireFrom = (from: string) => (specifier: string): unknown => {
    if (BUILTINS.has(specifier)) throw new Error(`${specifier} is not available to a class merge`);
    const file = resolveProject?.(from, specifier) ?? createRequire(from).resolve(specifier);
    const known = modules.get(file);
    if (known) return known.exports;
    if (modules.size >= MAX_MODULES) throw new Error("the class merge imports too many modules");
    stamps.set(file, stampOf(file));
    let code = fs.readFileSync(file, "utf8");
    if (file.endsWith(".json")) {
      const module = { exports: JSON.parse(code) };
      modules.set(file, module);
      return module.exports;
    }
    if (!file.split(path.sep).includes("node_modules")) {
      if (!transpile) throw new Error(`${file} needs the project's TypeScript to be read`);
      code = transpile(code, file);
    }
    const module: { exports: unknown } = { exports: {} };
    modules.set(file, module);
    const wrapper = new vm.Script(`(function (exports, require, module, __filename, __dirname) {${code}\n})`, { filename: file }).runInContext(context);
    wrapper.call(module.exports, module.exports, requireFrom(file), module, file, path.dirname(file));
    return module.exports;
  };
  context.__plivarLoad = () => {
    const merge = pick(requireFrom(path.join(root, "package.json"))(entry) as Record<string, unknown>);
    if (typeof merge !== "function") throw new Error("no merge function");
    context.__plivarMerge = merge;
  };
  try {
    vm.runInContext("__plivarLoad()", context, { timeout: LOAD_LIMIT_MS });
  } catch {
    return undefined;
  }
  const call = new vm.Script("String(__plivarMerge(__plivarInput))");
  let broken = false;
  return (classes) => {
    if (broken) return classes;
    context.__plivarInput = classes;
    try {
      return String(call.runInContext(context, { timeout: MERGE_LIMIT_MS }));
    } catch {
      // A merge that throws or runs away is no merge: the classes stand as written.
      broken = true;
      return classes;
    }
  };
}

function freshMerge(key: string, load: (stamps: Map<string, string>) => ClassMerge | undefined): ClassMerge | undefined {
  const known = loaded.get(key);
  if (known && unchanged(known)) return known.merge;
  const stamps = new Map<string, string>();
  const merge = load(stamps);
  loaded.set(key, { stamps, merge });
  return merge;
}

/**
 * Whether the helper module could merge: it names a merge (tailwind-merge,
 * twMerge, a merge of its own) or takes its cn from another project file.
 * An unreadable helper is given the benefit of the doubt.
 */
function mayMerge(helper: string): boolean {
  let text: string;
  try {
    text = fs.readFileSync(helper, "utf8");
  } catch {
    return true;
  }
  return /merge/i.test(text) || /\bfrom\s*["'](?:\.|@\/|~\/|#)/.test(text) || /\brequire\s*\(/.test(text);
}

/**
 * The merge of the project at `root`: the `cn` export of `helper` (the module
 * a component imports `cn` from) when it loads and gives one, else
 * `twMerge` of the installed tailwind-merge; undefined without either.
 */
export function projectClassMerge(root: string, helper?: string, resolveProject?: ProjectModuleResolver): ClassMerge | undefined {
  if (helper) {
    // A helper that only joins its arguments merges nothing, and telling so
    // from its text spares the engine loading TypeScript to run it.
    if (!mayMerge(helper)) return undefined;
    const own = freshMerge(`${root}\0${helper}`, (stamps) => loadMerge(root, helper, (exports) => exports?.cn, resolveProject, stamps));
    if (own) return own;
  }
  let file: string;
  try {
    file = projectRequire(root).resolve("tailwind-merge");
  } catch {
    loaded.delete(root);
    return undefined;
  }
  return freshMerge(root, (stamps) => loadMerge(root, file, (exports) => exports?.twMerge ?? (exports?.default as Record<string, unknown> | undefined)?.twMerge, undefined, stamps));
}

/**
 * The specifier `cn` is imported from in a module's program, when the
 * module calls a `cn` of its own project rather than of a package.
 */
export function mergeHelperSpecifier(program: { body?: unknown[] } | undefined): string | undefined {
  for (const statement of (program?.body ?? []) as Array<Record<string, any>>) {
    if (statement.type !== "ImportDeclaration" || statement.importKind === "type") continue;
    const named = (statement.specifiers ?? []).some((s: Record<string, any>) => s.type === "ImportSpecifier" && s.local?.name === "cn");
    if (named) return String(statement.source.value);
  }
  return undefined;
}
