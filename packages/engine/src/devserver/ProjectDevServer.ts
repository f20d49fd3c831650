import * as fs from "node:fs";
import * as path from "node:path";
import { DEV_SERVER_HOST, DevServer, childEnvironment, freePort } from "./DevServer";
import { chooseMode, DevCompanions, devScriptBundlerFlags, devScriptCompanions, findNext, InstrumentationMode } from "./nextProject";
import type { Shadow } from "./Shadow";
import { removalsFinished, removeLeftShadowCopies } from "./shadowCopies";
import { stopStaleDevServer } from "./staleDevServer";
import { takeEngineLock } from "./engineLock";
import { checkProjectFolder } from "../project/projectFolder";
import { diskFullAdvice, isCommitTemp, recoverChanges, RecoveredChange, rememberProjectRoot, tempBeside } from "../core/files";
import { confine, walkProjectTree } from "../core/paths";

// This module is what the command line loads before anything else of the
// engine: the dev server's first compile is the longest wait of an open, so it
// starts while the rest of the engine (parsers, the API server) is still
// loading. Keep its imports to Node.js's own modules and the light ones above.

/** How long the file that makes the dev server read its routes again stays: its watcher misses a shorter one. */
const RESCAN_HOLD_MS = 300;

/** The folder `rel` of `dir`, when it is one and lies in `dir` (a link may lead out of the project). */
function routeFolder(dir: string, rel: string): string | undefined {
  try {
    const { abs } = confine(fs.realpathSync(dir), rel);
    return fs.statSync(abs).isDirectory() ? abs : undefined;
  } catch {
    return undefined;
  }
}

export function engineDirOf(root: string): string {
  return path.join(root, ".plivar", "engine");
}

/** Replaces a file of .plivar/engine whole; a fresh temp file gets `mode` before it holds anything. */
export function writeEngineFile(root: string, name: string, value: string, mode: number): void {
  const file = path.join(engineDirOf(root), name);
  const tmp = `${file}.${process.pid}.tmp`;
  fs.rmSync(tmp, { force: true });
  try {
    fs.writeFileSync(tmp, `${value}\n`, { mode, flag: "wx" });
    fs.renameSync(tmp, file);
  } catch (e) {
    // A full disk leaves a partial file: it goes, and the error says why.
    fs.rmSync(tmp, { force: true });
    const advice = diskFullAdvice(e);
    throw advice ? new Error(`${name} could not be written in ${engineDirOf(root)}.${advice}`) : e;
  }
}

/**
 * Checks the project folder and makes the engine's own folder in it. Nothing
 * is written into a folder that is not a Next.js app; a dev server left
 * running by an engine that was killed outright is stopped first, as it holds
 * the project's .next folder and Next.js refuses to start a second one.
 */
export async function prepareEngineFolder(root: string, log: (line: string) => void): Promise<RecoveredChange[]> {
  checkProjectFolder(root);
  // Before anything of the project is touched: another engine of it may be in the middle of a change.
  await takeEngineLock(root);
  rememberProjectRoot(root);
  const engineDir = engineDirOf(root);
  const stale = await stopStaleDevServer(root, path.join(engineDir, "dev-server.port"));
  if (stale.length > 0) log(`Stopped a development server of this project that was still running (processes ${stale.join(", ")}).`);
  const leftCopies = removeLeftShadowCopies();
  if (leftCopies.length > 0) log(`Removing the shadow copies that engines no longer running left behind: ${leftCopies.join(", ")}.`);
  // The folder holds the access token: this user's alone.
  try {
    fs.mkdirSync(engineDir, { recursive: true, mode: 0o700 });
  } catch (e) {
    throw unwritableFolder(root, e);
  }
  fs.chmodSync(engineDir, 0o700);
  const ignore = path.join(root, ".plivar", ".gitignore");
  if (!fs.existsSync(ignore) || fs.readFileSync(ignore, "utf8") !== "*\n") fs.writeFileSync(ignore, "*\n");
  // A change a killed engine left half applied is settled before anything reads the sources.
  const strays: string[] = [];
  walkProjectTree(root, { file: (rel, entry) => void (isCommitTemp(entry.name) && strays.push(path.join(root, rel))) });
  const recovered = recoverChanges(root, strays, log);
  for (const change of recovered) log(change.message);
  return recovered;
}

