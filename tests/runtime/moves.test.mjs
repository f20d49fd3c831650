import test from 'node:test';
import assert from 'node:assert/strict';
import { makePage, START_MS } from './harness.mjs';

const PAGE = `
  <main data-oid="main" data-file="app/page.tsx">
    <div data-oid="row" data-oid-version="v1" data-file="app/page.tsx" style="display: flex; flex-direction: row">
      <div data-oid="a" data-oid-version="v1" data-file="app/page.tsx" class="card">A</div>
      <div data-oid="b" data-oid-version="v1" data-file="app/page.tsx" class="card">B</div>
      <div data-oid="c" data-oid-version="v1" data-file="app/page.tsx" class="card" style="display: flex">C</div>
    </div>
    <section data-oid="col" data-file="app/page.tsx">
      <p data-oid="p1" data-file="app/page.tsx">One</p>
      <p data-oid="p2" data-file="app/page.tsx">Two</p>
    </section>
    <aside data-oid="other" data-file="app/other.tsx"><p data-oid="o1" data-file="app/other.tsx">x</p></aside>
    <ul data-oid="list"><li data-oid="li">1</li><li data-oid="li">2</li></ul>
  </main>`;

const LAYOUT = {
  main: { x: 0, y: 0, width: 300, height: 500 },
  row: { x: 0, y: 0, width: 300, height: 100 },
  a: { x: 0, y: 0, width: 100, height: 100 },
  b: { x: 100, y: 0, width: 100, height: 100 },
  c: { x: 200, y: 0, width: 100, height: 100 },
  col: { x: 0, y: 100, width: 300, height: 200 },
  p1: { x: 0, y: 100, width: 300, height: 50 },
  p2: { x: 0, y: 150, width: 300, height: 50 },
  other: { x: 0, y: 300, width: 300, height: 100 },
  o1: { x: 0, y: 300, width: 300, height: 50 },
  list: { x: 0, y: 400, width: 300, height: 100 }
};

const TRACE_PATTERN = /^move-[0-9a-z]+-[0-9a-z]{6}$/;

function layoutPage() {
  const page = makePage(PAGE);
  for (const [oid, rect] of Object.entries(LAYOUT)) page.setRect(page.byOid(oid), rect);
  page.setRect(page.byOid('li', 0), { x: 0, y: 400, width: 300, height: 50 });
  page.setRect(page.byOid('li', 1), { x: 0, y: 450, width: 300, height: 50 });
  return page;
}

function rectCenter(rect) {
  return { x: rect.x + rect.width / 2, y: rect.y + rect.height / 2 };
}

// Selects the element, presses it and holds still until the drag starts.
async function startDrag(page, element, at = { x: 5, y: 5 }) {
  page.click(element);
  page.take();
  page.mouse('mousedown', element, at);
  await page.tick(200);
}

function clones(page) {
  return [...page.document.querySelectorAll('[data-plivar-moved]')];
}

// A busy page hears a click's press and release far apart: a press on the
// selection held past the long press starts a drag, and the release ends it
// where it began. The click that follows is the drag's, not the page's: a
// link under it must not be followed (the page would leave for another route).
test('the click that ends a drag never reaches the page under it', async () => {
  const page = makePage(`
    <main data-oid="main" data-file="app/page.tsx">
      <a data-oid="link" data-file="app/page.tsx" href="/dashboard">Open dashboard</a>
    </main>`);
  const link = page.byOid('link');
  page.setRect(page.byOid('main'), { x: 0, y: 0, width: 300, height: 100 });
  page.setRect(link, { x: 0, y: 0, width: 300, height: 40 });
  const followed = [];
  page.document.addEventListener('click', (event) => followed.push(event.target));
  page.click(link, { x: 10, y: 10 });
  page.take();

  page.mouse('mousedown', link, { x: 10, y: 10 });
  await page.tick(200);
  assert.equal(link.style.opacity, '0.4', 'the held press started no drag');
  page.mouse('mouseup', link, { x: 10, y: 10 });
  const click = page.click(link, { x: 10, y: 10 });
  assert.equal(click.defaultPrevented, true, 'the link would be followed');
  assert.deepEqual(followed, []);
});

test('a press that travels past the threshold drags what it pressed; held still, only the selection starts a drag', async () => {
  const page = layoutPage();
  const a = page.byOid('a');
  const b = page.byOid('b');

  // Not selected, held still: never a drag, and its click selects it.
  page.mouse('mousedown', b, { x: 150, y: 5 });
  await page.tick(300);
  assert.equal(b.style.opacity, '');
  page.mouse('mouseup', b, { x: 150, y: 5 });
  page.click(b, { x: 150, y: 5 });
  assert.deepEqual(page.messages('elementSelected').map((m) => m.oid), ['b']);

  page.click(a);
  page.take();
  // Up to eight pixels along either axis are a hand's jitter in a click;
  // a release before the delay cancels.
  page.mouse('mousedown', a, { x: 5, y: 5 });
  page.mouse('mousemove', a, { x: 8, y: 9 });
  page.mouse('mouseup', a, { x: 8, y: 9 });
  await page.tick(300);
  assert.equal(a.style.opacity, '');

  // A click with a few pixels of travel on an element not selected selects
  // it and moves nothing.
  for (const [dx, dy] of [[3, 4], [5, 5], [-4, 5], [8, -8], [0, 8]]) {
    const name = `${dx}, ${dy}`;
    await page.tick(100);
    page.click(a);
    page.take();
    page.mouse('mousedown', b, { x: 150, y: 50 });
    page.mouse('mousemove', b, { x: 150 + dx / 2, y: 50 + dy / 2 });
    page.mouse('mousemove', b, { x: 150 + dx, y: 50 + dy });
    assert.equal(b.style.opacity, '', name);
    page.mouse('mouseup', b, { x: 150 + dx, y: 50 + dy });
    page.click(b, { x: 150 + dx, y: 50 + dy });
    assert.deepEqual(page.take().filter((m) => m.type !== 'elementHovered').map((m) => [m.type, m.oid]), [['elementSelected', 'b']], name);
    assert.deepEqual(clones(page), [], name);
  }
  page.click(a);
  page.take();

  // Held still on the selection for the delay, a drag starts.
  page.mouse('mousedown', a, { x: 5, y: 5 });
  page.mouse('mousemove', a, { x: 8, y: 9 });
  await page.tick(199);
  assert.equal(a.style.opacity, '');
  await page.tick(1);
  assert.equal(a.style.opacity, '0.4');
  assert.equal(page.document.body.style.cursor, 'grabbing');
  assert.equal(page.shown('plivar-select-overlay'), false);
  assert.equal(page.shown('plivar-select-label'), false);

  // Escape cancels the drag without a message; the selection stays, and
  // neither more travel nor the release (nor its click) does anything.
  page.take();
  page.key('Escape');
  assert.equal(a.style.opacity, '');
  assert.equal(page.document.body.style.cursor, '');
  page.mouse('mousemove', page.byOid('p2'), { x: 10, y: 160 });
  assert.equal(a.style.opacity, '');
  page.mouse('mouseup', page.byOid('p2'), { x: 10, y: 160 });
  page.click(page.byOid('col'), { x: 10, y: 160 });
  assert.deepEqual(page.take().filter((m) => m.type !== 'elementHovered'), []);

  // At once, without waiting: nine pixels of travel start the drag, of the
  // selected element or of the one pressed; a press inside the selection
  // drags the selection.
  const cases = [
    ['the selection', a, a, { x: 5, y: 5 }],
    ['an element not selected', b, b, { x: 150, y: 5 }],
    ['a child of the selection', page.byOid('p1'), page.byOid('col'), { x: 10, y: 110 }]
  ];
  for (const [name, pressed, dragged, at] of cases) {
    await page.tick(100);
    page.click(dragged);
    page.take();
    page.mouse('mousedown', pressed, at);
    page.mouse('mousemove', pressed, { x: at.x + 9, y: at.y });
    assert.equal(dragged.style.opacity, '0.4', name);
    page.mouse('mousemove', page.byOid('o1'), { x: 10, y: 310 });
    assert.equal(page.shown('plivar-insertion-line'), true, name);
    page.mouse('mouseup', page.byOid('o1'), { x: 10, y: 310 });
    // The click that follows the release selects nothing.
    page.click(page.byOid('other'), { x: 10, y: 310 });
    const heard = page.take().filter((m) => m.type !== 'elementHovered');
    assert.deepEqual(heard.map((m) => [m.type, m.oid, m.targetParentOid]), [['actionApplied', dragged.getAttribute('data-oid'), 'other']], name);
    page.api.abortOptimisticMove();
  }

  page.api.setDragEnabled(false);
  page.mouse('mousedown', a, { x: 5, y: 5 });
  page.mouse('mousemove', a, { x: 40, y: 5 });
  await page.tick(300);
  assert.equal(a.style.opacity, '');
});

