import test from 'node:test';
import assert from 'node:assert/strict';
import { flush, makePage } from './harness.mjs';

const OVERLAY_IDS = [
  'plivar-hover-overlay', 'plivar-hover-label', 'plivar-select-overlay', 'plivar-select-label',
  'plivar-insertion-line', 'plivar-container-highlight', 'plivar-file-scope-overlay',
  'plivar-snap-guide-0', 'plivar-snap-guide-1', 'plivar-snap-guide-2', 'plivar-snap-guide-3',
  'plivar-snap-guide-4', 'plivar-snap-guide-5', 'plivar-text-editor'
];

const API = [
  'selectElement', 'deselect', 'scrollToElement', 'getDomTree', 'highlightElement', 'clearHighlight',
  'setDragEnabled', 'setMode', 'beginTextEditing', 'cancelTextEditing', 'keysHandedOver', 'startObservedNavigation',
  'whenRouterReady', 'prefetchRoutes', 'warmRoutes', 'awaitPageUpdate', 'releaseSavedDeletes', 'releaseSavedClassNames', 'followSavedClassNames', 'applyProvisionalStyles', 'previewStyle',
  'clearStylePreviews', 'setDragFileScope', 'moveElement', 'setClassName', 'setTextContent',
  'undo', 'redo', 'clearUndoHistory', 'startOptimisticMove', 'settleOptimisticMoves',
  'abortOptimisticMove', 'cloneMove', 'insertElement', 'copyElement', 'deleteElement', 'className',
  'removeInsertedPlaceholders'
];

test('installation creates hidden overlays, the style rules and the API in order', () => {
  const page = makePage('<div data-oid="a">A</div>');
  for (const id of OVERLAY_IDS) {
    const element = page.overlay(id);
    assert.ok(element, id);
    assert.equal(element.getAttribute('data-plivar-overlay'), 'true', id);
    assert.equal(element.parentElement, page.document.documentElement, id);
    assert.equal(element.style.display, 'none', id);
    assert.equal(element.style.position, 'fixed', id);
  }
  assert.equal(page.overlay('plivar-container-highlight').style.zIndex, '2147483646');
  assert.equal(page.overlay('plivar-select-overlay').style.zIndex, '2147483647');
  assert.equal(page.overlay('plivar-hover-overlay').style.pointerEvents, 'none');
  assert.notEqual(page.overlay('plivar-text-editor').style.pointerEvents, 'none');

  const styles = [...page.document.documentElement.children].filter((e) => e.tagName === 'STYLE');
  assert.equal(styles.length, 1);
  assert.equal(styles[0].textContent, [
    'html:not([data-plivar-page-error]) nextjs-portal { display: none !important; }',
    'html[data-plivar-error-dialog] > [data-plivar-overlay]:not(textarea) { display: none !important; }',
    'body:not(.plivar-interactive) * { user-select: none !important; -webkit-user-select: none !important; }',
    'body:not(.plivar-interactive) ::selection { background: transparent !important; }'
  ].join('\n'));

  assert.deepEqual(Object.keys(page.api), API);
  assert.equal(page.posted.length, 0);
});

test('a second injection into the same document changes nothing', () => {
  const page = makePage('<div data-oid="a">A</div>');
  const api = page.api;
  page.inject();
  assert.equal(page.api, api);
  for (const id of OVERLAY_IDS) {
    assert.equal(page.document.querySelectorAll(`#${id}`).length, 1, id);
  }
  assert.equal(page.document.querySelectorAll('html > style').length, 1);
});

test('DOM ids count in base 36 and stay with their element', () => {
  const items = Array.from({ length: 40 }, (_, i) => `<p data-oid="p${i}">${i}</p>`).join('');
  const page = makePage(items);
  page.api.getDomTree();
  const [tree] = page.messages('domTree');
  const ids = tree.tree.map((node) => node.domId);
  assert.equal(ids[0], 'dom-1');
  assert.equal(ids[9], 'dom-a');
  assert.equal(ids[35], 'dom-10');
  assert.equal(new Set(ids).size, 40);
  assert.equal(page.byOid('p9').__plivarDomId, 'dom-a');

  page.api.getDomTree();
  const again = page.messages('domTree')[1].tree.map((node) => node.domId);
  assert.deepEqual(again, ids);
});

test('elements resolve by DOM id while connected, else by data-oid', () => {
  const page = makePage('<div data-oid="card">one</div><div data-oid="card">two</div>');
  page.api.selectElement('card');
  const first = page.take()[0];
  assert.equal(first.type, 'elementSelected');
  assert.equal(first.domId, 'dom-1');
  assert.equal(page.byOid('card', 0).__plivarDomId, 'dom-1');
  assert.equal(page.byOid('card', 1).__plivarDomId, undefined);

  page.api.selectElement('dom-1');
  assert.equal(page.take()[0].domId, 'dom-1');

  // A removed element's id no longer resolves; nothing is selected or posted.
  page.byOid('card', 0).remove();
  page.api.selectElement('dom-1');
  assert.deepEqual(page.take(), []);
  assert.equal(page.api.className('dom-1'), null);
  // Its oid now finds the remaining element, which gets a fresh id.
  page.api.selectElement('card');
  assert.equal(page.take()[0].domId, 'dom-2');
});