/** Why nothing can be written into the project folder, when that is why `e` happened; `e` otherwise. */
function unwritableFolder(root: string, e: unknown): unknown {
  let code = (e as NodeJS.ErrnoException)?.code;
  if (code !== "EROFS") {
    try {
      fs.accessSync(root, fs.constants.W_OK);
      return e;
    } catch (denied) {
      code = (denied as NodeJS.ErrnoException).code;
    }
  }
  if (code === "EROFS") return new Error(`The project folder ${root} is on a read-only file system, so Plivar cannot save edits to it. Copy the project to a writable folder (or mount it writable) and open it again.`);
  if (code === "EACCES" || code === "EPERM") return new Error(`You may not write into the project folder ${root}, so Plivar cannot save edits to it. Give yourself write permission on it, or copy the project to a folder of yours, and open it again.`);
  return e;
}

/**
 * The project's own `next dev`, instrumented by our adapter or run from a
 * shadow copy. An exit nobody asked for goes to `onUnexpectedExit`; one that
 * happens before a handler is set is kept until it is.
 */
export class ProjectDevServer {
  devPort = 0;
  mode: InstrumentationMode | undefined;
  /** What the project's dev script runs beside `next dev`; only `next dev` is started. */
  companions: DevCompanions = { scripts: [], commands: [] };
  private devServer?: DevServer;
  private shadow?: Shadow;
  private exitHandler?: (description: string) => void;
  private pendingExit?: string;

  constructor(
    private readonly root: string,
    private readonly log: (line: string) => void,
  ) {}

  get pid(): number | undefined {
    return this.devServer?.pid;
  }

  get running(): DevServer | undefined {
    return this.devServer;
  }

  set onUnexpectedExit(handler: (description: string) => void) {
    this.exitHandler = handler;
    const pending = this.pendingExit;
    this.pendingExit = undefined;
    if (pending !== undefined) handler(pending);
  }

