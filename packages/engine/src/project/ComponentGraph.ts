import * as fs from "node:fs";
import * as path from "node:path";
import type { Repetition } from "../core/analyze";
import { ComponentFact, ModuleFacts, moduleFacts, ModuleResolver, parseModule } from "../core/modules";
import type { ElementRecord, ProjectModel } from "./ProjectModel";

/**
 * Which component definition each JSX tag of the project refers to, how many
 * indexed uses each definition has, and from that how often a source site
 * really renders: an element is shared output when its own component is used
 * more than once, or once from repeated output. Rebuilt lazily after the
 * element index changes.
 */

export type DefinitionTarget =
  | { kind: "local"; key: string; file: string; component: ComponentFact; resolution: string }
  | { kind: "external"; specifier: string; resolution: string }
  | { kind: "unresolved"; reason: string };

export interface TemplateScope {
  kind: string;
  repeatedExpressionSummary?: string;
  reason?: string;
}

const MAX_HOPS = 6;

export class ComponentGraph {
  private builtAt = -1;
  private usages = new Map<string, ElementRecord[]>();
  private targets = new Map<string, DefinitionTarget>();
  private readonly repetitions = new Map<string, Repetition>();
  private readonly moduleCache = new Map<string, { stamp: string; facts?: ModuleFacts }>();

  constructor(
    private readonly root: string,
    private readonly model: ProjectModel,
    readonly resolver: ModuleResolver,
  ) {}

  /** Facts of any project module: the index's for JSX files, a fresh parse for others (barrels, .ts). */
  factsFor(rel: string): ModuleFacts | undefined {
    const indexed = this.model.factsOf(rel);
    if (indexed) return indexed;
    const abs = path.join(this.root, rel);
    let stamp: string;
    try {
      const st = fs.statSync(abs);
      stamp = `${st.mtimeMs}:${st.size}`;
    } catch {
      return undefined;
    }
    const cached = this.moduleCache.get(rel);
    if (cached?.stamp === stamp) return cached.facts;
    const ast = parseModule(fs.readFileSync(abs, "utf8"), rel);
    const facts = ast ? moduleFacts(ast) : undefined;
    this.moduleCache.set(rel, { stamp, facts });
    return facts;
  }

  /** Follows an export of `rel` to the component declaration behind it. */
  private exportTarget(rel: string, name: string, hops: number, via: string): DefinitionTarget {
    if (hops > MAX_HOPS) return { kind: "unresolved", reason: `The export ${name} is re-exported too many times to follow.` };
    const facts = this.factsFor(rel);
    if (!facts) return { kind: "unresolved", reason: `${rel} could not be read or parsed.` };
    const exp = facts.exports.find((e) => e.exported === name);
    if (exp?.source) return this.importTarget(rel, exp.source, exp.imported ?? "default", hops + 1, via);
    if (exp?.local) {
      const component = facts.components.find((c) => c.name === exp.local);
      if (component) return { kind: "local", key: `${rel}#${component.name}`, file: rel, component, resolution: via };
      const imp = facts.imports.find((i) => i.local === exp.local);
      if (imp) return this.importTarget(rel, imp.source, imp.imported, hops + 1, via);
      return { kind: "unresolved", reason: `${exp.local} in ${rel} is not a component the engine can follow.` };
    }
    for (const star of facts.starExports) {
      const t = this.importTarget(rel, star, name, hops + 1, via);
      if (t.kind !== "unresolved") return t;
    }
    return { kind: "unresolved", reason: `${rel} has no export named ${name}.` };
  }

  private importTarget(fromRel: string, specifier: string, imported: string, hops: number, via: string): DefinitionTarget {
    const r = this.resolver.resolve(fromRel, specifier);
    if (r.kind === "package") return { kind: "external", specifier, resolution: `imported from the package "${specifier}"` };
    if (r.kind === "missing") return { kind: "unresolved", reason: `The module "${specifier}" imported by ${fromRel} was not found in the project.` };
    if (imported === "*") return { kind: "unresolved", reason: `${specifier} is imported as a namespace; the engine follows named components only.` };
    return this.exportTarget(r.rel, imported, hops, via);
  }

