import { test, describe } from "node:test";
import * as assert from "node:assert/strict";
import { createRequire } from "node:module";
import { load, tempDir, writeTree } from "./helpers.mjs";

const S = load("edit/structure.js");
const { analyzeScopes } = load("core/scope.js");
const { parseSource, analyze } = load("core/analyze.js");
const { ModuleResolver } = load("core/modules.js");
const { EditError } = load("edit/sourceEdits.js");

/** Oid of the n-th element with `tag` (in source order). */
function oid(file, tag, n = 0) {
  const found = file.elements.filter((e) => e.tag === tag)[n];
  assert.ok(found, `no <${tag}> #${n} in ${file.rel}`);
  return found.oid;
}

function parses(code, rel = "x.tsx") {
  const a = analyze(code, rel);
  assert.ok(a.ok, `result does not parse: ${a.ok ? "" : a.error.message}\n${code}`);
}

const resolver = new ModuleResolver("/nonexistent-project-root");

describe("scope analysis", () => {
  const free = (source, tag) => {
    const parsed = parseSource(source, "x.tsx");
    const scopes = analyzeScopes(parsed.ast);
    const el = analyze(source, "x.tsx").elements.find((e) => e.tag === tag);
    return [...new Set(scopes.freeReferences(el.node.start, el.node.end).map((r) => `${r.name}:${r.binding?.kind ?? "global"}`))];
  };
  const cases = [
    ["imports, locals, params and globals", `import { Star } from "x";\nconst base = 1;\nfunction A({ n }) { const k = 2; return <p title={String(k + n + base)}><Star />{Math.max(1, 2)}</p>; }`, "p", ["String:global", "k:const", "n:param", "base:const", "Star:import", "Math:global"]],
    ["names bound inside the element are not free", `function A({ xs }) { return <ul>{xs.map((x, i) => <li key={i}>{x}</li>)}</ul>; }`, "ul", ["xs:param"]],
    ["member tags read their root, host tags nothing", `import * as UI from "ui";\nconst A = () => <div><UI.Card /><span /></div>;`, "div", ["UI:import"]],
    ["property keys and member names are not reads", `const A = ({ o }) => <p style={{ color: o.color }} data-x={o["y"]}>{o.z}</p>;`, "p", ["o:param"]],
    ["types are skipped", `type T = { a: number };\nconst A = ({ v }: { v: T }) => <p>{v as T}</p>;`, "p", ["v:param"]],
    ["shorthand properties and defaults", `const d = 1;\nconst A = ({ a }) => <p {...{ a }} onClick={({ x = d }) => x} />;`, "p", ["a:param", "d:const"]],
  ];
  for (const [name, source, tag, expected] of cases) {
    test(name, () => assert.deepEqual(free(source, tag), expected));
  }
});

describe("delete", () => {
  const page = `import { Star, Moon } from "icons";

export default function Page({ open }) {
  return (
    <main>
      <h1>Title</h1>
      <p>
        <Star /> stars
      </p>
      <span>a <b>bold</b> c</span>
      {open ? <Moon /> : null}
      <Star />
    </main>
  );
}
`;
  const cases = [
    ["a child alone on its lines goes with its lines", "h1", 0, (out) => assert.ok(!out.includes("<h1>") && out.includes("    <main>\n      <p>"))],
    ["an inline child leaves the text around it", "b", 0, (out) => assert.ok(out.includes("<span>a  c</span>"))],
    ["a branch of a condition becomes null", "Moon", 0, (out) => assert.ok(out.includes("{open ? null : null}") && out.startsWith('import { Star } from "icons";'))],
    ["an import still used elsewhere stays", "Star", 1, (out) => assert.ok(out.startsWith('import { Star, Moon } from "icons";'))],
  ];
  for (const [name, tag, n, check] of cases) {
    test(name, () => {
      const file = S.loadFile("src/page.tsx", page);
      const out = S.planDelete(file, oid(file, tag, n));
      parses(out);
      check(out);
    });
  }

  test("the last use of an import takes the import along, and a declaration left empty goes with its line", () => {
    const src = `import { Bell } from "lucide-react";\nimport Link from "next/link";\n\nexport const A = () => (\n  <div>\n    <Bell />\n    <Link href="/" />\n  </div>\n);\n`;
    const file = S.loadFile("a.tsx", src);
    assert.equal(S.planDelete(file, oid(file, "Bell")), `import Link from "next/link";\n\nexport const A = () => (\n  <div>\n    <Link href="/" />\n  </div>\n);\n`);
  });

  test("roots and map outputs are refused", () => {
    const src = `export const A = ({ xs }) => <ul>{xs.map((x) => <li key={x}>{x}</li>)}</ul>;\nexport function B() { return <div />; }\n`;
    const file = S.loadFile("a.tsx", src);
    assert.throws(() => S.planDelete(file, oid(file, "ul")), /root element its component returns/);
    assert.throws(() => S.planDelete(file, oid(file, "li")), /Repeated-template runtime instances/);
    assert.throws(() => S.planDelete(file, oid(file, "div")), (e) => e instanceof EditError && e.status === 422);
  });
});

