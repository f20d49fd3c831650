import { test } from "node:test";
import * as assert from "node:assert/strict";
import { createHash } from "node:crypto";
import * as fs from "node:fs";
import * as path from "node:path";
import { load, needsEnvironment, realIo, swapInMissing, tempDir, writeTree } from "./helpers.mjs";

const { commitFiles, FileRefusal, readSourceText, swapInWithTool } = load("core/files.js");


// The calls of a commit that swaps a file in through the app's tool, as the
// app's engine does; without `swapIn` a commit takes a file aside instead.
const swappingIo = { ...realIo, swapIn: swapInWithTool };
const swapping = needsEnvironment(swapInMissing());

/**
 * Real calls, except that the `n`-th call of `name` (1-based) fails like a
 * full disk would; with `partial`, a failing write first leaves what fitted,
 * as a real one does.
 */
function failing(name, n, partial = false, base = realIo) {
  let calls = 0;
  return {
    ...base,
    [name]: (...args) => {
      if (++calls === n) {
        if (partial) realIo.writeFile(args[0], String(args[1]).slice(0, 2), args[2]);
        throw Object.assign(new Error(`ENOSPC: no space left on device, ${name} '${args[0]}'`), { code: "ENOSPC" });
      }
      return base[name](...args);
    },
  };
}

function project() {
  const t = tempDir();
  writeTree(t.dir, { "a.tsx": "a-old", "b.tsx": "b-old" });
  fs.chmodSync(path.join(t.dir, "a.tsx"), 0o640);
  const writes = [
    { rel: "a.tsx", abs: path.join(t.dir, "a.tsx"), content: "a-new" },
    { rel: "new/deep/n.tsx", abs: path.join(t.dir, "new/deep/n.tsx"), content: "n-new" },
    { rel: "b.tsx", abs: path.join(t.dir, "b.tsx"), content: "b-new" },
  ];
  const state = () => {
    const out = {};
    const walk = (dir) => {
      for (const e of fs.readdirSync(dir, { withFileTypes: true })) {
        const abs = path.join(dir, e.name);
        const rel = path.relative(t.dir, abs);
        if (e.isDirectory()) {
          // The staging folder is the engine's own: only what it holds counts.
          if (!rel.startsWith(".plivar")) out[`${rel}/`] = "";
          walk(abs);
        } else out[rel] = `${fs.readFileSync(abs, "utf8")} ${(fs.statSync(abs).mode & 0o777).toString(8)}`;
      }
    };
    walk(t.dir);
    return out;
  };
  return { ...t, writes, state };
}

test("a commit that fails at any step leaves every file and folder as it was", async () => {
  // Each fault in turn: staging the 1st, 2nd or 3rd file (a full disk's
  // partial write included), writing the journal, replacing the 1st, 2nd or
  // 3rd file (taking the old one aside, or linking the new one in), flushing
  // the staged files, the journal, the staging folder or the replaced files'
  // folders to the disk. A journaled commit renames its journal into place
  // first.
  const all = "a.tsx, new/deep/n.tsx, b.tsx";
  const faults = [
    ["sync", 1, all],
    ["sync", 2, "the journal of the change in .plivar/staging", "", "journaled"],
    ["sync", 3, "the journal of the change in .plivar/staging", "", "journaled"],
    ["sync", 4, all, "", "journaled"],
    ["writeFile", 1, "a.tsx"],
    ["writeFile", 2, "new/deep/n.tsx", "partial"],
    ["writeFile", 3, "b.tsx", "partial"],
    ["writeFile", 4, "the journal of the change in .plivar/staging", "partial", "journaled"],
    ["rename", 1, "the journal of the change in .plivar/staging", "", "journaled"],
    ["rename", 1, "a.tsx"],
    ["link", 1, "a.tsx"],
    ["link", 2, "new/deep/n.tsx"],
    ["rename", 2, "b.tsx"],
    ["link", 3, "b.tsx"],
  ];
  for (const [name, n, file, partial, only] of faults) {
    for (const journaled of only ? [true] : [false, true]) {
      const p = project();
      const nth = name === "rename" && journaled && !only ? n + 1 : n;
      const what = `${name} #${nth}${partial ? " partial" : ""}${journaled ? " journaled" : ""}`;
      try {
        const before = p.state();
        await assert.rejects(
          () => commitFiles(p.writes, failing(name, nth, partial === "partial"), journaled ? p.dir : undefined),
          (e) => e instanceof FileRefusal && e.message === `Writing ${file} failed (ENOSPC: no space left on device); no file was changed. The disk is full: free some space and try again.` && e.status === 500,
          what,
        );
        assert.deepEqual(p.state(), before, what);
      } finally {
        p.cleanup();
      }
    }
  }
});

