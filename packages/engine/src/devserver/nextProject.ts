import * as fs from "node:fs";
import * as path from "node:path";

export const CONFIG_FILES = ["next.config.js", "next.config.mjs", "next.config.cjs", "next.config.ts", "next.config.mts", "next.config.cts"];

export interface NextInstall {
  /** Directory of the installed `next` package. */
  dir: string;
  version: string;
  major: number;
  /** The CLI script we run with our own Node.js. */
  bin: string;
}

/** The project's own Next.js, found from the project folder like Node.js would. */
export function findNext(projectRoot: string): NextInstall | undefined {
  let pkgJson: string;
  try {
    pkgJson = require.resolve("next/package.json", { paths: [projectRoot] });
  } catch {
    return undefined;
  }
  const dir = path.dirname(pkgJson);
  const version = String(JSON.parse(fs.readFileSync(pkgJson, "utf8")).version ?? "0.0.0");
  const major = Number.parseInt(version.split(".")[0], 10) || 0;
  return { dir, version, major, bin: path.join(dir, "dist", "bin", "next") };
}

export function configFile(projectRoot: string): string | undefined {
  return CONFIG_FILES.find((f) => fs.existsSync(path.join(projectRoot, f)));
}

/**
 * Whether the project's config names a setting, say an adapter of its own,
 * which would take the place of ours. Read as text: the engine never runs
 * project code other than its dev server.
 */
export function configMentions(projectRoot: string, setting: string): boolean {
  const file = configFile(projectRoot);
  if (!file) return false;
  try {
    return new RegExp(`\\b${setting}\\b`).test(fs.readFileSync(path.join(projectRoot, file), "utf8"));
  } catch {
    return false;
  }
}

/** The flags of `next dev` that choose its bundler. */
export const BUNDLER_FLAGS: readonly string[] = ["--turbopack", "--turbo", "--webpack"];

/**
 * The bundler flags that a `dev` script passes to `next dev` (`next dev
 * --turbopack -p 3001` gives `["--turbopack"]`), in their order. Only the
 * command that runs `next dev` counts, not one chained before or after it.
 */
export function bundlerFlagsOf(script: string): string[] {
  for (const command of script.split(/&&|\|\||[;|&]/)) {
    const words = command.trim().split(/\s+/).map((w) => w.replace(/^["']|["']$/g, ""));
    const at = words.findIndex((w, i) => (w === "next" || w.endsWith("/next")) && words[i + 1] === "dev");
    if (at >= 0) return words.slice(at + 2).filter((w) => BUNDLER_FLAGS.includes(w));
  }
  return [];
}

/** The bundler flags of the project's own `dev` script; none when it has none or cannot be read. */
export function devScriptBundlerFlags(projectRoot: string): string[] {
  try {
    const script = JSON.parse(fs.readFileSync(path.join(projectRoot, "package.json"), "utf8"))?.scripts?.dev;
    return typeof script === "string" ? bundlerFlagsOf(script) : [];
  } catch {
    return [];
  }
}

export type InstrumentationMode = "adapter" | "shadow";

export function chooseMode(projectRoot: string, next: NextInstall, forced: string | undefined): { mode: InstrumentationMode; why: string } {
  if (forced === "shadow") return { mode: "shadow", why: "forced by PLIVAR_ENGINE_INSTRUMENTATION=shadow" };
  if (next.major < 16) return { mode: "shadow", why: `Next.js ${next.version} has no adapter hook` };
  if (configMentions(projectRoot, "adapterPath")) return { mode: "shadow", why: "the project's next.config sets its own adapterPath" };
  return { mode: "adapter", why: `Next.js ${next.version} loads our adapter` };
}
