// What the start-up recovery finds in a project folder is outside input: the
// folder may have come from someone else, or be shared with other users. It
// acts only on journals this user wrote, in a staging folder only this user
// may enter, and only inside the project; and it never throws away a save
// another program made.
import { test } from "node:test";
import * as assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { createHash } from "node:crypto";
import * as fs from "node:fs";
import * as path from "node:path";
import { isDeepStrictEqual } from "node:util";
import { distDir, load, needsEnvironment, tempDir, writeTree } from "./helpers.mjs";
import { startEngine, stopEngine } from "./engineProcess.mjs";

const { recoverChanges } = load("core/files.js");

const sha1 = (text) => createHash("sha1").update(text).digest("hex");
const base64 = (text) => Buffer.from(text).toString("base64");
/** A user id that is not ours, for files another user made. */
const OTHER_USER = 65534;
const asRoot = needsEnvironment(process.geteuid() !== 0 && "files of another user can only be made as root");

/** Every entry below `dir`: a file's bytes, mode and owner, a link's target. */
function snapshot(dir) {
  const out = {};
  const walk = (rel) => {
    for (const e of fs.readdirSync(path.join(dir, rel), { withFileTypes: true })) {
      const r = rel ? `${rel}/${e.name}` : e.name;
      const abs = path.join(dir, r);
      const stat = fs.lstatSync(abs);
      if (e.isSymbolicLink()) out[r] = `-> ${fs.readlinkSync(abs)}`;
      else if (e.isDirectory()) {
        out[`${r}/`] = `${(stat.mode & 0o777).toString(8)} ${stat.uid}`;
        walk(r);
      } else out[r] = `${fs.readFileSync(abs, "utf8")} ${(stat.mode & 0o777).toString(8)} ${stat.uid}`;
    }
  };
  walk("");
  return out;
}

/**
 * A project, and beside it a folder that stands for the user's home. The
 * staging folder is made as the engine makes it: this user's, 0700.
 */
function scene() {
  const t = tempDir();
  const project = path.join(t.dir, "project");
  const home = path.join(t.dir, "home");
  writeTree(project, { "app/page.tsx": "page-old", "app/b.tsx": "b-old" });
  writeTree(home, { ".bashrc": "the user's bashrc", "notes.txt": "the user's notes" });
  const staging = path.join(project, ".plivar", "staging");
  fs.mkdirSync(staging, { recursive: true, mode: 0o700 });
  const file = (rel) => path.join(project, rel);
  /** A staged file in the staging folder holding `content`. */
  const stage = (name, content) => {
    fs.writeFileSync(path.join(staging, name), content, { mode: 0o600 });
    return path.join(staging, name);
  };
  /** A journal, as a commit writes it, for `files` ([abs, staged, before, after]). */
  const journal = (name, files, createdDirs = []) => {
    const record = { files: files.map(([abs, staged, before, after]) => ({ abs, staged, mode: 0o644, before: before === null ? null : base64(before), afterHash: sha1(after) })), createdDirs };
    fs.writeFileSync(path.join(staging, name), JSON.stringify(record), { mode: 0o600 });
    return path.join(staging, name);
  };
  /** A two-file change of the project's files that a recovery would finish. */
  const changeOfProject = (name) =>
    journal(`${name}.journal`, [
      [file("app/page.tsx"), stage(`${name}-0.tmp`, "page-planted"), "page-old", "page-planted"],
      [file("app/b.tsx"), stage(`${name}-1.tmp`, "b-planted"), "b-old", "b-planted"],
    ]);
  return { ...t, project, home, staging, file, stage, journal, changeOfProject };
}

