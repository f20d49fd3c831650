// What the application benches share: arguments, the built executable, the
// application's diagnostic log, and launching the app on a fresh copy of the
// fixture the way UI tests do (PLIVAR_UI_TEST_PROJECT, PLIVAR_UI_TEST_APP_LOG).
import * as fs from "node:fs";
import * as os from "node:os";
import * as path from "node:path";
import { execFileSync, spawn } from "node:child_process";
import { fileURLToPath } from "node:url";
import { copyFixture, fixtureAvailable, processesOf } from "../../packages/engine/test/engineProcess.mjs";

export const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");

export function arg(name, fallback) {
  const i = process.argv.indexOf(`--${name}`);
  return i >= 0 && process.argv[i + 1] ? process.argv[i + 1] : fallback;
}

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export function readLog(file) {
  let text = "";
  try {
    text = fs.readFileSync(file, "utf8");
  } catch {
    return [];
  }
  const events = [];
  for (const line of text.split("\n")) {
    if (!line.trim()) continue;
    try {
      events.push(JSON.parse(line));
    } catch {
      // a line still being written
    }
  }
  return events;
}

/** Time of the first event of a category, in ms since the epoch. */
export const at = (events, category) => {
  const event = events.find((e) => e.category === category);
  return event ? Date.parse(event.timestamp) : null;
};

export const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

export const percentile = (values, p) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
};

/**
 * A fresh copy of the fixture, or of the installed project `from` (as
 * `copyFixture`), with `extraPages` more routes, each a valid page of the
 * app router built from the fixture's own components, committed with the
 * rest so the copy starts clean.
 */
export function copyProject(extraPages = 0, from = undefined) {
  const copy = copyFixture(from);
  if (extraPages > 0) {
    const root = path.join(copy.dir, "src/app/generated");
    for (let i = 1; i <= extraPages; ++i) {
      const name = `page-${String(i).padStart(4, "0")}`;
      fs.mkdirSync(path.join(root, name), { recursive: true });
      fs.writeFileSync(path.join(root, name, "page.tsx"), generatedPage(i));
    }
    const git = (...args) => execFileSync("git", ["-c", "user.name=plivar-bench", "-c", "user.email=bench@localhost", ...args], { cwd: copy.dir, stdio: "pipe" });
    git("add", "-A");
    git("commit", "-q", "-m", "generated pages");
  }
  return copy;
}

function generatedPage(index) {
  return `import Link from "next/link";
import { Card, CardContent, CardDescription, CardHeader, CardTitle } from "@/components/ui/card";

export default function GeneratedPage${index}() {
  return (
    <main className="mx-auto flex max-w-3xl flex-col gap-6 px-6 py-10">
      <h1 className="text-2xl font-semibold tracking-tight">Generated page ${index}</h1>
      <Card>
        <CardHeader>
          <CardTitle>Section ${index}</CardTitle>
          <CardDescription>One of many routes, to measure how size costs.</CardDescription>
        </CardHeader>
        <CardContent>
          <p className="text-sm text-muted-foreground">Item ${index} of the generated set.</p>
        </CardContent>
      </Card>
      <Link className="text-sm font-medium text-primary underline" href="/">
        Home
      </Link>
    </main>
  );
}
`;
}

/**
 * The project the bench opens instead of the fixture (`--project DIR`, with
 * its node_modules installed), or undefined; exits with a message when DIR is
 * not an installed Next.js project.
 */
export function projectArg() {
  const given = arg("project", null);
  if (!given) return undefined;
  const dir = path.resolve(given);
  if (!fs.existsSync(path.join(dir, "node_modules", "next", "package.json"))) {
    console.error(`${dir} is not an installed Next.js project (no node_modules/next); run npm install in it first.`);
    process.exit(2);
  }
  return dir;
}

/** The built application, or exits with a message when something is missing. */
export function checkedExecutable() {
  const given = arg("executable", null);
  const executable = given ? path.resolve(given) : path.join(ROOT, "build/bin/plivar");
  if (!fs.existsSync(executable)) {
    console.error("No built plivar found; build first (scripts/build) or pass --executable.");
    process.exit(2);
  }
  if (!process.env.DISPLAY) {
    console.error("No display; run under scripts/with-xvfb.");
    process.exit(2);
  }
  if (!arg("project", null) && !fixtureAvailable()) {
    console.error("fixtures/workspace is not installed; run scripts/setup first.");
    process.exit(2);
  }
  return executable;
}

/**
 * Starts the application on a fresh copy of the fixture, or of `project`.
 * `extraEnv` is more environment, or a function of the run's scratch folder
 * giving it; `extraPages` adds generated routes to the copy (see
 * `copyProject`).
 * `events()` reads its diagnostic log; `stop()` ends it and removes the copy,
 * returning how many processes were left in the copy.
 */
export function launchApp(executable, extraEnv = {}, { extraPages = 0, project = undefined } = {}) {
  const copy = copyProject(extraPages, project);
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "plivar-app-bench-"));
  const log = path.join(scratch, "app.jsonl");
  const env = { ...process.env };
  for (const name of Object.keys(env)) if (name.startsWith("PLIVAR_")) delete env[name];
  Object.assign(env, {
    PLIVAR_UI_TEST_PROJECT: copy.dir,
    PLIVAR_UI_TEST_APP_LOG: log,
    PLIVAR_CONFIG_DIR: path.join(scratch, "config"),
    ...(typeof extraEnv === "function" ? extraEnv(scratch) : extraEnv),
  });
  const output = fs.openSync(path.join(scratch, "output.txt"), "w");
  const launched = Date.now();
  const child = spawn(executable, [], { env, stdio: ["ignore", output, output] });
  let exited = null;
  child.on("exit", (code, signal) => (exited = { code, signal }));
  return {
    copy,
    scratch,
    launched,
    pid: child.pid,
    events: () => readLog(log),
    exited: () => exited,
    /** Waits for the first event of one of `categories`; null when the app ends or time runs out. */
    async waitFor(categories, timeoutMs = 300000) {
      const deadline = Date.now() + timeoutMs;
      while (Date.now() < deadline && !exited) {
        const found = readLog(log).find((e) => categories.includes(e.category));
        if (found) return found;
        await sleep(50);
      }
      return null;
    },
    async stop({ keepScratch = false } = {}) {
      child.kill("SIGTERM");
      while (!exited) await sleep(50);
      fs.closeSync(output);
      const leftovers = processesOf({ dirs: [copy.dir] }).length;
      copy.cleanup();
      if (!keepScratch) fs.rmSync(scratch, { recursive: true, force: true });
      return { exit: exited, leftovers };
    },
  };
}

/**
 * Launches the application (as `launchApp`) and waits until the editor has
 * appeared and the page has settled; exits the bench when it does not appear.
 */
export async function openEditor(executable, extraEnv = {}) {
  const app = launchApp(executable, extraEnv);
  const reached = await app.waitFor(["navigation.preview.configured", "project.open.failed"]);
  if (reached?.category !== "navigation.preview.configured") {
    console.error(`the editor was not reached; see ${app.scratch}`);
    await app.stop({ keepScratch: true });
    process.exit(1);
  }
  // The prefetch after "configured" and the first paints.
  await sleep(4000);
  return app;
}
