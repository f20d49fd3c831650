import test from 'node:test';
import assert from 'node:assert/strict';
import { makePage, START_MS } from './harness.mjs';

const LIST = `
  <main data-oid="main" data-file="app/page.tsx">
    <ul data-oid="list" data-file="app/list.tsx">
      <li data-oid="item" data-file="app/list.tsx">One</li>
      <li data-oid="item" data-file="app/list.tsx">Two</li>
      <li data-oid="item" data-file="app/list.tsx">Three</li>
    </ul>
    <button data-oid="buy" data-component="BuyButton" class="  px-2 rounded " style="background-color: rgb(1, 2, 3); color: rgb(4, 5, 6)">Buy</button>
    <p data-oid="plain">Plain <b>bold</b></p>
    <div id="empty">nothing here</div>
  </main>`;

test('a click selects the nearest instrumented element and reports it', () => {
  const page = makePage(LIST);
  page.setRect(page.byOid('buy'), { x: 10, y: 20, width: 120, height: 40 });
  let reachedPage = false;
  page.document.addEventListener('click', () => { reachedPage = true; });

  const event = page.click(page.byOid('buy'));
  assert.equal(event.defaultPrevented, true);
  assert.equal(reachedPage, false);
  assert.deepEqual(page.take(), [{
    type: 'elementSelected',
    domId: 'dom-1',
    oid: 'buy',
    tagName: 'BuyButton',
    className: '  px-2 rounded ',
    computedBackgroundColor: 'rgb(1, 2, 3)',
    computedTextColor: 'rgb(4, 5, 6)',
    viewportWidth: page.window.innerWidth,
    colorScheme: 'light',
    holdingVariants: '',
    rect: { x: 10, y: 20, width: 120, height: 40 },
    component: 'BuyButton'
  }]);
  assert.equal(page.shown('plivar-select-overlay'), true);
  assert.equal(page.overlay('plivar-select-overlay').style.left, '10px');
  assert.equal(page.overlay('plivar-select-overlay').style.width, '120px');
  // The label sits on the border: 18 px tall when unmeasured, 1 px overlap.
  assert.equal(page.overlay('plivar-select-label').style.top, '3px');

  // Clicking a child of an instrumented element selects that element; again posts again.
  page.click(page.$('b'));
  const again = page.take();
  assert.equal(again.length, 1);
  assert.equal(again[0].oid, 'plain');
  assert.equal(again[0].className, null);
  assert.equal(again[0].component, null);
  assert.equal(again[0].throughContent, true, 'the click landed on content without a source id');
});

test('a click tells the host before it draws the selection, so the host lookups need not wait for that layout', () => {
  const page = makePage(LIST);
  page.setRect(page.byOid('buy'), { x: 10, y: 20, width: 120, height: 40 });
  const handler = page.window.webkit.messageHandlers.plivar;
  const post = handler.postMessage;
  const drawnWhenPosted = [];
  handler.postMessage = (message) => {
    drawnWhenPosted.push(page.shown('plivar-select-overlay'));
    post(message);
  };

  page.click(page.byOid('buy'));
  assert.deepEqual(page.take().map((message) => message.type), ['elementSelected']);
  assert.deepEqual(drawnWhenPosted, [false]);
  assert.equal(page.shown('plivar-select-overlay'), true);
  assert.equal(page.overlay('plivar-select-overlay').style.left, '10px');
});

test('a selection says the width and colour scheme its classes are shown under', () => {
  // [root class, root data-theme, system prefers dark, scheme reported]
  const cases = [
    ['', null, false, 'light'],
    ['', null, true, 'dark'],
    ['dark', null, false, 'dark'],
    ['light', null, true, 'light'],
    ['', 'dark', false, 'dark'],
  ];
  for (const [rootClass, theme, prefersDark, expected] of cases) {
    const page = makePage(LIST);
    const root = page.document.documentElement;
    if (rootClass) root.classList.add(rootClass);
    if (theme) root.setAttribute('data-theme', theme);
    page.window.matchMedia = (query) => ({ matches: prefersDark && query === '(prefers-color-scheme: dark)' });
    page.click(page.byOid('buy'));
    const [message] = page.take();
    assert.equal(message.colorScheme, expected, JSON.stringify({ rootClass, theme, prefersDark }));
    assert.equal(message.viewportWidth, page.window.innerWidth);
  }
});

