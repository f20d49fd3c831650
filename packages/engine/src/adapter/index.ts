import * as fs from "node:fs";
import * as path from "node:path";

/**
 * Next.js adapter (named by NEXT_ADAPTER_PATH). Next.js loads the project's
 * own next.config and then hands the result to `modifyConfig`; in the dev
 * server phase we add our JSX loader for the project's .tsx/.jsx files. The
 * user's files stay untouched: the loader works on what the bundler reads.
 */

export const name = "plivar-engine";

const LOADER = path.join(__dirname, "..", "loader", "index.js");
const DEV_PHASE = "phase-development-server";
// eslint-disable-next-line @typescript-eslint/no-explicit-any
type Config = Record<string, any>;

export function projectRoot(ctx?: { projectDir?: unknown }): string {
  // Loader options must be plain JSON: an undefined value breaks the rule, and
  // some Next.js releases pass no projectDir.
  const fromEnv = process.env.PLIVAR_ENGINE_PROJECT_ROOT;
  if (fromEnv) return fromEnv;
  if (typeof ctx?.projectDir === "string" && ctx.projectDir) return ctx.projectDir;
  return process.cwd();
}

export function addInstrumentation(config: Config, root: string): Config {
  const turbopack = (config.turbopack ??= {});
  const rules = (turbopack.rules ??= {});
  // No `as`: the loader hands back the same kind of source it was given, and
  // Turbopack puts the whole file name in place of the `*` of a rename, so
  // `as: "*.tsx"` turns page.tsx into page.tsx.tsx. Some Next.js releases then
  // resolve a client component by that name and find nothing. Our rule goes
  // first; the project's own rules for the same files run after it.
  for (const glob of ["*.tsx", "*.jsx"]) {
    const rule = { condition: { not: "foreign" }, loaders: [{ loader: LOADER, options: { root } }] };
    const existing = rules[glob];
    rules[glob] = existing === undefined ? rule : [rule, ...(Array.isArray(existing) ? existing : [existing])];
  }

  const userWebpack = config.webpack;
  // eslint-disable-next-line @typescript-eslint/no-explicit-any
  config.webpack = (webpackConfig: any, options: any) => {
    const out = typeof userWebpack === "function" ? userWebpack(webpackConfig, options) : webpackConfig;
    out.module.rules.push({
      test: /\.(tsx|jsx)$/,
      exclude: /[\\/]node_modules[\\/]/,
      enforce: "pre",
      use: [{ loader: LOADER, options: { root } }],
    });
    return out;
  };

  // Next.js writes AGENTS.md into the project unless told not to. Where the
  // project has no AGENTS.md we switch that off, so nothing appears; an
  // existing AGENTS.md is the user's and keeps whatever Next.js does with it.
  if (!fs.existsSync(path.join(root, "AGENTS.md"))) {
    if (config.agentRules === undefined) config.agentRules = false;
    if (config.experimental && typeof config.experimental === "object") config.experimental.agentUpgrade = false;
  }

  // Turbopack's plugin runtime strategy stays the project's (child processes
  // by default). With worker threads, once our loader and PostCSS both have a
  // pool, an edit that recompiles a page and its stylesheet at once can hand a
  // task to the other pool's thread: PostCSS then parses the page ("Unknown
  // word") and the loader runner gets the stylesheet's arguments, and the
  // canvas shows a build error until the next change of the file.
  return config;
}

export async function modifyConfig(config: Config, ctx?: { phase?: string; projectDir?: unknown }): Promise<Config> {
  if (ctx?.phase !== DEV_PHASE) return config;
  return addInstrumentation(config, projectRoot(ctx));
}