describe("insert", () => {
  const src = `export const A = () => (
  <section>
    <h2>One</h2>
    <p>Two</p>
  </section>
);
export const B = () => <p>inline</p>;
export const C = () => <div className="x" />;
export const D = () => (
  <ul>
  </ul>
);
`;
  const cases = [
    ["before a sibling on its own line", "section", ["p", 0], `    <h2>One</h2>\n    <div className="p-4" />\n    <p>Two</p>`],
    ["after the last child", "section", undefined, `    <p>Two</p>\n    <div className="p-4" />\n  </section>`],
    ["into an inline parent", ["p", 1], undefined, `<p>inline<div className="p-4" /></p>`],
    ["into a self-closing parent", "div", undefined, `<div className="x"><div className="p-4" /></div>`],
    ["into an empty parent", "ul", undefined, `  <ul>\n    <div className="p-4" />\n  </ul>`],
  ];
  for (const [name, parent, before, expected] of cases) {
    test(name, () => {
      const file = S.loadFile("a.tsx", src);
      const [ptag, pn] = Array.isArray(parent) ? parent : [parent, 0];
      const out = S.planInsert(file, oid(file, ptag, pn), before ? oid(file, before[0], before[1]) : undefined, "div", "p-4");
      parses(out);
      assert.ok(out.includes(expected), out);
      assert.equal(out.length - src.length, expected.length - expected.replace(/\n? *<div className="p-4" \/>/, "").replace(/<div className="x">.*<\/div>/, '<div className="x" />').length, "only the new element was added");
    });
  }

  test("refusals", () => {
    const file = S.loadFile("a.tsx", src);
    assert.throws(() => S.planInsert(file, oid(file, "section"), undefined, "Card", undefined), /not an HTML tag name/);
    assert.throws(() => S.planInsert(file, oid(file, "section"), undefined, "div onClick={x}", undefined), /not an HTML tag name/);
    assert.throws(() => S.planInsert(file, oid(file, "ul"), oid(file, "h2"), "div", undefined), /not a direct child/);
    assert.throws(() => S.planInsert(file, "nope", undefined, "div", undefined), (e) => e.status === 409);
  });

  test("fallback markup escapes its text and class", () => {
    assert.equal(S.elementMarkup("p", `a "b"`, "1 < 2 {x}"), `<p className='a "b"'>1 &lt; 2 &#123;x&#125;</p>`);
    assert.equal(S.elementMarkup("img", "w-4", "ignored"), `<img className="w-4" />`);
    assert.equal(S.elementMarkup("p", undefined, "two\nlines"), `<p>{"two\\nlines"}</p>`);
  });
});

