import type { ElementSite } from "./analyze";

/**
 * Oids name places in a file, so every structural edit hands some of them to
 * other elements: after a move, the oid of the second card names the card
 * that now stands second. A page that has not yet shown the edit still
 * carries the oids of the version before it. The lineage keeps, per file,
 * the versions the engine has seen in order and what each step did to the
 * oids, so that an oid taken from any recent version can be carried forward
 * to the oid the same element has in the file as it is now.
 */

/** What one change did to a file's oids (old → new); null when it cannot be told. */
export type OidMap = ReadonlyMap<string, string> | null;

/** Where the element that moved sits, before (`from`) and after (`to`) the move, as source offsets. */
export interface MovedRange {
  from: readonly [number, number];
  to: readonly [number, number];
}

type Site = Pick<ElementSite, "oid"> & { node: { start: number } };

function pairInOrder(before: readonly Site[], after: readonly Site[], into: Map<string, string>): boolean {
  if (before.length !== after.length) return false;
  before.forEach((site, i) => into.set(site.oid, after[i].oid));
  return true;
}

/**
 * The oid map of an edit meant to leave every element where it was (class
 * and text edits, swaps): the same oids in the same order map to
 * themselves. Anything else is a change of shape the engine does not
 * follow. Only the kind of edit tells that no two elements traded places.
 */
export function oidMapOfSameShape(before: readonly Site[], after: readonly Site[]): OidMap {
  if (before.length !== after.length || before.some((site, i) => site.oid !== after[i].oid)) return null;
  return new Map(before.map((site) => [site.oid, site.oid]));
}

/**
 * The oid map of a move within one file. The moved element and everything
 * in it keep their order among themselves, and so does everything else: each
 * group pairs up element by element, in source order.
 */
export function oidMapOfMove(before: readonly Site[], after: readonly Site[], moved: MovedRange): OidMap {
  const inside = (range: readonly [number, number]) => (site: Site) => site.node.start >= range[0] && site.node.start < range[1];
  const outside = (range: readonly [number, number]) => (site: Site) => !inside(range)(site);
  const map = new Map<string, string>();
  const bySource = (a: Site, b: Site) => a.node.start - b.node.start;
  const movedBefore = before.filter(inside(moved.from)).sort(bySource);
  const movedAfter = after.filter(inside(moved.to)).sort(bySource);
  if (movedBefore.length === 0) return null;
  if (!pairInOrder(movedBefore, movedAfter, map)) return null;
  if (!pairInOrder(before.filter(outside(moved.from)).sort(bySource), after.filter(outside(moved.to)).sort(bySource), map)) return null;
  return map;
}

function inverse(map: ReadonlyMap<string, string>): Map<string, string> | null {
  const out = new Map<string, string>();
  for (const [from, to] of map) {
    if (out.has(to)) return null;
    out.set(to, from);
  }
  return out;
}

interface Step {
  from: string | null;
  to: string;
  map: OidMap;
}

/** Thrown when an oid cannot be carried to the file as it is now. */
export class StaleOid extends Error {}

const STEPS_KEPT = 200;

export class OidLineage {
  private readonly files = new Map<string, Step[]>();

  /**
   * One change of `file` from version `from` (null: unknown) to `to`. A
   * change without a map that returns to a version seen before (an undo or
   * a redo restoring a file) takes the map of the step it takes back.
   */
  record(file: string, from: string | null, to: string, map: OidMap): void {
    if (from === to) return;
    const steps = this.files.get(file) ?? [];
    let known = map;
    for (let i = steps.length - 1; known === null && from !== null && i >= 0; i--) {
      const step = steps[i];
      if (step.map === null) continue;
      if (step.from === from && step.to === to) known = step.map;
      else if (step.from === to && step.to === from) known = inverse(step.map);
    }
    steps.push({ from, to, map: known });
    if (steps.length > STEPS_KEPT) steps.splice(0, steps.length - STEPS_KEPT);
    this.files.set(file, steps);
  }

  /**
   * The oid that `oid`, taken from version `version` of `file`, has in the
   * version `current`. Throws `StaleOid` when the steps between the two are
   * not all known or the element is gone.
   */
  translate(file: string, version: string, oid: string, current: string): string {
    if (version === current) return oid;
    // A page compiled from another version than the file holds, with no
    // change of it seen: its oids may name any element of the file now.
    const steps = this.files.get(file);
    if (steps === undefined) throw new StaleOid(`${file} changed since the page showed it, in a way Plivar did not write.`);
    let start = -1;
    for (let i = steps.length - 1; i >= 0 && start < 0; i--) if (steps[i].from === version) start = i;
    if (start < 0) throw new StaleOid(`${file} changed since the page showed it, in a way Plivar did not write.`);
    let at = version;
    let carried = oid;
    for (let i = start; i < steps.length; i++) {
      const step = steps[i];
      if (step.from !== at || step.map === null) throw new StaleOid(`${file} changed since the page showed it, in a way Plivar cannot follow.`);
      const next = step.map.get(carried);
      if (next === undefined) throw new StaleOid(`The element is no longer in ${file}.`);
      carried = next;
      at = step.to;
    }
    if (at !== current) throw new StaleOid(`${file} changed since the page showed it, in a way Plivar did not write.`);
    return carried;
  }
}
