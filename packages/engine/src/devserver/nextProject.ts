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

export type InstrumentationMode = "adapter" | "shadow";

export function chooseMode(projectRoot: string, next: NextInstall, forced: string | undefined): { mode: InstrumentationMode; why: string } {
  if (forced === "shadow") return { mode: "shadow", why: "forced by PLIVAR_ENGINE_INSTRUMENTATION=shadow" };
  if (next.major < 16) return { mode: "shadow", why: `Next.js ${next.version} has no adapter hook` };
  if (configMentions(projectRoot, "adapterPath")) return { mode: "shadow", why: "the project's next.config sets its own adapterPath" };
  return { mode: "adapter", why: `Next.js ${next.version} loads our adapter` };
}