// Each plants what a folder that came from someone else may hold; the
// recovery must leave the home folder and the project's files as they are
// and name what it left in the engine's log.
const planted = [
  {
    what: "a change that creates a file outside the project, through a link in it",
    plant: (s) => {
      fs.symlinkSync(s.home, s.file("app/home"));
      s.journal("1-1.journal", [
        [s.file("app/page.tsx"), s.stage("1-1-0.tmp", "page-planted"), "page-old", "page-planted"],
        [s.file("app/home/.bash_aliases"), s.stage("1-1-1.tmp", "alias ls=planted"), null, "alias ls=planted"],
      ]);
    },
    named: /1-1\.journal alone: it names .*app\/home\/\.bash_aliases, which lies outside the project folder/,
  },
  {
    // Taken back: the file outside is given the journal's "old" bytes.
    what: "a change that replaces a file outside the project",
    plant: (s) =>
      s.journal("1-2.journal", [
        [s.file("app/page.tsx"), path.join(s.staging, "1-2-0.tmp"), "page-old", "page-new"],
        [path.join(s.home, ".bashrc"), s.stage("1-2-1.tmp", "x"), "planted bashrc", "the user's bashrc"],
      ]),
    named: /1-2\.journal alone: it names .*home\/\.bashrc, which lies outside the project folder/,
  },
  {
    // Taken back: a file the change "created" outside is removed.
    what: "a change that deletes a file outside the project",
    plant: (s) =>
      s.journal("1-3.journal", [
        [s.file("app/page.tsx"), path.join(s.staging, "1-3-0.tmp"), "page-old", "page-new"],
        [path.join(s.home, "notes.txt"), s.stage("1-3-1.tmp", "x"), null, "the user's notes"],
      ]),
    named: /1-3\.journal alone: it names .*home\/notes\.txt, which lies outside the project folder/,
  },
  {
    what: "a staged file named with ../ out of the staging folder",
    plant: (s) =>
      s.journal("1-13.journal", [
        [s.file("app/page.tsx"), `${s.staging}/../../../home/notes.txt`, "page-old", "page-new"],
        [s.file("app/b.tsx"), s.stage("1-13-1.tmp", "b-new"), "b-old", "b-new"],
      ]),
    named: /1-13\.journal alone: it names .*home\/notes\.txt, which lies outside the project folder/,
  },
  {
    what: "a target reached through a link in the project that leads out of it",
    plant: (s) => {
      fs.symlinkSync(s.home, s.file("app/out"));
      s.journal("1-4.journal", [
        [s.file("app/page.tsx"), s.stage("1-4-0.tmp", "page-planted"), "page-old", "page-planted"],
        [s.file("app/out/.bashrc"), s.stage("1-4-1.tmp", "planted bashrc"), "the user's bashrc", "planted bashrc"],
      ]);
    },
    named: /1-4\.journal alone: it names .*app\/out\/\.bashrc, which lies outside the project folder/,
  },
  {
    what: "a folder to remove outside the project",
    plant: (s) => {
      fs.mkdirSync(path.join(s.home, "empty"));
      s.journal("1-5.journal", [[s.file("app/page.tsx"), s.stage("1-5-0.tmp", "x"), "page-old", "x"]], [path.join(s.home, "empty")]);
    },
    named: /1-5\.journal alone: it names .*home\/empty, which lies outside the project folder/,
  },
  {
    what: "a journal that is a link to one elsewhere",
    plant: (s) => {
      const elsewhere = s.changeOfProject("1-6");
      fs.renameSync(elsewhere, path.join(s.home, "journal"));
      fs.symlinkSync(path.join(s.home, "journal"), elsewhere);
    },
    named: /1-6\.journal alone: it is a symbolic link/,
  },
  {
    what: "a journal other users may write",
    plant: (s) => fs.chmodSync(s.changeOfProject("1-7"), 0o666),
    named: /1-7\.journal alone: other users may write it \(mode 666\)/,
  },
  {
    what: "a journal another user wrote",
    root: true,
    plant: (s) => fs.chownSync(s.changeOfProject("1-8"), OTHER_USER, OTHER_USER),
    named: /1-8\.journal alone: it belongs to user 65534, not to you/,
  },
  {
    what: "a staging folder other users may enter",
    plant: (s) => {
      s.changeOfProject("1-9");
      fs.chmodSync(s.staging, 0o755);
    },
    named: /\.plivar\/staging and everything in it alone: other users may enter it \(mode 755\)/,
  },
  {
    what: "a staging folder of another user's",
    root: true,
    plant: (s) => {
      s.changeOfProject("1-10");
      fs.chownSync(s.staging, OTHER_USER, OTHER_USER);
    },
    named: /\.plivar\/staging and everything in it alone: it belongs to user 65534, not to you/,
  },
  {
    what: "a staging folder that is a link to a folder outside the project",
    plant: (s) => {
      fs.mkdirSync(path.join(s.home, "staging"), { mode: 0o700 });
      fs.writeFileSync(path.join(s.home, "staging", "kept.tmp"), "the user's file");
      fs.renameSync(path.join(s.staging, ".."), path.join(s.home, "plivar-unused"));
      fs.mkdirSync(path.join(s.project, ".plivar"), { mode: 0o700 });
      fs.symlinkSync(path.join(s.home, "staging"), s.staging);
      s.changeOfProject("1-11");
    },
    named: /\.plivar\/staging and everything in it alone: it is a symbolic link/,
  },
  {
    what: "a .plivar folder that is a link to a folder outside the project",
    plant: (s) => {
      fs.renameSync(path.join(s.project, ".plivar"), path.join(s.home, "plivar"));
      fs.symlinkSync(path.join(s.home, "plivar"), path.join(s.project, ".plivar"));
      fs.writeFileSync(path.join(s.staging, "kept.tmp"), "the user's file");
      s.changeOfProject("1-12");
    },
    named: /\.plivar\/staging and everything in it alone: the way to it leads through a symbolic link/,
  },
];

