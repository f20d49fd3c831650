import { test, describe } from "node:test";
import * as assert from "node:assert/strict";
import { load } from "./helpers.mjs";

const S = load("edit/structure.js");
const { OidLineage, oidMapOfMove, oidMapOfSameShape, StaleOid } = load("core/oidLineage.js");
const { sourceVersion } = load("core/oid.js");
const { ModuleResolver } = load("core/modules.js");

const resolver = new ModuleResolver("/nonexistent-project-root");
const REL = "page.tsx";

function cards(...labels) {
  return [
    "export default function Page() {",
    "  return (",
    '    <section className="grid">',
    ...labels.map((label) => `      <article className="card"><p>${label}</p></article>`),
    "    </section>",
    "  );",
    "}",
    "",
  ].join("\n");
}

/** The oid each card (by its label) and its paragraph have in `file`, and the section's. */
function oidsOf(file) {
  const byLabel = {};
  for (const site of file.elements) {
    if (site.tag !== "article") continue;
    const label = /<p>(\w+)<\/p>/.exec(file.code.slice(site.node.start, site.node.end))[1];
    const paragraph = file.elements.find((e) => e.tag === "p" && e.node.start > site.node.start && e.node.end < site.node.end);
    byLabel[label] = site.oid;
    byLabel[`${label}.p`] = paragraph.oid;
  }
  byLabel.section = file.elements.find((e) => e.tag === "section").oid;
  return byLabel;
}

function order(code) {
  return [...code.matchAll(/<p>(\w+)<\/p>/g)].map((m) => m[1]).join("");
}

/**
 * An engine in miniature: writes moves as the engine does, records each in
 * the lineage, and answers a drop made on a page that shows `pageCode` by
 * translating its oids first.
 */
class Writer {
  constructor(code) {
    this.code = code;
    this.lineage = new OidLineage();
  }

  version(code = this.code) {
    return sourceVersion(REL, code);
  }

  /** A drop named in the oids and version of the page (`page`: its code). */
  drop(page, source, before) {
    const pageFile = S.loadFile(REL, page);
    const names = oidsOf(pageFile);
    const pageVersion = this.version(page);
    const now = this.version();
    const current = (label) => this.lineage.translate(REL, pageVersion, names[label], now);
    const file = S.loadFile(REL, this.code);
    const plan = S.planMove(file, file, { oid: current(source), targetParentOid: current("section"), insertBeforeOid: before ? current(before) : undefined }, resolver);
    const next = plan.files[0]?.code ?? this.code;
    const after = S.loadFile(REL, next);
    const map = plan.moved ? oidMapOfMove(file.elements, after.elements, plan.moved) : oidMapOfSameShape(file.elements, after.elements);
    this.lineage.record(REL, this.version(), this.version(next), map);
    this.code = next;
  }

  /** A write that puts back an earlier text (an undo), with no map of its own. */
  restore(code) {
    this.lineage.record(REL, this.version(), this.version(code), null);
    this.code = code;
  }
}

describe("oid lineage", () => {
  // A page that has not caught up names every element by the oids of the
  // version it shows; each drop still lands where it was made.
  test("drops made on pages of any earlier version land where they were made", () => {
    const cases = [
      // [what the page shows at each drop: index of the version it was compiled from]
      ["a page that never catches up", [0, 0, 0]],
      ["a page one version behind", [0, 0, 1]],
      ["a page that has caught up", [0, 1, 2]],
    ];
    for (const [name, pageAt] of cases) {
      const writer = new Writer(cards("A", "B", "C", "D"));
      const versions = [writer.code];
      // The sequence a person makes, naming cards by what they show:
      // A below B, then C above B (shown first), then B below A (shown third).
      const drops = [
        ["A", "C"],
        ["C", "B"],
        ["B", "D"],
      ];
      drops.forEach(([source, before], i) => {
        writer.drop(versions[pageAt[i]], source, before);
        versions.push(writer.code);
      });
      assert.equal(order(writer.code), "CABD", name);
    }
  });

  test("an element inside the moved one follows it", () => {
    const writer = new Writer(cards("A", "B", "C"));
    const original = writer.code;
    writer.drop(original, "A", null);
    const names = oidsOf(S.loadFile(REL, original));
    const now = oidsOf(S.loadFile(REL, writer.code));
    assert.equal(order(writer.code), "BCA");
    assert.equal(writer.lineage.translate(REL, writer.version(original), names["A.p"], writer.version()), now["A.p"]);
    assert.equal(writer.lineage.translate(REL, writer.version(original), names.B, writer.version()), now.B);
  });

  test("an undo takes the move's map back, a redo takes it again", () => {
    const writer = new Writer(cards("A", "B", "C"));
    const original = writer.code;
    writer.drop(original, "C", "A");
    const moved = writer.code;
    writer.restore(original);
    // A page still showing the move, after the undo.
    const shown = oidsOf(S.loadFile(REL, moved));
    const back = oidsOf(S.loadFile(REL, original));
    for (const label of ["A", "B", "C", "C.p"]) assert.equal(writer.lineage.translate(REL, writer.version(moved), shown[label], writer.version()), back[label], label);
    writer.restore(moved);
    for (const label of ["A", "B", "C"]) assert.equal(writer.lineage.translate(REL, writer.version(original), back[label], writer.version()), shown[label], label);
  });

  test("a change the engine cannot follow refuses the page's old oids; the page's current ones pass", () => {
    const lineage = new OidLineage();
    const v = (code) => sourceVersion(REL, code);
    const one = cards("A", "B");
    const two = cards("A", "B", "C");
    const three = cards("B", "A", "C");
    const names = oidsOf(S.loadFile(REL, one));
    // Another program wrote the file: nothing is known of its change.
    lineage.record(REL, null, v(two), null);
    assert.throws(() => lineage.translate(REL, v(one), names.A, v(two)), StaleOid);
    assert.equal(lineage.translate(REL, v(two), names.A, v(two)), names.A);
    // An edit of a shape the engine does not follow (an insert).
    lineage.record(REL, v(one), v(two), oidMapOfSameShape(S.loadFile(REL, one).elements, S.loadFile(REL, two).elements));
    assert.throws(() => lineage.translate(REL, v(one), names.A, v(two)), StaleOid);
    // The file is not the version the steps lead to.
    assert.throws(() => lineage.translate(REL, v(two), names.A, v(three)), StaleOid);
    // A file the engine saw no change of, yet not the version the page
    // shows: nothing tells where the page's oids lead.
    assert.throws(() => lineage.translate("other.tsx", v(one), names.A, "elsewhere"), StaleOid);
    assert.equal(lineage.translate("other.tsx", "elsewhere", names.A, "elsewhere"), names.A);
  });
});
