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
 * One command of a shell script (a pipeline counts as one): its words with
 * quotes taken off, its text as the script writes it, and the operator after
 * it (`&&`, `||`, `;`, `&`, or "" at the end).
 */
interface ScriptCommand {
  words: string[];
  text: string;
  then: string;
}

/** Splits a package.json script into its commands as a POSIX shell would, quotes and all. */
function scriptCommands(script: string): ScriptCommand[] {
  const commands: ScriptCommand[] = [];
  let words: string[] = [];
  let word: string | undefined;
  let start = 0;
  const flush = () => {
    if (word !== undefined) words.push(word);
    word = undefined;
  };
  const end = (at: number, then: string) => {
    flush();
    const text = script.slice(start, at).replace(/^[\s(]+|[\s)]+$/g, "");
    if (words.length > 0) commands.push({ words, text, then });
    words = [];
  };
  for (let i = 0; i < script.length; i++) {
    const c = script[i];
    if (c === "'" || c === '"') {
      const close = c === "'" ? script.indexOf("'", i + 1) : closingDoubleQuote(script, i + 1);
      const inner = script.slice(i + 1, close < 0 ? script.length : close);
      word = (word ?? "") + (c === '"' ? inner.replace(/\\(["\\$`])/g, "$1") : inner);
      i = close < 0 ? script.length : close;
    } else if (c === "\\") {
      word = (word ?? "") + (script[i + 1] ?? "");
      i++;
    } else if (/\s/.test(c)) {
      flush();
    } else if (c === "(" || c === ")") {
      flush();
    } else if ((c === "&" || c === "|" || c === ";") && !(c === "&" && (script[i - 1] === ">" || script[i + 1] === ">"))) {
      const two = script.slice(i, i + 2);
      if (c === "|" && two !== "||") {
        // A pipeline runs as one command: `next dev | pino-pretty`.
        flush();
        words.push("|");
        continue;
      }
      const op = two === "&&" || two === "||" ? two : c;
      end(i, op);
      i += op.length - 1;
      start = i + 1;
    } else {
      word = (word ?? "") + c;
    }
  }
  end(script.length, "");
  return commands;
}

function closingDoubleQuote(script: string, from: number): number {
  for (let i = from; i < script.length; i++) {
    if (script[i] === "\\") i++;
    else if (script[i] === '"') return i;
  }
  return -1;
}

/** A command's words from its program on: without leading `NAME=value` settings, `env` or `cross-env`. */
function programWords(words: string[]): string[] {
  let i = 0;
  while (i < words.length && (/^[A-Za-z_][A-Za-z0-9_]*=/.test(words[i]) || ["env", "cross-env"].includes(path.basename(words[i])))) i++;
  return words.slice(i);
}

/** Where `next dev` stands in a command's words, or -1. */
function nextDevAt(words: string[]): number {
  return words.findIndex((w, i) => (w === "next" || w.endsWith("/next")) && words[i + 1] === "dev");
}

/**
 * The bundler flags that a `dev` script passes to `next dev` (`next dev
 * --turbopack -p 3001` gives `["--turbopack"]`), in their order. Only the
 * command that runs `next dev` counts, not one chained before or after it.
 */
export function bundlerFlagsOf(script: string): string[] {
  for (const { words } of scriptCommands(script)) {
    const at = nextDevAt(words);
    if (at >= 0) return words.slice(at + 2).filter((w) => BUNDLER_FLAGS.includes(w));
  }
  return [];
}

function devScriptOf(projectRoot: string): { dev?: string; scripts: Record<string, string> } {
  try {
    const scripts = JSON.parse(fs.readFileSync(path.join(projectRoot, "package.json"), "utf8"))?.scripts;
    if (!scripts || typeof scripts !== "object") return { scripts: {} };
    return { dev: typeof scripts.dev === "string" ? scripts.dev : undefined, scripts };
  } catch {
    return { scripts: {} };
  }
}

/** The bundler flags of the project's own `dev` script; none when it has none or cannot be read. */
export function devScriptBundlerFlags(projectRoot: string): string[] {
  const { dev } = devScriptOf(projectRoot);
  return dev === undefined ? [] : bundlerFlagsOf(dev);
}

/**
 * What a project's `dev` script runs beside `next dev`, which the engine does
 * not start: it runs only `next dev`. `scripts` names package.json scripts
 * (`db-server:file` of `run-p db-server:file dev:*`); `commands` are other
 * commands as the script writes them, ready for a terminal in the project
 * folder (`npx json-server db.json` for `json-server db.json & next dev`).
 */
export interface DevCompanions {
  scripts: string[];
  commands: string[];
}

const RUNNERS: Record<string, { run: string[]; bare: boolean }> = {
  npm: { run: ["run", "run-script"], bare: false },
  pnpm: { run: ["run"], bare: true },
  yarn: { run: ["run"], bare: true },
  bun: { run: ["run"], bare: false },
};

/** Options of npm-run-all and of concurrently that take the next word as their value. */
const NPM_RUN_ALL_VALUES = new Set(["--max-parallel", "--npm-path"]);
const CONCURRENTLY_VALUES = new Set([
  "-n", "--names", "--name-separator", "-s", "--success", "--hide", "-p", "--prefix", "-c", "--prefix-colors",
  "-l", "--prefix-length", "-t", "--timestamp-format", "--kill-signal", "--restart-tries", "--restart-after",
  "--default-input-target", "-m", "--max-processes", "--cwd", "--pad-prefix",
]);

class DevScriptReader {
  constructor(
    private readonly scripts: Record<string, string>,
    private readonly hasLocalBin: (name: string) => boolean,
  ) {}

  /** Whether `script` runs `next dev`, and what it runs beside it. */
  read(script: string, depth = 0): { runsNext: boolean; companions: DevCompanions } {
    const commands = scriptCommands(script);
    const units = commands.map((c) => this.unit(c.words, depth));
    const at = units.findIndex((u) => u.runsNext);
    const companions: DevCompanions = { scripts: [], commands: [] };
    if (at < 0) return { runsNext: false, companions };
    const beside = (i: number) => {
      const named = this.scriptCalled(commands[i].words);
      if (named !== undefined) companions.scripts.push(named);
      else if (!["wait", "true", ":"].includes(programWords(commands[i].words)[0])) companions.commands.push(this.terminalCommand(commands[i]));
    };
    // Jobs sent to the background before it run beside it; so do the
    // commands of an `&` chain that sends `next dev` itself there.
    for (let i = 0; i < at; i++) if (commands[i].then === "&") beside(i);
    for (let i = at; i + 1 < commands.length && commands[i].then === "&"; i++) beside(i + 1);
    merge(companions, units[at].companions);
    return { runsNext: true, companions };
  }

  private unit(words: string[], depth: number): { runsNext: boolean; companions: DevCompanions } {
    const none = { scripts: [], commands: [] };
    if (nextDevAt(words) >= 0) return { runsNext: true, companions: none };
    if (depth > 8) return { runsNext: false, companions: none };
    const named = this.scriptCalled(words);
    if (named !== undefined) return this.read(this.scripts[named], depth + 1);
    words = programWords(words);
    const program = path.basename(words[0] ?? "");
    if (program === "run-p" || program === "run-s" || program === "npm-run-all") {
      // npm-run-all runs its groups one after another, each in parallel after -p.
      const groups = [{ parallel: program === "run-p", names: [] as string[] }];
      for (let i = 1; i < words.length; i++) {
        const a = words[i];
        if (a === "--") break;
        if (["-p", "--parallel", "-s", "--sequential", "--serial"].includes(a)) groups.push({ parallel: a === "-p" || a === "--parallel", names: [] });
        else if (a.startsWith("-")) i += NPM_RUN_ALL_VALUES.has(a) ? 1 : 0;
        else groups[groups.length - 1].names.push(...this.matching(a.split(/\s+/)[0], false));
      }
      for (const group of groups) {
        const found = group.parallel ? this.parallel([group.names], depth) : this.first(group.names, depth);
        if (found.runsNext) return found;
      }
      return { runsNext: false, companions: none };
    }
    if (program === "concurrently") {
      const groups = this.commandsOf(words.slice(1)).map((command) => {
        const shorthand = /^(npm|pnpm|yarn|bun):(.+)$/.exec(command);
        if (shorthand) return this.matching(shorthand[2].split(/\s+/)[0], true);
        const inner = scriptCommands(command);
        const named = inner.length === 1 ? this.scriptCalled(inner[0].words) : undefined;
        return named !== undefined ? [named] : command;
      });
      return this.parallel(groups, depth);
    }
    return { runsNext: false, companions: none };
  }

  /** The first of scripts run one after another that runs `next dev`: those before it have ended by then. */
  private first(names: string[], depth: number): { runsNext: boolean; companions: DevCompanions } {
    for (const name of names) {
      const found = this.read(this.scripts[name], depth + 1);
      if (found.runsNext) return found;
    }
    return { runsNext: false, companions: { scripts: [], commands: [] } };
  }

  /** Scripts (names) and commands run at once; the one that runs `next dev` has the others beside it. */
  private parallel(groups: (string[] | string)[], depth: number): { runsNext: boolean; companions: DevCompanions } {
    const companions: DevCompanions = { scripts: [], commands: [] };
    let runsNext = false;
    for (const group of groups) {
      if (typeof group === "string") {
        const inner = this.read(group, depth + 1);
        if (inner.runsNext) {
          runsNext = true;
          merge(companions, inner.companions);
        } else {
          companions.commands.push(this.terminalCommand(scriptCommands(group)[0] ?? { words: [], text: group, then: "" }, group));
        }
        continue;
      }
      for (const name of group) {
        const inner = this.read(this.scripts[name], depth + 1);
        if (inner.runsNext) {
          runsNext = true;
          merge(companions, inner.companions);
        } else {
          companions.scripts.push(name);
        }
      }
    }
    return runsNext ? { runsNext, companions } : { runsNext, companions: { scripts: [], commands: [] } };
  }

  /** concurrently's commands: its arguments that are not options nor their values. */
  private commandsOf(args: string[]): string[] {
    const out: string[] = [];
    for (let i = 0; i < args.length; i++) {
      const a = args[i];
      if (a === "--") break;
      if (a.startsWith("-")) i += CONCURRENTLY_VALUES.has(a) ? 1 : 0;
      else out.push(a);
    }
    return out;
  }

  /**
   * The scripts a pattern names, in package.json's order: npm-run-all's `*`
   * stops at a `:` and its `**` does not; concurrently's `*` matches anything.
   */
  private matching(pattern: string, anyWildcard: boolean): string[] {
    if (!pattern.includes("*")) return typeof this.scripts[pattern] === "string" ? [pattern] : [];
    const source = pattern
      .split(/(\*\*|\*)/)
      .map((part) => (part === "**" ? ".*" : part === "*" ? (anyWildcard ? ".*" : "[^:]*") : part.replace(/[.+?^${}()|[\]\\]/g, "\\$&")))
      .join("");
    const re = new RegExp(`^${source}$`);
    return Object.keys(this.scripts).filter((name) => re.test(name) && typeof this.scripts[name] === "string");
  }

  /** The package.json script a command runs through its package manager (`npm run db`, `yarn db`). */
  private scriptCalled(all: string[]): string | undefined {
    const words = programWords(all);
    const runner = RUNNERS[path.basename(words[0] ?? "")];
    if (!runner) return undefined;
    let name = words[1];
    if (runner.run.includes(name ?? "")) name = words[2];
    else if (!runner.bare) return undefined;
    return name !== undefined && typeof this.scripts[name] === "string" ? name : undefined;
  }

  /** A command as a terminal in the project folder runs it: the project's own tools through npx. */
  private terminalCommand(command: ScriptCommand, text = command.text): string {
    const program = programWords(command.words)[0];
    const at = program === undefined ? -1 : text.indexOf(program);
    if (at < 0 || program.includes("/") || !this.hasLocalBin(program)) return text.trim();
    return `${text.slice(0, at)}npx ${text.slice(at)}`.trim();
  }
}

function merge(into: DevCompanions, from: DevCompanions): void {
  for (const s of from.scripts) if (!into.scripts.includes(s)) into.scripts.push(s);
  for (const c of from.commands) if (!into.commands.includes(c)) into.commands.push(c);
}

/** What `dev` of `scripts` runs beside `next dev`; nothing when it runs no `next dev` at all. */
export function companionsOf(scripts: Record<string, string>, hasLocalBin: (name: string) => boolean = () => false): DevCompanions {
  const dev = scripts.dev;
  if (typeof dev !== "string") return { scripts: [], commands: [] };
  return new DevScriptReader(scripts, hasLocalBin).read(dev).companions;
}

/** What the project's own `dev` script runs beside `next dev`, which the engine does not start. */
export function devScriptCompanions(projectRoot: string): DevCompanions {
  const { scripts } = devScriptOf(projectRoot);
  return companionsOf(scripts, (name) => fs.existsSync(path.join(projectRoot, "node_modules", ".bin", name)));
}

export type InstrumentationMode = "adapter" | "shadow";

export function chooseMode(projectRoot: string, next: NextInstall, forced: string | undefined): { mode: InstrumentationMode; why: string } {
  if (forced === "shadow") return { mode: "shadow", why: "forced by PLIVAR_ENGINE_INSTRUMENTATION=shadow" };
  if (next.major < 16) return { mode: "shadow", why: `Next.js ${next.version} has no adapter hook` };
  if (configMentions(projectRoot, "adapterPath")) return { mode: "shadow", why: "the project's next.config sets its own adapterPath" };
  return { mode: "adapter", why: `Next.js ${next.version} loads our adapter` };
}
