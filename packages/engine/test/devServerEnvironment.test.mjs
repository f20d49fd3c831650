// What the project's `next dev` finds in its environment. The project carries
// a stand-in Next.js whose CLI only writes down the folder it was started in
// and the variables that name a folder, then idles until it is stopped.
import { test } from "node:test";
import * as assert from "node:assert/strict";
import * as fs from "node:fs";
import * as os from "node:os";
import * as path from "node:path";
import { tempDir, writeTree } from "./helpers.mjs";
import { startEngine, stopEngine } from "./engineProcess.mjs";

const RECORDER = `#!/usr/bin/env node
const fs = require("fs");
const path = require("path");
const seen = { cwd: process.cwd(), PWD: process.env.PWD, INIT_CWD: process.env.INIT_CWD, OLDPWD: process.env.OLDPWD };
fs.writeFileSync(path.join(process.env.PLIVAR_ENGINE_PROJECT_ROOT, "seen-env.json"), JSON.stringify(seen));
setInterval(() => {}, 1000);
`;

function projectWithNext(version) {
  const project = tempDir();
  writeTree(project.dir, {
    "package.json": `{"dependencies": {"next": "${version}"}}\n`,
    "app/page.tsx": "export default function Home() {\n  return <main>Hello</main>;\n}\n",
    "node_modules/next/package.json": `{"name": "next", "version": "${version}"}\n`,
    "node_modules/next/dist/bin/next": RECORDER,
  });
  return project;
}

test("the dev server's PWD and INIT_CWD name its own folder, whatever folder the app was started from", async () => {
  // Adapter mode runs in the project, shadow mode in its copy.
  for (const version of ["16.0.0", "15.0.0"]) {
    const project = projectWithNext(version);
    const launchedFrom = fs.realpathSync(os.tmpdir());
    let engine;
    try {
      engine = await startEngine(project.dir, { env: { PWD: launchedFrom, INIT_CWD: launchedFrom, OLDPWD: os.homedir() } });
      const file = path.join(project.dir, "seen-env.json");
      const deadline = Date.now() + 20000;
      while (!fs.existsSync(file)) {
        assert.ok(Date.now() < deadline, `Next ${version}: the dev server never started:\n${engine.output.join("")}`);
        await new Promise((r) => setTimeout(r, 20));
      }
      const seen = JSON.parse(fs.readFileSync(file, "utf8"));
      assert.notEqual(seen.cwd, launchedFrom, version);
      if (version.startsWith("15")) assert.notEqual(seen.cwd, project.dir, "shadow mode runs in its copy");
      assert.deepEqual(seen, { cwd: seen.cwd, PWD: seen.cwd, INIT_CWD: seen.cwd }, `Next ${version}`);
    } finally {
      if (engine) await stopEngine(engine);
      project.cleanup();
    }
  }
});
