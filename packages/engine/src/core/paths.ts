import * as fs from "node:fs";
import * as path from "node:path";
import { isCommitTemp } from "./files";

/** Directories the engine never reads as sources, watches or indexes, wherever they are. */
export const IGNORED_DIRS = new Set(["node_modules", ".next", ".plivar", ".git"]);
/** Build output and tool caches that only matter at the project root. */
export const IGNORED_ROOT_DIRS = new Set([".turbo", ".vercel", "out"]);

export interface ProjectTreeVisitor {
  /** Called before descending into a directory; return false to skip it. */
  directory?(rel: string, name: string): boolean | void;
  /** Called for every entry that is not a directory. */
  file(rel: string, entry: fs.Dirent): void;
}

/**
 * Walks the project tree below `root` (project-relative POSIX paths), never
 * entering the ignored directories, and at most `maxDepth` levels deep.
 * Unreadable directories are passed over.
 */
export function walkProjectTree(root: string, visitor: ProjectTreeVisitor, maxDepth = Infinity): void {
  const walk = (relDir: string, depth: number): void => {
    if (depth > maxDepth) return;
    let entries: fs.Dirent[];
    try {
      entries = fs.readdirSync(path.join(root, relDir), { withFileTypes: true });
    } catch {
      return;
    }
    for (const e of entries) {
      const rel = relDir ? `${relDir}/${e.name}` : e.name;
      if (e.isDirectory()) {
        if (IGNORED_DIRS.has(e.name) || (!relDir && IGNORED_ROOT_DIRS.has(e.name))) continue;
        if (visitor.directory?.(rel, e.name) === false) continue;
        walk(rel, depth + 1);
      } else {
        visitor.file(rel, e);
      }
    }
  };
  walk("", 0);
}

/** A link below the project root that leads back to a folder it sits in (or to itself). */
export interface FolderLoop {
  link: string;
  /** The folder it leads back to, project-relative where it lies inside; none for a link to itself. */
  target?: string;
}

/**
 * The folder loops in the project's tree: links that lead to a folder that
 * holds them. A tool that walks folders through links (a dev server looking
 * for routes) goes round such a loop without end, or until the kernel's
 * ELOOP stops it many levels down.
 */
export function folderLoops(root: string): FolderLoop[] {
  const loops: FolderLoop[] = [];
  walkProjectTree(root, {
    file: (rel, entry) => {
      if (!entry.isSymbolicLink()) return;
      const abs = path.join(root, rel);
      let target: string;
      let folder: string;
      try {
        folder = fs.realpathSync(path.dirname(abs));
        target = fs.realpathSync(abs);
      } catch (e) {
        if ((e as NodeJS.ErrnoException).code === "ELOOP") loops.push({ link: rel });
        return;
      }
      if (folder !== target && !folder.startsWith(`${target}${path.sep}`)) return;
      const inside = path.relative(root, target);
      loops.push({ link: rel, target: inside.startsWith("..") || path.isAbsolute(inside) ? target : toPosix(inside) || "." });
    },
  });
  return loops;
}

export class PathError extends Error {
  constructor(message: string, readonly status = 403) {
    super(message);
  }
}

export function toPosix(p: string): string {
  return p.split(path.sep).join("/");
}

/**
 * The path that `p` (absolute, normalised) names once every symbolic link in
 * it is followed, dangling ones included: a link whose target does not exist
 * yet resolves to that target, since writing through it would create the
 * target. Components that do not exist are kept as they are.
 */
function resolveLinks(p: string): string {
  const pending = p.split(path.sep).filter(Boolean);
  let resolved = path.parse(p).root;
  let hops = 0;
  while (pending.length > 0) {
    const name = pending.shift()!;
    if (name === ".") continue;
    if (name === "..") {
      resolved = path.dirname(resolved);
      continue;
    }
    const next = path.join(resolved, name);
    let isLink = false;
    try {
      isLink = fs.lstatSync(next).isSymbolicLink();
    } catch {
      // absent (or unreadable): taken as written
    }
    if (!isLink) {
      resolved = next;
      continue;
    }
    if (++hops > 40) throw new PathError(`Too many symbolic links lead through ${next}.`);
    const target = fs.readlinkSync(next);
    pending.unshift(...target.split(path.sep).filter(Boolean));
    if (path.isAbsolute(target)) resolved = path.parse(target).root;
  }
  return resolved;
}

/**
 * Resolves a project-relative path from a request to an absolute path inside
 * `realRoot` (the project root with symlinks resolved), or throws PathError.
 * `..` segments and symlinks are followed before the check, so neither can
 * lead outside; a dangling symlink counts as the file it points to, so
 * writing through it cannot create a file outside either. The returned path
 * holds no symlink that exists now.
 */
export function confine(realRoot: string, relative: unknown): { abs: string; rel: string } {
  if (typeof relative !== "string" || relative.length === 0) throw new PathError("A project-relative file path is required.", 400);
  if (relative.includes("\0")) throw new PathError("The file path contains a NUL character.", 400);
  if (path.isAbsolute(relative)) throw new PathError(`The path ${relative} is absolute; give a path relative to the project folder.`);
  const joined = path.resolve(realRoot, relative);
  const real = resolveLinks(joined);
  const rel = path.relative(realRoot, real);
  if (rel === "" || rel === ".." || rel.startsWith(`..${path.sep}`) || path.isAbsolute(rel)) {
    throw new PathError(`The path ${relative} lies outside the project folder.`);
  }
  return { abs: real, rel: toPosix(rel) };
}

/** Paths the engine never indexes, reports or writes: ignored folders, and a commit's temporary files. */
export function isIgnoredRel(rel: string): boolean {
  const segments = rel.split("/");
  return IGNORED_ROOT_DIRS.has(segments[0]) || segments.some((seg) => IGNORED_DIRS.has(seg)) || isCommitTemp(segments[segments.length - 1]);
}