test("a journaled commit reaches the disk in order: staged files and journal before the first rename, every rename before the journal goes", async () => {
  const p = project();
  try {
    const staging = path.join(p.dir, ".plivar", "staging");
    const journals = () => fs.readdirSync(staging).filter((n) => n.endsWith(".journal"));
    const synced = new Set();
    const problems = [];
    const placed = (from, to) => {
      if (!synced.has(from)) problems.push(`${path.basename(to)} put in place before it was on the disk`);
      if (journals().length !== 1 || !synced.has(staging)) problems.push(`${path.basename(to)} replaced before the journal was on the disk`);
    };
    const io = {
      ...realIo,
      sync: (paths) => {
        for (const q of paths) synced.add(q);
        if (paths.some((q) => fs.statSync(q).isDirectory() && q !== staging) && journals().length === 0) problems.push("folders synced after the journal went");
        realIo.sync(paths);
      },
      rename: (from, to) => {
        if (to.endsWith(".journal") && !synced.has(from)) problems.push("the journal was renamed before it was on the disk");
        // Taking a target aside puts nothing new in place.
        if (!to.endsWith(".journal") && !to.endsWith(".aside")) placed(from, to);
        realIo.rename(from, to);
      },
      link: (from, to) => {
        placed(from, to);
        realIo.link(from, to);
      },
    };
    await commitFiles(p.writes, io, p.dir);
    assert.deepEqual(problems, []);
    // The folders that hold the new entries: each target's, and the parent of the folder the change created.
    for (const dir of [p.dir, path.join(p.dir, "new/deep")]) assert.ok(synced.has(dir), `${dir} was not synced`);
    assert.deepEqual(journals(), []);
    assert.deepEqual(p.state(), { "a.tsx": "a-new 640", "b.tsx": "b-new 644", "new/": "", "new/deep/": "", "new/deep/n.tsx": "n-new 644" });
  } finally {
    p.cleanup();
  }
});

test("a commit writes every file, keeps modes and leaves nothing behind", async () => {
  const p = project();
  try {
    await commitFiles(p.writes);
    assert.deepEqual(p.state(), { "a.tsx": "a-new 640", "b.tsx": "b-new 644", "new/": "", "new/deep/": "", "new/deep/n.tsx": "n-new 644" });
  } finally {
    p.cleanup();
  }
});

test("a commit says which files it could not put back", async () => {
  const p = project();
  try {
    // Linking the 3rd file in fails (its old one goes back with the 4th link),
    // and so does linking the 1st file's old content back (the 5th).
    let calls = 0;
    const io = {
      ...realIo,
      link: (from, to) => {
        calls++;
        if (calls === 3 || calls === 5) throw Object.assign(new Error(`EIO: i/o error, link '${from}' -> '${to}'`), { code: "EIO" });
        realIo.link(from, to);
      },
    };
    await assert.rejects(() => commitFiles(p.writes, io), /Writing b\.tsx failed \(EIO: i\/o error\); a\.tsx could not be put back and may hold the new content\./);
  } finally {
    p.cleanup();
  }
});