describe("copy and move across files", () => {
  const files = {
    "tsconfig.json": `{ "compilerOptions": { "paths": { "@/*": ["./src/*"] } } }`,
    "src/app/page.tsx": `import Link from "next/link";
import { Rocket } from "lucide-react";
import { Stats } from "@/components/stats";

export default function Page() {
  return (
    <main>
      <section className="one">
        <h2>One</h2>
      </section>
      <section className="two">
        <Stats />
      </section>
    </main>
  );
}
`,
    "src/components/stats.tsx": `"use client";

import { HardDrive } from "lucide-react";
import { Badge } from "./ui/badge";
import logo from "./assets/logo.svg";
import { useState } from "react";

const total = 3;

export function Stats({ label }) {
  const [open, setOpen] = useState(false);
  return (
    <div className="grid">
      <article className="card">
        <HardDrive className="size-4" />
        <Badge>new</Badge>
        <img src={logo.src} alt="" />
      </article>
      <article className="card">
        <p>{total} of {label}</p>
      </article>
      <button onClick={() => setOpen(!open)}>Toggle</button>
      <ul>
        {[1, 2].map((n) => (
          <li key={n}>{n}</li>
        ))}
      </ul>
    </div>
  );
}
`,
    "src/components/ui/badge.tsx": `export function Badge({ children }) { return <span>{children}</span>; }\n`,
    "src/components/assets/logo.svg": "<svg/>",
  };

  function project() {
    const t = tempDir();
    writeTree(t.dir, files);
    return { ...t, resolver: new ModuleResolver(t.dir), page: S.loadFile("src/app/page.tsx", files["src/app/page.tsx"]), stats: S.loadFile("src/components/stats.tsx", files["src/components/stats.tsx"]) };
  }

  test("an exact copy carries the imports it needs, with relative paths rewritten", () => {
    const p = project();
    try {
      const plan = S.planCopy(p.stats, p.page, { sourceOid: oid(p.stats, "article", 0), targetParentOid: oid(p.page, "section", 0), fallbackTagName: "article" }, p.resolver);
      assert.equal(plan.mode, "source");
      assert.deepEqual(plan.transferredImports, ["HardDrive", "Badge", "logo"]);
      parses(plan.code);
      assert.ok(plan.code.includes(`import { Rocket, HardDrive } from "lucide-react";`), "joins the existing declaration of the module");
      assert.ok(plan.code.includes(`import { Badge } from "../components/ui/badge";`), plan.code);
      assert.ok(plan.code.includes(`import logo from "../components/assets/logo.svg";`));
      assert.ok(plan.code.includes(`        <h2>One</h2>\n        <article className="card">\n          <HardDrive className="size-4" />`), "re-indented to the target");
    } finally {
      p.cleanup();
    }
  });

  test("a copy whose source reads locals falls back to the given markup", () => {
    const p = project();
    try {
      const plan = S.planCopy(p.stats, p.page, { sourceOid: oid(p.stats, "article", 1), targetParentOid: oid(p.page, "section", 0), fallbackTagName: "article", fallbackClassName: "card", fallbackTextContent: "3 of x" }, p.resolver);
      assert.equal(plan.mode, "fallback");
      assert.deepEqual(plan.unresolvedReferences, ["total", "label"]);
      assert.match(plan.fallbackReason, /total, label/);
      assert.ok(plan.code.includes(`<article className="card">3 of x</article>`));
      assert.equal(plan.code.split("import").length, p.page.code.split("import").length, "a fallback adds no imports");
    } finally {
      p.cleanup();
    }
  });

  test("a name the target already uses for something else makes the copy fall back", () => {
    const p = project();
    try {
      const target = S.loadFile("src/app/page.tsx", p.page.code.replace(`import { Rocket } from "lucide-react";`, `import { Rocket } from "lucide-react";\nconst HardDrive = () => null;`));
      const plan = S.planCopy(p.stats, target, { sourceOid: oid(p.stats, "article", 0), targetParentOid: oid(target, "section", 0), fallbackTagName: "article" }, p.resolver);
      assert.equal(plan.mode, "fallback");
      assert.deepEqual(plan.unresolvedReferences, ["HardDrive"]);
    } finally {
      p.cleanup();
    }
  });

  test("move preflight verdicts", () => {
    const p = project();
    try {
      const verdict = (src, tag, n, dst, ptag, pn, before) =>
        S.preflightMove(src, dst, { oid: oid(src, tag, n), targetParentOid: oid(dst, ptag, pn), insertBeforeOid: before ? oid(dst, before[0], before[1]) : undefined }, p.resolver);
      const allowed = verdict(p.stats, "article", 0, p.page, "section", 1);
      assert.deepEqual({ ...allowed }, { allowed: true, sourceFile: "src/components/stats.tsx", targetFile: "src/app/page.tsx", fallbackRecommendation: "none", transferableImports: ["HardDrive", "Badge", "logo"], unresolvableLocals: [] });

      const locals = verdict(p.stats, "article", 1, p.page, "section", 1);
      assert.equal(locals.allowed, false);
      assert.equal(locals.fallbackRecommendation, "copy");
      assert.deepEqual(locals.unresolvableLocals, ["total", "label"]);

      const client = verdict(p.stats, "button", 0, p.page, "section", 1);
      assert.equal(client.allowed, false);
      assert.notEqual(client.fallbackRecommendation, "copy");
      assert.match(client.reason, /module directives/);
      assert.deepEqual(client.unresolvableLocals, ["setOpen", "open"]);

      const repeated = verdict(p.stats, "li", 0, p.stats, "div", 0);
      assert.equal(repeated.allowed, false);
      assert.match(repeated.reason, /^Repeated-template runtime instances cannot be moved structurally/);
      // Dropped among its rendered siblings, an item names one of them (its
      // own source element) as the place: still the item's verdict, no error.
      const amongSiblings = verdict(p.stats, "li", 0, p.stats, "ul", 0, ["li", 0]);
      assert.equal(amongSiblings.allowed, false);
      assert.match(amongSiblings.reason, /^Repeated-template runtime instances cannot be moved structurally/);
      // An ordinary element dropped among a list's rendered items, from its
      // own file or another: a verdict that says so, no error.
      for (const [name, src, tag] of [["same file", p.stats, "button"], ["another file", p.page, "h2"]]) {
        const amongItems = verdict(src, tag, 0, p.stats, "ul", 0, ["li", 0]);
        assert.equal(amongItems.allowed, false, name);
        assert.equal(amongItems.fallbackRecommendation, "none", name);
        assert.match(amongItems.reason, /^Nothing can be placed among repeated-template runtime instances: <li> at src\/components\/stats\.tsx:\d+:\d+ is what a \.map\(\.\.\.\) callback returns/, name);
      }

      const intoItself = verdict(p.page, "section", 0, p.page, "h2", 0);
      assert.match(intoItself.reason, /into itself/);

      const sameFile = verdict(p.stats, "button", 0, p.stats, "article", 0);
      assert.equal(sameFile.allowed, true, "in its own file the handler and the state stay in reach");
      assert.deepEqual(sameFile.unresolvableLocals, []);
    } finally {
      p.cleanup();
    }
  });

  test("a cross-file move writes both files and drops imports the source no longer uses", () => {
    const p = project();
    try {
      const plan = S.planMove(p.stats, p.page, { oid: oid(p.stats, "article", 0), targetParentOid: oid(p.page, "section", 1), insertBeforeOid: oid(p.page, "Stats") }, p.resolver);
      const [page, stats] = plan.files;
      assert.equal(page.rel, "src/app/page.tsx");
      parses(page.code);
      parses(stats.code, "src/components/stats.tsx");
      assert.ok(page.code.includes(`      <section className="two">\n        <article className="card">`));
      assert.ok(page.code.includes(`        </article>\n        <Stats />`));
      assert.ok(!stats.code.includes("HardDrive") && !stats.code.includes("Badge") && !stats.code.includes("logo"), stats.code);
      assert.ok(stats.code.startsWith(`"use client";\n\nimport { useState } from "react";\n\nconst total = 3;`), stats.code);
      assert.deepEqual(plan.transferredImports, ["HardDrive", "Badge", "logo"]);
      assert.throws(
        () => S.planMove(p.stats, p.page, { oid: oid(p.stats, "button", 0), targetParentOid: oid(p.page, "section", 1) }, p.resolver),
        (e) => e instanceof S.MoveRefusal && /module directives/.test(e.message) && e.status === 422,
      );
      assert.throws(
        () => S.planMove(p.stats, p.stats, { oid: oid(p.stats, "button", 0), targetParentOid: oid(p.stats, "ul", 0), insertBeforeOid: oid(p.stats, "li", 0) }, p.resolver),
        (e) => e instanceof S.MoveRefusal && /^Nothing can be placed among repeated-template/.test(e.message) && e.status === 422,
      );
    } finally {
      p.cleanup();
    }
  });
});

