/**
 * Compiles utility classes with the project's own Tailwind CSS, so that the
 * canvas can style a class the page has not used before while the
 * development server is still rebuilding the page's stylesheet.
 *
 * Only what the project itself would compile is used: its installed
 * `tailwindcss`, and for v4 (through the `@tailwindcss/node` the project
 * installs with it) its stylesheet entry (the one that imports "tailwindcss")
 * with the plugins and sources that entry names; for v3 its
 * `tailwind.config.*` (theme, plugins, prefix, dark mode) and the layers its
 * stylesheet entry (the one with `@tailwind` directives) adds. Anything else
 * (no Tailwind CSS, no entry, a compile error) answers `undefined`: the page
 * then simply waits for its own rebuild. Nothing is written to the project.
 */
import * as fs from "node:fs";
import * as path from "node:path";
import { tokenStylesheets } from "../design/designSystem";
import { projectRequire, resolvedTailwind3Config, tailwind3, tailwindConfigFile, tailwindVersion } from "./tailwind3";
import { rulesForCandidates, unlayeredRulesForCandidates } from "./utilityRules";

interface TailwindNode {
  compile(
    css: string,
    options: { base: string; from?: string; onDependency: (file: string) => void },
  ): Promise<{ build(candidates: string[]): string }>;
}

interface Compiler {
  /** Every file the compiler read, with its modification time then. */
  inputs: Map<string, number>;
  /** The rules for these candidates, cut down to what the page lacks. */
  build(candidates: string[]): Promise<string>;
  built: number;
}


const MAX_CLASSES = 200;
const MAX_CLASS_LENGTH = 200;
/** `build` keeps every class it has seen; a fresh compiler keeps answers small. */
const REBUILD_AFTER_CLASSES = 2000;

function modifiedAt(file: string): number {
  try {
    return fs.statSync(file).mtimeMs;
  } catch {
    return -1;
  }
}

/** The utility classes worth compiling from a request's list. */
export function compilableClasses(classes: unknown): string[] {
  if (!Array.isArray(classes)) return [];
  const kept = new Set<string>();
  for (const value of classes) {
    if (typeof value !== "string" || value.length === 0 || value.length > MAX_CLASS_LENGTH || /\s/.test(value)) continue;
    kept.add(value);
    if (kept.size >= MAX_CLASSES) break;
  }
  return [...kept];
}

export class ClassCompiler {
  private compiler?: Compiler;
  private loading?: Promise<Compiler | undefined>;
  /** Set once the project turned out not to support this; never retried. */
  private unsupported = false;
  /** The inputs of a compile that failed: tried again once one of them changes. */
  private failedInputs?: Map<string, number>;

  constructor(private readonly root: string) {}

  /** Starts loading the compiler, so the first edit does not wait for it. */
  warm(): void {
    void this.current().catch(() => undefined);
  }

  /**
   * The rules for these classes (with the theme values they use), without
   * what the page's own stylesheet already has; undefined when there are none.
   */
  async compile(classes: string[]): Promise<string | undefined> {
    if (classes.length === 0) return undefined;
    const compiler = await this.current();
    if (!compiler) return undefined;
    try {
      compiler.built += classes.length;
      return (await compiler.build(classes)) || undefined;
    } catch {
      return undefined;
    }
  }

  /**
   * The classes the project's own Tailwind CSS makes a rule of, in the order
   * asked, each compiled on its own; undefined when the project cannot say
   * (no compiler, or one that fails). What the inspector writes from a typed
   * value is checked here, so the project's own theme names count.
   */
  async known(classes: string[]): Promise<string[] | undefined> {
    const compiler = await this.current();
    if (!compiler) return undefined;
    const known: string[] = [];
    try {
      for (const candidate of classes) {
        compiler.built += 1;
        if (await compiler.build([candidate])) known.push(candidate);
      }
    } catch {
      return undefined;
    }
    return known;
  }

