import { test, describe } from "node:test";
import * as assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import * as fs from "node:fs";
import * as path from "node:path";
import { load, tempDir, writeTree } from "./helpers.mjs";

const { analyze, parseSource } = load("core/analyze.js");
const { instrument, INSTRUMENT_ATTRIBUTES } = load("core/instrument.js");

/** data-oid values of every element of an instrumented file, in source order. */
function renderedOids(code, file) {
  const parsed = parseSource(code, file);
  assert.ok(!("error" in parsed), `instrumented code does not parse: ${parsed.error?.message}\n${code}`);
  const out = [];
  const walk = (node) => {
    if (!node || typeof node.type !== "string") return;
    if (node.type === "JSXOpeningElement") {
      const attrs = node.attributes.filter((a) => a.type === "JSXAttribute" && a.name.name === "data-oid");
      out.push(attrs.length === 1 ? attrs[0].value.value : attrs.length === 0 ? null : "DUPLICATE");
    }
    for (const key of Object.keys(node)) {
      if (["loc", "start", "end", "extra", "leadingComments", "trailingComments"].includes(key)) continue;
      const v = node[key];
      if (Array.isArray(v)) v.forEach(walk);
      else if (v && typeof v.type === "string") walk(v);
    }
  };
  walk(parsed.ast.program);
  return out;
}

/** Removes exactly what instrumentation inserted. */
function stripInstrumentation(code) {
  return code.replace(/ data-oid="[^"]*" data-oid-version="[^"]*" data-file=\{"[^"]*"\} data-line="\d+" data-col="\d+"( data-component=\{"[^"]*"\})?/g, "");
}

const TRICKY = {
  "fragments": `export default function Page() {
  return (
    <>
      <h1>Title</h1>
      <React.Fragment key="a"><p>one</p></React.Fragment>
      <Fragment><span>two</span></Fragment>
    </>
  );
}`,
  "maps and conditionals": `export function List({ items, open }: { items: string[]; open: boolean }) {
  return (
    <ul className="list">
      {items.map((item) => (
        <li key={item}>{open ? <b>{item}</b> : <i>{item}</i>}</li>
      ))}
      {open && <li className="extra">more</li>}
    </ul>
  );
}`,
  "self-closing, member expressions, components": `import { motion } from "framer-motion";
const Card = ({ children, ...rest }) => <div {...rest}>{children}</div>;
export default function Home() {
  return (
    <Card title="x">
      <img src="/a.png" alt="" />
      <motion.div animate={{ x: 1 }} />
      <Select<Option> value={1} />
      <input disabled />
    </Card>
  );
}`,
  "jsx inside attributes": `export const Row = () => <Button icon={<Bell className="size-4" />} label={<span>hi</span>} />;`,
  "user-written data attribute": `export const A = () => <div data-oid="mine" data-testid="x">a</div>;`,
  "jsx file without types": `export default function Plain() { return <section><p>text</p></section>; }`,
};