describe("same-file moves", () => {
  const src = `export function Page() {
  return (
    <div>
      <section>
        <h2>A</h2>
        <h3>B</h3>
        <h4>C</h4>
      </section>
      <aside>
        <p>side</p>
      </aside>
    </div>
  );
}
`;
  const file = () => S.loadFile("p.tsx", src);
  const move = (tag, parent, before) => {
    const f = file();
    return S.planMove(f, f, { oid: oid(f, tag), targetParentOid: oid(f, parent), insertBeforeOid: before ? oid(f, before) : undefined }, resolver);
  };
  const body = (plan) => plan.files[0].code.split("\n").slice(3, 11).map((l) => l.trim()).join(" ");
  const cases = [
    ["before an earlier sibling", ["h4", "section", "h2"], "<section> <h4>C</h4> <h2>A</h2> <h3>B</h3> </section> <aside> <p>side</p> </aside>"],
    ["to the end of its own parent", ["h2", "section", undefined], "<section> <h3>B</h3> <h4>C</h4> <h2>A</h2> </section> <aside> <p>side</p> </aside>"],
    ["into another parent", ["h3", "aside", "p"], "<section> <h2>A</h2> <h4>C</h4> </section> <aside> <h3>B</h3> <p>side</p> </aside>"],
    ["a parent into a later sibling", ["section", "aside", undefined], "<aside> <p>side</p> <section> <h2>A</h2> <h3>B</h3> <h4>C</h4> </section> </aside>"],
  ];
  for (const [name, args, expected] of cases) {
    test(name, () => {
      const plan = move(...args);
      parses(plan.files[0].code);
      assert.equal(body(plan), expected);
      assert.equal(plan.files[0].code.replace(/\s+/g, "").length, src.replace(/\s+/g, "").length, "nothing but the element moved");
    });
  }

  test("moving an element before itself, or last to the end, changes nothing", () => {
    assert.deepEqual(move("h3", "section", "h3").files, []);
    assert.deepEqual(move("h4", "section", undefined).files, []);
  });
});

