import test from 'node:test';
import assert from 'node:assert/strict';
import { makePage, START_MS, viaJSON } from './harness.mjs';

// What a promise has settled to so far, read as the test's clock advances.
function settled(promise) {
  const state = { value: undefined };
  promise.then((value) => { state.value = value; });
  return state;
}

// Reduces a reported tree to "oid[index/count](children)" for compact comparisons.
function shape(nodes) {
  return nodes.map((node) => {
    const instance = node.instanceCount ? `[${node.instanceIndex}/${node.instanceCount}]` : '';
    const children = node.children.length ? `(${shape(node.children)})` : '';
    return `${node.oid}${instance}${children}`;
  }).join(' ');
}

function lastTree(page) {
  const trees = page.messages('domTree');
  return trees[trees.length - 1];
}

test('the tree reports instrumented elements with their source fields', () => {
  const page = makePage(`
    <main data-oid="m" data-component="Page" data-file="app/page.tsx" data-line="12" data-col="4">
      <div><section data-oid="s" data-file="" data-component="" data-line="12px" data-col="x">
        <h1 data-oid="h">Title</h1></section></div>
    </main>`, { url: 'http://localhost:3000/shop?x=1#top' });
  page.api.getDomTree();
  assert.deepEqual(page.take(), [{
    type: 'domTree',
    tree: [{
      domId: 'dom-1', oid: 'm', tag: 'main', component: 'Page', file: 'app/page.tsx', line: 12, col: 4,
      children: [{
        domId: 'dom-2', oid: 's', tag: 'section', component: null, file: null, line: 12, col: null,
        children: [{
          domId: 'dom-3', oid: 'h', tag: 'h1', component: null, file: null, line: null, col: null,
          children: []
        }]
      }]
    }],
    pageURL: 'http://localhost:3000/shop?x=1#top',
    clientTimestampMs: START_MS
  }]);
});

test('tree shapes: transparency, numbering per reported parent, exclusions', () => {
  const cases = [
    ['three items in an unmarked list rise to the top, numbered',
      '<ul><li data-oid="i">1</li><li data-oid="i">2</li><li data-oid="i">3</li></ul>',
      'i[1/3] i[2/3] i[3/3]'],
    ['the same oid under different parents is not numbered',
      '<div data-oid="a"><p data-oid="x"></p></div><div data-oid="b"><p data-oid="x"></p></div>',
      'a(x) b(x)'],
    ['x, y, x numbers only the x nodes',
      '<p data-oid="x"></p><p data-oid="y"></p><p data-oid="x"></p>',
      'x[1/2] y x[2/2]'],
    ['siblings that meet through transparent wrappers are counted together',
      '<div data-oid="r"><div><span data-oid="c"></span></div><span data-oid="c"></span></div>',
      'r(c[1/2] c[2/2])'],
    ['overlays, deleted and move-hidden elements leave with their subtrees',
      '<div data-oid="keep"></div><div data-oid="gone" data-plivar-deleted="true"><p data-oid="kid"></p></div>' +
      '<div data-oid="hid" data-plivar-move-hidden="true"></div><div data-plivar-overlay="true"><p data-oid="o"></p></div>',
      'keep'],
    ['held-back replacements and clones are reported like other elements',
      '<p data-oid="r" data-plivar-replacement-hidden="true"></p><p data-oid="r" data-plivar-moved="true"></p>',
      'r[1/2] r[2/2]'],
    ['an empty data-oid is transparent',
      '<div data-oid=""><p data-oid="inner"></p></div>',
      'inner']
  ];
  for (const [name, html, expected] of cases) {
    const page = makePage(html);
    page.api.getDomTree();
    assert.equal(shape(lastTree(page).tree), expected, name);
  }
});

test('an instrumented body is the single root; a document without body sends nothing', () => {
  const page = makePage('<p data-oid="p"></p><p data-oid="p"></p>', { bodyAttributes: 'data-oid="body"' });
  page.api.getDomTree();
  assert.equal(shape(lastTree(page).tree), 'body(p[1/2] p[2/2])');
  assert.equal(lastTree(page).tree[0].tag, 'body');

  page.take();
  page.document.body.remove();
  page.api.getDomTree('t');
  assert.deepEqual(page.take(), []);
});

