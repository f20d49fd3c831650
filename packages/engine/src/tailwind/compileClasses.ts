/**
 * Compiles utility classes with the project's own Tailwind CSS, so that the
 * canvas can style a class the page has not used before while the
 * development server is still rebuilding the page's stylesheet.
 *
 * Only what the project itself would compile is used: its installed
 * `tailwindcss` (v4, through the `@tailwindcss/node` the project installs with
 * it) and its stylesheet entry (the one that imports "tailwindcss"), with the
 * plugins and sources that entry names. Anything else (Tailwind CSS v3, no
 * entry, a compile error) answers `undefined`: the page then simply waits for
 * its own rebuild. Nothing is written to the project.
 */
import * as fs from "node:fs";
import { createRequire } from "node:module";
import * as path from "node:path";
import { tokenStylesheets } from "../design/designSystem";
import { rulesForCandidates } from "./utilityRules";

interface TailwindNode {
  compile(
    css: string,
    options: { base: string; from?: string; onDependency: (file: string) => void },
  ): Promise<{ build(candidates: string[]): string }>;
}

interface Compiler {
  entry: string;
  /** Every file the entry read, with its modification time then. */
  inputs: Map<string, number>;
  build(candidates: string[]): string;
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
      return rulesForCandidates(compiler.build(classes), classes) || undefined;
    } catch {
      return undefined;
    }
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
    const tailwind = this.tailwindNode();
    const entry = tailwind && this.entry();
    if (!tailwind || !entry) {
      this.unsupported = true;
      return undefined;
    }
    const inputs = new Map<string, number>([[entry, modifiedAt(entry)]]);
    try {
      const css = fs.readFileSync(entry, "utf8");
      const compiled = await tailwind.compile(css, {
        base: path.dirname(entry),
        from: entry,
        onDependency: (file) => inputs.set(file, modifiedAt(file)),
      });
      this.failedInputs = undefined;
      this.compiler = { entry, inputs, build: (candidates) => compiled.build(candidates), built: 0 };
      return this.compiler;
    } catch {
      // A stylesheet that does not compile now may after the user's next edit.
      this.failedInputs = inputs;
      return undefined;
    }
  }

  private tailwindNode(): TailwindNode | undefined {
    try {
      const projectRequire = createRequire(path.join(this.root, "package.json"));
      const version = String(projectRequire("tailwindcss/package.json").version ?? "");
      if (!version.startsWith("4.")) return undefined;
      const node = projectRequire("@tailwindcss/node") as Partial<TailwindNode>;
      return typeof node.compile === "function" ? (node as TailwindNode) : undefined;
    } catch {
      return undefined;
    }
  }

  private entry(): string | undefined {
    for (const rel of tokenStylesheets(this.root)) {
      const abs = path.join(this.root, rel);
      try {
        if (/@import\s+["']tailwindcss["']/.test(fs.readFileSync(abs, "utf8"))) return abs;
      } catch {
        // vanished
      }
    }
    return undefined;
  }
}