test('display names follow data-component, then the tag table, then the tag', () => {
  const cases = [
    ['<div data-oid="x" data-component="Card">c</div>', 'Card'],
    ['<div data-oid="x" data-component="">c</div>', 'Container'],
    ['<section data-oid="x">c</section>', 'Container'],
    ['<nav data-oid="x">c</nav>', 'Container'],
    ['<h4 data-oid="x">c</h4>', 'Heading'],
    ['<p data-oid="x">c</p>', 'Paragraph'],
    ['<span data-oid="x">c</span>', 'Text'],
    ['<a data-oid="x">c</a>', 'Link'],
    ['<img data-oid="x">', 'Image'],
    ['<button data-oid="x">c</button>', 'Button'],
    ['<textarea data-oid="x"></textarea>', 'Text Area'],
    ['<select data-oid="x"></select>', 'Dropdown'],
    ['<ol data-oid="x"></ol>', 'List'],
    ['<ul><li data-oid="x">c</li></ul>', 'List Item'],
    ['<table><tbody><tr><th data-oid="x">c</th></tr></tbody></table>', 'Cell'],
    ['<label data-oid="x">c</label>', 'Label'],
    ['<svg data-oid="x"></svg>', 'Icon'],
    ['<video data-oid="x"></video>', 'video'],
    ['<my-widget data-oid="x"></my-widget>', 'my-widget']
  ];
  for (const [html, name] of cases) {
    const page = makePage(html);
    page.api.selectElement('x');
    assert.equal(page.take()[0].tagName, name, html);
    assert.equal(page.overlay('plivar-select-label').textContent, name, html);
  }
});

test('without a message handler nothing is posted and nothing throws', () => {
  const page = makePage('<p data-oid="a">A</p>', { handler: false });
  page.api.selectElement('a');
  page.api.getDomTree('t');
  page.key('Escape');
  assert.equal(page.overlay('plivar-select-overlay').style.display, 'none');
});

test('the chrome style is added once, to the head or the document element', () => {
  const page = makePage('', { inject: false });
  page.injectChrome();
  page.injectChrome();
  const styles = page.document.querySelectorAll('#plivar-canvas-chrome');
  assert.equal(styles.length, 1);
  assert.equal(styles[0].parentElement, page.document.head);
  assert.match(styles[0].textContent, /html, body { overscroll-behavior: auto !important;/);
  assert.match(styles[0].textContent, /\*::-webkit-scrollbar/);

  const headless = makePage('', { inject: false });
  headless.document.head.remove();
  headless.injectChrome();
  assert.equal(headless.document.getElementById('plivar-canvas-chrome').parentElement,
    headless.document.documentElement);
});

test('the dev server overlay shows only while it reports an error, and its dialog keeps the runtime\'s overlays off it', async () => {
  const page = makePage('<div data-oid="a">A</div>');
  const root = page.document.documentElement;
  const portal = page.document.createElement('nextjs-portal');
  page.document.body.appendChild(portal);
  const shadow = portal.attachShadow({ mode: 'open' });
  shadow.innerHTML = '<div data-nextjs-toast>N</div>';
  await flush();
  assert.equal(root.hasAttribute('data-plivar-page-error'), false, 'the tool badge alone stays hidden');

  // The error dialog opens inside the shadow root.
  const dialog = page.document.createElement('div');
  dialog.setAttribute('data-nextjs-dialog', '');
  shadow.appendChild(dialog);
  await flush();
  assert.equal(root.getAttribute('data-plivar-page-error'), 'true');
  assert.equal(root.getAttribute('data-plivar-error-dialog'), 'true', 'the dialog covers the page');

  dialog.remove();
  await flush();
  assert.equal(root.hasAttribute('data-plivar-page-error'), false);
  assert.equal(root.hasAttribute('data-plivar-error-dialog'), false);

  // The badge that opens the reported issues counts too, but covers nothing.
  shadow.innerHTML = '<button data-issues data-issues-open>1 Issue</button>';
  await flush();
  assert.equal(root.getAttribute('data-plivar-page-error'), 'true');
  assert.equal(root.hasAttribute('data-plivar-error-dialog'), false);
  assert.equal(page.posted.length, 0, 'the overlay is the page\'s own business: nothing reaches the application');
});

test('an overlay that attaches its shadow root later is still watched', async () => {
  const page = makePage('<div data-oid="a">A</div>');
  const portal = page.document.createElement('nextjs-portal');
  page.document.body.appendChild(portal);
  await flush();
  const shadow = portal.attachShadow({ mode: 'open' });
  shadow.innerHTML = '<div data-nextjs-dialog-overlay></div>';
  await page.tick(250);
  assert.equal(page.document.documentElement.getAttribute('data-plivar-page-error'), 'true');
  assert.equal(page.clock.pending, 0, 'no timer once the root is there');
});