test("a journal this user did not write, in a folder not this user's alone, or naming paths outside the project, is left alone and named in the log", () => {
  const problems = [];
  for (const row of planted) {
    if (row.root && process.geteuid() !== 0) continue;
    const s = scene();
    try {
      row.plant(s);
      const home = snapshot(s.home);
      const sources = () => [fs.readFileSync(s.file("app/page.tsx"), "utf8"), fs.readFileSync(s.file("app/b.tsx"), "utf8")].join();
      const before = sources();
      const log = [];
      let recovered;
      try {
        recovered = recoverChanges(s.project, [], (line) => log.push(line));
      } catch (e) {
        problems.push(`${row.what}: ${e.message}`);
      }
      if (recovered?.length) problems.push(`${row.what}: recovered ${JSON.stringify(recovered)}`);
      if (!isDeepStrictEqual(snapshot(s.home), home)) problems.push(`${row.what}: the home folder changed`);
      if (sources() !== before) problems.push(`${row.what}: the project's files changed`);
      if (!log.some((line) => row.named.test(line))) problems.push(`${row.what}: not named in the log ${JSON.stringify(log)}`);
    } finally {
      s.cleanup();
    }
  }
  assert.deepEqual(problems, []);
});

test("temporary files of another user's beside the sources are left alone", asRoot, () => {
  const s = scene();
  try {
    // Named like a file a commit took aside, and like a staged file.
    const aside = s.file("app/.bashrc.plivar-99999999-0badf00d.aside");
    const temp = s.file("app/.page.tsx.plivar-99999999-0badf00e.tmp");
    writeTree(s.project, { "app/.bashrc.plivar-99999999-0badf00d.aside": "another user's", "app/.page.tsx.plivar-99999999-0badf00e.tmp": "another user's" });
    fs.chownSync(aside, OTHER_USER, OTHER_USER);
    fs.chownSync(temp, OTHER_USER, OTHER_USER);
    const before = snapshot(s.project);
    const log = [];
    recoverChanges(s.project, [aside, temp], (line) => log.push(line));
    assert.deepEqual(snapshot(s.project), before);
    assert.equal(log.filter((line) => /\.plivar-99999999-0badf00[de]\.(aside|tmp) alone: it belongs to user 65534/.test(line)).length, 2, JSON.stringify(log));
  } finally {
    s.cleanup();
  }
});

