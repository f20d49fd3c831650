import { test, describe } from "node:test";
import * as assert from "node:assert/strict";
import { load, assertSpliceWithin } from "./helpers.mjs";

const { analyze } = load("core/analyze.js");
const edits = load("edit/sourceEdits.js");

function siteByTag(source, tag, file = "src/x.tsx") {
  const a = analyze(source, file);
  assert.ok(a.ok, a.error?.message);
  const site = a.elements.find((e) => e.tag === tag);
  assert.ok(site, `no <${tag}>`);
  return site;
}

/** The value React would see for the className attribute of the first <tag>. */
function classNameOf(source, tag) {
  const site = siteByTag(source, tag);
  return edits.classEditTarget(site).value;
}

function textOf(source, tag) {
  return edits.textEditTarget(siteByTag(source, tag)).value;
}

describe("class edits", () => {
  const cases = [
    ["double quotes", `const A = () => <div className="p-2 m-1">x</div>;`, "p-4 m-1", `className="p-4 m-1"`],
    ["single quotes keep their style", `const A = () => <div className='p-2'>x</div>;`, "p-4", `className='p-4'`],
    ["string expression", `const A = () => <div className={"p-2"}>x</div>;`, "p-4", `className={"p-4"}`],
    ["single-quoted string expression", `const A = () => <div className={'p-2'}>x</div>;`, "content-['a'] p-4", `className={'content-[\\'a\\'] p-4'}`],
    ["template without expressions", "const A = () => <div className={`p-2`}>x</div>;", "p-4 `odd`", "className={`p-4 \\`odd\\``}"],
    ["value holding the quote switches quotes", `const A = () => <div className="p-2">x</div>;`, `content-["hi"]`, `className='content-["hi"]'`],
    ["value holding both quotes becomes an expression", `const A = () => <div className="p-2">x</div>;`, `a-["x"] b-['y']`, `className={"a-[\\"x\\"] b-['y']"}`],
    ["entity-like text becomes an expression", `const A = () => <div className="p-2">x</div>;`, "a&amp;b", `className={"a&amp;b"}`],
    ["arbitrary variants stay literal", `const A = () => <div className="p-2">x</div>;`, "[&>svg]:size-4", `className="[&>svg]:size-4"`],
    ["missing attribute is added", `const A = () => <div id="a">x</div>;`, "flex", `<div className="flex" id="a">`],
    ["self-closing component", `const A = () => <Icon className="size-4" />;`, "size-6", `<Icon className="size-6" />`],
  ];
  for (const [name, source, next, expectedFragment] of cases) {
    test(name, () => {
      const tag = source.includes("<Icon") ? "Icon" : "div";
      const site = siteByTag(source, tag);
      const before = edits.classEditTarget(site);
      assert.equal(before.editable, true);
      const result = edits.applyClassEdit(source, site, next);
      assert.equal(result.noop, false);
      assert.ok(result.code.includes(expectedFragment), result.code);
      assert.equal(classNameOf(result.code, tag), next, "the new source does not read back as the requested class");
      const opening = site.node.openingElement;
      assertSpliceWithin(source, result.code, opening.start, opening.end);
    });
  }

  test("an unchanged class is a no-op", () => {
    const source = `const A = () => <div className="p-2">x</div>;`;
    const r = edits.applyClassEdit(source, siteByTag(source, "div"), "p-2");
    assert.equal(r.noop, true);
    assert.equal(r.code, source);
  });

  test("computed classes are refused with a reason naming the place", () => {
    for (const source of [
      `const A = ({ c }) => <div className={cn("p-2", c)}>x</div>;`,
      "const A = ({ c }) => <div className={`p-2 ${c}`}>x</div>;",
      `const A = () => <div className>x</div>;`,
    ]) {
      const site = siteByTag(source, "div");
      const target = edits.classEditTarget(site);
      assert.equal(target.editable, false);
      assert.match(target.reason, /src\/x\.tsx:1:\d+/);
      assert.throws(() => edits.applyClassEdit(source, site, "p-4"), edits.EditError);
    }
  });

  test("comments and formatting around the attribute survive", () => {
    const source = `export default function P() {\n  return (\n    <div\n      // layout\n      className="grid   gap-2" /* keep */\n      id="x"\n    >\n      hi\n    </div>\n  );\n}\n`;
    const r = edits.applyClassEdit(source, siteByTag(source, "div"), "grid gap-4");
    assert.equal(r.code, source.replace(`"grid   gap-2"`, `"grid gap-4"`));
  });
});