test('getDomTree carries the trace id it was given, and none without one', () => {
  const page = makePage('<p data-oid="p"></p>');
  page.api.getDomTree('trace-1');
  page.api.getDomTree('');
  page.api.getDomTree();
  const trees = page.take();
  assert.equal(trees[0].traceId, 'trace-1');
  assert.equal(trees[1].traceId, '');
  assert.equal('traceId' in trees[2], false);
});

test('page changes push one tree per frame, only when relevant', async () => {
  const page = makePage('<div id="plain" class="a"><p data-oid="p" class="x">text</p></div>');
  const plain = page.$('#plain');

  // Irrelevant: classes and styles of unmarked elements, text nodes, overlays.
  plain.className = 'b';
  page.byOid('p').style.color = 'red';
  page.byOid('p').firstChild.nodeValue = 'new text';
  page.byOid('p').appendChild(page.document.createTextNode('more'));
  page.api.highlightElement('p');
  const overlayChild = page.document.createElement('span');
  overlayChild.setAttribute('data-plivar-overlay', 'true');
  page.document.body.appendChild(overlayChild);
  await page.tick(100);
  assert.deepEqual(page.take(), []);

  // Ten additions within one frame: one tree, built when the frame comes.
  for (let i = 0; i < 10; i++) {
    const wrapper = page.document.createElement('div');
    wrapper.innerHTML = `<span data-oid="n${i}"></span>`;
    page.document.body.appendChild(wrapper);
    await page.flush();
  }
  page.document.body.lastElementChild.remove();
  await page.tick(16);
  const trees = page.take();
  assert.equal(trees.length, 1);
  assert.equal(shape(trees[0].tree), 'p n0 n1 n2 n3 n4 n5 n6 n7 n8');
  assert.equal('traceId' in trees[0], false);

  // Marked elements count: a local delete reports a tree without the element.
  page.api.deleteElement('n3');
  await page.tick(16);
  assert.equal(shape(lastTree(page).tree), 'p n0 n1 n2 n4 n5 n6 n7 n8');
});

test('undoing a local delete brings the element back into the reported tree', async () => {
  const page = makePage('<p data-oid="a"></p><p data-oid="b" style="display: flex"></p>');
  page.api.deleteElement('b');
  await page.tick(16);
  assert.equal(shape(lastTree(page).tree), 'a');
  assert.deepEqual(viaJSON(page.api.undo()), { success: true, type: 'delete' });
  await page.tick(16);
  assert.equal(shape(lastTree(page).tree), 'a b');
  assert.equal(page.byOid('b').style.display, 'flex');
});

test('an element hidden by a delete comes back once the page renders other content in it', async () => {
  // Three cards of one type: a saved delete of the second makes the page
  // rewrite it with the third's content and drop the last element; an
  // undo of the save rewrites it back and adds the last again.
  const page = makePage('<article data-oid="k1"><p data-oid="t1">One</p></article>' +
    '<article data-oid="k2"><p data-oid="t2">Two</p></article>' +
    '<article data-oid="k3"><p data-oid="t3">Three</p></article>');
  const [k1, k2, k3] = ['k1', 'k2', 'k3'].map((oid) => page.byOid(oid));
  page.api.getDomTree();
  page.api.deleteElement(k2.__plivarDomId);
  page.api.clearUndoHistory();
  await page.tick(16);
  page.take();
  const shownTexts = () => [...page.document.querySelectorAll('article')]
    .filter((card) => card.style.display !== 'none').map((card) => card.textContent);
  assert.deepEqual(shownTexts(), ['One', 'Three']);

  k2.firstElementChild.firstChild.nodeValue = 'Three';
  k3.remove();
  await page.tick(16);
  assert.deepEqual(shownTexts(), ['One', 'Three']);
  assert.equal(k2.hasAttribute('data-plivar-deleted'), false);
  assert.equal(shape(lastTree(page).tree), 'k1(t1) k2(t2)');

  k2.firstElementChild.firstChild.nodeValue = 'Two';
  const again = k1.cloneNode(true);
  again.firstElementChild.firstChild.nodeValue = 'Three';
  page.document.body.appendChild(again);
  await page.tick(16);
  assert.deepEqual(shownTexts(), ['One', 'Two', 'Three']);
});