  /** Starts `next dev`; the reason when it cannot be started. */
  async start(): Promise<string | undefined> {
    const next = findNext(this.root);
    const logPath = path.join(engineDirOf(this.root), "dev-server.log");
    if (!next) return "Next.js is not installed in this project (node_modules/next is missing); install the dependencies and open it again.";
    const choice = chooseMode(this.root, next, process.env.PLIVAR_ENGINE_INSTRUMENTATION);
    this.mode = choice.mode;
    this.devPort = await freePort();
    // The project's `dev` script may choose the bundler; its other flags (a port, a host) are ours to set.
    const bundlerFlags = devScriptBundlerFlags(this.root);
    writeEngineFile(this.root, "dev-server.port", String(this.devPort), 0o644);
    const flags = bundlerFlags.length ? ` ${bundlerFlags.join(" ")}` : "";
    fs.appendFileSync(logPath, `[plivar] ${new Date().toISOString()} instrumentation: ${choice.mode} mode (${choice.why}); next dev${flags} on ${DEV_SERVER_HOST}:${this.devPort}\n`);
    this.log(`Instrumentation: ${choice.mode} mode (${choice.why}).`);
    this.companions = devScriptCompanions(this.root);
    const beside = [...this.companions.scripts.map((s) => `npm script ${s}`), ...this.companions.commands];
    if (beside.length > 0) fs.appendFileSync(logPath, `[plivar] not started, run by the dev script beside next dev: ${beside.join("; ")}\n`);

    let cwd = this.root;
    // Telemetry would send data out of an editor session, and on exit Next.js
    // flushes it from a detached process that outlives our process group.
    const extraEnv: Record<string, string> = { PLIVAR_ENGINE_PROJECT_ROOT: this.root, NEXT_TELEMETRY_DISABLED: "1" };
    if (choice.mode === "adapter") {
      extraEnv.NEXT_ADAPTER_PATH = path.join(__dirname, "..", "adapter", "index.js");
    } else {
      // Loaded only here: it brings the parser, which the adapter mode's start does without.
      const { Shadow } = await import("./Shadow");
      this.shadow = new Shadow(this.root, next.major >= 16 || (next.major === 15 && Number(next.version.split(".")[1]) >= 3));
      this.shadow.build();
      cwd = this.shadow.dir;
      fs.appendFileSync(logPath, `[plivar] shadow copy at ${this.shadow.dir}\n`);
    }
    const env = childEnvironment(extraEnv);
    // Some tools read PWD rather than process.cwd(), and npm's INIT_CWD is
    // the same for scripts: both name the dev server's folder, not the one
    // the app was started from (a desktop launch starts it in the home folder).
    env.PWD = cwd;
    env.INIT_CWD = cwd;
    delete env.OLDPWD;
    // Our own adapter must not leak into a shadow run, and the user's shell may carry one.
    if (choice.mode === "shadow") delete env.NEXT_ADAPTER_PATH;

    this.devServer = new DevServer({
      cwd,
      nextBin: next.bin,
      port: this.devPort,
      bundlerFlags,
      env,
      logPath,
      onUnexpectedExit: (description) => {
        if (this.exitHandler) this.exitHandler(description);
        else this.pendingExit = description;
      },
    });
    await this.devServer.start();
    this.log(`Started next dev (pid ${this.devServer.pid}) on ${DEV_SERVER_HOST}:${this.devPort}.`);
    return undefined;
  }

  /**
   * Makes the dev server read its routes again. Under load `next dev` may
   * keep the route table of an early, partial scan of its app folder (the
   * older scan's result lands after the newer one's) and answer the pages
   * that scan missed with its not-found page until a file in that folder
   * changes. A file of ours appears there for a moment; its name is one the
   * engine's commits use, so that nothing of the engine reads it as a
   * source and a killed engine's is swept at the next start.
   */
  async rescanRoutes(): Promise<void> {
    if (!this.devServer) return;
    const dir = this.shadow?.dir ?? this.root;
    const routes = ["app", "src/app", "pages", "src/pages"].map((rel) => routeFolder(dir, rel)).find((abs) => abs !== undefined);
    if (!routes) return;
    const marker = tempBeside(path.join(routes, "routes"));
    try {
      fs.closeSync(fs.openSync(marker, "wx", 0o600));
    } catch (e) {
      this.log(`The development server could not be asked to read its routes again: ${(e as Error).message}`);
      return;
    }
    await new Promise((r) => setTimeout(r, RESCAN_HOLD_MS));
    fs.rmSync(marker, { force: true });
  }

  /** Keeps the shadow copy (if any) in step with a changed source file. */
  sync(rel: string): void {
    this.shadow?.sync(rel);
  }

  get shadowed(): boolean {
    return this.shadow !== undefined;
  }

  async stop(): Promise<void> {
    const running = this.devServer;
    this.devServer = undefined;
    // Only once every process of the dev server has ended: a generator still
    // writing into the shadow copy would refill it while it is removed.
    await running?.stop();
    const failure = this.shadow?.dispose();
    if (failure) this.log(`The shadow copy at ${this.shadow?.dir} could not be removed (${failure}); the next start of an engine removes it.`);
    this.shadow = undefined;
    // What the start claimed of other engines' copies goes before this engine does.
    await removalsFinished();
  }

  /** Synchronous last resort when the process dies unexpectedly. */
  killNow(): void {
    const pid = this.devServer?.pid;
    if (pid) {
      try {
        process.kill(-pid, "SIGKILL");
      } catch {
        // gone
      }
    }
  }
}
