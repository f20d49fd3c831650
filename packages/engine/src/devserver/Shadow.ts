import { createHash } from "node:crypto";
import * as fs from "node:fs";
import * as os from "node:os";
import * as path from "node:path";
import MagicString from "magic-string";
import { parseSource, isInstrumentable } from "../core/analyze";
import { instrument } from "../core/instrument";
import { readRegularFile } from "../core/files";
import { walkProjectTree } from "../core/paths";
import { CONFIG_FILES } from "./nextProject";
import { markShadowCopy, SHADOW_COPY_PREFIX, shadowCopiesParent } from "./shadowCopies";

const WRAPPER = "__plivarShadowConfig";

/** Folders of the shadow that are never carried to the next open: builds, caches, ours. */
const NOT_CARRIED = new Set(["node_modules", ".next", ".git", ".plivar", ".turbo", ".swc", ".vercel"]);
/** A generated folder larger than this is left to be generated again. */
const CARRY_LIMIT_BYTES = 64 * 1024 * 1024;

/**
 * Where the folders that dev-time tools generated in a project's shadow
 * (contentlayer's `.contentlayer`, say) wait for the project's next open:
 * in the user's cache, outside the project, one folder per project.
 */
export function carriedFolderOf(root: string): string {
  const cache = process.env.XDG_CACHE_HOME && path.isAbsolute(process.env.XDG_CACHE_HOME) ? process.env.XDG_CACHE_HOME : path.join(os.homedir(), ".cache");
  return path.join(cache, "plivar", "generated", createHash("sha256").update(root).digest("hex").slice(0, 32));
}

/**
 * Copies the folder `from` to `to` (which must not exist) with its folders
 * and plain files only, and false (leaving a partial copy) when it holds a
 * link or more than `limit` bytes. A link carried from one place to the other
 * would lead out of the shadow copy: a tool writing through it writes outside.
 */
function copyPlainFolder(from: string, to: string, limit: number): boolean {
  let total = 0;
  const copy = (source: string, target: string): boolean => {
    fs.mkdirSync(target, { mode: 0o700 });
    for (const entry of fs.readdirSync(source, { withFileTypes: true })) {
      const src = path.join(source, entry.name);
      const dst = path.join(target, entry.name);
      if (entry.isSymbolicLink()) return false;
      if (entry.isDirectory()) {
        if (!copy(src, dst)) return false;
      } else if (entry.isFile()) {
        total += fs.lstatSync(src).size;
        if (total > limit) return false;
        fs.copyFileSync(src, dst, fs.constants.COPYFILE_EXCL);
      }
    }
    return true;
  };
  return copy(from, to);
}

/** Deepest directory that holds both paths. */
export function commonParent(a: string, b: string): string {
  const pa = path.resolve(a).split(path.sep);
  const pb = path.resolve(b).split(path.sep);
  const out: string[] = [];
  for (let i = 0; i < Math.min(pa.length, pb.length) && pa[i] === pb[i]; i++) out.push(pa[i]);
  return out.join(path.sep) || path.sep;
}

/**
 * Rewrites the copy of a next.config so that its exported config (object,
 * promise or function) gets `turbopack.root`. Returns null when no export is
 * found.
 */
export function wrapConfigSource(source: string, file: string, turbopackRoot: string): string | null {
  const parsed = parseSource(source, file.replace(/\.(c|m)?(js|ts)$/, (_m, _c, ext) => (ext === "ts" ? ".ts" : ".js")));
  if ("error" in parsed) return null;
  const s = new MagicString(source);
  let wrapped = false;
  for (const stmt of parsed.ast.program.body) {
    if (stmt.type === "ExportDefaultDeclaration") {
      const d = stmt.declaration;
      s.prependLeft(d.start, `${WRAPPER}(`);
      s.appendRight(d.end, ")");
      wrapped = true;
    } else if (
      stmt.type === "ExpressionStatement" &&
      stmt.expression.type === "AssignmentExpression" &&
      stmt.expression.left.type === "MemberExpression" &&
      stmt.expression.left.object?.name === "module" &&
      stmt.expression.left.property?.name === "exports"
    ) {
      const r = stmt.expression.right;
      s.prependLeft(r.start, `${WRAPPER}(`);
      s.appendRight(r.end, ")");
      wrapped = true;
    }
  }
  if (!wrapped) return null;
  s.append(`
function ${WRAPPER}(c${file.endsWith("ts") ? ": any" : ""}) {
  const apply = (cfg${file.endsWith("ts") ? ": any" : ""}) => {
    cfg = cfg || {};
    cfg.turbopack = Object.assign({}, cfg.turbopack, { root: ${JSON.stringify(turbopackRoot)} });
    return cfg;
  };
  if (typeof c === "function") return async (...args${file.endsWith("ts") ? ": any[]" : ""}) => apply(await c(...args));
  if (c && typeof c.then === "function") return c.then(apply);
  return apply(c);
}
`);
  return s.toString();
}

/**
 * An instrumented copy of the project outside it, for Next.js versions without
 * the adapter hook. node_modules is a symlink to the project's own; sources are
 * re-instrumented when the real file changes. A file that stops parsing keeps
 * its last good copy.
 */
export class Shadow {
  readonly dir: string;
  private readonly turbopackRoot: string;

