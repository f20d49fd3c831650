import * as path from "node:path";
import { analyze, isInstrumentable, Repetition, SyntaxProblem } from "../core/analyze";
import { readRegularFile } from "../core/files";
import { moduleFacts, ModuleFacts } from "../core/modules";
import { isIgnoredRel, toPosix, walkProjectTree } from "../core/paths";

export interface ElementInfo {
  oid: string;
  file: string;
  line: number;
  col: number;
  component: string;
}

/** An indexed element with what the engine keeps beside the wire record. */
export interface ElementRecord extends ElementInfo {
  tag: string;
  isHost: boolean;
  /** The enclosing component (part of the oid key). */
  owner: string;
  repetition: Repetition;
}

export interface SyntaxIssue {
  file: string;
  kind: string;
  message: string;
  line?: number;
  col?: number;
}

interface FileState {
  /** Elements of the last version that parsed. */
  elements: ElementRecord[];
  /** Imports, exports and components of the last version that parsed. */
  facts?: ModuleFacts;
  syntaxError?: SyntaxProblem;
}

export type IndexOutcome =
  | { kind: "indexed" }
  | { kind: "syntax-error"; error: SyntaxProblem }
  | { kind: "syntax-fixed" };

/**
 * The element index: every JSX element of the project's .tsx/.jsx sources by
 * oid. A file that stops parsing keeps the elements of its last good version
 * and is listed as a syntax issue until it parses again.
 */
export class ProjectModel {
  private readonly files = new Map<string, FileState>();
  private readonly byOid = new Map<string, ElementRecord>();
  /** Raised on every change of the index, so derived caches know when to rebuild. */
  generation = 0;

  constructor(readonly root: string) {}

  /** Project-relative paths of every instrumentable source. */
  listSources(): string[] {
    const out: string[] = [];
    walkProjectTree(this.root, {
      file: (rel, entry) => {
        if (entry.isFile() && isInstrumentable(entry.name)) out.push(toPosix(rel));
      },
    });
    return out.sort();
  }

  scan(): void {
    for (const rel of this.listSources()) {
      try {
        this.update(rel, readRegularFile(path.join(this.root, rel)).toString("utf8"));
      } catch {
        // vanished or replaced by something else between listing and reading
      }
    }
  }

  update(rel: string, source: string): IndexOutcome {
    if (!isInstrumentable(rel) || isIgnoredRel(rel)) return { kind: "indexed" };
    const previous = this.files.get(rel);
    this.generation++;
    const a = analyze(source, rel);
    if (!a.ok) {
      this.files.set(rel, { elements: previous?.elements ?? [], facts: previous?.facts, syntaxError: a.error });
      return { kind: "syntax-error", error: a.error };
    }
    for (const e of previous?.elements ?? []) if (this.byOid.get(e.oid)?.file === rel) this.byOid.delete(e.oid);
    const elements: ElementRecord[] = a.elements.map((e) => ({
      oid: e.oid,
      file: e.file,
      line: e.line,
      col: e.col,
      component: e.component,
      tag: e.tag,
      isHost: e.isHost,
      owner: e.owner,
      repetition: e.repetition,
    }));
    for (const e of elements) this.byOid.set(e.oid, e);
    this.files.set(rel, { elements, facts: moduleFacts(a.ast, a.elements) });
    return previous?.syntaxError ? { kind: "syntax-fixed" } : { kind: "indexed" };
  }

  remove(rel: string): void {
    const previous = this.files.get(rel);
    if (!previous) return;
    this.generation++;
    for (const e of previous.elements) if (this.byOid.get(e.oid)?.file === rel) this.byOid.delete(e.oid);
    this.files.delete(rel);
  }

  resolve(oid: string): ElementRecord | undefined {
    return this.byOid.get(oid);
  }

  /** The wire records of a file's elements, in source order. */
  elementsOf(rel: string): ElementInfo[] {
    return (this.files.get(rel)?.elements ?? []).map((e) => ({ oid: e.oid, file: e.file, line: e.line, col: e.col, component: e.component }));
  }

  recordsOf(rel: string): ElementRecord[] {
    return this.files.get(rel)?.elements ?? [];
  }

  factsOf(rel: string): ModuleFacts | undefined {
    return this.files.get(rel)?.facts;
  }

  /** Every indexed file. */
  indexedFiles(): string[] {
    return [...this.files.keys()].sort();
  }

  hasSyntaxError(rel: string): boolean {
    return this.files.get(rel)?.syntaxError !== undefined;
  }

  syntaxIssues(): SyntaxIssue[] {
    const out: SyntaxIssue[] = [];
    for (const [file, state] of [...this.files.entries()].sort(([a], [b]) => a.localeCompare(b))) {
      if (!state.syntaxError) continue;
      out.push({
        file,
        kind: "syntax",
        message: `Failed to instrument ${file}: ${state.syntaxError.message}`,
        line: state.syntaxError.line,
        col: state.syntaxError.col,
      });
    }
    return out;
  }

  get elementCount(): number {
    return this.byOid.size;
  }
}
