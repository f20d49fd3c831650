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
      `const A = ({ c }) => <div className={cn(c)}>x</div>;`,
      `const A = ({ c }) => <div className={merge("p-2", c)}>x</div>;`,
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

  describe("classes joined by a call", () => {
    const button = [
      `import { cva } from "class-variance-authority";`,
      `const buttonVariants = cva("inline-flex  rounded-md", { variants: { size: { sm: "h-8" } } });`,
      `export function Button({ className, size }) {`,
      `  return <button className={cn(buttonVariants({ size, className }))}>x</button>;`,
      `}`,
    ].join("\n");
    // [name, source, tag, value shown, value written, fragment expected in the new source]
    const cases = [
      ["cn: the first string is edited, the rest stays", `const A = ({ className }) => <div className={cn("flex p-2", className)}>x</div>;`, "div", "flex p-2", "flex p-4", `cn("flex p-4", className)`],
      ["clsx: conditional parts are left alone", `const A = ({ on }) => <div className={clsx('p-2', on && "bg-red-500", { "m-1": on })}>x</div>;`, "div", "p-2", "p-2 text-lg", `clsx('p-2 text-lg', on && "bg-red-500", { "m-1": on })`],
      ["twMerge: the string holding the replaced class takes the new one", `const A = ({ c }) => <div className={twMerge("flex", "text-sm text-gray-500", c)}>x</div>;`, "div", "flex text-sm text-gray-500", "flex text-sm text-rose-500", `twMerge("flex", "text-sm text-rose-500", c)`],
      ["classNames: a removed class takes its space with it", `const A = ({ c }) => <div className={classNames("grid  gap-2 p-1", c)}>x</div>;`, "div", "grid  gap-2 p-1", "grid p-1", `classNames("grid p-1", c)`],
      ["a template without expressions keeps its backticks", "const A = ({ c }) => <div className={cn(`p-2`, c)}>x</div>;", "div", "p-2", "p-3", "cn(`p-3`, c)"],
      ["cva: the base of the module's variants", button, "button", "inline-flex  rounded-md", "inline-flex rounded-lg", `cva("inline-flex rounded-lg", { variants: { size: { sm: "h-8" } } })`],
    ];
    for (const [name, source, tag, shown, written, fragment] of cases) {
      test(name, () => {
        const site = siteByTag(source, tag);
        assert.deepEqual(edits.classEditTarget(site), { editable: true, value: shown });
        const r = edits.applyClassEdit(source, site, written);
        assert.equal(r.noop, false);
        assert.ok(r.code.includes(fragment), r.code);
        assert.equal(classNameOf(r.code, tag), written, "the new source does not read back as the written classes");
        // Only the strings changed: the rest of the file is byte for byte the same.
        const strip = (code) => code.replace(/(["'`])(?:\\.|(?!\1).)*\1/g, "S");
        assert.equal(strip(r.code), strip(source));
      });
    }

    test("the same list back is a no-op", () => {
      const source = `const A = ({ c }) => <div className={cn("flex  p-2", c)}>x</div>;`;
      const r = edits.applyClassEdit(source, siteByTag(source, "div"), "flex p-2");
      assert.equal(r.noop, true);
      assert.equal(r.code, source);
    });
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
