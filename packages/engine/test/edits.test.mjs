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
      "const A = ({ c }) => <div className={`${c} ${c.x}`}>x</div>;",
      `const A = ({ on }) => <div className={on ? "p-2" : "p-4"}>x</div>;`,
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
      ["cva: the base of the module's variants; a replaced class keeps its place", button, "button", "inline-flex  rounded-md", "inline-flex rounded-lg", `cva("inline-flex  rounded-lg", { variants: { size: { sm: "h-8" } } })`],
    ];
    for (const [name, source, tag, shown, written, fragment] of cases) {
      test(name, () => {
        const site = siteByTag(source, tag);
        assert.deepEqual(edits.classEditTarget(site), { editable: true, value: shown });
        const r = edits.applyClassEdit(source, site, written);
        assert.equal(r.noop, false);
        assert.ok(r.code.includes(fragment), r.code);
        assert.equal(classNameOf(r.code, tag).split(/\s+/).join(" "), written, "the new source does not read back as the written classes");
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

  describe("classes written in a template with expressions", () => {
    const heading = "export default function Page() {\n  return (\n    <h1 className={`${lusitana.className} text-xl text-gray-800 md:text-3xl`}>\n      Acme\n    </h1>\n  );\n}\n";
    // [name, source, tag, classes on the page (or none), value shown, value written, new source]
    const cases = [
      ["next/font: a size step changes one word", heading, "h1", undefined, "text-xl text-gray-800 md:text-3xl", "text-xl text-gray-800 md:text-4xl", heading.replace("md:text-3xl", "md:text-4xl")],
      ["next/font: a new class joins the words, a removed one takes its space", heading, "h1", undefined, "text-xl text-gray-800 md:text-3xl", "text-xl md:text-3xl font-bold", heading.replace("text-gray-800 md:text-3xl", "md:text-3xl font-bold")],
      ["the last word removed leaves the expression alone", "const A = () => <h1 className={`${font.variable} p-2`}>x</h1>;", "h1", undefined, "p-2", "", "const A = () => <h1 className={`${font.variable}`}>x</h1>;"],
      ["words glued to an expression are not classes", "const A = ({ tone, b }) => <p className={`text-${tone}-500 p-4 ${b}m-2 ${b}`}>x</p>;", "p", undefined, "p-4", "p-6 flex", "const A = ({ tone, b }) => <p className={`text-${tone}-500 p-6 flex ${b}m-2 ${b}`}>x</p>;"],
      ["between two expressions the words stay parted from both", "const A = ({ a, b }) => <p className={`${a} p-4 ${b}`}>x</p>;", "p", undefined, "p-4", "", "const A = ({ a, b }) => <p className={`${a} ${b}`}>x</p>;"],
      ["a conditional inside the template, its branch told by the page", "const A = ({ on }) => <p className={`p-2 ${on ? 'bg-red-500' : 'bg-blue-500'}`}>x</p>;", "p", "p-2 bg-red-500", "p-2 bg-red-500", "p-2 bg-red-600", "const A = ({ on }) => <p className={`p-2 ${on ? 'bg-red-600' : 'bg-blue-500'}`}>x</p>;"],
      ["a template inside cn()", "const A = ({ c, x }) => <p className={cn(`p-2 ${x}`, c)}>x</p>;", "p", undefined, "p-2", "p-3", "const A = ({ c, x }) => <p className={cn(`p-3 ${x}`, c)}>x</p>;"],
      ["a conditional className, its branch told by the page", `const A = ({ on }) => <p className={on ? "p-2 font-bold" : 'p-2'}>x</p>;`, "p", "p-2 font-bold", "p-2 font-bold", "p-4 font-bold", `const A = ({ on }) => <p className={on ? "p-4 font-bold" : 'p-2'}>x</p>;`],
    ];
    for (const [name, source, tag, rendered, shown, written, expected] of cases) {
      test(name, () => {
        const context = rendered ? { rendered: new Set(rendered.split(" ")) } : {};
        const site = siteByTag(source, tag);
        assert.deepEqual(edits.classEditTarget(site, context), { editable: true, value: shown });
        const r = edits.applyClassEdit(source, site, written, context);
        assert.equal(r.noop, false);
        assert.equal(r.code, expected);
        const attr = site.node.openingElement.attributes.find((a) => a.name?.name === "className");
        assertSpliceWithin(source, r.code, attr.start, attr.end);
        const after = siteByTag(r.code, tag);
        if (written !== "") assert.equal(edits.classEditTarget(after, rendered ? { rendered: new Set(written.split(" ")) } : {}).value, written);
      });
    }
  });

  describe("class strings in effect, judged from the element's classes on the page", () => {
    const buttonVariants = [
      `import { cva } from "class-variance-authority";`,
      ``,
      `export const buttonVariants = cva(`,
      `  "inline-flex items-center rounded-md",`,
      `  {`,
      `    variants: {`,
      `      variant: { default: "bg-primary text-white", outline: 'border bg-transparent' },`,
      `      size: { sm: "h-8 px-3", lg: "h-10 px-8" },`,
      `    },`,
      `    defaultVariants: { variant: "default", size: "sm" },`,
      `  },`,
      `);`,
      ``,
    ].join("\n");
    const localButton = buttonVariants.replace("export const", "const") + `export function Button({ className, variant, size }) {\n  return <button className={cn(buttonVariants({ variant, size, className }))}>x</button>;\n}\n`;
    const importedButton = `import { buttonVariants as variants } from "@/components/ui/button-variants";\n\nexport function Button({ className, variant, size }) {\n  return <button className={cn(variants({ variant, size }), className)}>x</button>;\n}\n`;
    const foreign = { rel: "src/components/ui/button-variants.ts", source: buttonVariants };
    const resolveModule = (specifier) => (specifier === "@/components/ui/button-variants" ? foreign : undefined);
    const ternary = `const A = ({ active, className }) => <a className={cn("p-4", active ? "bg-blue-500" : "bg-gray-100", className)}>x</a>;`;
    const logical = `const A = ({ on }) => <a className={clsx("p-2", on && 'ring-2 ring-blue-500', [on ? "font-bold" : "font-normal"])}>x</a>;`;
    // [name, source, tag, classes on the page, value shown, value written, fragment expected]
    const cases = [
      ["the ternary branch in effect", ternary, "a", "p-4 bg-gray-100 shadow", "p-4 bg-gray-100", "p-4 bg-gray-200", `cn("p-4", active ? "bg-blue-500" : "bg-gray-200", className)`],
      ["the other branch when the page shows it", ternary, "a", "p-4 bg-blue-500", "p-4 bg-blue-500", "p-4 bg-blue-700", `cn("p-4", active ? "bg-blue-700" : "bg-gray-100", className)`],
      ["a branch a merge partly dropped, told by the class only it has", ternary, "a", "p-2 bg-blue-500", "p-4 bg-blue-500", "p-4 bg-blue-700", `active ? "bg-blue-700" : "bg-gray-100"`],
      ["neither branch on the page: both are left alone", ternary, "a", "p-4 bg-red-500", "p-4", "p-6", `cn("p-6", active ? "bg-blue-500" : "bg-gray-100", className)`],
      ["&& and a ternary in an array", logical, "a", "p-2 ring-2 ring-blue-500 font-normal", "p-2 ring-2 ring-blue-500 font-normal", "p-2 ring-2 ring-rose-500 font-medium", `clsx("p-2", on && 'ring-2 ring-rose-500', [on ? "font-bold" : "font-medium"])`],
      ["&& whose classes are not on the page is left alone", logical, "a", "p-2 font-bold", "p-2 font-bold", "p-3 font-bold", `clsx("p-3", on && 'ring-2 ring-blue-500', [on ? "font-bold" : "font-normal"])`],
      ["cva: the variants in effect", localButton, "button", "inline-flex items-center rounded-md border bg-transparent h-10 px-8", "inline-flex items-center rounded-md border bg-transparent h-10 px-8", "inline-flex items-center rounded-md border-2 bg-transparent h-12 px-8", `outline: 'border-2 bg-transparent' },\n      size: { sm: "h-8 px-3", lg: "h-12 px-8" },`],
      ["cva: a variant the page does not tell is left alone", localButton, "button", "inline-flex items-center rounded-md bg-primary text-white h-9", "inline-flex items-center rounded-md bg-primary text-white", "inline-flex items-center rounded-lg bg-primary text-white", `"inline-flex items-center rounded-lg",`],
    ];
    for (const [name, source, tag, rendered, shown, written, fragment] of cases) {
      test(name, () => {
        const context = { rendered: new Set(rendered.split(" ")) };
        const site = siteByTag(source, tag);
        assert.deepEqual(edits.classEditTarget(site, context), { editable: true, value: shown });
        const r = edits.applyClassEdit(source, site, written, context);
        assert.equal(r.noop, false);
        assert.ok(r.code.includes(fragment), r.code);
        assert.equal(edits.classEditTarget(siteByTag(r.code, tag), { rendered: new Set(written.split(" ")) }).value, written);
        const strip = (code) => code.replace(/(["'`])(?:\\.|(?!\1).)*\1/g, "S");
        assert.equal(strip(r.code), strip(source), "only the strings changed");
      });
    }

    test("cva imported from another module: its base and variants are edited there", () => {
      const context = { rendered: new Set("inline-flex items-center rounded-md bg-primary text-white h-8 px-3 w-full".split(" ")), resolveModule };
      const site = siteByTag(importedButton, "button");
      assert.deepEqual(edits.classEditTarget(site, context), { editable: true, value: "inline-flex items-center rounded-md bg-primary text-white h-8 px-3" });
      const r = edits.applyClassEdit(importedButton, site, "inline-flex items-center rounded-full bg-primary text-white h-8 px-4", context);
      assert.equal(r.code, importedButton, "the element's own file is unchanged");
      assert.deepEqual(r.otherFiles, [{ rel: foreign.rel, code: buttonVariants.replace('"inline-flex items-center rounded-md"', '"inline-flex items-center rounded-full"').replace('"h-8 px-3"', '"h-8 px-4"') }]);
      // Without a way to read the other module the call is computed.
      assert.equal(edits.classEditTarget(site, { rendered: context.rendered }).editable, false);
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
    ["indentation around multi-line text is kept", `const A = () => (\n  <p>\n    Hello\n    world\n  </p>\n);`, "Hi there", `<p>\n    Hi\n    there\n  </p>`],
    ["line breaks go into an expression", `const A = () => <p>Hello</p>;`, "one\ntwo", `<p>{"one\\ntwo"}</p>`],
    ["leading space next to a line break goes into an expression", `const A = () => (\n  <p>\n    Hello\n  </p>\n);`, " padded", `<p>\n    {" "}padded\n  </p>`],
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

  describe("only the characters that changed are rewritten", () => {
    // A paragraph as Prettier wraps it, with an entity the lint rule asks for.
    const para = [
      `export default function About() {`,
      `  return (`,
      `    <p className="mt-4 text-gray-600">`,
      `      We build tools for designers who want to ship, and we won&apos;t stop`,
      `      until every page of a real project can be edited as it stands, one`,
      `      element at a time.`,
      `    </p>`,
      `  );`,
      `}`,
      ``,
    ].join("\n");
    const mixed = `const A = () => (\n  <p>\n    Read the guide{" "}\n    {/* the link comes back later */}\n    before you start.\n  </p>\n);\n`;
    const edit = (v, from, to) => {
      assert.ok(v.includes(from), `${from} not in ${v}`);
      return v.replace(from, to);
    };
    // [name, source, change of the rendered text, the source lines expected to change, as they read after]
    const cases = [
      ["a word appended changes the last line only", para, (v) => v + " Really.", [`      element at a time. Really.`]],
      ["a word changed on the middle line", para, (v) => edit(v, "edited", "changed"), [`      until every page of a real project can be changed as it stands, one`]],
      ["a change next to an entity keeps the entity", para, (v) => edit(v, "won't stop", "won't ever stop"), [`      We build tools for designers who want to ship, and we won&apos;t ever stop`]],
      ["a new apostrophe is written the way the file writes one", para, (v) => edit(v, "designers", "designers' teams"), [`      We build tools for designers&apos; teams who want to ship, and we won&apos;t stop`]],
      ["the entity itself replaced", para, (v) => edit(v, "won't", "will not"), [`      We build tools for designers who want to ship, and we will not stop`]],
      ["a word removed at a line break keeps the break", para, (v) => edit(v, " one element", " element"), [`      until every page of a real project can be edited as it stands,`]],
      ["a space typed at a line start goes into {\" \"}", para, (v) => " " + v, [`      {" "}We build tools for designers who want to ship, and we won&apos;t stop`]],
      ["{\" \"} and a comment stay as written", mixed, (v) => edit(v, "guide", "short guide"), [`    Read the short guide{" "}`]],
      ["text after a comment", mixed, (v) => edit(v, "before", "long before"), [`    long before you start.`]],
    ];
    for (const [name, source, change, changedLines] of cases) {
      test(name, () => {
        const site = siteByTag(source, "p");
        const target = edits.textEditTarget(site);
        assert.equal(target.editable, true);
        const next = change(target.value);
        const r = edits.applyTextEdit(source, site, next);
        assert.equal(textOf(r.code, "p"), next, "the new source does not render the requested text");
        assertSpliceWithin(source, r.code, site.node.openingElement.end, site.node.closingElement.start);
        const before = source.split("\n");
        const after = r.code.split("\n");
        assert.equal(after.length, before.length, r.code);
        assert.deepEqual(after.filter((line, i) => line !== before[i]), changedLines, r.code);
      });
    }

    test("a file that writes apostrophes plainly gets a plain one", () => {
      const source = `const A = () => <p>Don't panic, it's fine</p>;`;
      const r = edits.applyTextEdit(source, siteByTag(source, "p"), "Don't panic, it's fine, we're here");
      assert.equal(r.code, `const A = () => <p>Don't panic, it's fine, we're here</p>;`);
    });

    test("a file with no apostrophe or quote of its own gets the entities the lint rule asks for", () => {
      // The starter page's shape: link text Prettier put on its own line, and
      // no apostrophe or quote anywhere in the file's JSX text.
      const source = [
        `const Home = () => (`,
        `  <p>`,
        `    Head over to{" "}`,
        `    <a href="/templates" className="font-medium">`,
        `      Templates`,
        `    </a>{" "}`,
        `    or the docs.`,
        `  </p>`,
        `);`,
        ``,
      ].join("\n");
      const site = siteByTag(source, "a");
      const r = edits.applyTextEdit(source, site, `Templates aren't "here"`);
      assert.equal(r.code, source.replace("      Templates\n", "      Templates aren&apos;t &quot;here&quot;\n"));
      assert.equal(textOf(r.code, "a"), `Templates aren't "here"`);
    });

    test("any edit renders what was typed and leaves the rest of the file as it was", () => {
      // Random edits of word, entity and space shapes; whatever the diff
      // decides, the text must read back exactly and the file must parse.
      let seed = 68;
      const random = (n) => {
        seed = (seed * 1103515245 + 12345) % 2147483648;
        return seed % n;
      };
      const inserts = ["new", " ", "  ", "it's", '"q"', "a&b", "&amp;", "{x}", "<b>", "–", "\u00a0", "\t"];
      for (const source of [para, mixed, `const A = () => <p>Tom &amp; Jerry&nbsp;&#169; 2024</p>;`]) {
        const site = siteByTag(source, "p");
        const value = edits.textEditTarget(site).value;
        for (let round = 0; round < 60; round++) {
          let next = value;
          for (let k = 0; k <= random(3); k++) {
            const at = random(next.length + 1);
            const cut = random(3) === 0 ? random(12) : 0;
            next = next.slice(0, at) + inserts[random(inserts.length)] + next.slice(at + cut);
          }
          if (next.trim() === "") continue;
          const r = edits.applyTextEdit(source, site, next);
          assert.equal(textOf(r.code, "p"), next, `${JSON.stringify(next)}\n${r.code}`);
          assertSpliceWithin(source, r.code, site.node.openingElement.end, site.node.closingElement.start);
        }
      }
    });
  });

  test("target types and the rendered value", () => {
    assert.deepEqual(edits.textEditTarget(siteByTag(`const A = () => <p>\n   Hello\n   there  </p>;`, "p")), { editable: true, value: "Hello there  ", type: "jsx-text" });
    assert.equal(edits.textEditTarget(siteByTag(`const A = () => <p>{"x"}</p>;`, "p")).type, "string-literal-expression");
    assert.equal(edits.textEditTarget(siteByTag("const A = () => <p>{`x`}</p>;", "p")).type, "template-literal-expression");
  });

  test("a template literal written over several lines reads as the page shows it, and saves only what changed", () => {
    // `{\`…\`}` keeps the line breaks and indentation it is written with;
    // the page folds them into spaces, and so must the text the editor shows.
    const source = [
      "const Hero = () => (",
      "  <p>",
      "    {`",
      "      Build faster websites",
      "      with   less code.",
      "    `}",
      "  </p>",
      ");",
      "",
    ].join("\n");
    const site = siteByTag(source, "p");
    const shown = "Build faster websites with less code.";
    assert.deepEqual(edits.textEditTarget(site), { editable: true, value: shown, type: "template-literal-expression" });
    assert.equal(edits.applyTextEdit(source, site, shown).noop, true, "nothing typed, nothing written");

    const cases = [
      ["a word", "Build faster apps with less code.", source.replace("faster websites", "faster apps")],
      ["across the line break", "Build faster sites, less code.", source.replace("websites\n      with", "sites,")],
      ["at the start", "Now build faster websites with less code.", source.replace("      Build", "      Now build")],
      ["at the end", "Build faster websites with less code!", source.replace("code.", "code!")],
      ["a backtick", "Build `faster` websites with less code.", source.replace("Build faster", "Build \\`faster\\`")],
    ];
    for (const [name, next, expected] of cases) {
      const r = edits.applyTextEdit(source, site, next);
      assert.equal(r.code, expected, name);
      assert.equal(textOf(r.code, "p"), next, name);
      assertSpliceWithin(source, r.code, site.node.openingElement.end, site.node.closingElement.start);
    }
    // On one line the literal shows, and is saved, exactly as written.
    const oneLine = "const A = () => <p>{`Two  spaces `}</p>;";
    assert.equal(textOf(oneLine, "p"), "Two  spaces ");
    assert.equal(edits.applyTextEdit(oneLine, siteByTag(oneLine, "p"), "Two  gaps ").code, "const A = () => <p>{`Two  gaps `}</p>;");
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

  test("text written elsewhere is refused with where it is written, not as this element's expression", () => {
    // A layout's slot holds the route's page, an MDX page too; a component
    // such as a compiled MDX post renders its own text. Either way the file
    // of the selected element is the wrong one to open for the text.
    const cases = [
      ["src/app/layout.tsx", `export default function RootLayout({ children }) {\n  return <html><body>{children}</body></html>;\n}\n`, "body", /is content passed in as \{children\}.*an MDX page/],
      ["src/components/Card.tsx", `export const Card = (props) => <section>{props.children}</section>;`, "section", /is content passed in as \{children\}/],
      ["app/posts/[slug]/page.tsx", `export default function Post() {\n  const Content = useMDXComponent(code);\n  return <div className="prose"><Content /></div>;\n}\n`, "div", /is rendered by <Content \/>.*generated content such as an MDX post/],
      ["src/x.tsx", `const A = () => <div><ui.Body></ui.Body></div>;`, "div", /is rendered by <ui\.Body \/>/],
    ];
    for (const [file, source, tag, why] of cases) {
      const target = edits.textEditTarget(siteByTag(source, tag, file));
      assert.equal(target.editable, false, file);
      assert.ok(target.reason.startsWith(`The text of <${tag}> at ${file}:`), target.reason);
      assert.match(target.reason, why, file);
    }
    // A host element or a component with children of its own stays as it was.
    assert.match(edits.textEditTarget(siteByTag(`const A = () => <div><span /></div>;`, "div")).reason, /holds an element, not text/);
    assert.match(edits.textEditTarget(siteByTag(`const A = () => <div><B>x</B></div>;`, "div")).reason, /holds an element, not text/);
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
