import { createRequire } from "node:module";
import * as assert from "node:assert/strict";
import * as fs from "node:fs";
import * as net from "node:net";
import * as os from "node:os";
import * as path from "node:path";

const require = createRequire(import.meta.url);
const dist = path.join(path.dirname(new URL(import.meta.url).pathname), "..", "dist");

/** Loads a compiled module of the engine. */
export function load(rel) {
  return require(path.join(dist, rel));
}

export const distDir = dist;

// The engine replaces a source file through a program the app ships;
// scripts/test names the build's, and a build beside this package is found
// without it.
const builtSwapInTool = path.resolve(dist, "../../../build/libexec/plivar/plivar-swap-in");
if (process.env.PLIVAR_SWAP_IN_TOOL === undefined && fs.existsSync(builtSwapInTool)) process.env.PLIVAR_SWAP_IN_TOOL = builtSwapInTool;

/** Why a file cannot be swapped in here, or false. */
export function swapInMissing() {
  return load("core/files.js").swapInTool() === undefined && "no program to swap files in with: build the app (it makes build/libexec/plivar/plivar-swap-in) or set PLIVAR_SWAP_IN_TOOL";
}

/** A 0700 temporary directory removed by the returned function. */
export function tempDir(prefix = "plivar-engine-test-") {
  const dir = fs.realpathSync(fs.mkdtempSync(path.join(os.tmpdir(), prefix)));
  fs.chmodSync(dir, 0o700);
  return { dir, cleanup: () => fs.rmSync(dir, { recursive: true, force: true }) };
}

/** A port of 127.0.0.1 that was free a moment ago. */
export function freePort() {
  return new Promise((resolve) => {
    const s = net.createServer();
    s.listen(0, "127.0.0.1", () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

/** The file operations a commit makes, done for real on the disk. */
export const realIo = {
  writeFile: (file, data, options) => fs.writeFileSync(file, data, options),
  rename: (from, to) => fs.renameSync(from, to),
  link: (from, to) => fs.linkSync(from, to),
  unlink: (file) => fs.unlinkSync(file),
  sync: (paths) => {
    for (const p of paths) {
      const fd = fs.openSync(p, "r");
      fs.fsyncSync(fd);
      fs.closeSync(fd);
    }
  },
};

export function writeTree(root, files) {
  for (const [rel, content] of Object.entries(files)) {
    const abs = path.join(root, rel);
    fs.mkdirSync(path.dirname(abs), { recursive: true });
    fs.writeFileSync(abs, content);
  }
}

/**
 * Checks that `after` differs from `before` only inside [from, to) of
 * `before`, and that it still parses.
 */
export function assertSpliceWithin(before, after, from, to, relFile = "x.tsx") {
  const { analyze } = load("core/analyze.js");
  const a = analyze(after, relFile);
  assert.ok(a.ok, `edited source no longer parses: ${a.ok ? "" : a.error.message}\n${after}`);
  assert.equal(after.slice(0, from), before.slice(0, from), "text before the edited range changed");
  const tail = before.length - to;
  assert.equal(after.slice(after.length - tail), before.slice(to), "text after the edited range changed");
}

/**
 * Whether this run must prove the product, where a broken set-up must never
 * look green: under CI or scripts/test (PLIVAR_TESTS_REQUIRE_ENVIRONMENT=1).
 * Either variable asks for it with any value but empty, "0" or "false" (CI
 * services set CI=true, others CI=1); the C++ tests read them the same way
 * (tests/Fakes/TestEnvironment.cpp).
 */
export function environmentRequired(env = process.env) {
  const asks = (value) => value !== undefined && !["", "0", "false"].includes(value.toLowerCase());
  return asks(env.CI) || asks(env.PLIVAR_TESTS_REQUIRE_ENVIRONMENT);
}

/**
 * The options of a test (or suite) that needs something a machine may lack
 * (the fixture's packages, root, a user namespace): `missing` is why it cannot
 * run here, or false. Elsewhere such a test is skipped; where the run must
 * prove the product it fails with that reason, its body never run.
 */
export function needsEnvironment(missing) {
  if (!missing) return {};
  if (!environmentRequired()) return { skip: missing };
  const refused = new AbortController();
  refused.abort(new Error(`${missing} (a run under CI or scripts/test needs it)`));
  return { signal: refused.signal };
}

/** The same for a test that finds out only while it runs: skips it, or fails it with `reason`. */
export function missingEnvironment(t, reason) {
  if (environmentRequired()) throw new Error(`${reason} (a run under CI or scripts/test needs it)`);
  t.skip(reason);
}
