#!/usr/bin/env node
// Edit → styled: opens the fixture in the built application (fresh copy),
// selects the dashboard's heading with a click, then gives it, one after
// another, text colours the project has never used, through the UI-test
// bridge's applyTextColor (the inspector's class edit). Each edit's time runs
// from the moment the application applied the edit (its diagnostic log's
// "ui-test.bridge.class-edit", after the bridge has read the element's
// classes from the page, which a user's edit in the inspector does not) to
// the last change of the heading's pixels within 8 s, when the text took the
// colour it kept, watched by a small X client
// (pixel-watch.c, compiled here with the system C compiler). Until the new
// rule exists the text shows the colour it inherits, so the figure is how
// long a new utility stays unstyled. Also counted: the edits whose class
// change reached the page in one evaluation with its new rules
// ("canvas.class-change.sent" with withStyles true: painted once), the others
// painted the element unstyled first. Prints figures; asserts nothing about
// them.
//
// Usage (needs a display and libx11-dev):
//   scripts/with-xvfb node bench/app/edit-bench.mjs [--edits 20] [--at X,Y] [--executable build/bin/plivar]
import * as fs from "node:fs";
import * as path from "node:path";
import { execFileSync, spawn } from "node:child_process";
import { fileURLToPath } from "node:url";
import { arg, checkedExecutable, median, openEditor, percentile, sleep } from "./benchSupport.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const edits = Number.parseInt(arg("edits", "20"), 10);
// A point on the heading's first word ("Good morning, Maya" on "/") in the
// window the application opens under scripts/with-xvfb, in screen pixels.
const [targetX, targetY] = arg("at", "345,154").split(",").map(Number);
const executable = checkedExecutable();

// Text colours the fixture never uses, so each one needs a new rule.
const COLOURS = ["fuchsia", "lime", "orange", "cyan", "teal", "indigo", "purple", "pink", "red", "green", "yellow", "blue"];
const SHADES = ["600", "800"];
const utilities = SHADES.flatMap((shade) => COLOURS.map((colour) => `${colour}-${shade}`)).slice(0, edits);

function pixelWatcher(directory) {
  const binary = path.join(directory, "pixel-watch");
  execFileSync("cc", ["-O2", "-o", binary, path.join(here, "pixel-watch.c"), "-lX11"]);
  return binary;
}

/** Starts watching once the watcher holds its first picture; `result` answers the last change's time (ms since the epoch) or null. */
async function watch(binary, durationMs) {
  const child = spawn(binary, [String(targetX - 20), String(targetY - 7), "40", "14", String(durationMs)], { stdio: ["ignore", "pipe", "inherit"] });
  let output = "";
  let ready;
  const isReady = new Promise((resolve) => (ready = resolve));
  const result = new Promise((resolve) => {
    child.stdout.on("data", (data) => {
      output += data;
      if (output.includes("ready\n")) ready();
    });
    child.on("exit", () => {
      ready();
      const value = Number(output.split("\n")[1]);
      resolve(Number.isFinite(value) && value > 0 ? value : null);
    });
  });
  await isReady;
  return { result };
}

let requestCount = 0;
/** Writes one bridge command (atomically, owner-only) and waits for its answer. */
async function bridgeCommand(bridge, command, timeoutMs = 30000) {
  const id = `edit-bench-${++requestCount}`;
  const temp = `${bridge.request}.tmp`;
  fs.writeFileSync(temp, JSON.stringify({ id, ...command }), { mode: 0o600 });
  fs.renameSync(temp, bridge.request);
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    try {
      const answer = JSON.parse(fs.readFileSync(bridge.response, "utf8"));
      if (answer.id === id) return answer;
    } catch {
      // not yet written
    }
    await sleep(20);
  }
  return null;
}

const bridge = {};
const app = await openEditor(executable, (scratch) => {
  bridge.request = path.join(scratch, "bridge", "request.json");
  bridge.response = path.join(scratch, "bridge", "response.json");
  return { PLIVAR_UI_TEST_BRIDGE_REQUEST: bridge.request, PLIVAR_UI_TEST_BRIDGE_RESPONSE: bridge.response };
});
fs.mkdirSync(path.dirname(bridge.request), { recursive: true, mode: 0o700 });
const watcher = pixelWatcher(app.scratch);

// Select the heading, then park the pointer away from the canvas.
execFileSync("xdotool", ["mousemove", String(targetX), String(targetY), "click", "1"]);
await sleep(1500);
execFileSync("xdotool", ["mousemove", "5", "5"]);
await sleep(1000);

const latencies = [];
let unseen = 0;
const sentWith = { true: 0, false: 0 };
const causes = {};
for (const utility of utilities) {
  const seen = app.events().length;
  const { result } = await watch(watcher, 8000);
  const answer = await bridgeCommand(bridge, { type: "applyTextColor", value: utility });
  const changedAt = await result;
  const taken = app.events().slice(seen).find((e) => e.category === "ui-test.bridge.class-edit");
  const sent = app.events().slice(seen).find((e) => e.category === "canvas.class-change.sent");
  if (sent) {
    sentWith[sent.metadata.withStyles]++;
    causes[sent.metadata.cause] = (causes[sent.metadata.cause] ?? 0) + 1;
  }
  if (!answer?.ok || !taken || !changedAt) {
    unseen++;
    console.error(`${utility}: ${!answer?.ok ? `not applied (${JSON.stringify(answer)})` : "no change seen"}`);
  } else {
    latencies.push(changedAt - Date.parse(taken.timestamp));
  }
  // The watch has seen the development server's own rebuild land.
  await sleep(500);
}
const { leftovers } = await app.stop();

console.log(`${executable}: ${latencies.length} text-colour edits with utilities the page had not used (${unseen} not seen)`);
if (latencies.length) {
  console.log(`edit → new colour on screen: median ${median(latencies)} ms, p95 ${percentile(latencies, 95)} ms, max ${Math.max(...latencies)} ms`);
  console.log(`all (ms): ${latencies.join(" ")}`);
}
console.log(`class change sent with its rules (painted once): ${sentWith.true} of ${sentWith.true + sentWith.false} (by cause: ${JSON.stringify(causes)})`);
if (leftovers) console.log(`(${leftovers} processes left in the copy)`);