test('after a restore of saved files a saved delete the page never rewrote shows again', async () => {
  // The page folded the saved delete and its undo into one update that left
  // the element as it was; a delete still in the local history stays hidden.
  const page = makePage('<p data-oid="a">A</p><p data-oid="b">B</p><p data-oid="c">C</p>');
  const [a, b, c] = ['a', 'b', 'c'].map((oid) => page.byOid(oid));
  a.style.display = 'inline';
  page.api.getDomTree();
  page.api.deleteElement(a.__plivarDomId);
  page.api.deleteElement(b.__plivarDomId);
  page.api.clearUndoHistory();
  page.api.deleteElement(c.__plivarDomId);
  c.remove();
  await page.tick(16);
  page.take();
  const waiting = page.api.awaitPageUpdate(0, 100);

  assert.equal(page.api.releaseSavedDeletes(), true);
  assert.deepEqual([a.style.display, b.style.display], ['inline', '']);
  assert.equal(a.hasAttribute('data-plivar-deleted') || b.hasAttribute('data-plivar-deleted'), false);
  await page.tick(16);
  assert.equal(shape(lastTree(page).tree), 'a b');
  // Showing them again is no update of the page's own.
  await page.tick(100);
  assert.equal(await waiting, false);
  assert.equal(page.api.releaseSavedDeletes(), false);

  const d = page.document.createElement('p');
  d.setAttribute('data-oid', 'd');
  page.document.body.appendChild(d);
  await page.flush();
  page.api.deleteElement('d');
  assert.equal(page.api.releaseSavedDeletes(), false);
  assert.equal(d.style.display, 'none');
});

test('after a restore of saved files an element takes back the className the page renders', async () => {
  // A component merges its own classes with its className prop
  // (tailwind-merge): "pt-6" written into its own classes is dropped by the
  // instance's "p-4", so the page renders the same string before the edit,
  // after it and after its undo, and never rewrites the class shown for it.
  const page = makePage('<div data-oid="panel" class="rounded-xl mt-8 p-4">A</div><p data-oid="b" class="mt-2">B</p><p data-oid="c" class="mt-2">C</p><p data-oid="d" class="mt-2">D</p><main data-oid="e" class="font-sans dark">E</main>');
  const [panel, b, c, d, e] = ['panel', 'b', 'c', 'd', 'e'].map((oid) => page.byOid(oid));
  panel.__reactProps$k3 = { className: 'rounded-xl mt-8 p-4', children: 'A' };
  b.__reactProps$k3 = { className: 'mt-2' };
  // "dark" comes from a theme script, not from the page's render.
  e.__reactProps$k3 = { className: 'font-sans' };
  page.api.getDomTree();
  page.api.setClassName(panel.__plivarDomId, 'rounded-xl mt-8 p-4 pt-6');
  page.api.setClassName(e.__plivarDomId, 'dark p-2');
  page.api.setClassName(b.__plivarDomId, 'mt-4');
  // The page rendered b's edit itself; c's page keeps no props on its nodes.
  b.__reactProps$k3 = { className: 'mt-4' };
  page.api.setClassName(c.__plivarDomId, 'mt-6');
  page.api.clearUndoHistory();
  // An edit not yet saved stays shown.
  d.__reactProps$k3 = { className: 'mt-2' };
  page.api.setClassName(d.__plivarDomId, 'mt-8');
  await page.tick(16);
  page.take();
  const waiting = page.api.awaitPageUpdate(0, 100);

  assert.equal(page.api.releaseSavedClassNames(), true);
  assert.deepEqual([panel, b, c, d, e].map((x) => x.getAttribute('class')), ['rounded-xl mt-8 p-4', 'mt-4', 'mt-6', 'mt-8', 'dark font-sans']);
  // Taking it back is no update of the page's own.
  await page.tick(100);
  assert.equal(await waiting, false);
  assert.equal(page.api.releaseSavedClassNames(), false);
});