test("targets that are not writable regular files are refused before anything is written", async () => {
  const p = project();
  try {
    fs.mkdirSync(path.join(p.dir, "dir.tsx"));
    const before = p.state();
    const write = (rel) => [p.writes[0], { rel, abs: path.join(p.dir, rel), content: "x" }];
    await assert.rejects(() => commitFiles(write("dir.tsx")), /^Error: dir\.tsx is not a regular file, so it cannot be written; no file was changed\.$/);
    await assert.rejects(() => commitFiles(write("b.tsx/x.tsx")), /b\.tsx\/x\.tsx cannot be written \(ENOTDIR: not a directory\); no file was changed\./);
    if (process.getuid() !== 0) {
      fs.chmodSync(path.join(p.dir, "b.tsx"), 0o444);
      await assert.rejects(() => commitFiles(write("b.tsx")), /b\.tsx cannot be written \(EACCES: permission denied\)/);
      fs.chmodSync(path.join(p.dir, "b.tsx"), 0o644);
    }
    assert.deepEqual(p.state(), before);
  } finally {
    p.cleanup();
  }
});

test("source text must be UTF-8", () => {
  const t = tempDir();
  try {
    const cases = [
      [Buffer.from("\ufeffconst a = 'é';\r\n"), "\ufeffconst a = 'é';\r\n"],
      [Buffer.from([0x63, 0x61, 0x66, 0xe9]), undefined],
      [Buffer.from([0xef, 0xbf]), undefined],
      [Buffer.from([0xed, 0xa0, 0x80]), undefined],
    ];
    for (const [bytes, text] of cases) {
      fs.writeFileSync(path.join(t.dir, "f.tsx"), bytes);
      if (text === undefined) assert.throws(() => readSourceText(path.join(t.dir, "f.tsx"), "src/f.tsx"), /src\/f\.tsx is not UTF-8 text/, bytes.toString("hex"));
      else assert.equal(readSourceText(path.join(t.dir, "f.tsx"), "src/f.tsx"), text);
    }
  } finally {
    t.cleanup();
  }
});

test("a save another program makes while a commit is on its way is kept, wherever it lands", async () => {
  const { FilesChangedOutside, recordRead, withReadsRecorded } = load("core/files.js");
  // How an editor saves: a temporary file renamed over the target.
  const save = (abs, text) => {
    fs.writeFileSync(`${abs}.editor~`, text);
    fs.renameSync(`${abs}.editor~`, abs);
  };
  // Each case saves `file` at one moment of the commit of all three writes.
  const cases = [
    ["after the change read it", "a.tsx", (hooks) => (hooks.afterRead = true)],
    ["just before it is taken aside", "a.tsx", (hooks) => (hooks.beforeRename = "a.tsx")],
    ["while its place is empty", "a.tsx", (hooks) => (hooks.beforeLink = "a.tsx")],
    ["while its place is empty, after another file was replaced", "b.tsx", (hooks) => (hooks.beforeLink = "b.tsx")],
    ["as a new file the change creates", "new/deep/n.tsx", (hooks) => (hooks.beforeLink = "n.tsx")],
  ];
  for (const [when, file, arm] of cases) {
    for (const journaled of [false, true]) {
      const p = project();
      const what = `${when}${journaled ? " (journaled)" : ""}`;
      try {
        const hooks = {};
        arm(hooks);
        const target = path.join(p.dir, file);
        const saveNow = () => {
          fs.mkdirSync(path.dirname(target), { recursive: true });
          save(target, "saved by the editor");
        };
        const io = {
          ...realIo,
          rename: (from, to) => {
            if (hooks.beforeRename && path.basename(from) === hooks.beforeRename && to.endsWith(".aside")) saveNow();
            realIo.rename(from, to);
          },
          link: (from, to) => {
            if (hooks.beforeLink && path.basename(to) === hooks.beforeLink) saveNow();
            realIo.link(from, to);
          },
        };
        const before = p.state();
        await assert.rejects(
          () =>
            withReadsRecorded(() => {
              for (const rel of ["a.tsx", "b.tsx"]) recordRead(path.join(p.dir, rel), fs.readFileSync(path.join(p.dir, rel)));
              if (hooks.afterRead) saveNow();
              return commitFiles(p.writes, io, journaled ? p.dir : undefined);
            }),
          (e) => e instanceof FilesChangedOutside && e.status === 409 && e.files.join() === file && e.message.startsWith(`${file} changed outside Plivar`),
          what,
        );
        // Every file as it was, but the one the editor saved, which holds its save; no file of ours is left.
        const expected = { ...before, [file]: `saved by the editor ${(fs.statSync(target).mode & 0o777).toString(8)}` };
        if (file.startsWith("new/")) Object.assign(expected, { "new/": "", "new/deep/": "" });
        assert.deepEqual(p.state(), expected, what);
      } finally {
        p.cleanup();
      }
    }
  }
});

