import * as fs from "node:fs";
import * as path from "node:path";
import { IGNORED_DIRS, IGNORED_ROOT_DIRS, toPosix } from "../core/paths";

/**
 * Watches every directory of the project except the ignored ones (one
 * non-recursive watcher per directory: a recursive watch would walk
 * node_modules). Reports project-relative paths after a short quiet period,
 * so an editor's write-then-rename arrives as one change.
 */
export class ProjectWatcher {
  private readonly watchers = new Map<string, fs.FSWatcher>();
  private readonly pending = new Map<string, NodeJS.Timeout>();
  private closed = false;

  constructor(
    private readonly root: string,
    private readonly onChange: (rel: string) => void,
    private readonly quietMs = 15,
  ) {}

  start(): void {
    this.watchTree("", false);
  }

  close(): void {
    this.closed = true;
    for (const w of this.watchers.values()) w.close();
    this.watchers.clear();
    for (const t of this.pending.values()) clearTimeout(t);
    this.pending.clear();
  }

  /** `announce`: report the files found, for a directory that appeared after start. */
  private watchTree(relDir: string, announce: boolean): void {
    if (this.closed || this.watchers.has(relDir)) return;
    const abs = path.join(this.root, relDir);
    try {
      const w = fs.watch(abs, { persistent: false }, (_event, name) => {
        if (name === null) return;
        const rel = relDir ? `${relDir}/${toPosix(String(name))}` : toPosix(String(name));
        this.schedule(rel);
      });
      w.on("error", () => {
        w.close();
        this.watchers.delete(relDir);
      });
      this.watchers.set(relDir, w);
    } catch {
      return;
    }
    let entries: fs.Dirent[] = [];
    try {
      entries = fs.readdirSync(abs, { withFileTypes: true });
    } catch {
      return;
    }
    for (const e of entries) {
      const rel = relDir ? `${relDir}/${e.name}` : e.name;
      if (e.isFile() && announce) this.schedule(rel);
      if (!e.isDirectory() || IGNORED_DIRS.has(e.name) || (!relDir && IGNORED_ROOT_DIRS.has(e.name))) continue;
      this.watchTree(rel, announce);
    }
  }

  private schedule(rel: string): void {
    const first = rel.split("/")[0];
    if (rel.split("/").some((s) => IGNORED_DIRS.has(s)) || IGNORED_ROOT_DIRS.has(first)) return;
    const existing = this.pending.get(rel);
    if (existing) clearTimeout(existing);
    this.pending.set(
      rel,
      setTimeout(() => {
        this.pending.delete(rel);
        if (this.closed) return;
        // A link is never followed, as the start-up scan follows none: one
        // to a folder outside would bring foreign files into the project.
        let isDir = false;
        try {
          isDir = fs.lstatSync(path.join(this.root, rel)).isDirectory();
        } catch {
          // deleted
        }
        if (isDir) {
          this.watchTree(rel, true);
          return;
        }
        for (const [dir, watcher] of this.watchers) {
          if (dir !== rel && !dir.startsWith(`${rel}/`)) continue;
          watcher.close();
          this.watchers.delete(dir);
        }
        this.onChange(rel);
      }, this.quietMs),
    );
  }
}
