// Class edits of a component whose classes come from `cva(…)` and are merged
// by `cn(…)`/`twMerge(…)`, checked against the real packages: the edited
// source is run with class-variance-authority and the project's
// tailwind-merge, and each variant's rendered classes are compared before and
// after, so a class written where the merge drops it, or an edit that changes
// other variants than the selected one, shows up as it would on the page.
import { test, describe } from "node:test";
import * as assert from "node:assert/strict";
import { createRequire } from "node:module";
import * as path from "node:path";
import { load } from "./helpers.mjs";

const { analyze } = load("core/analyze.js");
const { parseModule } = load("core/modules.js");
const edits = load("edit/sourceEdits.js");
const { projectClassMerge } = load("tailwind/classMerge.js");

const fixture = path.join(path.dirname(new URL(import.meta.url).pathname), "fixtures", "variants");
const fixtureRequire = createRequire(path.join(fixture, "package.json"));
const { cva } = fixtureRequire("class-variance-authority");
const merge = projectClassMerge(fixture);

function siteByTag(source, tag) {
  const a = analyze(source, "src/components/ui/button.tsx");
  assert.ok(a.ok, a.error?.message);
  return a.elements.find((e) => e.tag === tag);
}

/** The `cva(…)` call of `source`, run with the real package. */
function variantsOf(source) {
  const program = parseModule(source, "src/components/ui/button.tsx");
  let call;
  const visit = (node) => {
    if (call || !node || typeof node !== "object") return;
    if (node.type === "CallExpression" && node.callee?.name === "cva") call = node;
    for (const key of Object.keys(node)) if (key !== "loc") visit(node[key]);
  };
  visit(program.program ?? program);
  return new Function("cva", `return ${source.slice(call.start, call.end)};`)(cva);
}

/** What each value of one variant renders through cn(), in order. */
function rendered(source, props, variant, values) {
  const variants = variantsOf(source);
  return Object.fromEntries(values.map((v) => [v, merge(variants({ ...props, [variant]: v }))]));
}

const shadcnButton = `import * as React from "react";
import { cva } from "class-variance-authority";
import { cn } from "@/lib/utils";

const buttonVariants = cva(
  "inline-flex items-center justify-center whitespace-nowrap rounded-md text-sm font-medium",
  {
    variants: {
      variant: {
        default: "bg-primary text-primary-foreground hover:bg-primary/90",
        outline: "border border-input bg-background",
      },
      size: {
        default: "h-10 px-4 py-2",
        sm: "h-9 rounded-md px-3",
        icon: "h-10 w-10",
      },
    },
    defaultVariants: { variant: "default", size: "default" },
  }
);

export function Button({ className, variant, size, ...props }) {
  return <button className={cn(buttonVariants({ variant, size, className }))} {...props} />;
}
`;

const arrayButton = `import { cva, type VariantProps } from "class-variance-authority";
import { twMerge } from "tailwind-merge";

const button = cva(
  [
    "justify-center",
    "inline-flex",
    "items-center",
    "rounded-xl",
    "text-center",
  ],
  {
    variants: {
      intent: {
        primary: ["bg-blue-400", "text-white"],
        secondary: ["bg-transparent", "text-blue-400"],
      },
      size: {
        sm: ["min-w-20", "h-full", "text-sm", "py-1.5", "px-4"],
        lg: ["min-w-32", "h-full", "text-lg", "py-2.5", "px-6"],
      },
      underline: { true: ["underline"], false: [] },
    },
    defaultVariants: { intent: "primary", size: "lg" },
  }
);

export function Button({ className, intent, size, underline, ...props }) {
  return (
    <a className={twMerge(button({ intent, size, className, underline }))} {...props}>
      {props.children}
    </a>
  );
}
`;