describe("instrument", () => {
  for (const [name, source] of Object.entries(TRICKY)) {
    test(`${name}: every non-fragment element gets the oid the index gives it`, () => {
      const file = name.startsWith("jsx file") ? "src/Plain.jsx" : "src/app/page.tsx";
      const result = instrument(source, file);
      assert.ok(result, "instrumentation refused a valid file");
      const a = analyze(source, file);
      assert.ok(a.ok);
      const expected = a.elements.map((e) => (e.isFragment ? null : e.oid));
      const rendered = renderedOids(result.code, file);
      if (name === "user-written data attribute") {
        assert.deepEqual(rendered, ["mine"], "the author's own data-oid is kept and not duplicated");
        return;
      }
      assert.deepEqual(rendered, expected);
      assert.equal(stripInstrumentation(result.code), source, "instrumentation changed more than it inserted");
      for (const oid of expected.filter(Boolean)) assert.match(oid, /^[A-Za-z0-9_-]+$/);
      assert.equal(new Set(expected.filter(Boolean)).size, expected.filter(Boolean).length, "oids repeat within a file");
    });
  }

  test("attribute values: file, 1-based line, 0-based column; component names only on components", () => {
    const source = `function Inner() {\n  return <span>x</span>;\n}\nexport default () => (\n  <main>\n    <Inner />\n    <ui.Card />\n  </main>\n);\n`;
    const a = analyze(source, "src/app/(group)/page.tsx");
    assert.ok(a.ok);
    const summary = a.elements.map((e) => [e.tag, e.line, e.col, e.owner, e.component, e.isHost]);
    assert.deepEqual(summary, [
      ["span", 2, 9, "Inner", "span", true],
      ["main", 5, 2, "default", "main", true],
      ["Inner", 6, 4, "default", "Inner", false],
      ["ui.Card", 7, 4, "default", "ui.Card", false],
    ]);
    const code = instrument(source, "src/app/(group)/page.tsx").code;
    // A host element is labelled by its tag in the canvas, so it carries no data-component.
    assert.match(code, /<span data-oid="[^"]+" data-oid-version="[^"]+" data-file=\{"src\/app\/\(group\)\/page\.tsx"\} data-line="2" data-col="9">/);
    assert.match(code, /<Inner data-oid="[^"]+" data-oid-version="[^"]+" data-file=\{"[^"]+"\} data-line="6" data-col="4" data-component=\{"Inner"\} \/>/);
    assert.match(code, /<ui\.Card data-oid="[^"]+" [^>]*data-component=\{"ui\.Card"\} \/>/);
  });

  test("repetition of a site within its component", () => {
    const cases = [
      [`function L({ xs }) { return <ul>{xs.map((x) => <li key={x}>{x}</li>)}</ul>; }`, "li", "repeated", "xs.map(…)"],
      [`function L() { return <ul>{Array.from({ length: 3 }, (_, i) => <li key={i} />)}</ul>; }`, "li", "repeated", "Array.from(…)"],
      [`function L({ xs }) { return <ul>{xs.map(function (x) { return <li key={x}><b>{x}</b></li>; })}</ul>; }`, "b", "repeated", "xs.map(…)"],
      [`function L({ open }) { return <div>{open ? <p>a</p> : null}</div>; }`, "p", "singular", undefined],
      [`function L({ render }) { const row = () => <tr />; return <table>{render(row)}</table>; }`, "tr", "ambiguous", undefined],
      [`const icon = <svg />;`, "svg", "ambiguous", undefined],
      [`class Page extends React.Component { render() { return <main />; } }`, "main", "singular", undefined],
      // A card rendered once per item from outside its own function.
      [`function Page({ xs }) { return <ul>{xs.map(Card)}</ul>; }\nfunction Card(x) { return <li key={x}>{x}</li>; }`, "li", "repeated", "<Card> inside xs.map(…)"],
      [`function Page({ xs }) { return <ul>{xs.map((x) => renderRow(x))}</ul>; }\nfunction renderRow(x) { return <li key={x}>{x}</li>; }`, "li", "repeated", "renderRow() inside xs.map(…)"],
      [`export default function Page({ xs }) {\n  return <ul>{xs.map((x) => <Card key={x} x={x} />)}</ul>;\n  function Card({ x }) { return <li className="p-4">{x}</li>; }\n}`, "li", "repeated", "<Card> inside xs.map(…)"],
      [`function Page({ xs }) { return <ul>{xs.length}<Card x={xs[0]} /></ul>; }\nfunction Card({ x }) { return <li>{x}</li>; }`, "li", "singular", undefined],
    ];
    for (const [source, tag, kind, summary] of cases) {
      const a = analyze(source, "x.tsx");
      assert.ok(a.ok, source);
      const e = a.elements.find((x) => x.tag === tag);
      assert.equal(e.repetition.kind, kind, source);
      assert.equal(e.repetition.summary, summary, source);
      if (kind === "ambiguous") assert.equal(typeof e.repetition.reason, "string");
    }
  });

  test("component names", () => {
    const cases = [
      [`function Hero() { return <div />; }`, "Hero"],
      [`const Hero = () => <div />;`, "Hero"],
      [`const Hero = memo(forwardRef((p, r) => <div ref={r} />));`, "Hero"],
      [`const Hero = memo(function Inner() { return <div />; });`, "Inner"],
      [`export default function () { return <div />; }`, "default"],
      [`class Hero extends React.Component { render() { return <div />; } }`, "Hero"],
      [`function Page() { const renderRow = (r) => <tr />; return null; }`, "Page"],
      [`const renderRow = () => <tr />;`, "renderRow"],
      [`const parts = { Header: () => <header /> };`, "Header"],
    ];
    for (const [source, expected] of cases) {
      const a = analyze(source, "x.tsx");
      assert.ok(a.ok, source);
      assert.equal(a.elements[0].owner, expected, source);
    }
  });

  test("oids survive class and text edits and changes to other components", () => {
    const before = `export function A() {\n  return <div className="p-2"><p>Hello</p></div>;\n}\nexport function B() {\n  return <section><h2>B</h2></section>;\n}\n`;
    const oids = (src) => {
      const a = analyze(src, "src/x.tsx");
      assert.ok(a.ok);
      return Object.fromEntries(a.elements.map((e) => [`${e.owner}:${e.tag}`, e.oid]));
    };
    const base = oids(before);
    const classEdited = before.replace('className="p-2"', 'className="p-4 bg-red-500"');
    const textEdited = before.replace("Hello", "Goodbye, world");
    const otherComponentGrew = before.replace("<h2>B</h2>", "<h2>B</h2><h3>more</h3><footer />");
    const lineShift = `// a comment on top\nimport x from "y";\n\n${before}`;
    for (const variant of [classEdited, textEdited, lineShift]) assert.deepEqual(oids(variant), base);
    const grown = oids(otherComponentGrew);
    assert.equal(grown["A:div"], base["A:div"]);
    assert.equal(grown["A:p"], base["A:p"]);
    assert.equal(grown["B:h2"], base["B:h2"]);
    // The same source in another file gives other oids.
    const elsewhere = analyze(before, "src/y.tsx");
    assert.notEqual(elsewhere.elements[0].oid, base["A:div"]);
  });

  test("a file that does not parse is refused, with a 1-based line and 0-based column", () => {
    const source = `export default function P() {\n  return <div><span></div>;\n}\n`;
    assert.equal(instrument(source, "p.tsx"), null);
    const a = analyze(source, "p.tsx");
    assert.equal(a.ok, false);
    assert.equal(a.error.line, 2);
    assert.equal(typeof a.error.col, "number");
    assert.doesNotMatch(a.error.message, /\(\d+:\d+\)$/);
  });

  test("source map maps instrumented positions back to the original", () => {
    const source = `export const A = () => (\n  <div>\n    <p>x</p>\n  </div>\n);\n`;
    const result = instrument(source, "a.tsx", "/abs/a.tsx");
    const map = JSON.parse(result.map.toString());
    assert.deepEqual(map.sources, ["/abs/a.tsx"]);
    assert.deepEqual(map.sourcesContent, [source]);
    assert.ok(map.mappings.length > 0);
  });
});

describe("loader", () => {
  const loader = load("loader/index.js");

  function runLoader(resourcePath, source, root) {
    let out;
    const ctx = {
      resourcePath,
      getOptions: () => ({ root }),
      cacheable() {},
      callback: (err, code, map) => {
        out = { err, code, map };
      },
    };
    loader.call(ctx, source, undefined);
    return out;
  }

  test("instruments project sources only", () => {
    const { dir, cleanup } = tempDir();
    try {
      const source = `export default function P() { return <div>x</div>; }`;
      writeTree(dir, {
        "src/app/page.tsx": source,
        "node_modules/lib/index.jsx": source,
        ".next/server/x.tsx": source,
        "src/broken.tsx": "export default () => <div>;",
      });
      const inside = runLoader(path.join(dir, "src/app/page.tsx"), source, dir);
      assert.match(inside.code, /data-file=\{"src\/app\/page\.tsx"\}/);
      assert.ok(inside.map && inside.map.mappings);
      for (const rel of ["node_modules/lib/index.jsx", ".next/server/x.tsx"]) {
        assert.equal(runLoader(path.join(dir, rel), source, dir).code, source, rel);
      }
      assert.equal(runLoader("/elsewhere/page.tsx", source, dir).code, source);
      const broken = "export default () => <div>;";
      assert.equal(runLoader(path.join(dir, "src/broken.tsx"), broken, dir).code, broken);
    } finally {
      cleanup();
    }
  });
});

describe("adapter", () => {
  const adapter = load("adapter/index.js");

  test("adds the loader rules in the dev server phase only, keeping the user's rules and webpack hook", async () => {
    const { dir, cleanup } = tempDir();
    const saved = process.env.PLIVAR_ENGINE_PROJECT_ROOT;
    process.env.PLIVAR_ENGINE_PROJECT_ROOT = dir;
    try {
      const untouched = await adapter.modifyConfig({ reactStrictMode: true }, { phase: "phase-production-build" });
      assert.deepEqual(untouched, { reactStrictMode: true });

      const userRule = { loaders: ["user-loader"], as: "*.tsx" };
      let userWebpackCalled = false;
      const config = {
        turbopack: { rules: { "*.tsx": userRule, "*.svg": { loaders: ["svgr"] } } },
        experimental: { agentUpgrade: "security" },
        webpack: (c) => {
          userWebpackCalled = true;
          return c;
        },
      };
      const out = await adapter.modifyConfig(config, { phase: "phase-development-server", projectDir: undefined });
      const tsx = out.turbopack.rules["*.tsx"];
      assert.ok(Array.isArray(tsx));
      assert.deepEqual(tsx[1], userRule);
      assert.deepEqual(tsx[0].condition, { not: "foreign" });
      assert.equal(tsx[0].loaders[0].options.root, dir);
      assert.ok(path.isAbsolute(tsx[0].loaders[0].loader) && fs.existsSync(tsx[0].loaders[0].loader));
      // Ours renames nothing: a rename would give page.tsx a second extension.
      assert.equal(tsx[0].as, undefined);
      assert.equal(out.turbopack.rules["*.jsx"].as, undefined);
      assert.equal(out.turbopack.rules["*.jsx"].loaders[0].loader, tsx[0].loaders[0].loader);
      assert.deepEqual(out.turbopack.rules["*.svg"], { loaders: ["svgr"] });
      // Loader options must survive JSON: no undefined values anywhere.
      assert.deepEqual(JSON.parse(JSON.stringify(out.turbopack.rules)), out.turbopack.rules);
      assert.equal(out.agentRules, false);
      assert.equal(out.experimental.agentUpgrade, false);

      const webpackConfig = out.webpack({ module: { rules: [] } }, {});
      assert.ok(userWebpackCalled);
      assert.equal(webpackConfig.module.rules[0].enforce, "pre");
      assert.ok(webpackConfig.module.rules[0].test.test("a/b.tsx"));
      assert.ok(webpackConfig.module.rules[0].exclude.test("/p/node_modules/x.tsx"));

      fs.writeFileSync(path.join(dir, "AGENTS.md"), "# mine\n");
      const withAgents = await adapter.modifyConfig({ experimental: { agentUpgrade: "security" } }, { phase: "phase-development-server" });
      assert.equal(withAgents.agentRules, undefined, "an existing AGENTS.md keeps Next.js's own behaviour");
      assert.equal(withAgents.experimental.agentUpgrade, "security");
    } finally {
      if (saved === undefined) delete process.env.PLIVAR_ENGINE_PROJECT_ROOT;
      else process.env.PLIVAR_ENGINE_PROJECT_ROOT = saved;
      cleanup();
    }
  });

  test("leaves Turbopack's plugin runtime strategy to the project", () => {
    // Worker threads cross tasks between our loader's pool and PostCSS's.
    const { dir, cleanup } = tempDir();
    try {
      assert.equal(adapter.addInstrumentation({}, dir).experimental, undefined);
      assert.equal(adapter.addInstrumentation({ experimental: { turbopackPluginRuntimeStrategy: "workerThreads" } }, dir)
        .experimental.turbopackPluginRuntimeStrategy, "workerThreads");
    } finally {
      cleanup();
    }
  });
});

describe("shadow config wrapping", () => {
  const { wrapConfigSource, commonParent } = load("devserver/Shadow.js");

  test("wraps the exported config in every common form", async () => {
    const cases = [
      ["next.config.ts", `import type { NextConfig } from "next";\nconst nextConfig: NextConfig = { reactStrictMode: true };\nexport default nextConfig;\n`],
      ["next.config.mjs", `export default { images: { unoptimized: true } };\n`],
      ["next.config.js", `module.exports = { turbopack: { rules: {} } };\n`],
      ["next.config.mjs", `export default function config(phase) { return { basePath: "" }; }\n`],
    ];
    for (const [file, source] of cases) {
      const out = wrapConfigSource(source, file, "/common");
      assert.ok(out, file);
      assert.ok(out.startsWith(source.split("export default")[0].split("module.exports")[0]));
      assert.equal(parseSource(out, file.endsWith("ts") ? "x.ts" : "x.js").error, undefined, out);
    }
    assert.equal(wrapConfigSource(`const x = 1;\n`, "next.config.js", "/c"), null);
    assert.equal(commonParent("/tmp/a/b", "/tmp/c"), "/tmp");
    assert.equal(commonParent("/x", "/y"), "/");
  });

  test("the wrapper sets turbopack.root on objects, promises and functions", async () => {
    const out = wrapConfigSource(`module.exports = globalThis.__cfg;\n`, "next.config.js", "/common");
    const evaluate = (cfg) => {
      globalThis.__cfg = cfg;
      const module = { exports: {} };
      new Function("module", out)(module);
      return module.exports;
    };
    assert.deepEqual(evaluate({ turbopack: { rules: { a: 1 } } }), { turbopack: { rules: { a: 1 }, root: "/common" } });
    assert.deepEqual(await evaluate(Promise.resolve({})), { turbopack: { root: "/common" } });
    assert.deepEqual(await evaluate(async (phase) => ({ phase }))("dev"), { phase: "dev", turbopack: { root: "/common" } });
    delete globalThis.__cfg;
  });
});

/** The links below `dir`, if it exists. */
function walkLinks(dir, found) {
  if (!fs.existsSync(dir)) return;
  for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
    const full = path.join(dir, entry.name);
    if (entry.isSymbolicLink()) found.push(full);
    else if (entry.isDirectory()) walkLinks(full, found);
  }
}