  private async current(): Promise<Compiler | undefined> {
    if (this.unsupported) return undefined;
    const compiler = this.compiler;
    if (compiler && compiler.built < REBUILD_AFTER_CLASSES && [...compiler.inputs].every(([file, at]) => modifiedAt(file) === at)) {
      return compiler;
    }
    this.compiler = undefined;
    if (this.failedInputs && [...this.failedInputs].every(([file, at]) => modifiedAt(file) === at)) return undefined;
    this.loading ??= this.load().finally(() => (this.loading = undefined));
    return this.loading;
  }

  private async load(): Promise<Compiler | undefined> {
    const version = tailwindVersion(this.root);
    const load = version?.startsWith("4.") ? this.loadVersion4() : version?.startsWith("3.") ? this.loadVersion3() : undefined;
    if (!load) {
      this.unsupported = true;
      return undefined;
    }
    return load;
  }

  private loadVersion4(): Promise<Compiler | undefined> | undefined {
    const tailwind = this.tailwindNode();
    const entry = tailwind && this.entry(/@import\s+["']tailwindcss["']/);
    if (!tailwind || !entry) return undefined;
    return this.compiled(new Map([[entry, modifiedAt(entry)]]), async (inputs) => {
      const compiled = await tailwind.compile(fs.readFileSync(entry, "utf8"), {
        base: path.dirname(entry),
        from: entry,
        onDependency: (file) => inputs.set(file, modifiedAt(file)),
      });
      return async (candidates) => rulesForCandidates(compiled.build(candidates), candidates);
    });
  }

  /**
   * Tailwind CSS v3 compiles from a context (the resolved config with its
   * plugins) that takes a second or more to set up; it is made once and each
   * build only hands it the new candidates, as its own watcher does with
   * changed content. The context keeps every candidate it has seen and
   * writes them all, so each answer is cut down to the ones asked for.
   */
  private loadVersion3(): Promise<Compiler | undefined> | undefined {
    const tailwind = tailwind3(this.root);
    const config = tailwindConfigFile(this.root);
    if (!tailwind) return undefined;
    const entry = this.entry(/@tailwind\b/);
    const inputs = new Map<string, number>();
    for (const file of [...(config ? tailwind.configDependencies(config) : []), ...(entry ? [entry] : [])]) inputs.set(file, modifiedAt(file));
    return this.compiled(inputs, async () => {
      const resolved = resolvedTailwind3Config(tailwind, config);
      // The entry's own `@layer components`/`utilities` classes are part of the context.
      const layers = tailwind.postcss.parse(entry ? fs.readFileSync(entry, "utf8") : "", { from: entry });
      const context = tailwind.createContext(resolved, [], layers);
      const process = tailwind.processTailwindFeatures(() => () => context);
      return async (candidates) => {
        context.changedContent = [{ content: candidates.join(" "), extension: "html" }];
        const root = tailwind.postcss.parse("@tailwind components;\n@tailwind utilities;\n@tailwind variants;\n") as { toString(): string };
        await process(root, { messages: [], opts: { from: undefined } });
        return unlayeredRulesForCandidates(root.toString(), candidates);
      };
    });
  }

  /** Makes a compiler over `inputs`; a failure is remembered until one of them changes. */
  private async compiled(
    inputs: Map<string, number>,
    make: (inputs: Map<string, number>) => Promise<(candidates: string[]) => Promise<string>>,
  ): Promise<Compiler | undefined> {
    try {
      const build = await make(inputs);
      this.failedInputs = undefined;
      this.compiler = { inputs, build, built: 0 };
      return this.compiler;
    } catch {
      // A stylesheet or config that does not compile now may after the user's next edit.
      this.failedInputs = inputs;
      return undefined;
    }
  }

  private tailwindNode(): TailwindNode | undefined {
    try {
      const node = projectRequire(this.root)("@tailwindcss/node") as Partial<TailwindNode>;
      return typeof node.compile === "function" ? (node as TailwindNode) : undefined;
    } catch {
      return undefined;
    }
  }

  /** The project's first stylesheet whose text matches `marker`. */
  private entry(marker: RegExp): string | undefined {
    for (const rel of tokenStylesheets(this.root)) {
      const abs = path.join(this.root, rel);
      try {
        if (marker.test(fs.readFileSync(abs, "utf8"))) return abs;
      } catch {
        // vanished
      }
    }
    return undefined;
  }
}
