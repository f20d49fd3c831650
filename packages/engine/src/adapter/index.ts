import * as fs from "node:fs";
import * as path from "node:path";
import { configMentions } from "../devserver/nextProject";

/**
 * Next.js adapter (named by NEXT_ADAPTER_PATH). Next.js loads the project's
 * own next.config and then hands the result to `modifyConfig`; in the dev
 * server phase we add our JSX loader for the project's .tsx/.jsx files. The
 * user's files stay untouched: the loader works on what the bundler reads.
 */

export const name = "plivar-engine";

const LOADER = path.join(__dirname, "..", "loader", "index.js");
const DEV_PHASE = "phase-development-server";
// Node.js releases whose worker-thread teardown can abort a process holding a
// native addon's threadsafe function; Next.js itself refuses worker threads there.
const WORKER_TEARDOWN_FAULT = [24, 13, 1];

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

export function workerThreadsSafe(nodeVersion: string): boolean {
  const parts = nodeVersion.replace(/^v/, "").split(/[.-]/).slice(0, 3).map(Number);
  for (let i = 0; i < WORKER_TEARDOWN_FAULT.length; i++) {
    const part = parts[i] ?? 0;
    if (Number.isNaN(part)) return false;
    if (part !== WORKER_TEARDOWN_FAULT[i]) return part < WORKER_TEARDOWN_FAULT[i];
  }
  return false;
}

export function addInstrumentation(config: Config, root: string, nodeVersion = process.versions.node): Config {
  const turbopack = (config.turbopack ??= {});
  const rules = (turbopack.rules ??= {});
  for (const glob of ["*.tsx", "*.jsx"]) {
    const rule = { condition: { not: "foreign" }, loaders: [{ loader: LOADER, options: { root } }], as: glob };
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

  // Our loader makes Turbopack start its pool for JavaScript loaders on the
  // first page. As child processes, each a Node.js boot, that start costs a
  // second or more of that page's first compile; worker threads start within
  // the dev server's own process. Next.js defaults to child processes and
  // checks its own setting before this hook runs, so the Node.js releases it
  // guards against are checked here. A strategy the project's config names is
  // kept: by now Next.js's default can't be told from a choice.
  if (!configMentions(root, "turbopackPluginRuntimeStrategy") && workerThreadsSafe(nodeVersion)) {
    const experimental = config.experimental && typeof config.experimental === "object" ? config.experimental : (config.experimental = {});
    experimental.turbopackPluginRuntimeStrategy = "workerThreads";
  }
  return config;
}

export async function modifyConfig(config: Config, ctx?: { phase?: string; projectDir?: unknown }): Promise<Config> {
  if (ctx?.phase !== DEV_PHASE) return config;
  return addInstrumentation(config, projectRoot(ctx));
}
