import * as fs from "node:fs";
import * as path from "node:path";
import { instrument } from "../core/instrument";
import { isIgnoredRel, toPosix } from "../core/paths";

function realpath(p: string): string {
  try {
    return fs.realpathSync(p);
  } catch {
    return path.resolve(p);
  }
}

/**
 * Webpack/Turbopack loader: adds the source attributes to the project's own
 * .tsx/.jsx files. Anything outside the project root, in an ignored folder,
 * or that does not parse passes through unchanged (Next.js then shows its
 * own syntax error).
 */
// eslint-disable-next-line @typescript-eslint/no-explicit-any
function plivarLoader(this: any, source: string, inputMap?: unknown): void {
  this.cacheable?.();
  const options = (typeof this.getOptions === "function" ? this.getOptions() : this.query) ?? {};
  const root = realpath(typeof options.root === "string" && options.root ? options.root : process.env.PLIVAR_ENGINE_PROJECT_ROOT || process.cwd());
  const resource: string = this.resourcePath ?? "";
  const rel = path.relative(root, realpath(resource));
  if (!resource || rel.startsWith("..") || path.isAbsolute(rel)) return this.callback(null, source, inputMap);
  const relFile = toPosix(rel);
  if (isIgnoredRel(relFile) || !/\.(tsx|jsx)$/.test(relFile)) return this.callback(null, source, inputMap);
  const result = instrument(source, relFile, resource);
  if (!result) return this.callback(null, source, inputMap);
  this.callback(null, result.code, JSON.parse(result.map.toString()));
}

export = plivarLoader;