test("a journal of this user's still finishes its change, whichever way it names its files", () => {
  const s = scene();
  try {
    // The project reached through a link, as an older start may have named it.
    fs.symlinkSync(s.project, path.join(s.dir, "project-link"));
    const viaLink = (abs) => path.join(s.dir, "project-link", path.relative(s.project, abs));
    s.journal("2-1.journal", [
      [viaLink(s.file("app/page.tsx")), viaLink(s.stage("2-1-0.tmp", "page-new")), "page-old", "page-new"],
      [s.file("app/b.tsx"), s.stage("2-1-1.tmp", "b-new"), "b-old", "b-new"],
    ]);
    const [recovered] = recoverChanges(s.project);
    assert.equal(recovered.outcome, "finished");
    assert.deepEqual(recovered.files, ["app/page.tsx", "app/b.tsx"]);
    assert.equal(fs.readFileSync(s.file("app/page.tsx"), "utf8"), "page-new");
    assert.equal(fs.readFileSync(s.file("app/b.tsx"), "utf8"), "b-new");
    assert.deepEqual(fs.readdirSync(s.staging), []);
  } finally {
    s.cleanup();
  }
});

// The engine (and the swap-in tool with it) killed at the moment a swap had
// taken another program's save out of a file and not yet put it back: the
// save sits under the staged file's name, the edit's content in its place.
test("a one-file edit killed while another program's save was swapped out gives that save back at the next start", () => {
  const t = tempDir();
  try {
    writeTree(t.dir, { "app/page.tsx": "page-old" });
    const script = `
      const fs = require("node:fs");
      const path = require("node:path");
      const { commitFiles } = require(${JSON.stringify(path.join(distDir, "core", "files.js"))});
      const root = process.argv[1];
      const io = {
        writeFile: (file, data, options) => fs.writeFileSync(file, data, options),
        rename: (from, to) => fs.renameSync(from, to),
        link: (from, to) => fs.linkSync(from, to),
        unlink: (file) => fs.unlinkSync(file),
        sync: () => {},
        swapIn: (incoming, abs) => {
          // Another program saves the file (a temporary file renamed over it) after the tool checked it ...
          fs.writeFileSync(abs + ".editor~", "saved by the editor");
          fs.renameSync(abs + ".editor~", abs);
          // ... the swap exchanges the names, taking that save out ...
          fs.renameSync(abs, abs + ".spare");
          fs.renameSync(incoming, abs);
          fs.renameSync(abs + ".spare", incoming);
          // ... and everything is killed before it is swapped back.
          process.kill(process.pid, "SIGKILL");
        },
      };
      commitFiles([{ rel: "app/page.tsx", abs: path.join(root, "app", "page.tsx"), content: "page-new" }], io, root);
    `;
    const run = spawnSync(process.execPath, ["-e", script, t.dir], { encoding: "utf8" });
    assert.equal(run.signal, "SIGKILL", run.stderr);
    assert.equal(fs.readFileSync(path.join(t.dir, "app/page.tsx"), "utf8"), "page-new");

    const log = [];
    const recovered = recoverChanges(t.dir, [], (line) => log.push(line));
    assert.equal(fs.readFileSync(path.join(t.dir, "app/page.tsx"), "utf8"), "saved by the editor");
    assert.deepEqual(fs.readdirSync(path.join(t.dir, ".plivar", "staging")), []);
    assert.deepEqual(
      recovered.map((c) => [c.outcome, c.files, c.message]),
      [["left", ["app/page.tsx"], "An edit of app/page.tsx that was interrupted when the engine stopped was not written: the save another program made of it meanwhile is back in place."]],
    );
    assert.deepEqual(log, []);
  } finally {
    t.cleanup();
  }
});