  constructor(
    private readonly root: string,
    private readonly setTurbopackRoot: boolean,
    parent = shadowCopiesParent(),
  ) {
    this.dir = fs.mkdtempSync(path.join(parent, SHADOW_COPY_PREFIX));
    fs.chmodSync(this.dir, 0o700);
    // First of all: a copy that names no engine is never taken for a left one.
    markShadowCopy(this.dir);
    const nodeModules = path.join(root, "node_modules");
    let realModules = nodeModules;
    try {
      realModules = fs.realpathSync(nodeModules);
    } catch {
      // no node_modules: next will not start, which the log shows
    }
    this.turbopackRoot = commonParent(this.dir, commonParent(root, realModules));
  }

  build(): void {
    this.restoreCarried();
    try {
      fs.symlinkSync(path.join(this.root, "node_modules"), path.join(this.dir, "node_modules"), "dir");
    } catch {
      // missing node_modules is reported by next itself
    }
    walkProjectTree(this.root, {
      directory: (rel) => {
        fs.mkdirSync(path.join(this.dir, rel), { recursive: true });
      },
      file: (rel) => {
        this.sync(rel);
      },
    });
    if (this.setTurbopackRoot && !CONFIG_FILES.some((f) => fs.existsSync(path.join(this.root, f)))) {
      fs.writeFileSync(path.join(this.dir, "next.config.mjs"), `export default { turbopack: { root: ${JSON.stringify(this.turbopackRoot)} } };\n`);
    }
  }

  /** Mirrors one project file into the shadow. Returns false when a source did not parse. */
  sync(rel: string): boolean {
    const src = path.join(this.root, rel);
    const dst = path.join(this.dir, rel);
    let content: Buffer;
    try {
      content = readRegularFile(src);
    } catch {
      fs.rmSync(dst, { force: true, recursive: true });
      return true;
    }
    let out: string | Buffer = content;
    let parsed = true;
    if (isInstrumentable(rel)) {
      const result = instrument(content.toString("utf8"), rel);
      if (result) out = result.code;
      else if (fs.existsSync(dst)) return false;
      else parsed = false;
    } else if (this.setTurbopackRoot && !rel.includes("/") && CONFIG_FILES.includes(rel)) {
      out = wrapConfigSource(content.toString("utf8"), rel, this.turbopackRoot) ?? content;
    }
    fs.mkdirSync(path.dirname(dst), { recursive: true });
    try {
      const current = fs.readFileSync(dst);
      if (Buffer.from(out).equals(current)) return parsed;
    } catch {
      // new file
    }
    fs.writeFileSync(dst, out);
    return parsed;
  }

  /**
   * The folders that dev-time tools generated at the shadow's top level
   * (hidden ones the project does not have itself, within a size limit):
   * kept outside the project for its next open, whose shadow starts with
   * them, so that a page importing a generated module finds it on its first
   * compile. Each replaces what an earlier open kept. Best effort: a folder
   * that cannot be kept (one holding a link, one too large) is generated
   * again next time, and what an earlier open kept of it goes, so that no
   * stale copy seeds the opens after this one.
   */
  carryGenerated(): void {
    const carried = carriedFolderOf(this.root);
    let entries: fs.Dirent[];
    try {
      entries = fs.readdirSync(this.dir, { withFileTypes: true });
    } catch {
      return;
    }
    for (const entry of entries) {
      if (!entry.isDirectory() || !entry.name.startsWith(".") || NOT_CARRIED.has(entry.name)) continue;
      if (fs.existsSync(path.join(this.root, entry.name))) continue;
      const from = path.join(this.dir, entry.name);
      const to = path.join(carried, entry.name);
      const aside = `${to}.${process.pid}.tmp`;
      try {
        fs.mkdirSync(carried, { recursive: true, mode: 0o700 });
        fs.rmSync(aside, { recursive: true, force: true });
        if (!copyPlainFolder(from, aside, CARRY_LIMIT_BYTES)) throw new Error("not carried");
        fs.rmSync(to, { recursive: true, force: true });
        fs.renameSync(aside, to);
      } catch {
        fs.rmSync(aside, { recursive: true, force: true });
        fs.rmSync(to, { recursive: true, force: true });
      }
    }
  }

  /**
   * Puts the folders an earlier open carried into the fresh shadow; the
   * project's own copy of one wins. One that holds a link (put there by
   * someone else: carrying copies none) or grew too large is dropped whole.
   */
  private restoreCarried(): void {
    const carried = carriedFolderOf(this.root);
    let entries: fs.Dirent[];
    try {
      entries = fs.readdirSync(carried, { withFileTypes: true });
    } catch {
      return;
    }
    for (const entry of entries) {
      if (!entry.isDirectory() || !entry.name.startsWith(".") || entry.name.endsWith(".tmp") || NOT_CARRIED.has(entry.name)) continue;
      if (fs.existsSync(path.join(this.root, entry.name))) continue;
      const from = path.join(carried, entry.name);
      const to = path.join(this.dir, entry.name);
      try {
        if (copyPlainFolder(from, to, CARRY_LIMIT_BYTES)) continue;
      } catch {
        // unreadable: dropped like one that cannot be restored
      }
      // Generated again by its tool.
      fs.rmSync(to, { recursive: true, force: true });
      fs.rmSync(from, { recursive: true, force: true });
    }
  }

  /**
   * Keeps what tools generated, then removes the copy; call it once nothing
   * of the dev server runs any more, or a tool still writing refills a
   * folder as it goes. Returns why the copy could not be removed, if it
   * could not: it names this engine, so a later start removes it.
   */
  dispose(): string | undefined {
    this.carryGenerated();
    try {
      // rmSync does not follow the node_modules symlink.
      fs.rmSync(this.dir, { recursive: true, force: true });
      return undefined;
    } catch (e) {
      return (e as Error).message;
    }
  }
}
