/**
 * A Tailwind CSS 3 project's own `tailwindcss`, reached through the project's
 * `node_modules`, and its `tailwind.config.*`. Both the utility compiler and
 * the breakpoints of the class reports read the config through these, so a
 * project sees one reading of its theme.
 */
import * as fs from "node:fs";
import { createRequire } from "node:module";
import * as path from "node:path";

/** The parts of Tailwind CSS v3 the engine goes through, all there since 3.0. */
export interface Tailwind3 {
  postcss: {
    parse(css: string, options?: { from?: string }): unknown;
  };
  resolveConfig(config: unknown): unknown;
  /** The config module's exports (its `default` for an ES module). */
  loadConfig(file: string): unknown;
  /** The config file and the local modules it requires. */
  configDependencies(file: string): string[];
  createContext(config: unknown, changedContent: unknown[], root: unknown): { changedContent: unknown[] };
  processTailwindFeatures(
    setupContext: () => () => unknown,
  ): (root: unknown, result: { messages: unknown[]; opts: { from?: string } }) => Promise<void>;
}

export const TAILWIND_CONFIG_NAMES = ["tailwind.config.js", "tailwind.config.cjs", "tailwind.config.mjs", "tailwind.config.ts", "tailwind.config.cts", "tailwind.config.mts"];

export function projectRequire(root: string): NodeJS.Require {
  return createRequire(path.join(root, "package.json"));
}

/** The version of the project's installed `tailwindcss`, if any. */
export function tailwindVersion(root: string): string | undefined {
  try {
    return String(projectRequire(root)("tailwindcss/package.json").version ?? "");
  } catch {
    return undefined;
  }
}

/** The project's `tailwind.config.*`, if it has one. */
export function tailwindConfigFile(root: string): string | undefined {
  return TAILWIND_CONFIG_NAMES.map((name) => path.join(root, name)).find((file) => fs.existsSync(file));
}

/** The project's own Tailwind CSS 3, or undefined when it has another (or none). */
export function tailwind3(root: string): Tailwind3 | undefined {
  if (!tailwindVersion(root)?.startsWith("3.")) return undefined;
  try {
    const packageDir = path.dirname(projectRequire(root).resolve("tailwindcss/package.json"));
    const tailwindRequire = createRequire(path.join(packageDir, "package.json"));
    const lib = (rel: string) => {
      const module = tailwindRequire(`./lib/${rel}`);
      return module.default ?? module;
    };
    const dependencies = (() => {
      try {
        return lib("lib/getModuleDependencies") as (file: string) => Iterable<string | { file: string }>;
      } catch {
        return undefined;
      }
    })();
    let loadConfig: (file: string) => unknown;
    try {
      loadConfig = tailwindRequire("./loadConfig");
    } catch {
      // Before 3.3 a config is a CommonJS module.
      loadConfig = (file) => require(file);
    }
    return {
      postcss: tailwindRequire("postcss"),
      resolveConfig: tailwindRequire("./resolveConfig"),
      loadConfig,
      configDependencies: (file) => {
        const found = dependencies ? [...dependencies(file)].map((d) => (typeof d === "string" ? d : d.file)) : [];
        return found.includes(file) ? found : [file, ...found];
      },
      createContext: tailwindRequire("./lib/lib/setupContextUtils").createContext,
      processTailwindFeatures: lib("processTailwindFeatures"),
    };
  } catch {
    return undefined;
  }
}

/**
 * The config resolved as the project's build resolves it (defaults, presets,
 * `extend`), read afresh from disk: modules a config loaded earlier are
 * dropped from the require cache first. A config that does not load throws.
 */
export function resolvedTailwind3Config(tailwind: Tailwind3, config: string | undefined): unknown {
  if (config) for (const file of tailwind.configDependencies(config)) delete require.cache[file];
  const loaded = config ? tailwind.loadConfig(config) : {};
  return tailwind.resolveConfig((loaded as { default?: unknown })?.default ?? loaded);
}