test('after a save each element given a class takes back the page\'s own once React renders it anew', async () => {
  // A component's classes merged by tailwind-merge: the edit's "pb-4" was
  // written where the merge drops it, so React renders the same className
  // again and never writes the attribute; "b" renders the saved class; "c"
  // is not rendered again (yet); "d" has an edit not saved; "e" keeps no
  // props on its node.
  const page = makePage('<button data-oid="a" class="h-10 py-2">A</button><p data-oid="b" class="mt-2">B</p><p data-oid="c" class="mt-2">C</p><p data-oid="d" class="mt-2">D</p><p data-oid="e" class="mt-2">E</p>');
  const [a, b, c, d, e] = ['a', 'b', 'c', 'd', 'e'].map((oid) => page.byOid(oid));
  for (const [element, className] of [[a, 'h-10 py-2'], [b, 'mt-2'], [c, 'mt-2'], [d, 'mt-2']]) element.__reactProps$k3 = { className };
  page.api.getDomTree();
  page.api.setClassName(a.__plivarDomId, 'h-10 py-2 pb-4');
  page.api.setClassName(b.__plivarDomId, 'mt-4');
  page.api.setClassName(c.__plivarDomId, 'mt-6');
  page.api.setClassName(e.__plivarDomId, 'mt-8');
  page.api.clearUndoHistory();
  page.api.setClassName(d.__plivarDomId, 'mt-8');
  assert.equal(page.api.followSavedClassNames(), true);
  await page.tick(200);
  assert.deepEqual([a, b, c, d, e].map((x) => x.getAttribute('class')), ['h-10 py-2 pb-4', 'mt-4', 'mt-6', 'mt-8', 'mt-8'], 'nothing changes before React renders');

  // The update: React renders a and b anew (new props objects), writing
  // only b's changed className; d too, with its unsaved edit still shown.
  a.__reactProps$k3 = { className: 'h-10 py-2' };
  b.__reactProps$k3 = { className: 'mt-4' };
  d.__reactProps$k3 = { className: 'mt-2' };
  page.take();
  await page.tick(200);
  assert.deepEqual([a, b, c, d, e].map((x) => x.getAttribute('class')), ['h-10 py-2', 'mt-4', 'mt-6', 'mt-8', 'mt-8']);
  assert.equal(page.messages('domTree').length, 1, 'the host hears of the classes taken back');
  // Taking it back is no update of the page's own, and is done once.
  const waiting = page.api.awaitPageUpdate(0, 100);
  await page.tick(100);
  assert.equal(await waiting, false);
  assert.equal(page.api.releaseSavedClassNames(), true, 'c is still the edit\'s until a restore or its render');
});

test('an update that comes long after the save still brings the page\'s own classes back', async () => {
  // A machine busy compiling takes its time with the development server's
  // update; the edit's "pb-4", dropped by the merge, must not outlive it.
  const page = makePage('<button data-oid="a" class="h-10 py-2">A</button>');
  const a = page.byOid('a');
  a.__reactProps$k3 = { className: 'h-10 py-2' };
  page.api.getDomTree();
  page.api.setClassName(a.__plivarDomId, 'h-10 py-2 pb-4');
  page.api.clearUndoHistory();
  assert.equal(page.api.followSavedClassNames(), true);
  await page.tick(120000);
  assert.equal(a.getAttribute('class'), 'h-10 py-2 pb-4', 'nothing changes before React renders');

  a.__reactProps$k3 = { className: 'h-10 py-2' };
  await page.tick(2000);
  assert.equal(a.getAttribute('class'), 'h-10 py-2');
  assert.equal(page.clock.pending, 0, 'nothing is followed any more');
});