test('only the primary button presses and drags: a secondary or middle press held on the selection starts nothing', async () => {
  for (const [name, button] of [['secondary', 2], ['middle', 1]]) {
    const page = layoutPage();
    const a = page.byOid('a');
    page.click(a);
    page.take();
    page.mouse('mousedown', a, { x: 5, y: 5, button });
    await page.tick(300);
    page.mouse('mousemove', page.byOid('p2'), { x: 10, y: 160 });
    assert.equal(a.style.opacity, '', name);
    assert.equal(page.shown('plivar-insertion-line'), false, name);
    // The next primary click elsewhere is a click, not a drop.
    page.mouse('mouseup', page.byOid('p2'), { x: 10, y: 160, button });
    page.mouse('mousedown', page.byOid('p2'), { x: 10, y: 160 });
    page.mouse('mouseup', page.byOid('p2'), { x: 10, y: 160 });
    page.click(page.byOid('p2'), { x: 10, y: 160 });
    const heard = page.take().filter((m) => m.type !== 'elementHovered');
    assert.deepEqual(heard.map((m) => [m.type, m.oid]), [['elementSelected', 'p2']], name);
  }
});

test('a drag never outlives its button: a lost release, a menu, a blur or a cancelled pointer ends it without a drop', async () => {
  const endings = [
    ['a move with no button held', (page) => page.mouse('mousemove', page.byOid('p2'), { x: 10, y: 170, buttons: 0 })],
    ['a context menu', (page) => page.mouse('contextmenu', page.byOid('p2'), { x: 10, y: 160, button: 2 })],
    ['the page losing the focus', (page) => page.window.dispatchEvent(new page.window.FocusEvent('blur'))],
    ['a cancelled pointer', (page) => page.byOid('p2').dispatchEvent(new page.window.Event('pointercancel', { bubbles: true }))]
  ];
  for (const [name, end] of endings) {
    const page = layoutPage();
    const a = page.byOid('a');
    await startDrag(page, a, { x: 10, y: 10 });
    page.mouse('mousemove', page.byOid('p2'), { x: 10, y: 160 });
    assert.equal(page.shown('plivar-insertion-line'), true, name);
    end(page);
    assert.equal(a.style.opacity, '', name);
    assert.equal(page.shown('plivar-insertion-line'), false, name);
    assert.equal(page.document.body.style.cursor, '', name);
    page.mouse('mousemove', page.byOid('p2'), { x: 10, y: 165, buttons: 0 });
    assert.equal(page.shown('plivar-insertion-line'), false, name);
    page.mouse('mouseup', page.byOid('p2'), { x: 10, y: 165 });
    assert.deepEqual(page.take().filter((m) => m.type !== 'elementHovered'), [], name);
  }

  // Another button's release leaves the drag to the primary one.
  const page = layoutPage();
  await startDrag(page, page.byOid('a'), { x: 10, y: 10 });
  page.mouse('mousedown', page.byOid('p2'), { x: 10, y: 160, button: 1 });
  page.mouse('mouseup', page.byOid('p2'), { x: 10, y: 160, button: 1 });
  page.mouse('mousemove', page.byOid('p2'), { x: 10, y: 160 });
  assert.equal(page.shown('plivar-insertion-line'), true);
  page.mouse('mouseup', page.byOid('p2'), { x: 10, y: 160 });
  assert.deepEqual(page.take().map((m) => [m.actionType, m.targetParentOid, m.insertBeforeOid]), [['move', 'col', 'p2']]);
});

test('in a row flex container the insertion point follows the horizontal midpoints', async () => {
  const page = layoutPage();
  const c = page.byOid('c');
  await startDrag(page, c, rectCenter(LAYOUT.c));

  page.mouse('mousemove', page.byOid('a'), { x: 20, y: 50 });
  const band = page.overlay('plivar-insertion-line').style;
  assert.deepEqual([band.display, band.left, band.top, band.width, band.height], ['block', '-10px', '0px', '20px', '100px']);
  // The source's own parent is not highlighted.
  assert.equal(page.shown('plivar-container-highlight'), false);

  // Right of the last sibling's centre (pointing at the source itself): it
  // stays where it is, last, and a drop there moves nothing.
  page.mouse('mousemove', c, { x: 280, y: 50 });
  assert.equal(band.left, '190px');
  const still = page.mouse('mouseup', c, { x: 280, y: 50 });
  assert.equal(still.defaultPrevented, true);
  assert.deepEqual(page.take(), []);
  assert.deepEqual(clones(page), []);
  assert.equal(c.style.opacity, '');

  // Left of the first sibling's centre: first. The drop is posted at once,
  // each oid with the version of its file it was read from.
  await page.tick(100);
  await startDrag(page, c, rectCenter(LAYOUT.c));
  page.mouse('mousemove', page.byOid('a'), { x: 20, y: 50 });
  const up = page.mouse('mouseup', page.byOid('a'), { x: 20, y: 50 });
  assert.equal(up.defaultPrevented, true);
  const [applied] = page.take();
  assert.match(applied.traceId, TRACE_PATTERN);
  const origin = (element, role) => ({ domId: element.__plivarDomId, oid: element.getAttribute('data-oid'), file: 'app/page.tsx', version: 'v1', role });
  assert.deepEqual(applied, {
    type: 'actionApplied', actionType: 'move', domId: c.__plivarDomId, oid: 'c',
    targetParentDomId: page.byOid('row').__plivarDomId, targetParentOid: 'row',
    insertBeforeDomId: page.byOid('a').__plivarDomId, insertBeforeOid: 'a',
    origins: [origin(c, 'element'), origin(page.byOid('row'), 'targetParent'), origin(page.byOid('a'), 'insertBefore')],
    traceId: applied.traceId, clientTimestampMs: START_MS + 500
  });
  assert.equal(c.style.opacity, '');
  assert.equal(page.shown('plivar-insertion-line'), false);
  // The optimistic clone stands first in the row; the source is hidden.
  assert.equal(page.byOid('row').firstElementChild.getAttribute('data-plivar-moved'), 'true');
  assert.equal(c.getAttribute('data-plivar-move-hidden'), 'true');
});

