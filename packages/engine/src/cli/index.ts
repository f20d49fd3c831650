#!/usr/bin/env node
import * as fs from "node:fs";
import * as path from "node:path";
import { engineDirOf, prepareEngineFolder, ProjectDevServer } from "../devserver/ProjectDevServer";
import { EngineLog } from "../devserver/engineLog";
import type { Engine } from "../server/Engine";
import { engineLockHeld, ProjectOpenElsewhere, waitForEngineLockFree } from "../devserver/engineLock";
import { ControlCommand, ControlUnavailable, requestControl, serveProjectControl } from "../devserver/projectControl";
import { PrivateFolderUnusable } from "../devserver/privateFolder";

/** The exit status of an engine that did not start because another engine has the project. */
const EXIT_OPEN_ELSEWHERE = 3;
/** The exit status of an engine that gave its project up to another window, as asked. */
const EXIT_TAKEN_OVER = 4;
/** How long a take-over waits for the other engine to stop (its dev server with it) once it agreed. */
const TAKE_OVER_WAIT_MS = 20000;

const USAGE = `Usage: node dist/cli/index.js start <projectDir>
       node dist/cli/index.js raise <projectDir>      (brings forward the window that has the project)
       node dist/cli/index.js take-over <projectDir>  (makes that window's engine give the project up)`;

async function main(argv: string[]): Promise<number> {
  const [command, projectDir] = argv;
  if (!["start", "raise", "take-over"].includes(command) || !projectDir) {
    console.error(USAGE);
    return 2;
  }
  const dir = path.resolve(projectDir);
  if (!fs.existsSync(dir) || !fs.statSync(dir).isDirectory()) {
    console.error(`The project folder ${dir} does not exist.`);
    return 2;
  }
  if (command !== "start") return askOtherWindow(fs.realpathSync(dir), command === "raise" ? "raise" : "yield");
  // The app hands its secret over in the environment; no child of ours may
  // inherit it (the dev server runs the project's own code).
  const secret = process.env.PLIVAR_ENGINE_SECRET;
  delete process.env.PLIVAR_ENGINE_SECRET;
  const root = fs.realpathSync(dir);
  const engineLog = new EngineLog();
  const log = (line: string): void => engineLog.write(line);
  const logError = (line: string): void => engineLog.write(line, "error");
  const engineLogFile = path.join(engineDirOf(root), "engine.log");
  // The dev server starts first, the rest of the engine loads while it boots.
  let devServer: ProjectDevServer | undefined;
  let engine: Engine | undefined;
  const killDevServerNow = (): void => (engine ? engine.killDevServerNow() : devServer?.killNow());
  const stopEverything = (): Promise<void> => (engine ? engine.stop() : (devServer?.stop() ?? Promise.resolve()));

  let stopping = false;
  const shutdown = (signal: string, code = 0): void => {
    if (stopping) return;
    stopping = true;
    log(`Stopping the development server after ${signal}.`);
    stopEverything().then(
      () => process.exit(code),
      (e) => {
        logError(`Stopping failed: ${(e as Error).message}`);
        killDevServerNow();
        process.exit(code);
      },
    );
  };
  process.on("SIGTERM", () => shutdown("SIGTERM"));
  process.on("SIGINT", () => shutdown("SIGINT"));
  process.on("SIGHUP", () => shutdown("SIGHUP"));
  process.on("uncaughtException", (e) => {
    logError(`Engine crashed: ${e.stack ?? e.message}`);
    killDevServerNow();
    process.exit(1);
  });
  // Whatever ends this process, its dev server goes with it.
  process.on("exit", killDevServerNow);

  // Started by the app, the engine ends with it: the app holds the other end
  // of our standard input, which closes when the app ends, even by SIGKILL.
  if (process.env.PLIVAR_ENGINE_LIFELINE === "stdin") {
    delete process.env.PLIVAR_ENGINE_LIFELINE;
    // Our output went to the app too: writing to the closed pipe must not crash the shutdown.
    process.stdout.on("error", () => {});
    process.stderr.on("error", () => {});
    process.stdin.on("end", () => shutdown("the end of the application"));
    process.stdin.on("error", () => shutdown("the end of the application"));
    process.stdin.resume();
  }

  try {
    const recovered = await prepareEngineFolder(root, log);
    engineLog.open(engineLogFile);
    serveProjectControl(
      root,
      async (request) => {
        if (request === "raise") {
          if (stopping || !engine?.requestWindowRaise()) return { ok: false, message: "The other Plivar window is still opening this project. Try again once it shows the page." };
          return { ok: true };
        }
        if (!stopping) {
          log("Another Plivar window takes this project over: finishing the change under way, then stopping.");
          // The change under way is written whole first; nothing after it is taken.
          await engine?.yieldProject();
          setImmediate(() => shutdown("the take-over by another Plivar window", EXIT_TAKEN_OVER));
        }
        return { ok: true };
      },
      log,
    );
    devServer = new ProjectDevServer(root, log);
    const failure = await devServer.start();
    const { Engine: EngineClass, portRangeFromEnvironment } = await import("../server/Engine");
    engine = new EngineClass({ projectDir: root, secret, ports: portRangeFromEnvironment(process.env.PLIVAR_ENGINE_PORT_RANGE), log, early: { devServer, failure, recovered } });
    await engine.start();
  } catch (e) {
    // Kept where the engine's folder is there already; none is made for it.
    if (fs.existsSync(engineDirOf(root))) engineLog.open(engineLogFile);
    logError(`Engine failed to start: ${(e as Error).message}`);
    await stopEverything().catch(killDevServerNow);
    // The app tells this case apart: it offers the window that has the project.
    return e instanceof ProjectOpenElsewhere ? EXIT_OPEN_ELSEWHERE : 1;
  }
  return -1; // keep running
}

/**
 * Asks the engine that has the project at `root` to raise its window, or to
 * give the project up; for a take-over, waits until that engine has stopped.
 * 0 when done (or when no engine has the project), 1 with the reason otherwise.
 */
async function askOtherWindow(root: string, request: ControlCommand): Promise<number> {
  try {
    if (!(await engineLockHeld(root))) {
      if (request === "yield") return 0;
      console.error("No other Plivar window has this project open.");
      return 1;
    }
    const answer = await requestControl(root, request, request === "yield" ? TAKE_OVER_WAIT_MS * 3 : 5000);
    if (!answer.ok) {
      console.error(answer.message ?? "The other Plivar window refused.");
      return 1;
    }
  } catch (e) {
    if (!(e instanceof ControlUnavailable) && !(e instanceof PrivateFolderUnusable)) throw e;
    console.error(`${e.message} Close the project in the other window instead.`);
    return 1;
  }
  if (request === "yield" && !(await waitForEngineLockFree(root, TAKE_OVER_WAIT_MS))) {
    console.error(`The other Plivar window's engine did not stop within ${TAKE_OVER_WAIT_MS / 1000} seconds. Close the project there instead.`);
    return 1;
  }
  return 0;
}

main(process.argv.slice(2)).then((code) => {
  if (code >= 0) process.exit(code);
});