test("a one-file edit killed at any other step is neither finished nor taken back, and leaves nothing in staging", () => {
  // [what the file holds, what the staged file holds]: killed before the swap; after it, before the staged file went.
  for (const [now, staged] of [
    ["page-old", "page-new"],
    ["page-new", "page-old"],
  ]) {
    const s = scene();
    try {
      fs.writeFileSync(s.file("app/page.tsx"), now);
      s.journal("3-1.journal", [[s.file("app/page.tsx"), s.stage("3-1-0.tmp", staged), "page-old", "page-new"]]);
      assert.deepEqual(recoverChanges(s.project), []);
      assert.equal(fs.readFileSync(s.file("app/page.tsx"), "utf8"), now);
      assert.deepEqual(fs.readdirSync(s.staging), []);
    } finally {
      s.cleanup();
    }
  }
});

test("opening a project that holds planted journals touches nothing outside it, and the engine's log file in the project names them", async () => {
  const s = scene();
  try {
    writeTree(s.project, { "package.json": `{"dependencies": {"next": "16.0.0"}}\n` });
    fs.symlinkSync(s.home, s.file("app/home"));
    s.journal("4-1.journal", [
      [s.file("app/page.tsx"), s.stage("4-1-0.tmp", "page-planted"), "page-old", "page-planted"],
      [s.file("app/home/.bashrc"), s.stage("4-1-1.tmp", "planted bashrc"), "the user's bashrc", "planted bashrc"],
    ]);
    fs.chmodSync(s.changeOfProject("4-2"), 0o666);
    const home = snapshot(s.home);
    const engine = await startEngine(s.project);
    await stopEngine(engine);
    assert.deepEqual(snapshot(s.home), home);
    assert.equal(fs.readFileSync(s.file("app/page.tsx"), "utf8"), "page-old");
    const log = fs.readFileSync(path.join(s.project, ".plivar", "engine", "engine.log"), "utf8");
    for (const expected of [
      /^\S+Z Start-up recovery left \.plivar\/staging\/4-1\.journal alone: it names .*app\/home\/\.bashrc, which lies outside the project folder\.$/m,
      /^\S+Z Start-up recovery left \.plivar\/staging\/4-2\.journal alone: other users may write it \(mode 666\)\.$/m,
      /^\S+Z Engine listening on http:\/\/127\.0\.0\.1:\d+$/m,
      /^\S+Z Stopping the development server after SIGTERM\.$/m,
    ]) assert.match(log, expected);
    assert.equal(fs.statSync(path.join(s.project, ".plivar", "engine", "engine.log")).mode & 0o777, 0o600);
  } finally {
    s.cleanup();
  }
});

test("the engine's log file stays small: past its size it starts afresh, and one older part is kept", () => {
  const { EngineLog } = load("devserver/engineLog.js");
  const t = tempDir();
  const { log, error } = console;
  try {
    console.log = console.error = () => {};
    const file = path.join(t.dir, "engine.log");
    const engineLog = new EngineLog(1000);
    engineLog.write("before the folder was there");
    engineLog.open(file);
    for (let i = 0; i < 100; i++) engineLog.write(`line ${i} ${"x".repeat(40)}`, i % 2 ? "error" : "output");
    const now = fs.readFileSync(file, "utf8");
    const older = fs.readFileSync(`${file}.1`, "utf8");
    assert.ok(now.length <= 1000 && older.length <= 1000, `${now.length} and ${older.length} bytes`);
    assert.match(now, /line 99 x+\n$/);
    // Every line is whole, and the two parts follow on.
    const lines = [...older.split("\n"), ...now.split("\n")].filter(Boolean);
    const numbers = lines.map((line) => Number(/^\S+Z line (\d+) x{40}$/.exec(line)?.[1]));
    assert.deepEqual(numbers, numbers.map((_, i) => 100 - numbers.length + i));
    assert.deepEqual(fs.readdirSync(t.dir).sort(), ["engine.log", "engine.log.1"]);
  } finally {
    console.log = log;
    console.error = error;
    t.cleanup();
  }
});
