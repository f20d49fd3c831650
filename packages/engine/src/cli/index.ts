#!/usr/bin/env node
import * as fs from "node:fs";
import * as path from "node:path";
import { prepareEngineFolder, ProjectDevServer } from "../devserver/ProjectDevServer";
import type { Engine } from "../server/Engine";
import { ProjectOpenElsewhere } from "../devserver/engineLock";

/** The exit status of an engine that did not start because another engine has the project. */
const EXIT_OPEN_ELSEWHERE = 3;

const USAGE = "Usage: node dist/cli/index.js start <projectDir>";

async function main(argv: string[]): Promise<number> {
  const [command, projectDir] = argv;
  if (command !== "start" || !projectDir) {
    console.error(USAGE);
    return 2;
  }
  const dir = path.resolve(projectDir);
  if (!fs.existsSync(dir) || !fs.statSync(dir).isDirectory()) {
    console.error(`The project folder ${dir} does not exist.`);
    return 2;
  }
  // The app hands its secret over in the environment; no child of ours may
  // inherit it (the dev server runs the project's own code).
  const secret = process.env.PLIVAR_ENGINE_SECRET;
  delete process.env.PLIVAR_ENGINE_SECRET;
  const root = fs.realpathSync(dir);
  const log = (line: string): void => console.log(line);
  // The dev server starts first, the rest of the engine loads while it boots.
  let devServer: ProjectDevServer | undefined;
  let engine: Engine | undefined;
  const killDevServerNow = (): void => (engine ? engine.killDevServerNow() : devServer?.killNow());
  const stopEverything = (): Promise<void> => (engine ? engine.stop() : (devServer?.stop() ?? Promise.resolve()));

  let stopping = false;
  const shutdown = (signal: string): void => {
    if (stopping) return;
    stopping = true;
    console.log(`Stopping the development server after ${signal}.`);
    stopEverything().then(
      () => process.exit(0),
      (e) => {
        console.error(`Stopping failed: ${(e as Error).message}`);
        killDevServerNow();
        process.exit(0);
      },
    );
  };
  process.on("SIGTERM", () => shutdown("SIGTERM"));
  process.on("SIGINT", () => shutdown("SIGINT"));
  process.on("SIGHUP", () => shutdown("SIGHUP"));
  process.on("uncaughtException", (e) => {
    console.error(`Engine crashed: ${e.stack ?? e.message}`);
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
    devServer = new ProjectDevServer(root, log);
    const failure = await devServer.start();
    const { Engine: EngineClass, portRangeFromEnvironment } = await import("../server/Engine");
    engine = new EngineClass({ projectDir: root, secret, ports: portRangeFromEnvironment(process.env.PLIVAR_ENGINE_PORT_RANGE), log, early: { devServer, failure, recovered } });
    await engine.start();
  } catch (e) {
    console.error(`Engine failed to start: ${(e as Error).message}`);
    await stopEverything().catch(killDevServerNow);
    // The app tells this case apart: it offers the window that has the project.
    return e instanceof ProjectOpenElsewhere ? EXIT_OPEN_ELSEWHERE : 1;
  }
  return -1; // keep running
}

main(process.argv.slice(2)).then((code) => {
  if (code >= 0) process.exit(code);
});