describe("shadow copy", () => {
  const { Shadow } = load("devserver/Shadow.js");

  test("mirrors the project instrumented, keeps the last good copy of a broken file, follows deletions", () => {
    const project = tempDir();
    const parent = tempDir("plivar-shadow-parent-");
    try {
      writeTree(project.dir, {
        "src/app/page.tsx": `export default function P() { return <main>hi</main>; }\n`,
        "src/app/globals.css": `body { color: red; }\n`,
        "next.config.ts": `const c = {};\nexport default c;\n`,
        "node_modules/next/package.json": `{"version":"16.0.0"}`,
        ".git/HEAD": "ref",
        ".next/cache/x": "x",
      });
      const shadow = new Shadow(project.dir, true, parent.dir);
      shadow.build();
      const read = (rel) => fs.readFileSync(path.join(shadow.dir, rel), "utf8");
      assert.equal((fs.statSync(shadow.dir).mode & 0o777).toString(8), "700");
      assert.match(read("src/app/page.tsx"), /<main data-oid="[^"]+" data-oid-version="[^"]+" data-file=\{"src\/app\/page\.tsx"\}/);
      assert.equal(read("src/app/globals.css"), `body { color: red; }\n`);
      assert.match(read("next.config.ts"), /turbopack/);
      assert.ok(fs.lstatSync(path.join(shadow.dir, "node_modules")).isSymbolicLink());
      assert.equal(fs.existsSync(path.join(shadow.dir, ".git")), false);
      assert.equal(fs.existsSync(path.join(shadow.dir, ".next")), false);
      // The project itself is untouched.
      assert.equal(fs.readFileSync(path.join(project.dir, "src/app/page.tsx"), "utf8"), `export default function P() { return <main>hi</main>; }\n`);

      const good = read("src/app/page.tsx");
      fs.writeFileSync(path.join(project.dir, "src/app/page.tsx"), `export default function P() { return <main>hi</div>; }\n`);
      assert.equal(shadow.sync("src/app/page.tsx"), false);
      assert.equal(read("src/app/page.tsx"), good);

      fs.writeFileSync(path.join(project.dir, "src/app/page.tsx"), `export default function P() { return <main>bye</main>; }\n`);
      assert.equal(shadow.sync("src/app/page.tsx"), true);
      assert.match(read("src/app/page.tsx"), />bye</);

      fs.rmSync(path.join(project.dir, "src/app/globals.css"));
      shadow.sync("src/app/globals.css");
      assert.equal(fs.existsSync(path.join(shadow.dir, "src/app/globals.css")), false);

      // A FIFO put at a source path is no source, and is never waited on.
      fs.rmSync(path.join(project.dir, "src/app/page.tsx"));
      execFileSync("mkfifo", [path.join(project.dir, "src/app/page.tsx")]);
      shadow.sync("src/app/page.tsx");
      assert.equal(fs.existsSync(path.join(shadow.dir, "src/app/page.tsx")), false);

      shadow.dispose();
      assert.equal(fs.existsSync(shadow.dir), false);
      assert.ok(fs.existsSync(path.join(project.dir, "node_modules/next/package.json")), "disposing followed the node_modules symlink");
    } finally {
      project.cleanup();
      parent.cleanup();
    }
  });

  test("carries generated folders of plain files only: one that cannot be carried leaves no stale copy, and no link comes back", () => {
    const project = tempDir();
    const parent = tempDir("plivar-shadow-parent-");
    const cache = tempDir("plivar-shadow-cache-");
    const outside = tempDir("plivar-shadow-outside-");
    const savedCache = process.env.XDG_CACHE_HOME;
    process.env.XDG_CACHE_HOME = cache.dir;
    try {
      writeTree(project.dir, { "src/app/page.tsx": `export default function P() { return <main>hi</main>; }\n` });
      const { carriedFolderOf } = load("devserver/Shadow.js");
      const carried = path.join(carriedFolderOf(project.dir), ".contentlayer");
      // One open: its tool generates into the shadow, and the folder is carried on close.
      const open = (generate) => {
        const shadow = new Shadow(project.dir, false, parent.dir);
        shadow.build();
        const generated = path.join(shadow.dir, ".contentlayer", "generated");
        const restored = fs.existsSync(path.join(generated, "index.mjs")) ? fs.readFileSync(path.join(generated, "index.mjs"), "utf8") : undefined;
        const links = [];
        walkLinks(path.join(shadow.dir, ".contentlayer"), links);
        if (generate) {
          fs.mkdirSync(generated, { recursive: true });
          generate(generated);
        }
        shadow.dispose();
        return { restored, links };
      };

      open((dir) => fs.writeFileSync(path.join(dir, "index.mjs"), "export const posts = 1;\n"));
      assert.deepEqual(open(), { restored: "export const posts = 1;\n", links: [] }, "a plain folder comes back on the next open");

      const cannotCarry = [
        ["a link", (dir) => fs.symlinkSync(outside.dir, path.join(dir, "out"), "dir")],
        ["more than 64 MiB", (dir) => fs.truncateSync(fs.openSync(path.join(dir, "big.json"), "w"), 65 * 1024 * 1024)],
      ];
      for (const [what, grow] of cannotCarry) {
        open((dir) => fs.writeFileSync(path.join(dir, "index.mjs"), "export const posts = 2;\n"));
        assert.ok(fs.existsSync(carried), what);
        open((dir) => {
          fs.writeFileSync(path.join(dir, "index.mjs"), "export const posts = 3;\n");
          grow(dir);
        });
        assert.ok(!fs.existsSync(carried), `${what}: the copy an earlier open carried is gone`);
        assert.deepEqual(open(), { restored: undefined, links: [] }, what);
      }

      // A link put into the cache is never restored, nor written through.
      open((dir) => fs.writeFileSync(path.join(dir, "index.mjs"), "export const posts = 4;\n"));
      fs.symlinkSync(outside.dir, path.join(carried, "generated", "out"), "dir");
      const generateOut = (dir) => {
        fs.mkdirSync(path.join(dir, "out"), { recursive: true });
        fs.writeFileSync(path.join(dir, "out", "written.txt"), "generated");
      };
      assert.deepEqual(open(generateOut), { restored: undefined, links: [] });
      assert.deepEqual(fs.readdirSync(outside.dir), [], "nothing was written through the link");
      assert.ok(!fs.lstatSync(path.join(carried, "generated", "out")).isSymbolicLink());
    } finally {
      if (savedCache === undefined) delete process.env.XDG_CACHE_HOME;
      else process.env.XDG_CACHE_HOME = savedCache;
      project.cleanup();
      parent.cleanup();
      cache.cleanup();
      outside.cleanup();
    }
  });
});