test('a resize or a switch of colour scheme reports the new conditions of the selection, once each', async () => {
  const page = makePage(LIST, { inject: false });
  const { window, document } = page;
  let prefersDark = false;
  const schemeListeners = [];
  window.matchMedia = (query) => ({
    get matches() { return prefersDark && query === '(prefers-color-scheme: dark)'; },
    addEventListener: (type, listener) => { if (type === 'change') schemeListeners.push(listener); }
  });
  page.inject();
  const resizeTo = (width) => {
    Object.defineProperty(window, 'innerWidth', { value: width, configurable: true });
    window.dispatchEvent(new window.Event('resize'));
  };
  const conditions = () => page.take().filter((m) => m.type === 'canvasConditionsChanged');

  resizeTo(700);
  assert.deepEqual(conditions(), [], 'nothing is selected yet');
  page.click(page.byOid('buy'));
  assert.equal(page.take()[0].viewportWidth, 700);

  resizeTo(700);
  assert.deepEqual(conditions(), [], 'the same width again is no change');
  resizeTo(900);
  assert.deepEqual(conditions(), [{ type: 'canvasConditionsChanged', domId: 'dom-1', oid: 'buy', viewportWidth: 900, colorScheme: 'light', holdingVariants: '' }]);

  document.documentElement.classList.add('dark');
  await page.flush();
  assert.deepEqual(conditions().map((m) => m.colorScheme), ['dark'], 'a theme switcher\'s root class');
  document.documentElement.classList.remove('dark');
  document.documentElement.setAttribute('data-theme', 'dark');
  await page.flush();
  assert.deepEqual(conditions(), [], 'data-theme keeps the page dark');
  document.documentElement.removeAttribute('data-theme');
  await page.flush();
  assert.deepEqual(conditions().map((m) => m.colorScheme), ['light']);
  prefersDark = true;
  schemeListeners.forEach((listener) => listener());
  assert.deepEqual(conditions().map((m) => m.colorScheme), ['dark'], 'the system preference');

  page.api.deselect();
  page.take();
  resizeTo(500);
  assert.deepEqual(conditions(), [], 'without a selection there is nothing to report');
});

test('a class-less element reports the colour it inherits, again whenever the page changes it', async () => {
  const page = makePage(`
    <main data-oid="main">
      <a data-oid="link" data-component="Link" href="/dashboard" class="block">
        <p data-oid="label">Inherited white text</p>
      </a>
    </main>`, { head: '<style>.text-white { color: #fff; } .bg-ink { background-color: rgb(15, 23, 42); }</style>' });
  const colours = () => page.take().filter((m) => m.type === 'computedColorsChanged');
  page.byOid('link').classList.add('text-white');
  page.click(page.byOid('label'));
  const [selected] = page.take();
  assert.equal(selected.className, null);
  assert.equal(selected.computedTextColor, 'rgb(255, 255, 255)', 'the colour in effect, not the page default');

  // An outside edit or an undo takes the link's colour away, then gives it back.
  page.byOid('link').classList.remove('text-white');
  await page.flush();
  const [dark] = colours();
  assert.deepEqual(dark, {
    type: 'computedColorsChanged',
    domId: selected.domId,
    oid: 'label',
    computedBackgroundColor: selected.computedBackgroundColor,
    computedTextColor: defaultTextColour(page)
  });
  page.byOid('link').classList.add('text-white');
  await page.flush();
  assert.deepEqual(colours().map((m) => m.computedTextColor), ['rgb(255, 255, 255)']);
  page.byOid('link').setAttribute('title', 'no style');
  page.byOid('main').setAttribute('class', 'bg-ink');
  await page.flush();
  assert.deepEqual(colours(), [], 'nothing the element shows changed');

  // A colour class of its own whose stylesheet comes later says nothing
  // until the page draws it (the host reads the class meanwhile).
  page.byOid('label').classList.add('text-coral');
  await page.flush();
  assert.deepEqual(colours(), []);
  const sheet = page.document.createElement('style');
  sheet.textContent = '.text-coral { color: rgb(255, 127, 80); }';
  page.document.head.appendChild(sheet);
  await page.flush();
  assert.deepEqual(colours().map((m) => m.computedTextColor), ['rgb(255, 127, 80)']);
  page.byOid('label').classList.remove('text-coral');
  await page.flush();
  assert.deepEqual(colours().map((m) => m.computedTextColor), ['rgb(255, 255, 255)'], 'inherited again, as after an undo');
  page.byOid('link').classList.replace('text-white', 'text-coral');
  await page.flush();
  assert.deepEqual(colours().map((m) => m.computedTextColor), ['rgb(255, 127, 80)'], 'inherited again');
  page.byOid('link').classList.replace('text-coral', 'text-white');
  await page.flush();
  colours();

  // A preview of the selection's own colour is no colour of the page's.
  page.api.previewStyle(selected.domId, 'color', 'rgb(1, 2, 3)');
  await page.flush();
  assert.deepEqual(colours(), []);
  page.api.clearStylePreviews();
  await page.flush();
  assert.deepEqual(colours(), []);

  page.api.deselect();
  page.take();
  page.byOid('link').classList.remove('text-white');
  await page.flush();
  assert.deepEqual(colours(), [], 'without a selection there is nothing to report');
});