describe("line endings", () => {
  const page = `export function Page() {
  return (
    <div>
      <section>
        <h2>A</h2>
        <h3>B</h3>
      </section>
      <aside>
        <p>side</p>
      </aside>
      <ul></ul>
    </div>
  );
}
`;
  const card = `import { Star } from "lucide-react";

export const Card = () => (
  <article>
    <h5>
      moved <Star />
    </h5>
  </article>
);
`;
  const crlf = (code) => code.replace(/\n/g, "\r\n");
  const bareLf = (code) => (code.match(/(?<!\r)\n/g) ?? []).length;
  // Each edit of the CRLF page, some bringing LF text from the other file.
  const edits = [
    ["insert before a sibling", (f) => S.planInsert(f, oid(f, "section"), oid(f, "h3"), "div", "p-4")],
    ["insert after the last child", (f) => S.planInsert(f, oid(f, "aside"), undefined, "div", "p-4")],
    ["insert into an empty parent", (f) => S.planInsert(f, oid(f, "ul"), undefined, "li", undefined)],
    ["delete", (f) => S.planDelete(f, oid(f, "h3"))],
    ["move within the file", (f) => S.planMove(f, f, { oid: oid(f, "section"), targetParentOid: oid(f, "aside") }, resolver).files[0].code],
    ["move in from an LF file, with its import", (f, other) => S.planMove(other, f, { oid: oid(other, "h5"), targetParentOid: oid(f, "aside") }, resolver).files.find((x) => x.rel === "page.tsx").code],
    ["copy in from an LF file, with its import", (f, other) => S.planCopy(other, f, { sourceOid: oid(other, "h5"), targetParentOid: oid(f, "section"), fallbackTagName: "h5" }, resolver).code],
  ];
  for (const [name, edit] of edits) {
    test(`${name} writes CRLF into a CRLF file, and a file with mixed endings keeps each untouched line's`, () => {
      const other = S.loadFile("card.tsx", card);
      const out = edit(S.loadFile("page.tsx", crlf(page)), other);
      parses(out);
      assert.equal(bareLf(out), 0, JSON.stringify(out));
      assert.notEqual(out, crlf(page));
      // Three LF lines among CRLF ones: they stay LF, and so many only.
      const mixed = crlf(page).replace("{\r\n  return (\r\n", "{\n  return (\n").replace(/\r\n$/, "\n");
      const mixedOut = edit(S.loadFile("page.tsx", mixed), S.loadFile("card.tsx", card));
      assert.equal(bareLf(mixedOut), 3, JSON.stringify(mixedOut));
      assert.ok(mixedOut.includes("export function Page() {\n  return (\n") && mixedOut.endsWith("}\n"), JSON.stringify(mixedOut));
    });
  }

  test("a move out of an LF file leaves it LF", () => {
    const other = S.loadFile("card.tsx", card);
    const f = S.loadFile("page.tsx", crlf(page));
    const source = S.planMove(other, f, { oid: oid(other, "h5"), targetParentOid: oid(f, "aside") }, resolver).files.find((x) => x.rel === "card.tsx").code;
    assert.ok(!source.includes("\r"), JSON.stringify(source));
  });
});