test('dropping into another column inserts before the next midpoint and draws guides', async () => {
  const page = layoutPage();
  const a = page.byOid('a');
  await startDrag(page, a, { x: 10, y: 10 });
  page.mouse('mousemove', page.byOid('p2'), { x: 10, y: 160 });

  const band = page.overlay('plivar-insertion-line').style;
  assert.deepEqual([band.left, band.top, band.width, band.height], ['0px', '140px', '300px', '20px']);
  const highlight = page.overlay('plivar-container-highlight').style;
  assert.equal(highlight.display, 'block');
  assert.equal(highlight.top, '100px');
  assert.equal(highlight.height, '200px');
  assert.match(highlight.border, /2px solid (rgb\(96, 165, 250\)|#60a5fa)/);

  // Source (0,0,100,100) against p1 (0,100,300,50) and p2 (0,150,300,50):
  // p1's top meets the source's bottom; both left edges meet the source's left.
  const guides = [0, 1, 2, 3, 4, 5].map((i) => page.overlay(`plivar-snap-guide-${i}`).style);
  assert.deepEqual(guides.map((g) => g.display), ['block', 'block', 'block', 'none', 'none', 'none']);
  assert.deepEqual([guides[0].top, guides[0].left, guides[0].width, guides[0].height], ['100px', '0px', '300px', '1px']);
  assert.deepEqual([guides[1].left, guides[1].top, guides[1].height, guides[1].width], ['0px', '100px', '200px', '1px']);

  page.mouse('mouseup', page.byOid('p2'), { x: 10, y: 160 });
  const [applied] = page.take();
  assert.equal(applied.targetParentOid, 'col');
  assert.equal(applied.insertBeforeOid, 'p2');
  assert.equal(applied.insertBeforeDomId, page.byOid('p2').__plivarDomId);
  assert.equal(page.byOid('p2').previousElementSibling.getAttribute('data-plivar-moved'), 'true');
  assert.equal(guides.every((g) => g.display === 'none'), true);
  assert.equal(page.shown('plivar-container-highlight'), false);
});

test('repeated instances and drops into another file are reported without a preview', async () => {
  const cases = [
    ['repeated instance', (page) => page.byOid('li', 1), 'col', { x: 10, y: 160 }],
    ['other file', (page) => page.byOid('p1'), 'other', { x: 10, y: 320 }]
  ];
  for (const [name, pick, target, point] of cases) {
    const page = layoutPage();
    const element = pick(page);
    await startDrag(page, element, { x: 10, y: 10 });
    page.mouse('mousemove', page.byOid(target), point);
    page.mouse('mouseup', page.byOid(target), point);
    const messages = page.take();
    assert.equal(messages.length, 1, name);
    assert.equal(messages[0].targetParentOid, target, name);
    assert.deepEqual(clones(page), [], name);
    assert.equal(element.hasAttribute('data-plivar-move-hidden'), false, name);
  }
});

test('a drop with nothing under the pointer posts nothing; clicks after a drop wait 100 ms', async () => {
  const page = layoutPage();
  const a = page.byOid('a');
  await startDrag(page, a, { x: 10, y: 10 });
  page.mouse('mousemove', page.byOid('p2'), { x: 10, y: 160 });
  page.mouse('mousemove', page.document.body, { x: 900, y: 900 });
  assert.equal(page.shown('plivar-insertion-line'), false);
  assert.equal(page.document.body.style.cursor, 'grabbing');
  page.mouse('mouseup', page.document.body, { x: 900, y: 900 });
  assert.deepEqual(page.take(), []);
  assert.equal(page.document.body.style.cursor, '');

  page.click(page.byOid('b'));
  assert.deepEqual(page.take(), []);
  await page.tick(99);
  page.click(page.byOid('b'));
  assert.deepEqual(page.take(), []);
  await page.tick(1);
  page.click(page.byOid('b'));
  assert.deepEqual(page.take().map((m) => m.oid), ['b']);
});

// Four cards in a two-column grid, a one-column grid of rows, an empty box
// and a paragraph from elsewhere on the page.
const GRID_PAGE = `
  <main data-oid="main" data-file="app/page.tsx">
    <section data-oid="grid" data-file="app/page.tsx" style="display: grid">
      <article data-oid="k1" data-file="app/page.tsx"><p data-oid="k1t" data-file="app/page.tsx">One</p></article>
      <article data-oid="k2" data-file="app/page.tsx"><p data-oid="k2t" data-file="app/page.tsx">Two</p></article>
      <article data-oid="k3" data-file="app/page.tsx"><p data-oid="k3t" data-file="app/page.tsx">Three</p></article>
      <article data-oid="k4" data-file="app/page.tsx"><p data-oid="k4t" data-file="app/page.tsx">Four</p></article>
    </section>
    <div data-oid="rows" data-file="app/page.tsx" style="display: grid">
      <div data-oid="r1" data-file="app/page.tsx"><span data-oid="r1t" data-file="app/page.tsx">a</span></div>
      <div data-oid="r2" data-file="app/page.tsx"><span data-oid="r2t" data-file="app/page.tsx">b</span></div>
    </div>
    <div data-oid="empty" data-file="app/page.tsx"></div>
    <p data-oid="loose" data-file="app/page.tsx">Loose</p>
  </main>`;

const GRID_LAYOUT = {
  main: { x: 0, y: 0, width: 440, height: 700 },
  // 20 px of padding and gaps around 190 x 100 cards.
  grid: { x: 0, y: 0, width: 440, height: 260 },
  k1: { x: 20, y: 20, width: 190, height: 100 }, k1t: { x: 40, y: 40, width: 150, height: 60 },
  k2: { x: 230, y: 20, width: 190, height: 100 }, k2t: { x: 250, y: 40, width: 150, height: 60 },
  k3: { x: 20, y: 140, width: 190, height: 100 }, k3t: { x: 40, y: 160, width: 150, height: 60 },
  k4: { x: 230, y: 140, width: 190, height: 100 }, k4t: { x: 250, y: 160, width: 150, height: 60 },
  rows: { x: 0, y: 300, width: 440, height: 200 },
  r1: { x: 0, y: 300, width: 440, height: 100 }, r1t: { x: 10, y: 310, width: 100, height: 80 },
  r2: { x: 0, y: 400, width: 440, height: 100 }, r2t: { x: 10, y: 410, width: 100, height: 80 },
  empty: { x: 0, y: 520, width: 440, height: 80 },
  loose: { x: 0, y: 620, width: 440, height: 40 }
};

test('over an item of a grid a drop goes beside it, by the pointer\'s half along the flow; it nests only in a container\'s own area or an empty box', async () => {
  // [what, dragged, pointer, parent, before, outlined parent, insertion line [left, top, width, height] or null]
  const cases = [
    ['onto a card\'s text, its leading half', 'k2', { x: 60, y: 70 }, 'grid', 'k1', false, ['10px', '20px', '20px', '100px']],
    ['onto a card\'s padding, its trailing half', 'k3', { x: 205, y: 25 }, 'grid', 'k2', false, ['200px', '20px', '20px', '100px']],
    ['where it is, after the card before it', 'k2', { x: 205, y: 25 }, null, null, false, ['200px', '20px', '20px', '100px']],
    ['onto the next row\'s card, its trailing half', 'k1', { x: 400, y: 200 }, 'grid', null, false, ['410px', '140px', '20px', '100px']],
    ['onto a card of a one-column grid, its lower half', 'r1', { x: 300, y: 480 }, 'rows', null, false, ['0px', '490px', '440px', '20px']],
    ['onto a card of a one-column grid, its upper half', 'r2', { x: 50, y: 320 }, 'rows', 'r1', false, ['0px', '290px', '440px', '20px']],
    ['into the grid\'s gap, between rows', 'k4', { x: 300, y: 130 }, 'grid', 'k3', false, ['10px', '140px', '20px', '100px']],
    ['from elsewhere onto a card\'s text', 'loose', { x: 100, y: 190 }, 'grid', 'k3', true, ['10px', '140px', '20px', '100px']],
    ['from elsewhere onto a card\'s padding', 'loose', { x: 25, y: 110 }, 'k1', null, true, ['20px', '90px', '190px', '20px']],
    ['onto an empty box', 'k1', { x: 100, y: 560 }, 'empty', null, true, null]
  ];
  for (const [what, dragged, point, parent, before, outlined, line] of cases) {
    const page = makePage(GRID_PAGE);
    for (const [oid, rect] of Object.entries(GRID_LAYOUT)) page.setRect(page.byOid(oid), rect);
    const source = page.byOid(dragged);
    await startDrag(page, source, { x: 0, y: 0 });
    const [hit] = page.document.elementsFromPoint(point.x, point.y);
    page.mouse('mousemove', hit, point);

    assert.equal(page.shown('plivar-container-highlight'), outlined, what);
    const band = page.overlay('plivar-insertion-line').style;
    if (line) assert.deepEqual([band.display, band.left, band.top, band.width, band.height], ['block', ...line], what);
    else assert.equal(band.display, 'none', what);

    page.mouse('mouseup', hit, point);
    const applied = page.take();
    if (parent === null) {
      assert.deepEqual(applied, [], what);
      continue;
    }
    assert.equal(applied[0].targetParentOid, parent, what);
    assert.equal(applied[0].insertBeforeOid, before, what);
  }
});

// A card in a grid holds a number and its label; the number dropped on the
// label's text stays in its card, among the card's children, and the grid
// around the cards is no target.
test('an element dropped onto a sibling\'s text in its card stays in that card', async () => {
  const page = makePage(`
    <main data-oid="main" data-file="app/page.tsx">
      <section data-oid="grid" data-file="app/page.tsx" style="display: grid">
        <article data-oid="c1" data-file="app/page.tsx"><p data-oid="n1" data-file="app/page.tsx">12</p><p data-oid="l1" data-file="app/page.tsx">Active projects</p></article>
        <article data-oid="c2" data-file="app/page.tsx"><p data-oid="n2" data-file="app/page.tsx">5</p><p data-oid="l2" data-file="app/page.tsx">Open design reviews</p></article>
      </section>
    </main>`);
  const layout = {
    main: { x: 0, y: 0, width: 440, height: 200 },
    grid: { x: 0, y: 0, width: 440, height: 140 },
    c1: { x: 20, y: 20, width: 190, height: 100 }, n1: { x: 40, y: 40, width: 150, height: 30 }, l1: { x: 40, y: 70, width: 150, height: 30 },
    c2: { x: 230, y: 20, width: 190, height: 100 }, n2: { x: 250, y: 40, width: 150, height: 30 }, l2: { x: 250, y: 70, width: 150, height: 30 }
  };
  // [what, pointer, posted [parent, before] or null (in place)]
  const cases = [
    ['onto the label\'s lower half', { x: 300, y: 95 }, ['c2', null]],
    ['onto the label\'s upper half, where it is', { x: 300, y: 75 }, null],
    ['onto the card\'s padding below the label', { x: 300, y: 110 }, ['c2', null]]
  ];
  for (const [what, point, posted] of cases) {
    for (const [oid, rect] of Object.entries(layout)) page.setRect(page.byOid(oid), rect);
    await startDrag(page, page.byOid('n2'), { x: 260, y: 50 });
    const [hit] = page.document.elementsFromPoint(point.x, point.y);
    page.mouse('mousemove', hit, point);
    assert.equal(page.shown('plivar-container-highlight'), false, what);
    page.mouse('mouseup', hit, point);
    const applied = page.messages('actionApplied');
    if (posted === null) assert.deepEqual(applied, [], what);
    else assert.deepEqual([applied[0].targetParentOid, applied[0].insertBeforeOid], posted, what);
    page.api.abortOptimisticMove();
    page.take();
    await page.tick(200);
  }
});

// Moves in a row faster than the page's update: the second move's clone
// placed right after the first move's hidden source is no sign that the
// page moved that source; both clones keep showing until the update.
test('a clone placed right after another move\'s hidden source leaves that move showing', async () => {
  const page = layoutPage();
  const [a, b] = ['a', 'b'].map((oid) => page.byOid(oid));
  assert.equal(page.api.startOptimisticMove('a', 'row', 'c', 't1'), true);
  assert.equal(page.api.startOptimisticMove('c', 'row', 'b', 't2'), true);
  assert.equal(a.nextElementSibling.getAttribute('data-plivar-moved'), 'true');
  await page.tick(1000);
  assert.equal(clones(page).length, 2);
  assert.equal(a.style.display, 'none');
  const shown = [...page.byOid('row').children].filter((each) => each.style.display !== 'none');
  assert.deepEqual(shown.map((each) => each.textContent), ['C', 'B', 'A']);
  assert.equal(b.style.display, '');
});

// The page's update of the first of two moves arrives after the second
// drop and renders the cards in place: each article keeps its place and
// takes the text of the card the file has there. The second move's clone
// went before the second card; it now goes before the article that shows
// that card, so the page shows what the file holds after both moves.
test('a clone follows the card it went before when the page rewrites the cards in place', async () => {
  const page = makePage(GRID_PAGE);
  for (const [oid, rect] of Object.entries(GRID_LAYOUT)) page.setRect(page.byOid(oid), rect);
  const [k1, k2, k3] = ['k1', 'k2', 'k3'].map((oid) => page.byOid(oid));
  page.api.getDomTree();
  const id = (element) => element.__plivarDomId;
  assert.equal(page.api.startOptimisticMove(id(k1), id(page.byOid('grid')), id(k3), 't1'), true);
  assert.equal(page.api.startOptimisticMove(id(k3), id(page.byOid('grid')), id(k2), 't2'), true);
  await page.flush();
  const shown = () => [...page.byOid('grid').children]
    .filter((each) => each.style.display !== 'none')
    .map((each) => each.textContent.trim());
  assert.deepEqual(shown(), ['Three', 'Two', 'One', 'Four']);

  k1.firstElementChild.firstChild.nodeValue = 'Two';
  k2.firstElementChild.firstChild.nodeValue = 'One';
  await page.flush();
  assert.deepEqual(shown(), ['Three', 'Two', 'One', 'Four']);
});

// Two moves whose updates come as one: the page renders the file after both
// in place. The first clone went before a card that the second move took
// elsewhere, so that card no longer marks the first clone's place; the page
// shows each card once, in the file's order, whatever order the runtime
// reads its moves in and however many batches the update takes.
test('one update of two moves rendered in place shows the file\'s order when the second moved the card the first went before', async () => {
  const page = makePage(GRID_PAGE);
  for (const [oid, rect] of Object.entries(GRID_LAYOUT)) page.setRect(page.byOid(oid), rect);
  const [k1, k2, k3, k4] = ['k1', 'k2', 'k3', 'k4'].map((oid) => page.byOid(oid));
  page.api.getDomTree();
  const id = (element) => element.__plivarDomId;
  const shown = () => [...page.byOid('grid').children]
    .filter((each) => each.style.display !== 'none')
    .map((each) => each.textContent.trim());
  assert.equal(page.api.startOptimisticMove(id(k1), id(page.byOid('grid')), id(k3), 't1'), true);
  assert.equal(page.api.startOptimisticMove(id(k3), id(page.byOid('grid')), id(k2), 't2'), true);
  await page.flush();
  assert.deepEqual(shown(), ['Three', 'Two', 'One', 'Four']);

  const text = (card, value) => { card.firstElementChild.firstChild.nodeValue = value; };
  text(k1, 'Three');
  text(k3, 'One');
  await page.flush();
  assert.deepEqual(shown(), ['Three', 'Two', 'One', 'Four']);
  // The rest of the update, in a batch of its own.
  text(k4, 'Four');
  await page.flush();
  assert.deepEqual(shown(), ['Three', 'Two', 'One', 'Four']);
});

test('startOptimisticMove shows one clone per trace id and hides the source', async () => {
  const page = layoutPage();
  const a = page.byOid('a');
  assert.equal(page.api.startOptimisticMove('a', 'col', 'p2', 't1'), true);
  assert.equal(page.api.startOptimisticMove('a', 'col', 'p2', 't1'), true);
  const [clone] = clones(page);
  assert.equal(clones(page).length, 1);
  assert.equal(clone.nextElementSibling, page.byOid('p2'));
  assert.equal(clone.getAttribute('data-oid'), 'a');
  assert.equal(clone.__plivarDomId, undefined);
  assert.equal(a.getAttribute('data-plivar-move-hidden'), 'true');
  assert.equal(a.style.display, 'none');

  // A before-element of another parent appends; unknown elements refuse.
  assert.equal(page.api.startOptimisticMove('b', 'col', 'c', 't2'), true);
  assert.equal(page.byOid('col').lastElementChild.getAttribute('data-oid'), 'b');
  assert.equal(page.api.startOptimisticMove('missing', 'col', null, 't3'), false);
  assert.equal(page.api.startOptimisticMove('a', 'missing', null, 't3'), false);
  assert.equal(clones(page).length, 2);

  // The runtime's own changes are not reported as page changes.
  await page.tick(16);
  assert.deepEqual(page.take(), []);
});

test('moving an element again while its first move shows moves what shows, and it comes back visible', async () => {
  const page = layoutPage();
  const c = page.byOid('c');
  assert.equal(page.api.startOptimisticMove('c', 'col', null, 't1'), true);
  await page.tick(300);
  assert.equal(page.api.startOptimisticMove('c', 'col', 'p2', 't2'), true);
  const shown = clones(page);
  assert.equal(shown.length, 1);
  assert.equal(shown[0].nextElementSibling, page.byOid('p2'));
  assert.equal(shown[0].style.display, 'flex');
  assert.equal(shown[0].hasAttribute('data-plivar-move-hidden'), false);
  assert.equal(c.style.display, 'none');

  await page.tick(30000);
  assert.deepEqual(clones(page), []);
  assert.equal(c.style.display, 'flex');
  assert.equal(c.hasAttribute('data-plivar-move-hidden'), false);
  assert.deepEqual(page.take().map((message) => [message.type, message.traceId]), [['domTree', 't2']]);
});

test('a hot reload that renders the moved element hands it the DOM id and ends with a traced tree', async () => {
  const page = layoutPage();
  page.api.getDomTree();
  page.take();
  const source = page.byOid('a');
  const sourceId = source.__plivarDomId;
  page.api.startOptimisticMove(sourceId, page.byOid('col').__plivarDomId, null, 't1');
  await page.tick(100);

  // The page re-renders: the element leaves the row and appears in the column,
  // next to an unrelated new element that must not be taken for it.
  source.remove();
  const rerendered = page.document.createElement('div');
  rerendered.innerHTML = '<div data-oid="a" data-file="app/page.tsx" class="card">A</div>';
  const replacement = rerendered.firstElementChild;
  const unrelated = page.document.createElement('p');
  unrelated.setAttribute('data-oid', 'p3');
  unrelated.textContent = 'Three';
  page.byOid('col').append(replacement, unrelated);
  await page.flush();
  assert.equal(replacement.getAttribute('data-plivar-replacement-hidden'), 'true');
  assert.equal(replacement.style.display, 'none');
  assert.equal(unrelated.hasAttribute('data-plivar-replacement-hidden'), false);
  assert.equal(clones(page).length, 1);

  // No intermediate trees while the move is pending.
  await page.tick(199);
  assert.deepEqual(page.take(), []);
  await page.tick(1);
  const trees = page.take();
  assert.equal(trees.length, 1);
  assert.equal(trees[0].type, 'domTree');
  assert.equal(trees[0].traceId, 't1');
  assert.deepEqual(clones(page), []);
  assert.equal(replacement.style.display, '');
  assert.equal(replacement.hasAttribute('data-plivar-prev-display'), false);
  assert.equal(replacement.__plivarDomId, sourceId);
  assert.equal(source.__plivarDomId, undefined);
  const col = trees[0].tree[0].children.find((node) => node.oid === 'col');
  assert.deepEqual(col.children.map((node) => [node.oid, node.domId === sourceId]),
    [['p1', false], ['p2', false], ['a', true], ['p3', false]]);

  page.api.selectElement(sourceId);
  assert.equal(page.take()[0].domId, sourceId);
});

test('a page that rewrites its cards in place shows the moved one once, and its id and the selection follow it', async () => {
  const page = makePage(GRID_PAGE);
  for (const [oid, rect] of Object.entries(GRID_LAYOUT)) page.setRect(page.byOid(oid), rect);
  const [k1, k2, k3] = ['k1', 'k2', 'k3'].map((oid) => page.byOid(oid));
  page.api.getDomTree();
  page.click(k2);
  const sourceId = k2.__plivarDomId;
  page.take();
  page.api.startOptimisticMove(sourceId, page.byOid('grid').__plivarDomId, k1.__plivarDomId, 't1');
  await page.flush();

  // The hot update keeps the articles and swaps the first two texts.
  const shown = (text) => [...page.document.querySelectorAll('article')]
    .filter((card) => card.style.display !== 'none' && card.textContent === text);
  k1.firstElementChild.firstChild.nodeValue = 'Two';
  k2.firstElementChild.firstChild.nodeValue = 'One';
  await page.flush();
  assert.equal(shown('Two').length, 1, 'the moved card shows once');
  assert.equal(shown('One').length, 1, 'its neighbour shows');
  assert.equal(shown('One')[0], k2);

  await page.tick(200);
  assert.deepEqual(clones(page), []);
  assert.deepEqual(shown('Two'), [k1]);
  assert.equal(k1.__plivarDomId, sourceId);
  const [tree] = page.take().filter((message) => message.type === 'domTree');
  assert.equal(tree.traceId, 't1');
  const grid = tree.tree[0].children.find((node) => node.oid === 'grid');
  assert.deepEqual(grid.children.map((node) => node.domId === sourceId), [true, false, false, false]);
  // The selection box stands on the moved card.
  assert.equal(page.overlay('plivar-select-overlay').style.left, '20px');
  assert.equal(page.overlay('plivar-select-overlay').style.top, '20px');
  assert.equal(k3.style.display, '');
});

test('an update slower than the settle still takes the id and the selection to the moved card', async () => {
  const page = makePage(GRID_PAGE);
  for (const [oid, rect] of Object.entries(GRID_LAYOUT)) page.setRect(page.byOid(oid), rect);
  const [k1, k2, k3] = ['k1', 'k2', 'k3'].map((oid) => page.byOid(oid));
  page.api.getDomTree();
  page.click(k2);
  const sourceId = k2.__plivarDomId;
  page.api.startOptimisticMove(sourceId, page.byOid('grid').__plivarDomId, k1.__plivarDomId, 't1');
  await page.flush();
  // No update within the wait: the clone gives way, the card stays selected where it stood.
  await page.tick(30000);
  assert.deepEqual(clones(page), []);
  assert.equal(k2.__plivarDomId, sourceId);
  page.take();

  // The update comes: the articles stay and the first two swap their texts.
  k1.firstElementChild.firstChild.nodeValue = 'Two';
  k2.firstElementChild.firstChild.nodeValue = 'One';
  await page.flush();
  assert.equal(k1.__plivarDomId, sourceId);
  assert.notEqual(k2.__plivarDomId, sourceId);
  const trees = page.take().filter((message) => message.type === 'domTree');
  assert.equal(trees.length, 1);
  assert.equal(trees[0].traceId, 't1');
  const grid = trees[0].tree[0].children.find((node) => node.oid === 'grid');
  assert.deepEqual(grid.children.map((node) => node.domId === sourceId), [true, false, false, false]);
  assert.equal(page.overlay('plivar-select-overlay').style.left, '20px');

  // Later rewrites, and one of a card that was not moved, are the page's own.
  k3.firstElementChild.firstChild.nodeValue = 'Three!';
  await page.flush();
  assert.equal(k1.__plivarDomId, sourceId);
});

test('an update slower than the settle that renders the cards anew takes the id and the selection to the moved card', async () => {
  const page = makePage(GRID_PAGE);
  for (const [oid, rect] of Object.entries(GRID_LAYOUT)) page.setRect(page.byOid(oid), rect);
  const k2 = page.byOid('k2');
  page.api.getDomTree();
  page.click(k2);
  const sourceId = k2.__plivarDomId;
  page.api.startOptimisticMove(sourceId, page.byOid('grid').__plivarDomId, page.byOid('k1').__plivarDomId, 't1');
  await page.flush();
  await page.tick(30000);
  assert.deepEqual(clones(page), []);
  page.take();

  // The update comes and the page renders new articles in the new order.
  const grid = page.byOid('grid');
  grid.innerHTML = ['k2:Two', 'k1:One', 'k3:Three', 'k4:Four'].map((each) => {
    const [oid, text] = each.split(':');
    return `<article data-oid="${oid}" data-file="app/page.tsx"><p data-oid="${oid}t" data-file="app/page.tsx">${text}</p></article>`;
  }).join('');
  const moved = page.byOid('k2');
  page.setRect(moved, GRID_LAYOUT.k1);
  page.setRect(page.byOid('k1'), GRID_LAYOUT.k2);
  await page.flush();
  assert.equal(moved.__plivarDomId, sourceId);
  const trees = page.take().filter((message) => message.type === 'domTree');
  assert.equal(trees.at(-1)?.traceId, 't1');
  const settled = trees.at(-1).tree[0].children.find((node) => node.oid === 'grid');
  assert.deepEqual(settled.children.map((node) => node.domId === sourceId), [true, false, false, false]);
  assert.equal(page.overlay('plivar-select-overlay').style.left, '20px');
});

test('without a reload the clone gives way after 30 s and the source returns with its display', async () => {
  const page = layoutPage();
  const c = page.byOid('c');
  page.api.startOptimisticMove('c', 'col', null, 't1');
  await page.tick(29999);
  assert.equal(clones(page).length, 1);
  assert.equal(c.style.display, 'none');
  assert.deepEqual(page.take(), []);

  await page.tick(1);
  assert.deepEqual(clones(page), []);
  assert.equal(c.hasAttribute('data-plivar-move-hidden'), false);
  assert.equal(c.style.display, 'flex');
  const trees = page.take();
  assert.deepEqual(trees.map((m) => [m.type, m.traceId]), [['domTree', 't1']]);
  await page.tick(5000);
  assert.deepEqual(page.take(), []);
  assert.equal(page.clock.pending, 0);
});

test('a source the page re-shows is hidden again; getDomTree with a trace id reports the optimistic page', async () => {
  const page = layoutPage();
  const a = page.byOid('a');
  page.api.startOptimisticMove('a', 'col', null, 't1');
  await page.flush();

  a.style.display = 'block';
  page.api.getDomTree('probe');
  assert.equal(a.style.display, 'none');
  const [tree] = page.take();
  assert.equal(tree.traceId, 'probe');
  const row = tree.tree[0].children.find((node) => node.oid === 'row');
  assert.deepEqual(row.children.map((node) => node.oid), ['b', 'c']);
  const col = tree.tree[0].children.find((node) => node.oid === 'col');
  assert.deepEqual(col.children.map((node) => node.oid), ['p1', 'p2', 'a']);

  // An ordinary page change while pending is reconciled, not pushed, and
  // repairs the source as well.
  await page.flush();
  a.style.display = '';
  page.byOid('p1').appendChild(page.document.createElement('span'));
  await page.tick(16);
  assert.equal(a.style.display, 'none');
  assert.deepEqual(page.take(), []);

  // getDomTree restarted the settle timer; settling waits for the 30 s mark.
  await page.tick(30000);
  assert.deepEqual(page.take().map((m) => m.traceId), ['t1']);
});

test('while a move shows, its clone stands for the moved element: its id in trees, the selection box on it', async () => {
  const page = layoutPage();
  const a = page.byOid('a');
  page.click(a);
  page.api.getDomTree();
  const aId = a.__plivarDomId;
  page.take();
  page.api.startOptimisticMove(aId, page.byOid('col').__plivarDomId, null, 't1');
  const clone = page.byOid('a', 1);
  assert.equal(clone.hasAttribute('data-plivar-moved'), true);
  page.setRect(clone, { x: 0, y: 200, width: 300, height: 50 });
  await page.flush();
  // The tree the host asks for while the page has not rendered the move yet
  // (the engine's index came first) has the moved element at its new place
  // under its own id, not a copy the host would select.
  page.api.getDomTree('t1');
  const [tree] = page.take();
  const col = tree.tree[0].children.find((node) => node.oid === 'col');
  assert.deepEqual(col.children.map((node) => [node.oid, node.domId]), [
    ['p1', page.byOid('p1').__plivarDomId], ['p2', page.byOid('p2').__plivarDomId], ['a', aId]
  ]);
  const overlay = page.overlay('plivar-select-overlay').style;
  assert.deepEqual([overlay.top, overlay.height], ['200px', '50px']);
  // Selected by that id, it is still the element itself.
  page.api.selectElement(aId);
  assert.equal(page.messages('elementSelected').at(-1).domId, aId);

  // Once the move settles without the page's update, the element is back
  // where it was, under the same id.
  await page.tick(30300);
  const settled = page.messages('domTree').at(-1);
  const row = settled.tree[0].children.find((node) => node.oid === 'row');
  assert.equal(row.children.find((node) => node.oid === 'a').domId, aId);
});

test('aborting restores every source and sends no tree; a named abort keeps the others', async () => {
  const page = layoutPage();
  page.api.startOptimisticMove('a', 'col', null, 't1');
  page.api.startOptimisticMove('b', 'col', null, 't2');
  page.api.abortOptimisticMove();
  assert.deepEqual(clones(page), []);
  for (const oid of ['a', 'b']) {
    assert.equal(page.byOid(oid).hasAttribute('data-plivar-move-hidden'), false);
    assert.equal(page.byOid(oid).style.display, '');
  }
  await page.tick(3000);
  assert.deepEqual(page.take(), []);

  page.api.startOptimisticMove('a', 'col', null, 't1');
  page.api.startOptimisticMove('b', 'col', null, 't2');
  page.api.abortOptimisticMove('t1');
  assert.equal(page.byOid('a').style.display, '');
  assert.equal(clones(page).length, 1);
  await page.tick(30000);
  assert.deepEqual(clones(page), []);
  assert.deepEqual(page.take().map((m) => [m.type, m.traceId]), [['domTree', 't2']]);
});

test('settleOptimisticMoves with nothing pending sends the tree at once', () => {
  const page = layoutPage();
  page.api.settleOptimisticMoves();
  page.api.settleOptimisticMoves('given');
  const trees = page.take();
  assert.equal(trees.length, 2);
  assert.equal('traceId' in trees[0], false);
  assert.equal(trees[1].traceId, 'given');
});

test('cloneMove previews with its own trace id', async () => {
  const page = layoutPage();
  assert.equal(page.api.cloneMove('p1', 'row', 'a'), true);
  assert.equal(page.byOid('a').previousElementSibling.getAttribute('data-oid'), 'p1');
  assert.equal(page.api.cloneMove('p1', 'missing'), false);
  await page.tick(30000);
  const [tree] = page.take();
  assert.match(tree.traceId, /^move-preview-[0-9a-z]+-[0-9a-z]{6}$/);
});

test('a drag file scope dims elements of other files until cleared', () => {
  const page = layoutPage();
  page.api.setDragFileScope('app/page.tsx');
  assert.equal(page.byOid('other').style.opacity, '0.3');
  assert.equal(page.byOid('o1').style.opacity, '0.3');
  assert.equal(page.byOid('a').style.opacity, '');
  assert.equal(page.byOid('list').style.opacity, '');
  page.api.setDragFileScope('');
  assert.equal(page.byOid('other').style.opacity, '');
  assert.equal(page.byOid('o1').style.opacity, '');
});

test('reconciliation takes only added elements that look like the moved one', async () => {
  const cases = [
    ['identical markup', '<button data-oid="buy" data-component="Buy" class="btn">Buy</button>', true],
    ['same text, new classes', '<button data-oid="buy" data-component="Buy" class="btn-lg">Buy</button>', true],
    ['same classes, new text', '<button data-oid="buy" data-component="Buy" class="btn">Sell</button>', true],
    ['no component on one side', '<button data-oid="buy" class="btn-lg">Buy</button>', true],
    ['new text and classes', '<button data-oid="buy" data-component="Buy" class="btn-lg">Sell</button>', false],
    ['another tag', '<a data-oid="buy" data-component="Buy" class="btn">Buy</a>', false],
    ['another component', '<button data-oid="buy" data-component="Other" class="btn">Buy</button>', false],
    ['inside an unmarked wrapper', '<div><button data-oid="buy" data-component="Buy" class="btn">Buy</button></div>', true],
    ['below an instrumented element',
      '<div data-oid="wrap"><button data-oid="buy" data-component="Buy" class="btn">Buy</button></div>', false]
  ];
  const fragment = (page, html) => {
    const template = page.document.createElement('template');
    template.innerHTML = html;
    return template.content.firstElementChild;
  };
  for (const [name, html, expected] of cases) {
    const page = makePage(`<div data-oid="from"><button data-oid="buy" data-component="Buy" class="btn">Buy</button></div>
      <div data-oid="to"><p data-oid="t">t</p></div>`);
    page.api.startOptimisticMove('buy', 'to', null, 't1');
    await page.flush();

    // Outside the target parent nothing is ever taken.
    page.byOid('from').appendChild(fragment(page, html));
    await page.flush();
    assert.equal(page.document.querySelectorAll('[data-plivar-replacement-hidden]').length, 0, name);

    page.byOid('to').appendChild(fragment(page, html));
    await page.flush();
    const held = page.byOid('to').querySelectorAll('[data-plivar-replacement-hidden]');
    assert.equal(held.length, expected ? 1 : 0, name);
  }
});

// The grid page laid out, its elements carrying the version "v1" of their
// file's oids, as the loader marks them.
function versionedGridPage() {
  const page = makePage(GRID_PAGE.replace(/data-file="app\/page.tsx"/g, 'data-oid-version="v1" data-file="app/page.tsx"'));
  for (const [oid, rect] of Object.entries(GRID_LAYOUT)) page.setRect(page.byOid(oid), rect);
  return page;
}

// Drags in a row faster than the development server updates the page:
// oids name places in the source, so once the first move is written the
// page's oids name other elements than the file's until the update comes.
// Each drop is posted at once with the oids the page shows and the version
// of the file they come from; the engine carries them to the file as it is.
test('drops in a row are posted at once, each naming what showed under the pointer with the version of its oids', async () => {
  const page = versionedGridPage();
  const [grid, k1, k2, k4] = ['grid', 'k1', 'k2', 'k4'].map((oid) => page.byOid(oid));
  page.api.getDomTree();
  page.take();
  const named = (message) => [message.oid, message.targetParentOid, message.insertBeforeOid,
    message.origins.map((origin) => `${origin.oid}@${origin.version}`).join(' ')];

  // The second card, onto the leading half of the first.
  page.mouse('mousedown', k2, { x: 240, y: 70 });
  page.mouse('mousemove', k2, { x: 250, y: 70 });
  page.mouse('mousemove', k1, { x: 40, y: 70 });
  page.mouse('mouseup', k1, { x: 40, y: 70 });
  const [first] = page.messages('actionApplied');
  assert.deepEqual(named(first), ['k2', 'grid', 'k1', 'k2@v1 grid@v1 k1@v1']);

  // Its clone stands where the first card stood; pressed at once, it drags
  // the moved card, onto the leading half of the fourth. Posted at once
  // too, under the oids the page showed, of the version they came from.
  const [clone] = clones(page);
  page.setRect(clone, GRID_LAYOUT.k1);
  page.setRect(k1, GRID_LAYOUT.k2);
  page.setRect(k2, { x: -500, y: -500, width: 1, height: 1 });
  page.take();
  page.mouse('mousedown', clone, { x: 30, y: 70 });
  page.mouse('mousemove', clone, { x: 40, y: 70 });
  page.mouse('mousemove', k4, { x: 240, y: 170 });
  page.mouse('mouseup', k4, { x: 240, y: 170 });
  const [second] = page.messages('actionApplied');
  assert.deepEqual(named(second), ['k2', 'grid', 'k4', 'k2@v1 grid@v1 k4@v1']);
  assert.equal(second.domId, k2.__plivarDomId, 'the clone stands for the moved card');
  assert.equal(clones(page).length, 1);
  assert.equal(clones(page)[0].nextElementSibling, k4);

  // The page shows the first, the third, the moved second and the fourth
  // card; the second card's own element stays, hidden, after the first.
  // The fourth onto the trailing half of the first goes before the third,
  // the card shown there, never before the hidden one.
  const [k3] = ['k3'].map((oid) => page.byOid(oid));
  page.setRect(k1, GRID_LAYOUT.k1);
  page.setRect(k3, GRID_LAYOUT.k2);
  page.setRect(clones(page)[0], GRID_LAYOUT.k3);
  page.take();
  page.mouse('mousedown', k4, { x: 240, y: 170 });
  page.mouse('mousemove', k4, { x: 250, y: 170 });
  page.mouse('mousemove', k1, { x: 200, y: 70 });
  page.mouse('mouseup', k1, { x: 200, y: 70 });
  const [fourth] = page.messages('actionApplied');
  assert.deepEqual(named(fourth), ['k4', 'grid', 'k3', 'k4@v1 grid@v1 k3@v1']);
  page.api.abortOptimisticMove(fourth.traceId);
  page.take();

  // The update renders the file after both moves: the elements carry the
  // oids of their new places, of the new version; a drop then names those.
  await page.tick(2100);
  for (const [element, oid] of [[k1, 'k2'], [k2, 'k1'], [grid, 'grid'], [k4, 'k3']]) {
    element.setAttribute('data-oid', oid);
    element.setAttribute('data-oid-version', 'v2');
  }
  await page.flush();
  page.take();
  await page.tick(200);
  page.setRect(k1, GRID_LAYOUT.k1);
  page.setRect(k2, GRID_LAYOUT.k2);
  page.mouse('mousedown', k1, { x: 30, y: 70 });
  page.mouse('mousemove', k1, { x: 40, y: 70 });
  page.mouse('mousemove', k4, { x: 400, y: 170 });
  page.mouse('mouseup', k4, { x: 400, y: 170 });
  const [third] = page.messages('actionApplied');
  assert.deepEqual(named(third), ['k2', 'grid', null, 'k2@v2 grid@v2']);
  page.take();
  // Over the page for as long as it takes, nothing is posted later.
  await page.tick(20000);
  assert.deepEqual(page.messages('actionApplied'), []);
});

// A move refused after the page had already rendered its grid anew: taking
// its preview back changes nothing on the page. The page's next update is
// still the page's: it reaches the host's tree, however soon it comes.
test('a preview taken back after the page replaced it leaves the page\'s next update seen', async () => {
  const page = makePage(GRID_PAGE);
  for (const [oid, rect] of Object.entries(GRID_LAYOUT)) page.setRect(page.byOid(oid), rect);
  const [grid, k1, k2] = ['grid', 'k1', 'k2'].map((oid) => page.byOid(oid));
  page.api.getDomTree();
  const id = (element) => element.__plivarDomId;
  assert.equal(page.api.startOptimisticMove(id(k2), id(grid), id(k1), 't1'), true);
  await page.flush();
  const fresh = grid.cloneNode(true);
  fresh.querySelectorAll('[data-plivar-moved]').forEach((clone) => clone.remove());
  fresh.querySelectorAll('article').forEach((card) => card.removeAttribute('style'));
  grid.replaceWith(fresh);
  await page.tick(100);
  page.api.abortOptimisticMove('t1');
  await page.tick(100);
  page.take();

  const added = page.document.createElement('p');
  added.setAttribute('data-oid', 'later');
  added.setAttribute('data-file', 'app/page.tsx');
  added.textContent = 'Later';
  page.byOid('main').appendChild(added);
  await page.tick(100);
  const trees = page.take().filter((message) => message.type === 'domTree');
  assert.equal(trees.length, 1, 'the page\'s update never reached the host');
  assert.ok(JSON.stringify(trees[0].tree).includes('"later"'));
});

// The page's update lands after the pointer's last move and before the
// release: the cards it reorders stand elsewhere now. The drop goes where
// the release shows it, named by the oids and the version shown then, and
// its clone stands there too.
test('a drop goes where the release shows it when the page updates after the pointer\'s last move', async () => {
  const page = versionedGridPage();
  const [grid, k1, k2, k4] = ['grid', 'k1', 'k2', 'k4'].map((oid) => page.byOid(oid));
  page.api.getDomTree();
  page.take();

  page.mouse('mousedown', k4, { x: 240, y: 170 });
  page.mouse('mousemove', k4, { x: 250, y: 170 });
  page.mouse('mousemove', k1, { x: 40, y: 70 });
  // The update renders the second card first.
  grid.insertBefore(k2, k1);
  for (const element of [grid, k1, k2, k4]) element.setAttribute('data-oid-version', 'v2');
  placeCard(page, k2, 'k1');
  placeCard(page, k1, 'k2');
  await page.flush();
  page.mouse('mouseup', k2, { x: 40, y: 70 });

  const [drop] = page.messages('actionApplied');
  assert.equal(drop.insertBeforeOid, 'k2');
  assert.deepEqual(drop.origins.map((origin) => `${origin.oid}@${origin.version}`), ['k4@v1', 'grid@v2', 'k2@v2']);
  const [clone] = clones(page);
  assert.equal(clone.nextElementSibling, k2);
});

// The page rewrites its cards in place while a card is dragged: the
// grabbed card now shows in its neighbour's element. The drop names the
// grabbed card as it was when the drag started, and the preview moves the
// element that shows it now.
test('a card the page rewrites in place during its drag is the one the preview moves', async () => {
  const page = versionedGridPage();
  const [k1, k3, k4] = ['k1', 'k3', 'k4'].map((oid) => page.byOid(oid));
  page.api.getDomTree();
  page.take();

  page.mouse('mousedown', k4, { x: 240, y: 170 });
  page.mouse('mousemove', k4, { x: 250, y: 170 });
  k3.firstElementChild.firstChild.nodeValue = 'Four';
  k4.firstElementChild.firstChild.nodeValue = 'Three';
  await page.flush();
  page.mouse('mousemove', k1, { x: 40, y: 70 });
  page.mouse('mouseup', k1, { x: 40, y: 70 });

  const [drop] = page.messages('actionApplied');
  assert.equal(drop.oid, 'k4');
  assert.deepEqual(drop.origins[0], { domId: k4.__plivarDomId, oid: 'k4', file: 'app/page.tsx', version: 'v1', role: 'element' });
  const [clone] = clones(page);
  assert.equal(clone.textContent.trim(), 'Four');
  assert.equal(clone.nextElementSibling, k1);
  assert.equal(k3.style.display, 'none');
  assert.equal(k4.style.display, '');
});

// The page rewrites the cards in place during a drag (an earlier move's
// update): the element pressed shows a neighbour now, and the grabbed card
// shows in the element before it. The fade goes with the grabbed card, and a
// release after the neighbour moves it there, instead of counting as a drop
// where it stood.
test('the grabbed card stays the one faded and moved when the page rewrites it into a neighbour during the drag', async () => {
  const page = versionedGridPage();
  const [k3, k4] = ['k3', 'k4'].map((oid) => page.byOid(oid));
  page.api.getDomTree();
  page.take();

  page.mouse('mousedown', k4, { x: 240, y: 170 });
  page.mouse('mousemove', k4, { x: 250, y: 170 });
  assert.equal(k4.style.opacity, '0.4');
  k3.firstElementChild.firstChild.nodeValue = 'Four';
  k4.firstElementChild.firstChild.nodeValue = 'Three';
  await page.flush();
  assert.equal(k3.style.opacity, '0.4', 'the element that shows the grabbed card is faded');
  assert.equal(k4.style.opacity, '', 'the neighbour the page rendered in its element is not');

  page.mouse('mousemove', k4, { x: 400, y: 170 });
  page.mouse('mouseup', k4, { x: 400, y: 170 });
  const [drop] = page.messages('actionApplied');
  assert.ok(drop, 'the drop after the neighbour counted as one where the card stood');
  assert.deepEqual([drop.oid, drop.targetParentOid, drop.insertBeforeOid], ['k4', 'grid', null]);
  const [clone] = clones(page);
  assert.equal(clone.textContent.trim(), 'Four');
  assert.equal(k3.style.display, 'none');
  assert.equal(k3.style.opacity, '');
});

// The page's update of a move of the first card below the second, rendered
// in place: k1 now shows card "Two" and k2 card "One", all named by the
// file's next version.
// Lays `card` and its text out where the grid's `slot` stands.
function placeCard(page, card, slot) {
  page.setRect(card, GRID_LAYOUT[slot]);
  page.setRect(card.firstElementChild, GRID_LAYOUT[`${slot}t`]);
}

function showFirstTwoCardsSwappedInPlace(grid, k1, k2, k4) {
  k1.firstElementChild.firstChild.nodeValue = 'Two';
  k2.firstElementChild.firstChild.nodeValue = 'One';
  for (const element of [grid, k1, k2, k4]) element.setAttribute('data-oid-version', 'v2');
}

// The drop named the element that shows the grabbed card now, as the
// file's next version names it.
function assertDropOfTheCardNowShownBy(page, element) {
  const [drop] = page.messages('actionApplied');
  assert.ok(drop, 'the press started no drag');
  assert.equal(drop.oid, 'k1');
  assert.deepEqual(drop.origins[0], { domId: element.__plivarDomId, oid: 'k1', file: 'app/page.tsx', version: 'v2', role: 'element' });
}

// A press on a card, and before the hand moves past the threshold (a busy
// machine delays its moves) the page's update rewrites the cards in place:
// the pressed element shows another card by then. The drag takes the card
// that was pressed, from the element that shows it now, named as it is now.
test('a card the page rewrites in place between its press and its drag\'s start is still the one dragged', async () => {
  const page = versionedGridPage();
  const [grid, k1, k2, k4] = ['grid', 'k1', 'k2', 'k4'].map((oid) => page.byOid(oid));
  page.api.getDomTree();
  page.take();

  page.mouse('mousedown', k2, { x: 240, y: 70 });
  showFirstTwoCardsSwappedInPlace(grid, k1, k2, k4);
  await page.flush();
  page.mouse('mousemove', k2, { x: 250, y: 70 });
  page.mouse('mousemove', k4, { x: 400, y: 170 });
  page.mouse('mouseup', k4, { x: 400, y: 170 });

  assertDropOfTheCardNowShownBy(page, k1);
  const [clone] = clones(page);
  assert.equal(clone.textContent.trim(), 'Two');
  assert.equal(k1.style.display, 'none');
  assert.equal(k2.style.display, '');
});

// The grid page with the second card's move before the first under way:
// its clone shows, the page has not updated yet.
async function gridWithSecondCardMovedFirst() {
  const page = versionedGridPage();
  const cards = Object.fromEntries(['grid', 'k1', 'k2', 'k3', 'k4'].map((oid) => [oid, page.byOid(oid)]));
  page.api.getDomTree();
  const id = (element) => element.__plivarDomId;
  assert.equal(page.api.startOptimisticMove(id(cards.k2), id(cards.grid), id(cards.k1), 't1'), true);
  await page.flush();
  const [clone] = clones(page);
  return { page, ...cards, clone, id };
}

// A hand's drag from the left of `pressed` onto the trailing half of the
// last card.
function dragOntoTheLastCard(page, pressed, last) {
  page.mouse('mousedown', pressed, { x: 30, y: 70 });
  page.mouse('mousemove', pressed, { x: 60, y: 70 });
  page.mouse('mousemove', last, { x: 400, y: 170 });
  page.mouse('mouseup', last, { x: 400, y: 170 });
}

// The clone pressed gives way before the hand moves on; the hand then drags
// onto the last card: the drop names the card that `shows` shows now.
async function dragOnOnceTheCloneIsGone(page, shows, last) {
  await page.tick(300);
  assert.deepEqual(clones(page), []);
  page.mouse('mousemove', shows, { x: 40, y: 70 });
  page.mouse('mousemove', last, { x: 400, y: 170 });
  page.mouse('mouseup', last, { x: 400, y: 170 });
  assertDropOfTheCardNowShownBy(page, shows);
}

// A press on a move's clone, and before the hand moves on, the page's
// update renders the move in place and the clone gives way: the drag goes
// on with the element that shows the moved card now, named as it is now.
test('a clone pressed just before the page\'s update ends its move drags the element that shows the card now', async () => {
  const { page, grid, k1, k2, k4, clone } = await gridWithSecondCardMovedFirst();
  placeCard(page, clone, 'k1');
  placeCard(page, k1, 'k2');
  page.take();

  page.mouse('mousedown', clone, { x: 30, y: 70 });
  showFirstTwoCardsSwappedInPlace(grid, k1, k2, k4);
  placeCard(page, k1, 'k1');
  placeCard(page, k2, 'k2');
  await dragOnOnceTheCloneIsGone(page, k1, k4);
});

// The page's update of a move rendered in place came first (the moved
// card's source shows its neighbour now, the clone still shows the moved
// card), then a press on the clone, and before the hand moves on the clone
// gives way: the drag goes on with the element that shows the moved card.
test('a clone pressed once its source shows another card, just before it gives way, drags the element that shows the card now', async () => {
  const { page, grid, k1, k2, k4, clone } = await gridWithSecondCardMovedFirst();
  showFirstTwoCardsSwappedInPlace(grid, k1, k2, k4);
  await page.flush();
  assert.equal(k2.style.display, '', 'the page shows its source again');
  assert.equal(clone.isConnected, true);
  placeCard(page, clone, 'k1');
  placeCard(page, k1, 'k1');
  page.take();

  page.mouse('mousedown', clone, { x: 30, y: 70 });
  await dragOnOnceTheCloneIsGone(page, k1, k4);
});

// Two drops before the page's update: the fourth card before the first,
// then the second before the fourth, which its clone shows first now. The
// second drop names the fourth card (hidden where it stood), and its clone
// shows before what shows that card, where the file will have it.
test('a drop before a card an earlier move shows elsewhere previews before that move\'s clone', async () => {
  const page = versionedGridPage();
  const [grid, k1, k2, k4] = ['grid', 'k1', 'k2', 'k4'].map((oid) => page.byOid(oid));
  page.api.getDomTree();
  const id = (element) => element.__plivarDomId;
  assert.equal(page.api.startOptimisticMove(id(k4), id(grid), id(k1), 't1'), true);
  await page.flush();
  assert.equal(page.api.startOptimisticMove(id(k2), id(grid), id(k4), 't2'), true);
  await page.flush();
  const shown = [...grid.children].filter((card) => card.style.display !== 'none');
  assert.deepEqual(shown.map((card) => card.textContent.trim()), ['Two', 'Four', 'One', 'Three']);
});

// A drag of a move's clone, dropped elsewhere: the earlier move gives way
// to the new one, and no card stays faded.
test('a clone dragged and dropped again leaves no card faded', async () => {
  const { page, k1, k4, clone } = await gridWithSecondCardMovedFirst();
  page.setRect(clone, GRID_LAYOUT.k1);
  page.setRect(k1, GRID_LAYOUT.k2);
  page.take();

  dragOntoTheLastCard(page, clone, k4);

  assert.equal(page.messages('actionApplied').length, 1);
  const faded = [...page.document.querySelectorAll('article')].filter((card) => card.style.opacity !== '');
  assert.deepEqual(faded.map((card) => card.textContent.trim()), []);
});

// A card moved twice before the page's update: the update of the first
// move alone renders the card too, in its place then. The second move's
// clone stays until the page's own order is the one shown.
test('an update of an earlier version leaves the later move showing until the page renders it', async () => {
  const page = versionedGridPage();
  const [grid, k1, k2, k3, k4] = ['grid', 'k1', 'k2', 'k3', 'k4'].map((oid) => page.byOid(oid));
  page.api.getDomTree();
  const id = (element) => element.__plivarDomId;
  const text = (element, value) => { element.firstElementChild.firstChild.nodeValue = value; };
  const shown = () => [...grid.children].filter((card) => card.style.display !== 'none')
    .map((card) => card.textContent.trim());
  assert.equal(page.api.startOptimisticMove(id(k2), id(grid), id(k1), 't1'), true);
  await page.flush();
  assert.equal(page.api.startOptimisticMove(id(k2), id(grid), id(k4), 't2'), true);
  await page.flush();
  assert.deepEqual(shown(), ['One', 'Three', 'Two', 'Four']);

  // The file after the first move, rendered in place.
  text(k1, 'Two');
  text(k2, 'One');
  await page.tick(300);
  assert.deepEqual(shown(), ['One', 'Three', 'Two', 'Four']);
  assert.equal(clones(page).length, 1);

  // The file after the second.
  text(k1, 'One');
  text(k2, 'Three');
  text(k3, 'Two');
  await page.tick(300);
  assert.deepEqual(clones(page), []);
  assert.deepEqual(shown(), ['One', 'Three', 'Two', 'Four']);
});

// While the page shows the next version, a move's clone and an element the
// page rendered anew can carry one oid, each from its own version: they are
// no repeated instances, and a drag of the clone shows its preview.
test('a clone dragged while another version gives its oid to another card still previews its drop', async () => {
  const { page, k1, k3, k4, clone } = await gridWithSecondCardMovedFirst();
  k3.setAttribute('data-oid', 'k2');
  k3.setAttribute('data-oid-version', 'v2');
  await page.flush();
  page.setRect(clone, GRID_LAYOUT.k1);
  page.setRect(k1, GRID_LAYOUT.k2);
  page.take();

  dragOntoTheLastCard(page, clone, k4);

  const [drop] = page.messages('actionApplied');
  assert.ok(drop);
  const shown = clones(page);
  assert.equal(shown.length, 1);
  assert.equal(shown[0].textContent.trim(), 'Two');
  assert.equal(shown[0].nextElementSibling, null, 'the preview stands last');
});

// A move's clone dragged again once the page's update rewrote the moved
// card's element with another card: the earlier move gives way, and the
// card moves on from what shows it then, with one clone.
test('a clone dragged again after its source shows another card moves on with one clone', async () => {
  const { page, grid, k1, k2, k4, clone } = await gridWithSecondCardMovedFirst();
  showFirstTwoCardsSwappedInPlace(grid, k1, k2, k4);
  await page.flush();
  page.setRect(clone, GRID_LAYOUT.k1);
  page.setRect(k2, GRID_LAYOUT.k2);
  page.take();

  dragOntoTheLastCard(page, clone, k4);

  assert.equal(page.messages('actionApplied').length, 1);
  const shown = clones(page);
  assert.equal(shown.length, 1, 'one clone shows the card');
  assert.equal(shown[0].textContent.trim(), 'Two');
  assert.equal(shown[0].nextElementSibling, null);
  const visible = [...grid.children].filter((card) => card.style.display !== 'none').map((card) => card.textContent.trim());
  assert.deepEqual(visible, ['One', 'Three', 'Four', 'Two']);
});

// A card moved, then moved back before the page rendered the first move:
// the page renders the first update in place (the card's element shows a
// neighbour), then the second (it shows the card again, where the preview
// has it). The card shows once all along, also before the clone settles:
// a hand pressing the grid then sees and drops among four cards, not five.
test('a card moved back before the page rendered its first move shows once through both updates', async () => {
  const page = makePage(GRID_PAGE);
  for (const [oid, rect] of Object.entries(GRID_LAYOUT)) page.setRect(page.byOid(oid), rect);
  const [grid, k1, k2, k3, k4] = ['grid', 'k1', 'k2', 'k3', 'k4'].map((oid) => page.byOid(oid));
  page.api.getDomTree();
  const id = (element) => element.__plivarDomId;
  const shown = () => [...grid.children]
    .filter((each) => each.style.display !== 'none')
    .map((each) => each.textContent.trim());
  const text = (card, value) => { card.firstElementChild.firstChild.nodeValue = value; };

  assert.equal(page.api.startOptimisticMove(id(k2), id(grid), id(k4), 't1'), true);
  await page.flush();
  assert.deepEqual(shown(), ['One', 'Three', 'Two', 'Four']);
  // The second drop names the card the first clone shows, as the hand saw it.
  assert.equal(page.api.startOptimisticMove(id(k2), id(grid), id(k3), 't2'), true);
  await page.flush();
  assert.deepEqual(shown(), ['One', 'Two', 'Three', 'Four']);

  text(k2, 'Three');
  text(k3, 'Two');
  await page.flush();
  assert.deepEqual(shown(), ['One', 'Two', 'Three', 'Four'], 'after the first update');

  text(k2, 'Two');
  text(k3, 'Three');
  await page.flush();
  assert.deepEqual(shown(), ['One', 'Two', 'Three', 'Four'], 'after the second update');
  await page.tick(1000);
  assert.deepEqual(shown(), ['One', 'Two', 'Three', 'Four'], 'once settled');
  assert.equal(clones(page).length, 0);
  assert.equal(k4.style.display, '');
});