test("swapping names, a commit that fails at any step leaves every file as it was, or says which it could not put back", swapping, async () => {
  // The swaps are a.tsx's (1st) and b.tsx's (2nd); n.tsx, a new file, is linked in between.
  const faults = [
    ["swapIn", 1, "a.tsx"],
    ["swapIn", 2, "b.tsx"],
    ["link", 1, "new/deep/n.tsx"],
  ];
  for (const [name, n, file] of faults) {
    for (const journaled of [false, true]) {
      const p = project();
      const what = `${name} #${n}${journaled ? " journaled" : ""}`;
      try {
        const before = p.state();
        await assert.rejects(
          () => commitFiles(p.writes, failing(name, n, false, swappingIo), journaled ? p.dir : undefined),
          (e) => e instanceof FileRefusal && e.message === `Writing ${file} failed (ENOSPC: no space left on device); no file was changed. The disk is full: free some space and try again.`,
          what,
        );
        assert.deepEqual(p.state(), before, what);
      } finally {
        p.cleanup();
      }
    }
  }
  // b.tsx's swap fails, and so does the swap that would give a.tsx its old content back.
  const p = project();
  try {
    let calls = 0;
    const io = {
      ...swappingIo,
      swapIn: (incoming, abs, expected) => {
        calls++;
        if (calls === 2 || calls === 3) throw Object.assign(new Error(`EIO: i/o error, swap '${incoming}' -> '${abs}'`), { code: "EIO" });
        return swapInWithTool(incoming, abs, expected);
      },
    };
    await assert.rejects(() => commitFiles(p.writes, io), /Writing b\.tsx failed \(EIO: i\/o error\); a\.tsx could not be put back and may hold the new content\./);
    assert.equal(fs.readFileSync(path.join(p.dir, "a.tsx"), "utf8"), "a-new");
  } finally {
    p.cleanup();
  }
});

// A development server reads the route files as they change: one it finds
// gone answers "not found" for the route, and may keep that answer after the
// file is back. Swapping names, a file a commit replaces is there after every
// step, and the staged file and the journal are on the disk before it is.
test("swapping names, a file a commit replaces is never absent, and is replaced only once the change is on the disk", swapping, async () => {
  for (const journaled of [false, true]) {
    const p = project();
    try {
      const staging = path.join(p.dir, ".plivar", "staging");
      const journals = () => (fs.existsSync(staging) ? fs.readdirSync(staging).filter((n) => n.endsWith(".journal")) : []);
      const synced = new Set();
      const problems = [];
      const check = (when) => {
        for (const rel of ["a.tsx", "b.tsx"]) if (!fs.existsSync(path.join(p.dir, rel))) problems.push(`${rel} absent ${when}`);
      };
      const io = {
        ...swappingIo,
        sync: (paths) => {
          for (const q of paths) synced.add(q);
          realIo.sync(paths);
        },
        swapIn: async (incoming, abs, expected) => {
          if (!synced.has(incoming)) problems.push(`${path.basename(abs)} swapped before its new content was on the disk`);
          if (journaled && (journals().length !== 1 || !synced.has(staging))) problems.push(`${path.basename(abs)} swapped before the journal was on the disk`);
          const placed = await swapInWithTool(incoming, abs, expected);
          check(`after swapping ${path.basename(abs)} in`);
          return placed;
        },
        ...Object.fromEntries(
          ["rename", "link", "unlink"].map((name) => [
            name,
            (...args) => {
              realIo[name](...args);
              check(`after ${name} ${args.map((a) => path.basename(a)).join(" ")}`);
            },
          ]),
        ),
      };
      await commitFiles(p.writes, io, journaled ? p.dir : undefined);
      assert.deepEqual(problems, [], journaled ? "journaled" : "");
      assert.deepEqual(p.state(), { "a.tsx": "a-new 640", "b.tsx": "b-new 644", "new/": "", "new/deep/": "", "new/deep/n.tsx": "n-new 644" });
      if (journaled) assert.deepEqual(fs.readdirSync(staging), []);
    } finally {
      p.cleanup();
    }
  }
});