describe("import splices", () => {
  const MagicString = createRequire(import.meta.url)("magic-string");
  const { addImports, removeImportSpecifiers } = load("edit/imports.js");

  const remove = (code, names) => {
    const ast = parseSource(code, "x.tsx").ast;
    const s = new MagicString(code);
    const picked = [];
    for (const d of ast.program.body.filter((n) => n.type === "ImportDeclaration")) for (const sp of d.specifiers) if (names.includes(sp.local.name)) picked.push({ specifier: sp, declaration: d });
    removeImportSpecifiers(s, code, picked);
    return s.toString();
  };
  const cases = [
    [`import { a, b, c } from "x";\n`, ["a"], `import { b, c } from "x";\n`],
    [`import { a, b, c } from "x";\n`, ["b", "c"], `import { a } from "x";\n`],
    [`import {\n  a,\n  b,\n} from "x";\n`, ["a"], `import {\n  b,\n} from "x";\n`],
    [`import D, { a } from "x";\n`, ["a"], `import D from "x";\n`],
    [`import D, { a } from "x";\n`, ["D"], `import { a } from "x";\n`],
    [`import D, * as NS from "x";\n`, ["NS"], `import D from "x";\n`],
    [`import { a } from "x";\nimport "y";\n`, ["a"], `import "y";\n`],
  ];
  for (const [code, names, expected] of cases) {
    test(`removing ${names.join(", ")} from ${JSON.stringify(code.split("\n")[0])}`, () => assert.equal(remove(code, names), expected));
  }

  test("adding joins a declaration of the same module or follows the last import", () => {
    const code = `"use client";\nimport D from "x";\nimport type { T } from "y";\nimport { a } from "z";\n\nexport const k = 1;\n`;
    const s = new MagicString(code);
    addImports(s, code, parseSource(code, "x.tsx").ast, [
      { local: "b", imported: "b", source: "x" },
      { local: "T2", imported: "T2", source: "y" },
      { local: "c", imported: "c", source: "z" },
      { local: "E", imported: "default", source: "./e" },
      { local: "NS", imported: "*", source: "ns" },
    ]);
    assert.equal(s.toString(), `"use client";\nimport D, { b } from "x";\nimport type { T } from "y";\nimport { a, c } from "z";\nimport { T2 } from "y";\nimport E from "./e";\nimport * as NS from "ns";\n\nexport const k = 1;\n`);
  });
});