test('without animation frames the push falls back to a zero-delay timer', async () => {
  const page = makePage('', { inject: false });
  page.window.requestAnimationFrame = undefined;
  page.inject();
  const p = page.document.createElement('p');
  p.setAttribute('data-oid', 'late');
  page.document.body.appendChild(p);
  await page.flush();
  assert.deepEqual(page.take(), []);
  await page.tick(0);
  assert.equal(shape(lastTree(page).tree), 'late');
});

test('the page rewriting the selected element\'s classes pushes a tree; the host\'s own writes do not', async () => {
  const page = makePage('<h1 data-oid="title" class="text-red-500">Hi</h1><p data-oid="other" class="a">x</p>');
  const title = page.byOid('title');
  page.click(title);
  page.take();

  // A hot reload re-renders the selected heading with other classes.
  title.setAttribute('class', 'text-blue-500');
  await page.tick(16);
  assert.equal(page.messages('domTree').length, 1);
  page.take();

  // The host's own edit, its local undo and redo, the same string written
  // again and classes of an unselected element are nothing new.
  page.api.setClassName('dom-1', 'text-green-500');
  page.api.undo();
  page.api.redo();
  title.setAttribute('class', 'text-green-500');
  page.byOid('other').className = 'b';
  await page.tick(100);
  assert.equal(title.className, 'text-green-500');
  assert.deepEqual(page.take(), []);

  page.api.deselect();
  page.take();
  title.className = 'text-gray-500';
  await page.tick(100);
  assert.deepEqual(page.take(), []);
});

test('awaitPageUpdate answers whether the page changed by itself lately or does within the wait', async () => {
  const page = makePage('<p data-oid="a">One</p><p data-oid="b">Two</p>');
  // Nothing changed: false once the wait is over. The runtime's own
  // overlays (a selection) are no change of the page.
  page.click(page.byOid('a'));
  const quiet = settled(page.api.awaitPageUpdate(1000, 500));
  await page.tick(499);
  assert.equal(quiet.value, undefined);
  await page.tick(1);
  assert.equal(quiet.value, false);

  // A change within the wait answers at once.
  const waiting = settled(page.api.awaitPageUpdate(0, 2000));
  await page.tick(50);
  page.byOid('b').firstChild.nodeValue = 'Three';
  await page.flush();
  await page.flush();
  assert.equal(waiting.value, true);

  // A change 300 ms ago counts within a 1000 ms look back, not within 200.
  await page.tick(300);
  const recent = settled(page.api.awaitPageUpdate(1000, 0));
  const old = settled(page.api.awaitPageUpdate(200, 0));
  await page.tick(0);
  assert.deepEqual([recent.value, old.value], [true, false]);
  assert.equal(page.clock.pending, 0);
});

test('awaitPageUpdate waits past its time while the page holds its hot-update connection', async () => {
  const page = makePage('<p data-oid="a">One</p>');
  class FakeSocket {
    constructor(url) {
      this.url = new page.window.URL(url, page.window.location.href).href;
      this.readyState = 0;
    }
  }
  page.window.WebSocket = FakeSocket;
  page.injectChrome();
  // The chrome's style element is a change of the page; it is behind us.
  await page.tick(100);
  const other = new page.window.WebSocket('ws://localhost:3000/api/live');
  other.readyState = 1;
  assert.ok(other instanceof page.window.WebSocket);

  // No hot-update connection: false once the wait is over.
  const alone = settled(page.api.awaitPageUpdate(0, 500));
  await page.tick(500);
  assert.equal(alone.value, false);

  // The development server's socket, open: a slow update still comes.
  const hot = new page.window.WebSocket('/_next/hmr?id=7');
  hot.readyState = 1;
  const slow = settled(page.api.awaitPageUpdate(0, 500));
  await page.tick(5000);
  assert.equal(slow.value, undefined);
  page.byOid('a').firstChild.nodeValue = 'Two';
  await page.flush();
  await page.flush();
  assert.equal(slow.value, true);

  // The connection lost: the page cannot take the update, and the wait ends.
  await page.tick(1000);
  const lost = settled(page.api.awaitPageUpdate(0, 500));
  await page.tick(2000);
  assert.equal(lost.value, undefined);
  hot.readyState = 3;
  await page.tick(500);
  assert.equal(lost.value, false);
  assert.equal(page.clock.pending, 0);
});