describe("a class added at a component's definition goes where its merge keeps it", () => {
  const sizes = { button: ["default", "sm", "icon"], a: ["sm", "lg"] };
  // [name, source, tag, props of the selected instance, its size, added class,
  //  the sizes whose rendering changes, fragment of the new source, the note says]
  const cases = [
    ["a padding the selected size sets goes into that size", shadcnButton, "button", { variant: "default" }, "default", "pb-4", ["default"], `default: "h-10 px-4 py-2 pb-4",`, /size "default" variant of buttonVariants.*py-2/],
    ["a padding no size of the selected one sets goes into the base", shadcnButton, "button", { variant: "default" }, "sm", "pb-4", ["default", "sm", "icon"].filter((s) => s !== "default"), `"inline-flex items-center justify-center whitespace-nowrap rounded-md text-sm font-medium pb-4",`, undefined],
    ["a radius the small size overrides goes into the small size", shadcnButton, "button", { variant: "outline" }, "sm", "rounded-lg", ["sm"], `sm: "h-9 rounded-md px-3 rounded-lg",`, /size "sm" variant.*rounded-md/],
    ["arrays: a padding of the large size becomes a string of its own there", arrayButton, "a", { intent: "primary" }, "lg", "pb-4", ["lg"], `lg: ["min-w-32", "h-full", "text-lg", "py-2.5", "px-6", "pb-4"],`, /size "lg" variant of button/],
    ["arrays: a class nothing overrides joins the base array, one string each", arrayButton, "a", { intent: "primary" }, "lg", "shadow-md", ["sm", "lg"], `    "text-center",\n    "shadow-md",\n  ],`, undefined],
  ];
  for (const [name, source, tag, props, size, added, changes, fragment, note] of cases) {
    test(name, () => {
      const before = rendered(source, props, "size", sizes[tag]);
      const context = { rendered: new Set(before[size].split(" ")), merge };
      const site = siteByTag(source, tag);
      const target = edits.classEditTarget(site, context);
      assert.equal(target.editable, true);
      const result = edits.applyClassEdit(source, site, `${target.value} ${added}`, context);
      assert.ok(result.code.includes(fragment), result.code);
      const after = rendered(result.code, props, "size", sizes[tag]);
      assert.ok(after[size].split(" ").includes(added), `the selected size renders ${after[size]}`);
      assert.deepEqual(sizes[tag].filter((s) => after[s] !== before[s]), changes, "the sizes the edit changes");
      if (note) assert.match(result.note ?? "", note);
      else assert.equal(result.note, undefined);
      assert.equal(edits.classEditTarget(siteByTag(result.code, tag), { rendered: new Set(after[size].split(" ")), merge }).value.split(" ").includes(added), true, "the next edit reads the class back");
    });
  }

  test("without a merge the class stays in the base, where the stylesheet decides", () => {
    const source = shadcnButton.replace("cn(buttonVariants({ variant, size, className }))", "buttonVariants({ variant, size, className })");
    const context = { rendered: new Set(variantsOf(source)({ size: "default" }).split(" ")), merge };
    const site = siteByTag(source, "button");
    const result = edits.applyClassEdit(source, site, `${edits.classEditTarget(site, context).value} pb-4`, context);
    assert.ok(result.code.includes(`font-medium pb-4",`), result.code);
    assert.equal(result.note, undefined);
  });

  test("arrays: a replaced class keeps its string, a removed one takes its string with it", () => {
    const before = rendered(arrayButton, { intent: "primary" }, "size", ["lg"]).lg;
    const context = { rendered: new Set(before.split(" ")), merge };
    const site = siteByTag(arrayButton, "a");
    const value = edits.classEditTarget(site, context).value;
    const written = value.replace("text-lg", "text-xl").replace("min-w-32 ", "").replace("inline-flex ", "");
    const result = edits.applyClassEdit(arrayButton, site, written, context);
    assert.ok(result.code.includes(`lg: ["h-full", "text-xl", "py-2.5", "px-6"],`), result.code);
    assert.ok(result.code.includes(`    "justify-center",\n    "items-center",\n`), result.code);
    assert.deepEqual(rendered(result.code, { intent: "primary" }, "size", ["lg"]).lg.split(" ").sort(), merge(written).split(" ").sort());
  });

  test("the project's own tailwind-merge is the merge; a project without one merges nothing", () => {
    assert.equal(typeof merge, "function");
    assert.equal(merge("py-2 pb-4 py-3"), "py-3");
    assert.equal(projectClassMerge(path.join(fixture, "..", "tailwind3")), undefined);
  });
});