// The colour of text nothing colours, as this page reports it.
function defaultTextColour(page) {
  const probe = page.document.createElement('span');
  page.document.body.appendChild(probe);
  const colour = page.window.getComputedStyle(probe).color;
  probe.remove();
  return colour;
}

test('repeated siblings are labelled as instances in amber, single elements in blue', () => {
  const page = makePage(LIST);
  page.click(page.byOid('item', 1));
  const label = page.overlay('plivar-select-label');
  assert.equal(label.textContent, 'Instance 2/3 \u00b7 List Item');
  assert.equal(label.style.color, 'rgb(17, 24, 39)');
  assert.match(page.overlay('plivar-select-overlay').style.border, /rgb\(245, 158, 11\)|#f59e0b/);

  page.click(page.byOid('list'));
  assert.equal(label.textContent, 'List');
  assert.equal(label.style.color, 'rgb(0, 0, 0)');
  assert.match(page.overlay('plivar-select-overlay').style.border, /rgb\(96, 165, 250\)|#60a5fa/);

  // A deleted sibling no longer counts; selecting it shows the count without a position.
  assert.equal(page.api.deleteElement('item'), true);
  page.click(page.byOid('item', 2));
  assert.equal(label.textContent, 'Instance 2/2 \u00b7 List Item');
  page.api.selectElement('item');
  assert.equal(label.textContent, 'Instance \u00b7 List Item');
});

test('the file-scope outline covers the outermost ancestor of the same file', () => {
  const page = makePage(LIST);
  page.setRect(page.byOid('list'), { x: 5, y: 6, width: 300, height: 90 });
  page.click(page.byOid('item', 0));
  assert.equal(page.shown('plivar-file-scope-overlay'), true);
  assert.equal(page.overlay('plivar-file-scope-overlay').style.width, '300px');

  page.click(page.byOid('plain'));
  assert.equal(page.shown('plivar-file-scope-overlay'), false);

  // selectElement leaves the outline to the next refresh.
  page.api.selectElement('main');
  assert.equal(page.shown('plivar-file-scope-overlay'), false);
  page.window.dispatchEvent(new page.window.Event('resize'));
  assert.equal(page.shown('plivar-file-scope-overlay'), true);
});

test('clicks outside instrumented elements deselect only when something is selected', () => {
  const page = makePage(LIST);
  let pageClicks = 0;
  page.document.addEventListener('click', () => { pageClicks++; });

  const first = page.click(page.document.body);
  assert.equal(first.defaultPrevented, false);
  assert.deepEqual(page.take(), []);

  page.click(page.byOid('buy'));
  page.take();
  page.click(page.document.body);
  assert.deepEqual(page.take(), [{ type: 'elementDeselected' }]);
  assert.equal(page.shown('plivar-select-overlay'), false);
  assert.equal(page.shown('plivar-select-label'), false);
  assert.equal(pageClicks, 2);
});

test('Escape deselects and always reports it; Enter asks for a text edit', () => {
  const page = makePage(LIST);
  page.key('Escape');
  assert.deepEqual(page.take(), [{ type: 'elementDeselected' }]);

  page.click(page.byOid('buy'));
  page.take();
  const enter = page.key('Enter', page.document.body, { shiftKey: true });
  assert.equal(enter.defaultPrevented, true);
  assert.deepEqual(page.take(), [{
    type: 'textEditRequested', domId: 'dom-1', oid: 'buy', oldText: 'Buy', clientTimestampMs: START_MS
  }]);

  // With a modifier the key belongs to the page.
  for (const modifier of ['metaKey', 'ctrlKey', 'altKey']) {
    assert.equal(page.key('Enter', page.document.body, { [modifier]: true }).defaultPrevented, false);
  }
  assert.deepEqual(page.take(), []);

  page.key('Escape');
  assert.deepEqual(page.take(), [{ type: 'elementDeselected' }]);
  assert.equal(page.shown('plivar-select-overlay'), false);
});

test('hover reports each new element once and labels it with its size', () => {
  const page = makePage(LIST);
  const buy = page.byOid('buy');
  page.setRect(buy, { x: 10, y: 40, width: 120.4, height: 39.6 });

  page.mouse('mousemove', buy);
  page.mouse('mousemove', buy);
  assert.deepEqual(page.take(), [{
    type: 'elementHovered', domId: 'dom-1', oid: 'buy',
    rect: { x: 10, y: 40, width: 120.4, height: 39.6 }, tag: 'BuyButton'
  }]);
  assert.equal(page.overlay('plivar-hover-label').textContent, 'BuyButton (120\u00d740)');
  assert.equal(page.overlay('plivar-hover-label').style.top, '22px');

  // After a scroll the label shows the name alone.
  page.document.dispatchEvent(new page.window.Event('scroll'));
  assert.equal(page.overlay('plivar-hover-label').textContent, 'BuyButton');

  // Moving onto the selected element or off instrumented elements hides it.
  page.click(buy);
  page.take();
  page.mouse('mousemove', buy);
  assert.equal(page.shown('plivar-hover-overlay'), false);
  page.mouse('mousemove', page.byOid('plain'));
  assert.equal(page.shown('plivar-hover-overlay'), true);
  page.mouse('mousemove', page.document.body);
  assert.equal(page.shown('plivar-hover-overlay'), false);
  assert.deepEqual(page.take().map((m) => m.oid), ['plain']);
});

test('highlightElement shows the hover overlay without posting; clearHighlight hides it', () => {
  const page = makePage(LIST);
  page.api.highlightElement('buy');
  assert.equal(page.shown('plivar-hover-overlay'), true);
  assert.equal(page.overlay('plivar-hover-label').textContent, 'BuyButton (0\u00d70)');
  page.api.highlightElement('missing');
  page.api.clearHighlight();
  assert.equal(page.shown('plivar-hover-overlay'), false);
  assert.equal(page.shown('plivar-hover-label'), false);
  assert.deepEqual(page.posted, []);
});

test('a selected element removed by the page loses its overlays without a message', async () => {
  const page = makePage(LIST);
  page.click(page.byOid('buy'));
  page.mouse('mousemove', page.byOid('plain'));
  page.take();
  page.byOid('buy').remove();
  await page.flush();
  assert.equal(page.shown('plivar-select-overlay'), false);
  assert.equal(page.shown('plivar-select-label'), false);
  assert.deepEqual(page.take(), []);
  // The removal itself is a tree change, reported on the next frame.
  await page.tick(16);
  assert.deepEqual(page.take().map((m) => m.type), ['domTree']);
});

test('interactive mode hands input to the page while the API keeps working', () => {
  const page = makePage(LIST);
  page.click(page.byOid('buy'));
  page.take();

  page.api.setMode('interactive');
  assert.deepEqual(page.take(), [{ type: 'elementDeselected' }]);
  assert.ok(page.document.body.classList.contains('plivar-interactive'));
  assert.equal(page.shown('plivar-select-overlay'), false);

  assert.equal(page.click(page.byOid('buy')).defaultPrevented, false);
  page.mouse('mousemove', page.byOid('plain'));
  page.key('Escape');
  assert.deepEqual(page.take(), []);

  page.api.selectElement('buy');
  assert.deepEqual(page.take().map((m) => m.type), ['elementSelected']);
  assert.equal(page.key('Enter').defaultPrevented, false);
  assert.deepEqual(page.take(), []);

  // Switching again still reports a deselection.
  page.api.setMode('interactive');
  assert.deepEqual(page.take(), [{ type: 'elementDeselected' }]);

  page.api.setMode('edit');
  assert.equal(page.document.body.classList.contains('plivar-interactive'), false);
  assert.deepEqual(page.take(), []);
  assert.equal(page.click(page.byOid('buy')).defaultPrevented, true);
});

test('deselect and scrollToElement', () => {
  const page = makePage(LIST);
  page.api.selectElement('buy');
  page.take();
  page.api.deselect();
  assert.deepEqual(page.take(), [{ type: 'elementDeselected' }]);
  assert.equal(page.shown('plivar-select-overlay'), false);

  page.api.scrollToElement('plain');
  page.api.scrollToElement('missing');
  assert.equal(page.scrolled.length, 1);
  assert.equal(page.scrolled[0].element, page.byOid('plain'));
  assert.deepEqual({ ...page.scrolled[0].arg }, { behavior: 'smooth', block: 'center' });
});

test('the boxes follow the pointer out of the page, a page shown again from the cache, and a late web font', async () => {
  const page = makePage(LIST, { inject: false });
  const fonts = new page.window.EventTarget();
  page.document.fonts = fonts;
  page.inject();
  const buy = page.byOid('buy');
  const plain = page.byOid('plain');
  page.setRect(buy, { x: 10, y: 20, width: 120, height: 40 });
  page.setRect(plain, { x: 10, y: 80, width: 200, height: 20 });

  // Hovering, then leaving the page for the application's widgets.
  page.mouse('mousemove', plain, { x: 20, y: 85 });
  assert.equal(page.shown('plivar-hover-overlay'), true);
  page.mouse('mouseout', plain, { x: 20, y: 85, relatedTarget: page.byOid('main') });
  assert.equal(page.shown('plivar-hover-overlay'), true, 'still over the page');
  page.mouse('mouseout', plain, { x: 20, y: 85, relatedTarget: null });
  assert.equal(page.shown('plivar-hover-overlay'), false);
  assert.equal(page.shown('plivar-hover-label'), false);

  // A web font arrives and moves the selected button.
  page.click(buy);
  page.take();
  page.setRect(buy, { x: 10, y: 50, width: 140, height: 44 });
  fonts.dispatchEvent(new page.window.Event('loadingdone'));
  const box = page.overlay('plivar-select-overlay').style;
  assert.deepEqual([box.top, box.width], ['50px', '140px']);

  // Shown again from the back-forward cache: nothing selected any more.
  const shown = new page.window.Event('pageshow');
  shown.persisted = true;
  page.window.dispatchEvent(shown);
  assert.equal(page.shown('plivar-select-overlay'), false);
  assert.equal(page.shown('plivar-file-scope-overlay'), false);
  assert.deepEqual(page.take().map((message) => message.type), ['elementDeselected']);
});

// A class whose variant tests the element itself counts where the element
// as rendered matches its rule: the host hears those variants with the
// selection, and again when the element changes so that another set holds.
test('the variants of the selection\'s classes that hold for it are reported, and reported again when they change', async () => {
  const page = makePage(`
    <style>
      .data-\\[state\\=open\\]\\:font-bold[data-state="open"] { font-weight: 700 }
      .hover\\:p-4:hover { padding: 1rem }
      .\\[\\&\\>svg\\]\\:size-4>svg { width: 1rem }
      @media screen { .aria-expanded\\:px-4[aria-expanded="true"] { padding-inline: 1rem } }
      @media print { .data-\\[state\\=closed\\]\\:p-1[data-state="closed"] { padding: 0 } }
    </style>
    <button data-oid="menu" class="p-2 data-[state=open]:font-bold hover:p-4 [&>svg]:size-4 aria-expanded:px-4 data-[state=closed]:p-1" data-state="open">Menu</button>`,
  { inject: false });
  // WebKit has CSS.escape; jsdom does not.
  page.window.CSS = { escape: (text) => text.replace(/[^\w-]/g, (ch) => '\\' + ch) };
  page.window.matchMedia = (query) => ({ matches: query === 'screen', addEventListener: () => {} });
  page.inject();
  const button = page.byOid('menu');
  page.click(button);
  assert.equal(page.take()[0].holdingVariants, 'data-[state=open]:', 'a pointer state and a rule for a child do not count');

  button.setAttribute('data-state', 'closed');
  button.setAttribute('aria-expanded', 'true');
  await page.flush();
  const changed = page.take().filter((m) => m.type === 'canvasConditionsChanged');
  assert.deepEqual(changed.map((m) => m.holdingVariants), ['aria-expanded:'], 'a rule under a media query counts where the query holds');
});