describe("text edits", () => {
  const cases = [
    ["plain text", `const A = () => <p>Hello</p>;`, "Goodbye", `<p>Goodbye</p>`],
    ["braces and angle brackets are escaped", `const A = () => <p>Hello</p>;`, "a {b} <c> d", `<p>a &#123;b&#125; &lt;c&gt; d</p>`],
    ["entity-like text is escaped", `const A = () => <p>Hello</p>;`, "Tom &amp; Jerry & co", `<p>Tom &amp;amp; Jerry & co</p>`],
    ["indentation around multi-line text is kept", `const A = () => (\n  <p>\n    Hello\n    world\n  </p>\n);`, "Hi there", `<p>\n    Hi there\n  </p>`],
    ["line breaks go into an expression", `const A = () => <p>Hello</p>;`, "one\ntwo", `<p>{"one\\ntwo"}</p>`],
    ["leading space next to a line break goes into an expression", `const A = () => (\n  <p>\n    Hello\n  </p>\n);`, " padded", `<p>\n    {" padded"}\n  </p>`],
    ["empty text keeps an editable child", `const A = () => <p>Hello</p>;`, "", `<p>{""}</p>`],
    ["string literal expression", `const A = () => <p>{'Hello'}</p>;`, "It's", `<p>{'It\\'s'}</p>`],
    ["template literal expression", "const A = () => <p>{`Hello`}</p>;", "a ${b} `c`", "<p>{`a \\${b} \\`c\\``}</p>"],
  ];
  for (const [name, source, next, expectedFragment] of cases) {
    test(name, () => {
      const site = siteByTag(source, "p");
      assert.equal(edits.textEditTarget(site).editable, true);
      const r = edits.applyTextEdit(source, site, next);
      assert.ok(r.code.includes(expectedFragment), r.code);
      assert.equal(textOf(r.code, "p"), next, "the new source does not render the requested text");
      assertSpliceWithin(source, r.code, site.node.openingElement.end, site.node.closingElement.start);
    });
  }

  test("target types and the rendered value", () => {
    assert.deepEqual(edits.textEditTarget(siteByTag(`const A = () => <p>\n   Hello\n   there  </p>;`, "p")), { editable: true, value: "Hello there  ", type: "jsx-text" });
    assert.equal(edits.textEditTarget(siteByTag(`const A = () => <p>{"x"}</p>;`, "p")).type, "string-literal-expression");
    assert.equal(edits.textEditTarget(siteByTag("const A = () => <p>{`x`}</p>;", "p")).type, "template-literal-expression");
  });

  test("mixed, computed and empty content is refused", () => {
    for (const source of [`const A = () => <p>Hi <b>there</b></p>;`, `const A = ({ n }) => <p>{n}</p>;`, "const A = ({ n }) => <p>{`${n}`}</p>;", `const A = () => <p />;`, `const A = () => <p><span /></p>;`]) {
      const site = siteByTag(source, "p");
      const target = edits.textEditTarget(site);
      assert.equal(target.editable, false, source);
      assert.ok(target.reason.length > 0);
      assert.throws(() => edits.applyTextEdit(source, site, "x"), edits.EditError);
    }
  });

  test("renderedJsxText follows JSX whitespace rules", () => {
    const table = [
      ["Hello", "Hello"],
      ["\n    Hello\n    world\n  ", "Hello world"],
      ["  a  b  ", "  a  b  "],
      ["\n  \n", ""],
      ["a\tb", "a b"],
    ];
    for (const [raw, rendered] of table) assert.equal(edits.renderedJsxText(raw), rendered, JSON.stringify(raw));
  });
});

describe("locate", () => {
  test("reports a stale oid and an unparseable file as conflicts", () => {
    assert.throws(() => edits.locate(`const A = () => <p>x</p>;`, "a.tsx", "nope"), (e) => e.status === 409 && /no longer in a\.tsx/.test(e.message));
    assert.throws(() => edits.locate(`const A = () => <p>x</b>;`, "a.tsx", "nope"), (e) => e.status === 409 && /^a\.tsx:1:\d+: /.test(e.message));
  });
});