test('an empty tree says why when the page threw or shows an error, and says it again when the error comes later', async () => {
  const thrown = (page, error) =>
    page.window.dispatchEvent(new page.window.ErrorEvent('error', { error, message: 'Uncaught ' + error.message }));
  const rejected = (page, reason) => {
    const event = new page.window.Event('unhandledrejection');
    event.reason = reason;
    page.window.dispatchEvent(event);
  };
  const cases = [
    ['an error thrown while rendering, before the runtime came; the first one counts',
      '', (page) => {
        thrown(page, new page.window.TypeError("Cannot read properties of undefined (reading 'user')\n    at Page"));
        thrown(page, new page.window.Error('The above error occurred in the <Page> component'));
      },
      "TypeError: Cannot read properties of undefined (reading 'user')"],
    ['a rejected promise nobody awaited', '', (page) => rejected(page, new page.window.Error('MissingSecret')),
      'Unhandled rejection: Error: MissingSecret'],
    ["the browser's ResizeObserver loop warnings are no page failure; the error thrown after them is", '',
      (page) => {
        for (const message of ['ResizeObserver loop completed with undelivered notifications.',
          'ResizeObserver loop limit exceeded']) {
          page.window.dispatchEvent(new page.window.ErrorEvent('error', { message, error: null }));
        }
        thrown(page, new page.window.Error('Designer boom'));
      },
      'Error: Designer boom'],
    ['a ResizeObserver loop warning alone explains nothing', '', (page) => page.window.dispatchEvent(
      new page.window.ErrorEvent('error', { message: 'ResizeObserver loop completed with undelivered notifications.' })),
      undefined],
    ['a thrown string', '', (page) => page.window.dispatchEvent(
      new page.window.ErrorEvent('error', { message: 'Uncaught boom' })), 'Uncaught boom'],
    ["the framework's own error page", '<div><h2>Application error: a client-side exception has occurred\n' +
      '  while loading localhost (see the browser console for more information).</h2></div>', () => {},
      'Application error: a client-side exception has occurred while loading localhost (see the browser console ' +
      'for more information).'],
    ['an empty page without an error', '<p>Nothing here</p>', () => {}, undefined],
    ['a resource that failed to load is no page error', '<img src="x.png">', (page) =>
      page.$('img').dispatchEvent(new page.window.Event('error')), undefined]
  ];
  for (const [name, html, act, expected] of cases) {
    const page = makePage(html, { inject: false });
    page.injectChrome();
    act(page);
    page.inject();
    page.api.getDomTree();
    const tree = lastTree(page);
    assert.deepEqual(tree.tree, [], name);
    assert.equal(tree.pageError, expected, name);
  }

  // A page with elements has nothing to explain.
  const shown = makePage('<p data-oid="p">Hi</p>', { inject: false });
  shown.injectChrome();
  thrown(shown, new shown.window.Error('later'));
  shown.inject();
  shown.api.getDomTree();
  assert.equal('pageError' in lastTree(shown), false);

  // The error comes after the empty page was reported: a new report follows.
  const late = makePage('<p data-oid="p">Hi</p>', { inject: false });
  late.injectChrome();
  late.inject();
  late.byOid('p').remove();
  await late.tick(16);
  assert.equal(lastTree(late).pageError, undefined);
  late.take();
  rejected(late, 'no session');
  await late.tick(16);
  assert.deepEqual(late.take().map((message) => [message.type, message.tree, message.pageError]),
    [['domTree', [], 'Unhandled rejection: no session']]);
});
