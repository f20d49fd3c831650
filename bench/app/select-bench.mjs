#!/usr/bin/env node
// Click → inspector: opens the fixture in the built application (fresh copy,
// as the launch bench does), then clicks different elements of the canvas
// with xdotool, one at a time, and takes from the application's diagnostic
// log the time from the window receiving the button press
// ("app.pointer.pressed") to the frame that painted the clicked element in
// the inspector with its data loaded ("inspector.rendered", loading false).
// A click whose element the inspector showed first without its data because
// the 150 ms soft deadline passed ("inspector.soft-deadline.fired") is
// counted; the first selection's header shown while it loads is not, as no
// deadline was involved. Clicks that
// select the element already shown paint nothing and are skipped.
// Also printed, for comparison with earlier figures: the time from just
// before xdotool starts, which adds starting xdotool and the X server's
// delivery (tens of ms on a loaded machine) to the application's own time.
// With --load N, N busy processes (each a shell spinning on one core, at
// the default priority) run beside the clicks, from the editor's appearance
// to the last click: a machine busy as it is while `next dev` compiles.
// Prints figures; asserts nothing about them.
//
// Usage (needs a display):
//   scripts/with-xvfb node bench/app/select-bench.mjs [--clicks 50] [--load N] [--executable build/bin/plivar]
import { execFileSync, spawn } from "node:child_process";
import * as os from "node:os";
import { arg, checkedExecutable, median, openEditor, percentile, sleep } from "./benchSupport.mjs";

const clicks = Number.parseInt(arg("clicks", "50"), 10);
const load = Number.parseInt(arg("load", "0"), 10);
const executable = checkedExecutable();

function xdotool(...args) {
  return execFileSync("xdotool", args, { encoding: "utf8" }).trim();
}

/** Position and size of the application's largest window. */
function windowGeometry(pid) {
  const ids = xdotool("search", "--sync", "--onlyvisible", "--pid", String(pid)).split("\n").filter(Boolean);
  let best = null;
  for (const id of ids) {
    const shell = xdotool("getwindowgeometry", "--shell", id);
    const value = (key) => Number(new RegExp(`^${key}=(\\d+)`, "m").exec(shell)?.[1] ?? 0);
    const geometry = { x: value("X"), y: value("Y"), width: value("WIDTH"), height: value("HEIGHT") };
    if (!best || geometry.width * geometry.height > best.width * best.height) best = geometry;
  }
  return best;
}

/** Points spread over the canvas (between the sidebar and the inspector), in a fixed shuffled order. */
function canvasPoints(geometry) {
  const left = geometry.x + 300;
  const right = geometry.x + geometry.width - 360;
  const top = geometry.y + 110;
  const bottom = geometry.y + geometry.height - 40;
  const points = [];
  for (let row = 0; row < 14; ++row)
    for (let column = 0; column < 10; ++column)
      points.push([Math.round(left + ((column + 0.5) * (right - left)) / 10), Math.round(top + ((row + 0.5) * (bottom - top)) / 14)]);
  let seed = 7;
  for (let i = points.length - 1; i > 0; --i) {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    const j = seed % (i + 1);
    [points[i], points[j]] = [points[j], points[i]];
  }
  return points;
}

const app = await openEditor(executable);
const geometry = windowGeometry(app.pid);
const busy = [];
for (let i = 0; i < load; ++i) busy.push(spawn("sh", ["-c", "while :; do :; done"], { stdio: "ignore" }));
if (load) await sleep(1000);
const loadBefore = os.loadavg()[0];
const latencies = [];
const fromTool = [];
let deadlineFired = 0;
let skipped = 0;
let shownDomId = null;
for (const [x, y] of canvasPoints(geometry)) {
  if (latencies.length >= clicks) break;
  xdotool("mousemove", String(x), String(y));
  await sleep(150);
  const seen = app.events().length;
  const clickedAt = Date.now();
  xdotool("click", "1");
  let done = null;
  let partial = false;
  const deadline = Date.now() + 2000;
  while (!done && Date.now() < deadline) {
    await sleep(5);
    for (const event of app.events().slice(seen)) {
      if (event.category === "inspector.soft-deadline.fired") partial = true;
      if (event.category !== "inspector.rendered" || event.metadata.domId === shownDomId) continue;
      if (event.metadata.loading !== "true") done = event;
    }
  }
  const pressed = app.events().slice(seen).findLast((e) => e.category === "app.pointer.pressed");
  if (!done || !pressed) {
    skipped++;
    continue;
  }
  shownDomId = done.metadata.domId;
  latencies.push(Date.parse(done.timestamp) - Date.parse(pressed.timestamp));
  fromTool.push(Date.parse(done.timestamp) - clickedAt);
  if (partial) deadlineFired++;
  await sleep(400);
}
const loadAfter = os.loadavg()[0];
for (const child of busy) child.kill("SIGKILL");
const { leftovers } = await app.stop();

console.log(`${executable}: ${latencies.length} clicks on different elements of "/" (${skipped} clicks selected nothing new)${load ? `, ${load} busy processes beside them` : ""}; load average ${loadBefore.toFixed(1)} → ${loadAfter.toFixed(1)} (${os.cpus().length} cores)`);
if (latencies.length) {
  console.log(`press received → inspector painted: median ${median(latencies)} ms, p95 ${percentile(latencies, 95)} ms, max ${Math.max(...latencies)} ms`);
  console.log(`(from starting xdotool: median ${median(fromTool)} ms, p95 ${percentile(fromTool, 95)} ms)`);
  console.log(`soft deadline fired (element shown before its data): ${deadlineFired} of ${latencies.length}`);
  console.log(`all (ms): ${latencies.join(" ")}`);
}
if (leftovers) console.log(`(${leftovers} processes left in the copy)`);