// The tool's own steps, and saves landing between them, are tested with it
// (tests/Support/SwapInFileTests.cpp); here, what the commit makes of its answers.
test("swapping names, a save another program made before the swap is kept, and a file system that cannot swap takes the file aside", swapping, async () => {
  const { FilesChangedOutside } = load("core/files.js");
  for (const file of ["a.tsx", "b.tsx"]) {
    for (const journaled of [false, true]) {
      const p = project();
      const what = `${file}${journaled ? " (journaled)" : ""}`;
      try {
        const target = path.join(p.dir, file);
        const io = {
          ...swappingIo,
          swapIn: (incoming, abs, expected) => {
            if (abs === target) {
              fs.writeFileSync(`${abs}.editor~`, "saved by the editor");
              fs.renameSync(`${abs}.editor~`, abs);
            }
            return swapInWithTool(incoming, abs, expected);
          },
        };
        const before = p.state();
        await assert.rejects(() => commitFiles(p.writes, io, journaled ? p.dir : undefined), (e) => e instanceof FilesChangedOutside && e.files.join() === file, what);
        assert.deepEqual(p.state(), { ...before, [file]: `saved by the editor ${(fs.statSync(target).mode & 0o777).toString(8)}` }, what);
      } finally {
        p.cleanup();
      }
    }
  }
  const p = project();
  try {
    const cannot = { ...swappingIo, swapIn: () => { throw Object.assign(new Error("EINVAL: invalid argument"), { code: "EINVAL" }); } };
    await commitFiles(p.writes, cannot, p.dir);
    assert.deepEqual(p.state(), { "a.tsx": "a-new 640", "b.tsx": "b-new 644", "new/": "", "new/deep/": "", "new/deep/n.tsx": "n-new 644" });
  } finally {
    p.cleanup();
  }
});

test("another program's save a swap had taken out when the engine died goes back to its place at the next start", () => {
  const { recoverChanges } = load("core/files.js");
  const p = project();
  try {
    // The new a.tsx was swapped in and the editor's save, found under the staged name, not yet swapped back.
    const staging = path.join(p.dir, ".plivar", "staging");
    fs.mkdirSync(staging, { recursive: true, mode: 0o700 });
    const staged = path.join(staging, "99999999-0badf00d-0.tmp");
    fs.writeFileSync(path.join(p.dir, "a.tsx"), "a-new");
    fs.writeFileSync(staged, "saved by the editor");
    const journal = {
      files: [{ abs: path.join(p.dir, "a.tsx"), staged, mode: 0o640, before: Buffer.from("a-old").toString("base64"), afterHash: createHash("sha1").update("a-new").digest("hex") }],
      createdDirs: [],
    };
    fs.writeFileSync(path.join(staging, "99999999-0badf00d.journal"), JSON.stringify(journal));
    const [recovered] = recoverChanges(p.dir);
    assert.equal(recovered.outcome, "left");
    assert.equal(fs.readFileSync(path.join(p.dir, "a.tsx"), "utf8"), "saved by the editor");
    assert.deepEqual(fs.readdirSync(staging), []);
  } finally {
    p.cleanup();
  }
});

test("a file an engine took aside when it died goes back to its place at the next start", () => {
  const { recoverChanges } = load("core/files.js");
  const p = project();
  try {
    // The engine (no longer running) took a.tsx aside and died before the new one was in place;
    // b.tsx's new content was in place when it died.
    const asideA = path.join(p.dir, ".a.tsx.plivar-99999999-0badf00d.aside");
    const asideB = path.join(p.dir, ".b.tsx.plivar-99999999-0badf00e.aside");
    fs.renameSync(path.join(p.dir, "a.tsx"), asideA);
    fs.writeFileSync(asideB, "b-older");
    recoverChanges(p.dir, [asideA, asideB]);
    assert.deepEqual(p.state(), { "a.tsx": "a-old 640", "b.tsx": "b-old 644" });
  } finally {
    p.cleanup();
  }
});
