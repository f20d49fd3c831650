import { test, describe, before, after } from "node:test";
import * as assert from "node:assert/strict";
import * as http from "node:http";
import { freePort, load, tempDir, writeTree } from "./helpers.mjs";

const { Engine } = load("server/Engine.js");

function get(port, secret, p) {
  return new Promise((resolve, reject) => {
    const req = http.request({ host: "127.0.0.1", port, path: p, headers: { Host: `localhost:${port}`, Authorization: `Bearer ${secret}` } }, (res) => {
      const chunks = [];
      res.on("data", (c) => chunks.push(c));
      res.on("end", () => resolve({ status: res.statusCode, body: JSON.parse(Buffer.concat(chunks).toString("utf8")) }));
    });
    req.on("error", reject);
    req.end();
  });
}

// MDX compiles to elements without source ids, so a click on it lands on the
// element around the slot it is rendered in: a layout's {children} (an
// `@next/mdx` route page), `<Intro />` imported from an .mdx file, or a
// contentlayer post's `<Content />`.
describe("where the MDX content an element holds is written", () => {
  let project;
  let engine;
  const oidOf = (file, tag) => engine.model.elementsOf(file).find((e) => e.component === tag).oid;

  before(async () => {
    project = tempDir();
    writeTree(project.dir, {
      "package.json": `{"dependencies": {"next": "13.5.6", "@next/mdx": "13.5.6"}}\n`,
      "tsconfig.json": `{"compilerOptions": {"paths": {"@/*": ["./*"]}}}\n`,
      "app/layout.tsx": `export default function RootLayout({ children }) {\n  return (\n    <html>\n      <body className="p-4">\n        <nav>Site</nav>\n        {children}\n      </body>\n    </html>\n  );\n}\n`,
      "app/page.tsx": `export default function Home() { return <main>Home</main>; }\n`,
      "app/about/page.mdx": `import { Button } from "@/components/button";\n\n# About\n\nWritten here.\n\n<Button>Go</Button>\n`,
      "components/button.tsx": `export function Button({ children }) { return <button className="px-2">{children}</button>; }\n`,
      "app/docs/page.tsx": `import Intro from "@/content/intro.mdx";\n\nexport default function Docs() {\n  return (\n    <section className="prose">\n      <Intro />\n    </section>\n  );\n}\n`,
      "content/intro.mdx": `# Intro\n`,
      "contentlayer.config.ts": `export default makeSource({ contentDirPath: "posts", documentTypes: [Post] });\n`,
      "posts/hello-world.mdx": `---\ntitle: Hello\n---\n\nHi.\n`,
      "posts/2024/other.mdx": `Other.\n`,
      "app/posts/[slug]/page.tsx": `import { useMDXComponent } from "next-contentlayer/hooks";\n\nexport default function Post({ params }) {\n  const Content = useMDXComponent(code(params.slug));\n  return (\n    <article className="prose">\n      <Content />\n    </article>\n  );\n}\n`,
    });
    const p = await freePort();
    engine = new Engine({ projectDir: project.dir, startDevServer: false, ports: { first: p, last: p }, log: () => {} });
    await engine.start();
  });

  after(async () => {
    await engine?.stop();
    project?.cleanup();
  });

  test("the slot's MDX file is named, and Return points at it", async () => {
    const cases = [
      { name: "an @next/mdx route page in the layout's {children}", file: "app/layout.tsx", tag: "body", route: "/about", origin: { file: "app/about/page.mdx", description: "MDX content of app/about/page.mdx" } },
      { name: "the same route with a trailing slash and a query", file: "app/layout.tsx", tag: "body", route: "/about/?tab=1", origin: { file: "app/about/page.mdx", description: "MDX content of app/about/page.mdx" } },
      { name: "an .mdx module imported through a path alias", file: "app/docs/page.tsx", tag: "section", route: "/docs", origin: { file: "content/intro.mdx", description: "MDX content of content/intro.mdx" } },
      { name: "a contentlayer post found from the route's slug", file: "app/posts/[slug]/page.tsx", tag: "article", route: "/posts/hello-world", origin: { file: "posts/hello-world.mdx", description: "MDX content of posts/hello-world.mdx" } },
      { name: "a contentlayer post in a subfolder", file: "app/posts/[slug]/page.tsx", tag: "article", route: "/posts/other", origin: { file: "posts/2024/other.mdx", description: "MDX content of posts/2024/other.mdx" } },
      { name: "a contentlayer post whose file can't be known", file: "app/posts/[slug]/page.tsx", tag: "article", route: "/posts/missing", origin: { description: "MDX content of <Content />" } },
    ];
    for (const c of cases) {
      const oid = oidOf(c.file, c.tag);
      const route = encodeURIComponent(c.route);
      const target = (await get(engine.port, engine.secret, `/api/text-edit-target/${oid}?route=${route}`)).body;
      assert.equal(target.editable, false, c.name);
      assert.equal(target.contentFile, c.origin.file, c.name);
      assert.ok(target.reason.includes(c.origin.description), `${c.name}: ${target.reason}`);
    }
  });

  test("elements whose slot holds no MDX are left as they were", async () => {
    const body = oidOf("app/layout.tsx", "body");
    const cases = [
      { name: "the layout on a page written in JSX", oid: body, route: "/" },
      { name: "the layout when the app did not say the route", oid: body, route: undefined },
      { name: "a component's own element used inside MDX", oid: oidOf("components/button.tsx", "button"), route: "/about" },
      { name: "a page element without a slot", oid: oidOf("app/page.tsx", "main"), route: "/" },
    ];
    for (const c of cases) {
      const query = c.route === undefined ? "" : `?route=${encodeURIComponent(c.route)}`;
      const target = (await get(engine.port, engine.secret, `/api/text-edit-target/${c.oid}${query}`)).body;
      assert.equal(target.contentFile, undefined, c.name);
    }
    assert.equal((await get(engine.port, engine.secret, `/api/text-edit-target/${oidOf("app/page.tsx", "main")}?route=%2F`)).body.value, "Home");
  });
});
