import * as fs from "node:fs";
import * as path from "node:path";

export interface ProjectNavigatorItem {
  id: string;
  title: string;
  kind: string;
  file?: string;
  urlPath?: string;
  openable: boolean;
  reason?: string;
  children: ProjectNavigatorItem[];
}

export interface ProjectNavigatorManifest {
  items: ProjectNavigatorItem[];
}

const PAGE_EXT = /\.(tsx|ts|jsx|js|mdx)$/;
const SPECIAL_FILES: Record<string, string> = {
  layout: "layout",
  template: "template",
  loading: "loading",
  error: "error",
  "global-error": "error",
  "not-found": "not-found",
  default: "default",
};

function listDir(abs: string): fs.Dirent[] {
  try {
    return fs.readdirSync(abs, { withFileTypes: true }).sort((a, b) => a.name.localeCompare(b.name));
  } catch {
    return [];
  }
}

function segmentKind(name: string): string | undefined {
  if (name.startsWith("_")) return undefined; // private folder, not routed
  if (/^\(\.{1,3}\)|^\(\.\.\)/.test(name)) return "interceptedRoute";
  if (/^\(.+\)$/.test(name)) return "routeGroup";
  if (name.startsWith("@")) return "slot";
  if (/^\[.+\]$/.test(name)) return "dynamicRoute";
  return "routeSegment";
}

/** URL segments that stand for nothing in the address (groups, slots). */
function urlSegment(name: string): string | null {
  if (/^\(.+\)$/.test(name) || name.startsWith("@")) return null;
  return name;
}

function joinUrl(segments: string[]): string {
  return "/" + segments.filter((s) => s.length > 0).join("/");
}

/** Dynamic pages carry their route template as urlPath; the app asks for the values. */
const DYNAMIC_REASON = "Fill in the route parameters to open this page.";

function isDynamic(urlPath: string): boolean {
  return /\[/.test(urlPath);
}

function appDirItems(root: string, relDir: string, urlSegments: string[]): ProjectNavigatorItem[] {
  const items: ProjectNavigatorItem[] = [];
  const entries = listDir(path.join(root, relDir));
  for (const e of entries) {
    if (!e.isFile() || !PAGE_EXT.test(e.name)) continue;
    const base = e.name.replace(PAGE_EXT, "");
    const rel = `${relDir}/${e.name}`;
    if (base === "page") {
      const urlPath = joinUrl(urlSegments);
      // A route template is not an address: the preview opens it only once
      // the user has given its parameters.
      const item: ProjectNavigatorItem = {
        id: `app:${rel}`,
        title: urlPath,
        kind: urlPath === "/" ? "indexPage" : "page",
        file: rel,
        urlPath,
        openable: !isDynamic(urlPath),
        children: [],
      };
      if (isDynamic(urlPath)) item.reason = DYNAMIC_REASON;
      items.push(item);
    } else if (SPECIAL_FILES[base]) {
      items.push({ id: `app:${rel}`, title: e.name, kind: SPECIAL_FILES[base], file: rel, openable: false, children: [] });
    }
  }
  for (const e of entries) {
    if (!e.isDirectory()) continue;
    const kind = segmentKind(e.name);
    if (!kind) continue;
    const rel = `${relDir}/${e.name}`;
    const seg = urlSegment(e.name);
    const childSegments = seg === null ? urlSegments : [...urlSegments, seg];
    const children = appDirItems(root, rel, childSegments);
    if (children.length === 0) continue;
    // The folder is a container; its page item is the route itself, so one
    // address never matches two items.
    items.push({ id: `app:${rel}/`, title: e.name, kind, file: rel, openable: false, children });
  }
  return items;
}

function pagesDirItems(root: string, relDir: string, urlSegments: string[]): ProjectNavigatorItem[] {
  const items: ProjectNavigatorItem[] = [];
  const entries = listDir(path.join(root, relDir));
  for (const e of entries) {
    const rel = `${relDir}/${e.name}`;
    if (e.isDirectory()) {
      if (urlSegments.length === 0 && e.name === "api") continue;
      const children = pagesDirItems(root, rel, [...urlSegments, e.name]);
      if (children.length === 0) continue;
      items.push({ id: `pages:${rel}/`, title: e.name, kind: /^\[.+\]$/.test(e.name) ? "dynamicRoute" : "routeSegment", file: rel, openable: false, children });
      continue;
    }
    if (!e.isFile() || !PAGE_EXT.test(e.name)) continue;
    const base = e.name.replace(PAGE_EXT, "");
    if (base.startsWith("_")) continue; // _app, _document, _error
    const segs = base === "index" ? urlSegments : [...urlSegments, base];
    const urlPath = joinUrl(segs);
    const item: ProjectNavigatorItem = {
      id: `pages:${rel}`,
      title: urlPath,
      kind: base === "index" ? "indexPage" : base === "404" || base === "500" ? "error" : "page",
      file: rel,
      urlPath,
      openable: !isDynamic(urlPath),
      children: [],
    };
    if (isDynamic(urlPath)) item.reason = DYNAMIC_REASON;
    items.push(item);
  }
  return items;
}

export function projectNavigator(root: string): ProjectNavigatorManifest {
  const items: ProjectNavigatorItem[] = [];
  for (const dir of ["app", "src/app"]) {
    if (!fs.existsSync(path.join(root, dir))) continue;
    items.push({ id: `app:${dir}`, title: "App Router", kind: "appRouter", file: dir, openable: false, children: appDirItems(root, dir, []) });
    break;
  }
  for (const dir of ["pages", "src/pages"]) {
    if (!fs.existsSync(path.join(root, dir))) continue;
    items.push({ id: `pages:${dir}`, title: "Pages Router", kind: "pagesRouter", file: dir, openable: false, children: pagesDirItems(root, dir, []) });
    break;
  }
  return { items };
}

/** Whether a concrete path is served by a route template (`/blog/[slug]`). */
export function routeMatches(template: string, concrete: string): boolean {
  const t = template.split("/").filter(Boolean);
  const c = concrete.split("?")[0].split("#")[0].split("/").filter(Boolean);
  for (let i = 0; i < t.length; i++) {
    if (/^\[\[\.\.\..+\]\]$/.test(t[i])) return true;
    if (/^\[\.\.\..+\]$/.test(t[i])) return c.length > i;
    if (i >= c.length) return false;
    if (!/^\[.+\]$/.test(t[i]) && t[i] !== c[i]) return false;
  }
  return t.length === c.length;
}

/**
 * The page file that serves a concrete address (`/posts/hello`): an exact
 * route first, else the route template that matches it.
 */
export function pageFileForRoute(root: string, route: string): string | undefined {
  const pages: ProjectNavigatorItem[] = [];
  const collect = (items: ProjectNavigatorItem[]): void => {
    for (const item of items) {
      if (item.urlPath && item.file && item.kind !== "error") pages.push(item);
      collect(item.children);
    }
  };
  collect(projectNavigator(root).items);
  const concrete = route.split("?")[0].split("#")[0] || "/";
  const normalized = concrete.length > 1 ? concrete.replace(/\/+$/, "") : concrete;
  return (pages.find((p) => p.urlPath === normalized) ?? pages.find((p) => routeMatches(p.urlPath!, normalized)))?.file;
}
