#!/usr/bin/env node
import * as fs from "node:fs";
import * as path from "node:path";
import { Engine, portRangeFromEnvironment } from "../server/Engine";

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
  const engine = new Engine({ projectDir: dir, ports: portRangeFromEnvironment(process.env.PLIVAR_ENGINE_PORT_RANGE) });

  let stopping = false;
  const shutdown = (signal: string): void => {
    if (stopping) return;
    stopping = true;
    console.log(`Received ${signal}; stopping the development server.`);
    engine.stop().then(
      () => process.exit(0),
      (e) => {
        console.error(`Stopping failed: ${(e as Error).message}`);
        engine.killDevServerNow();
        process.exit(0);
      },
    );
  };
  process.on("SIGTERM", () => shutdown("SIGTERM"));
  process.on("SIGINT", () => shutdown("SIGINT"));
  process.on("SIGHUP", () => shutdown("SIGHUP"));
  process.on("uncaughtException", (e) => {
    console.error(`Engine crashed: ${e.stack ?? e.message}`);
    engine.killDevServerNow();
    process.exit(1);
  });
  // Whatever ends this process, its dev server goes with it.
  process.on("exit", () => engine.killDevServerNow());

  try {
    await engine.start();
  } catch (e) {
    console.error(`Engine failed to start: ${(e as Error).message}`);
    await engine.stop().catch(() => engine.killDevServerNow());
    return 1;
  }
  return -1; // keep running
}

main(process.argv.slice(2)).then((code) => {
  if (code >= 0) process.exit(code);
});