  /** The definition a tag written in `rel` refers to. */
  targetOf(rel: string, tag: string): DefinitionTarget {
    const [rootName, ...members] = tag.split(".");
    const facts = this.factsFor(rel);
    if (!facts) return { kind: "unresolved", reason: `${rel} could not be parsed.` };
    const imp = facts.imports.find((i) => i.local === rootName);
    if (imp) {
      if (imp.imported === "*" && members.length === 1) {
        const r = this.resolver.resolve(rel, imp.source);
        if (r.kind === "package") return { kind: "external", specifier: imp.source, resolution: `imported from the package "${imp.source}"` };
        if (r.kind === "missing") return { kind: "unresolved", reason: `The module "${imp.source}" was not found in the project.` };
        return this.exportTarget(r.rel, members[0], 0, `imported from "${imp.source}"`);
      }
      if (members.length > 0) {
        const r = this.resolver.resolve(rel, imp.source);
        if (r.kind === "package") return { kind: "external", specifier: imp.source, resolution: `imported from the package "${imp.source}"` };
        return { kind: "unresolved", reason: `<${tag}> is a member of ${rootName}; the engine follows components declared on their own.` };
      }
      return this.importTarget(rel, imp.source, imp.imported, 0, `imported from "${imp.source}"`);
    }
    if (members.length > 0) return { kind: "unresolved", reason: `<${tag}> is a member of ${rootName}; the engine follows components declared on their own.` };
    const local = facts.components.find((c) => c.name === rootName);
    if (local) return { kind: "local", key: `${rel}#${local.name}`, file: rel, component: local, resolution: "declared in the same file" };
    return { kind: "unresolved", reason: `${rootName} is neither imported nor declared at the top level of ${rel}.` };
  }

  private ensureBuilt(): void {
    if (this.builtAt === this.model.generation) return;
    this.builtAt = this.model.generation;
    this.usages = new Map();
    this.targets = new Map();
    this.repetitions.clear();
    this.resolver.reset();
    for (const file of this.model.indexedFiles()) {
      for (const record of this.model.recordsOf(file)) {
        if (record.isHost) continue;
        const target = this.targetOf(file, record.tag);
        this.targets.set(record.oid, target);
        if (target.kind !== "local") continue;
        const list = this.usages.get(target.key) ?? [];
        list.push(record);
        this.usages.set(target.key, list);
      }
    }
  }

  /** The definition behind an indexed element (absent for host elements). */
  definitionOf(record: ElementRecord): DefinitionTarget | undefined {
    if (record.isHost) return undefined;
    this.ensureBuilt();
    return this.targets.get(record.oid) ?? this.targetOf(record.file, record.tag);
  }

  usageCount(key: string): number {
    this.ensureBuilt();
    return this.usages.get(key)?.length ?? 0;
  }

  /**
   * How often a site renders, following its component's uses: a site inside
   * a component used twice, or used once from a `.map(...)`, is repeated.
   */
  repetitionOf(record: ElementRecord, seen: Set<string> = new Set()): Repetition {
    this.ensureBuilt();
    const cached = this.repetitions.get(record.oid);
    if (cached) return cached;
    let result: Repetition = record.repetition;
    if (result.kind === "singular") {
      const key = `${record.file}#${record.owner}`;
      const uses = this.usages.get(key) ?? [];
      if (uses.length >= 2) {
        result = { kind: "repeated", summary: `${uses.length} uses of <${record.owner}>` };
      } else if (uses.length === 1 && !seen.has(key)) {
        seen.add(key);
        const outer = this.repetitionOf(uses[0], seen);
        if (outer.kind === "repeated") result = { kind: "repeated", summary: `<${record.owner}> inside ${outer.summary ?? "repeated output"}` };
        else if (outer.kind === "ambiguous") result = { kind: "ambiguous", reason: outer.reason };
      }
    }
    this.repetitions.set(record.oid, result);
    return result;
  }
}
