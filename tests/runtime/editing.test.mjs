import test from 'node:test';
import assert from 'node:assert/strict';
import { makePage, START_MS, viaJSON } from './harness.mjs';

const PAGE = `
  <section data-oid="box" class="p-4">
    <h1 data-oid="title" style="color: rgb(10, 20, 30)">Hello <b data-oid="bold">world</b></h1>
    <p data-oid="two">first<br>second</p>
    <p data-oid="blank">   </p>
    <button data-oid="buy" class="btn" style="display: flex">  Buy  </button>
    <ul data-oid="list"><li data-oid="li1">1</li><li data-oid="li2">2</li></ul>
  </section>`;

function editor(page) {
  return page.overlay('plivar-text-editor');
}

test('only an element with exactly one non-blank text node can be edited', () => {
  const cases = [
    ['title', true],   // a text node and a bold child with its own text
    ['bold', true],
    ['two', false],    // two non-blank text nodes
    ['blank', false],  // none
    ['list', false]
  ];
  for (const [oid, editable] of cases) {
    const page = makePage(PAGE);
    page.click(page.byOid(oid));
    page.take();
    const enter = page.key('Enter');
    const requests = page.messages('textEditRequested');
    assert.equal(requests.length, editable ? 1 : 0, oid);
    assert.equal(enter.defaultPrevented, editable, oid);
    assert.equal(page.api.beginTextEditing(oid, 'x'), editable, oid);
  }
});

test('a double-click on the selected element asks for a text edit with its current text', () => {
  const page = makePage(PAGE);
  const title = page.byOid('title');
  page.mouse('dblclick', title);
  assert.deepEqual(page.take(), []);

  page.click(title);
  page.take();
  const event = page.mouse('dblclick', title);
  assert.equal(event.defaultPrevented, true);
  assert.deepEqual(page.take(), [{
    type: 'textEditRequested', domId: title.__plivarDomId, oid: 'title', oldText: 'Hello ', clientTimestampMs: START_MS
  }]);
  // The editor is opened by the application, not by the request.
  assert.equal(editor(page).style.display, 'none');
});

test('beginTextEditing opens the editor over the element with the given text', () => {
  const page = makePage(PAGE);
  const title = page.byOid('title');
  page.setRect(title, { x: 12, y: 30, width: 100, height: 20 });
  assert.equal(page.api.beginTextEditing('title', 'Hi '), true);
  const box = editor(page);
  assert.equal(box.value, 'Hi ');
  assert.equal(box.style.display, 'block');
  assert.equal(page.document.activeElement, box);
  assert.equal(page.shown('plivar-select-overlay'), true);
  // Opening posts only that the keyboard is in a text editor; a second
  // edit, interactive mode and unknown ids are refused.
  assert.deepEqual(page.take(), [{ type: 'textFocusEntered', clientTimestampMs: START_MS }]);
  assert.equal(page.api.beginTextEditing('bold', 'x'), false);
  assert.equal(page.api.cancelTextEditing(), true);
  assert.equal(page.api.cancelTextEditing(), false);
  assert.equal(page.api.beginTextEditing('missing', 'x'), false);
  page.api.setMode('interactive');
  assert.equal(page.api.beginTextEditing('title', 'x'), false);
});

test('the editor takes the place, font, colour and width of the text it edits', () => {
  // A light text on a dark section, narrower than any fixed minimum.
  const page = makePage(`
    <section data-oid="dark" style="background-color: rgb(15, 23, 42)">
      <div data-oid="clear" style="background-color: rgba(0, 0, 0, 0)">
        <p data-oid="note" style="color: rgb(226, 232, 240); font-size: 13px; font-family: Inter;
           font-weight: 600; line-height: 18px; letter-spacing: 0.5px; text-align: center;
           padding: 4px 6px 2px 8px; border-top-left-radius: 3px">Short</p>
      </div>
    </section>
    <p data-oid="plain">Plain</p>`);
  page.setRect(page.byOid('note'), { x: 40, y: 50, width: 60, height: 24 });
  assert.equal(page.api.beginTextEditing('note', 'Short'), true);
  const s = editor(page).style;
  const expected = {
    left: '40px', top: '50px', width: '60px', minHeight: '24px',
    color: 'rgb(226, 232, 240)', caretColor: 'rgb(226, 232, 240)',
    fontSize: '13px', fontFamily: 'Inter', fontWeight: '600', lineHeight: '18px', letterSpacing: '0.5px',
    textAlign: 'center', paddingTop: '4px', paddingRight: '6px', paddingBottom: '2px', paddingLeft: '8px',
    borderTopLeftRadius: '3px',
    // The first colour painted behind the text covers the old text.
    backgroundColor: 'rgb(15, 23, 42)'
  };
  for (const [name, value] of Object.entries(expected)) assert.equal(s[name], value, name);
  // One row when measured, not a text area's default two.
  assert.equal(editor(page).rows, 1);
  assert.doesNotMatch(s.background, /gradient/);
  page.api.cancelTextEditing();

  // Nothing painted behind it: the canvas's white.
  page.setRect(page.byOid('plain'), { x: 0, y: 0, width: 200, height: 20 });
  page.api.beginTextEditing('plain', 'Plain');
  assert.equal(editor(page).style.backgroundColor, 'rgb(255, 255, 255)');
  assert.equal(editor(page).style.width, '200px');
});

test('the overlays come back after the page renders the whole document anew', async () => {
  const page = makePage(PAGE);
  // What React does when it renders the document root on the client: every
  // node under <html> it does not own goes, except scripts and styles.
  const html = page.document.documentElement;
  for (const node of [...html.children]) {
    if (!['HEAD', 'BODY', 'SCRIPT', 'STYLE'].includes(node.tagName)) node.remove();
  }
  assert.equal(editor(page), null);
  await page.flush();
  assert.equal(page.api.beginTextEditing('title', 'Hi '), true);
  assert.equal(page.shown('plivar-text-editor'), true);
  assert.equal(page.document.activeElement, editor(page));
  assert.equal(page.shown('plivar-select-overlay'), true);
});

test('committing and cancelling the editor', async (t) => {
  await t.test('Enter commits a change and reports it', () => {
    const page = makePage(PAGE);
    page.api.beginTextEditing('title', 'Hello ');
    editor(page).value = 'Howdy ';
    const enter = page.key('Enter', editor(page));
    assert.equal(enter.defaultPrevented, true);
    assert.equal(page.byOid('title').firstChild.nodeValue, 'Howdy ');
    assert.equal(page.byOid('title').textContent, 'Howdy world');
    assert.deepEqual(page.messages('actionApplied'), [{
      type: 'actionApplied', actionType: 'textEdit', domId: 'dom-1', oid: 'title',
      oldText: 'Hello ', newText: 'Howdy ', clientTimestampMs: START_MS
    }]);
    assert.equal(editor(page).style.display, 'none');
    assert.equal(editor(page).value, '');
    assert.deepEqual(viaJSON(page.api.undo()), { success: true, type: 'textEdit' });
    assert.equal(page.byOid('title').firstChild.nodeValue, 'Hello ');
  });

  await t.test('an initial text committed unchanged from the page text posts nothing', () => {
    const page = makePage(PAGE);
    page.api.beginTextEditing('title', 'Draft');
    assert.equal(editor(page).value, 'Draft');
    editor(page).value = 'Hello ';
    page.key('Enter', editor(page));
    assert.deepEqual(page.messages('actionApplied'), []);
    assert.equal(page.api.undo(), null);
  });

  await t.test('Escape closes without a message; Shift+Enter stays in the editor', () => {
    // Shift+Enter breaks the line only where the element shows line breaks.
    for (const [whiteSpace, breaksLine] of [['', false], ['normal', false], ['pre-line', true], ['pre-wrap', true]]) {
      const page = makePage(PAGE);
      page.byOid('title').style.whiteSpace = whiteSpace;
      let pageKeys = 0;
      page.document.body.addEventListener('keydown', () => { pageKeys++; });
      page.api.beginTextEditing('title', 'Hello ');
      editor(page).value = 'changed';
      const shiftEnter = page.key('Enter', editor(page), { shiftKey: true });
      assert.equal(shiftEnter.defaultPrevented, !breaksLine, whiteSpace);
      assert.equal(editor(page).style.display, 'block');
      page.key('a', editor(page));
      const escape = page.key('Escape', editor(page));
      assert.equal(escape.defaultPrevented, true);
      assert.equal(editor(page).style.display, 'none');
      assert.equal(page.byOid('title').firstChild.nodeValue, 'Hello ');
      assert.deepEqual(page.messages('actionApplied'), []);
      assert.equal(pageKeys, 0);
    }
  });

  await t.test('the element shows the text as it is typed, so the page makes room for it; a cancel takes it back', async () => {
    const page = makePage(PAGE);
    const title = page.byOid('title');
    const type = (text) => {
      editor(page).value = text;
      editor(page).dispatchEvent(new page.window.Event('input', { bubbles: true }));
    };
    page.api.beginTextEditing('title', 'Hello ');
    page.take();
    let pageChanged;
    page.api.awaitPageUpdate(0, 1000).then((changed) => { pageChanged = changed; });
    type('Hello there, a sentence longer than its line ');
    assert.equal(title.textContent, 'Hello there, a sentence longer than its line world');
    // The draft is the editor's own: no page update, no tree for the host.
    await page.tick(1000);
    assert.equal(pageChanged, false);
    assert.deepEqual(page.take(), []);
    page.key('Escape', editor(page));
    assert.equal(title.firstChild.nodeValue, 'Hello ');

    page.api.beginTextEditing('title', 'Hello ');
    type('Howdy ');
    page.key('Enter', editor(page));
    assert.equal(title.firstChild.nodeValue, 'Howdy ');
    assert.deepEqual(page.messages('actionApplied').map((m) => [m.oldText, m.newText]), [['Hello ', 'Howdy ']]);
  });

  // The application's side of closing: it answers how many key presses it
  // has handed the page; the page counts the ones it received (chrome.js
  // counts trusted events only, so the tests set its count).
  const received = (page, count) => { page.window.__plivarKeysReceived = count; };
  const answer = (page, count) => page.api.keysHandedOver(count);

  await t.test('losing focus or a press outside commits once every key handed over has arrived', async () => {
    const page = makePage(PAGE);
    received(page, 3);
    page.api.beginTextEditing('title', 'One ');
    page.mouse('mousedown', editor(page));
    assert.equal(editor(page).style.display, 'block');
    assert.deepEqual(page.messages('keyCountRequested'), []);
    const press = page.mouse('mousedown', page.byOid('list'));
    // The editor keeps the keyboard and asks how many keys are on their way.
    assert.equal(press.defaultPrevented, true);
    assert.equal(page.messages('keyCountRequested').length, 1);
    assert.equal(answer(page, 3), true);
    assert.equal(page.byOid('title').firstChild.nodeValue, 'One ');
    assert.equal(page.messages('actionApplied').length, 1);
    assert.equal(editor(page).style.display, 'none');
    assert.equal(answer(page, 3), false, 'an answer without a closing editor');

    page.api.beginTextEditing('bold', 'there');
    editor(page).blur();
    assert.equal(page.messages('keyCountRequested').length, 2);
    answer(page, 3);
    assert.equal(page.byOid('bold').textContent, 'there');
    assert.equal(page.messages('actionApplied').length, 2);
    assert.equal(page.clock.pending, 0);
  });

  await t.test('keys still on their way when the press came are waited for, each one after its text is in', async () => {
    const page = makePage(PAGE);
    received(page, 10);
    page.api.beginTextEditing('title', 'Fast');
    page.mouse('mousedown', page.byOid('list'));
    page.click(page.byOid('list'));
    answer(page, 13);
    for (const [count, text] of [[11, 'Fast t'], [12, 'Fast ty'], [13, 'Fast typ']]) {
      await page.tick(1000);
      assert.equal(editor(page).style.display, 'block', text);
      received(page, count);
      page.key(text.at(-1), editor(page));
      editor(page).value = text;
      await page.tick(0);
    }
    assert.equal(editor(page).style.display, 'none');
    assert.deepEqual(page.messages('actionApplied').map((m) => m.newText), ['Fast typ']);
    assert.equal(page.messages('elementSelected').at(-1).oid, 'list');
    // A cancel that comes once the user clicked away commits all the same;
    // a press back inside keeps the editor open.
    page.api.beginTextEditing('bold', 'bolder');
    editor(page).blur();
    page.api.cancelTextEditing();
    assert.equal(page.byOid('bold').textContent, 'bolder');
    page.api.beginTextEditing('bold', 'boldest');
    editor(page).blur();
    page.mouse('mousedown', editor(page));
    answer(page, 13);
    await page.tick(10000);
    assert.equal(editor(page).style.display, 'block');
  });

  await t.test('without an answer, or with keys that never come, it commits after a while', async () => {
    for (const reply of [null, 15]) {
      const page = makePage(PAGE);
      received(page, 12);
      page.api.beginTextEditing('title', 'Late');
      editor(page).blur();
      if (reply !== null) answer(page, reply);
      await page.tick(4900);
      assert.equal(editor(page).style.display, 'block', String(reply));
      await page.tick(100);
      assert.deepEqual(page.messages('actionApplied').map((m) => m.newText), ['Late'], String(reply));
      // Keys that never arrived are written off: the next close waits only
      // for keys handed over after them.
      page.api.beginTextEditing('bold', 'Next');
      editor(page).blur();
      answer(page, (reply ?? 12) + 1);
      assert.equal(editor(page).style.display, 'block', String(reply));
      received(page, 13);
      page.key('x', editor(page));
      await page.tick(0);
      assert.equal(page.messages('actionApplied').length, 2, String(reply));
    }
  });

  await t.test('selectElement, deselect and setMode cancel without committing', () => {
    for (const close of [
      (page) => page.api.selectElement('list'),
      (page) => page.api.deselect(),
      (page) => page.api.setMode('edit')
    ]) {
      const page = makePage(PAGE);
      page.api.beginTextEditing('title', 'changed');
      close(page);
      assert.equal(editor(page).style.display, 'none');
      assert.equal(page.byOid('title').firstChild.nodeValue, 'Hello ');
      assert.equal(page.messages('actionApplied').length, 0);
    }
  });

  await t.test('an element that leaves the page closes the editor silently', async () => {
    const page = makePage(PAGE);
    page.api.beginTextEditing('title', 'changed');
    page.byOid('title').remove();
    await page.flush();
    assert.equal(editor(page).style.display, 'none');
    assert.equal(page.api.cancelTextEditing(), false);
    assert.equal(page.messages('actionApplied').length, 0);
  });

  await t.test('while the editor is open, page input handling stands aside and drags are off', async () => {
    const page = makePage(PAGE);
    page.click(page.byOid('title'));
    page.take();
    page.api.beginTextEditing('title', 'Hello ');
    page.take();
    page.key('Escape', page.document.body);
    page.mouse('mousemove', page.byOid('list'));
    assert.deepEqual(page.take(), []);
    page.mouse('mousedown', editor(page), { x: 1, y: 1 });
    await page.tick(300);
    assert.equal(page.byOid('title').style.opacity, '');
  });
});

test('local edits undo and redo', async (t) => {
  const cases = [
    ['classEdit', (api) => api.setClassName('buy', 'btn btn-lg'),
      (page) => page.byOid('buy').getAttribute('class'), 'btn', 'btn btn-lg'],
    ['textEdit', (api) => api.setTextContent('buy', 'Sell'),
      (page) => page.byOid('buy').textContent, '  Buy  ', 'Sell'],
    ['delete', (api) => api.deleteElement('buy'),
      (page) => [page.byOid('buy').style.display, page.byOid('buy').hasAttribute('data-plivar-deleted')],
      ['flex', false], ['none', true]],
    ['move', (api) => api.moveElement('li2', 'box', 'title'),
      (page) => page.byOid('li2').parentElement.getAttribute('data-oid'), 'list', 'box'],
    ['insert', (api) => api.insertElement('div', 'list', 'li2', 'grid gap-2'),
      (page) => [...page.byOid('list').children].map((e) => e.getAttribute('class') ?? e.getAttribute('data-oid')),
      ['li1', 'li2'], ['li1', 'grid gap-2', 'li2']]
  ];
  for (const [type, edit, read, before, after] of cases) {
    await t.test(type, () => {
      const page = makePage(PAGE);
      assert.equal(edit(page.api), true);
      assert.deepEqual(read(page), after);
      assert.deepEqual(viaJSON(page.api.undo()), { success: true, type });
      assert.deepEqual(read(page), before);
      assert.deepEqual(viaJSON(page.api.redo()), { success: true, type });
      assert.deepEqual(read(page), after);
      assert.deepEqual(viaJSON(page.api.undo()), { success: true, type });
      assert.deepEqual(read(page), before);
      assert.equal(page.api.undo(), null);
      // A new edit empties the redo stack.
      page.api.setClassName('box', 'p-8');
      assert.equal(page.api.redo(), null);
    });
  }

  await t.test('marks and placeholders', () => {
    const page = makePage(PAGE);
    page.api.moveElement('li1', 'box');
    assert.equal(page.byOid('li1').getAttribute('data-plivar-moved'), 'true');
    assert.equal(page.byOid('box').lastElementChild, page.byOid('li1'));
    page.api.insertElement('span', 'box');
    const placeholder = page.byOid('box').lastElementChild;
    assert.equal(placeholder.tagName, 'SPAN');
    assert.equal(placeholder.getAttribute('data-plivar-inserted'), 'true');
    assert.equal(placeholder.hasAttribute('class'), false);
    assert.equal(placeholder.hasAttribute('data-oid'), false);
  });

  await t.test('an element that left the page fails its undo and is dropped', () => {
    const page = makePage(PAGE);
    page.api.setClassName('buy', 'x');
    page.api.setClassName('box', 'y');
    page.byOid('buy').remove();
    page.api.undo();
    assert.deepEqual(viaJSON(page.api.undo()), { success: false, type: 'classEdit' });
    assert.equal(page.api.undo(), null);
    assert.deepEqual(viaJSON(page.api.redo()), { success: true, type: 'classEdit' });
    assert.equal(page.byOid('box').getAttribute('class'), 'y');
  });

  await t.test('a move whose old place is gone fails its undo instead of throwing', () => {
    const page = makePage(PAGE);
    page.api.moveElement('li1', 'box', null);
    page.byOid('li2').remove();
    assert.deepEqual(viaJSON(page.api.undo()), { success: false, type: 'move' });
    assert.equal(page.api.redo(), null);
  });

  await t.test('unknown elements change nothing', () => {
    const page = makePage(PAGE);
    assert.equal(page.api.setClassName('missing', 'x'), false);
    assert.equal(page.api.setTextContent('missing', 'x'), false);
    assert.equal(page.api.setTextContent('list', 'x'), false);
    assert.equal(page.api.moveElement('li1', 'missing'), false);
    assert.equal(page.api.moveElement('missing', 'box'), false);
    assert.equal(page.api.insertElement('div', 'missing'), false);
    assert.equal(page.api.deleteElement('missing'), false);
    assert.equal(page.api.copyElement('missing'), null);
    assert.equal(page.api.className('missing'), null);
    assert.equal(page.api.undo(), null);
  });

  await t.test('a failing move is taken back off the history', () => {
    const page = makePage(PAGE);
    const warnings = [];
    page.window.console.warn = (...args) => warnings.push(args);
    assert.equal(page.api.moveElement('box', 'title'), false);
    assert.equal(page.byOid('box').hasAttribute('data-plivar-moved'), false);
    assert.equal(warnings[0][0], '[plivar] moveElement failed:');
    assert.equal(page.api.undo(), null);
    // An insertion before an element of another parent reaches the caller.
    assert.throws(() => page.api.insertElement('div', 'list', 'title'));
    assert.equal(page.api.undo(), null);
  });

  await t.test('clearUndoHistory empties both stacks', () => {
    const page = makePage(PAGE);
    page.api.setClassName('buy', 'x');
    page.api.setClassName('box', 'y');
    page.api.undo();
    page.api.clearUndoHistory();
    assert.equal(page.api.undo(), null);
    assert.equal(page.api.redo(), null);
  });
});

test('copyElement and className read the element', () => {
  const page = makePage(PAGE);
  assert.deepEqual(viaJSON(page.api.copyElement('buy')), {
    tag: 'button', className: 'btn', textContent: 'Buy', innerHTML: '  Buy  '
  });
  assert.deepEqual(viaJSON(page.api.copyElement('li1')), {
    tag: 'li', className: '', textContent: '1', innerHTML: '1'
  });
  assert.equal(page.api.className('box'), 'p-4');
  assert.equal(page.api.className('li1'), '');
});

test('placeholders leave by request id, unreported, and take their history with them', async () => {
  const page = makePage(PAGE);
  page.api.insertElement('div', 'list', null, 'a', 'req-1');
  page.api.insertElement('div', 'list', null, 'b', 'req-2');
  page.api.setClassName('box', 'p-8');
  await page.tick(16);
  page.take();

  assert.equal(page.api.removeInsertedPlaceholders('req-1'), true);
  assert.deepEqual([...page.byOid('list').children].map((e) => e.getAttribute('class') ?? e.getAttribute('data-oid')),
    ['li1', 'li2', 'b']);
  await page.tick(16);
  assert.deepEqual(page.take(), []);
  assert.equal(page.api.removeInsertedPlaceholders('req-1'), false);

  // The history of the removed placeholder is gone; others stay in order.
  assert.deepEqual(viaJSON(page.api.undo()), { success: true, type: 'classEdit' });
  assert.deepEqual(viaJSON(page.api.undo()), { success: true, type: 'insert' });
  assert.equal(page.api.undo(), null);

  // A placeholder taken out by undo cannot come back by redo once removed.
  assert.equal(page.api.removeInsertedPlaceholders('req-2'), true);
  assert.equal(viaJSON(page.api.redo()).type, 'classEdit');
  assert.equal(page.api.redo(), null);
  assert.equal(page.document.querySelectorAll('[data-plivar-inserted]').length, 0);

  // Without a request id every placeholder goes.
  page.api.insertElement('p', 'box');
  page.api.insertElement('p', 'box', null, undefined, 'req-3');
  assert.equal(page.api.removeInsertedPlaceholders(), true);
  assert.equal(page.document.querySelectorAll('[data-plivar-inserted]').length, 0);
});

test('provisional styles add up until the next real stylesheet has arrived', async () => {
  const page = makePage(PAGE);
  const { document } = page;
  const provisional = () => document.getElementById('plivar-provisional-styles');
  assert.equal(page.api.applyProvisionalStyles(''), false);
  assert.equal(page.api.applyProvisionalStyles(42), false);
  assert.equal(provisional(), null);

  assert.equal(page.api.applyProvisionalStyles('.bg-pink-500{background:pink}'), true);
  assert.equal(page.api.applyProvisionalStyles('.p-8{padding:2rem}'), true);
  assert.equal(document.querySelectorAll('#plivar-provisional-styles').length, 1);
  assert.equal(provisional().textContent, '.bg-pink-500{background:pink}\n.p-8{padding:2rem}\n', 'an edit keeps the rules of the one before');
  assert.equal(provisional().parentNode, document.head);
  await page.flush();
  page.take();

  // A rebuilt stylesheet link replaces them once it has loaded.
  const link = document.createElement('link');
  link.setAttribute('rel', 'stylesheet');
  link.setAttribute('href', '/_next/static/chunks/app.css?v=2');
  document.head.appendChild(link);
  await page.flush();
  assert.notEqual(provisional(), null, 'still needed while the link loads');
  link.dispatchEvent(new page.window.Event('load'));
  assert.equal(provisional(), null);

  // An inline stylesheet replaces them at once; other nodes do not.
  page.api.applyProvisionalStyles('.p-8{padding:2rem}');
  assert.equal(provisional().textContent, '.p-8{padding:2rem}\n', 'replaced rules are not brought back');
  document.head.appendChild(document.createElement('meta'));
  await page.flush();
  assert.notEqual(provisional(), null);
  document.head.appendChild(document.createElement('style'));
  await page.flush();
  assert.equal(provisional(), null);
});

test('a style preview shows at once, enters no history, and goes with the next class change or when ended', () => {
  const page = makePage(PAGE);
  const buy = page.byOid('buy');
  const title = page.byOid('title');
  const box = page.byOid('box');

  // Shown over the classes, the element's own inline value kept aside.
  assert.equal(page.api.previewStyle('buy', 'opacity', '0.55'), true);
  assert.equal(page.api.previewStyle('buy', 'opacity', '0.5'), true);
  assert.equal(buy.style.getPropertyValue('opacity'), '0.5');
  assert.equal(buy.style.getPropertyPriority('opacity'), 'important');
  page.api.previewStyle('title', 'color', 'oklch(0.6 0.2 20)');
  assert.equal(title.style.getPropertyPriority('color'), 'important');
  page.api.previewStyle('box', 'background-color', '#ff0000');
  assert.equal(page.api.undo(), null, 'a preview is no edit');

  // The class change brings the value for real: that element's previews go.
  page.api.setClassName('buy', 'btn opacity-50');
  assert.equal(buy.getAttribute('style'), 'display: flex;');
  assert.equal(title.style.getPropertyPriority('color'), 'important', 'other elements keep theirs');

  // Taking one property away restores what the element had.
  page.api.previewStyle('title', 'color', '');
  assert.equal(title.style.getPropertyValue('color'), 'rgb(10, 20, 30)');
  assert.equal(title.style.getPropertyPriority('color'), '');

  // Ending every preview leaves no trace of one.
  page.api.previewStyle('title', 'color', 'red');
  assert.equal(page.api.clearStylePreviews(), true);
  assert.equal(title.style.getPropertyValue('color'), 'rgb(10, 20, 30)');
  assert.equal(box.hasAttribute('style'), false);

  // Undoing a class change ends a preview made since, too.
  page.api.previewStyle('buy', 'opacity', '0.2');
  page.api.undo();
  assert.equal(buy.style.getPropertyValue('opacity'), '');

  for (const [domId, property] of [['missing', 'color'], ['buy', 'color; x: y'], ['buy', 3]])
    assert.equal(page.api.previewStyle(domId, property, 'red'), false, `${domId} ${property}`);
  assert.equal(buy.style.getPropertyValue('color'), '');
});

test('a gradient stop is previewed through the properties the page\'s gradient utilities read', () => {
  // The two shapes of gradient utilities, cut down to the properties that
  // matter: one with a colour property per stop and a gradient position,
  // one with positions beside the start and end colours and the middle
  // colour written into the stop list.
  const head = `<style>
    .bg-linear-to-r { --tw-gradient-position: to right in oklab; }
    .from-red-500 { --tw-gradient-from: #ef4444; }
    .via-old { --tw-gradient-stops: var(--tw-gradient-from), #111111 var(--tw-gradient-via-position), var(--tw-gradient-to); }
  </style>`;
  const page = makePage(`
    <div data-oid="four" class="bg-linear-to-r from-red-500 via-blue-500 to-green-500"></div>
    <div data-oid="three" class="bg-gradient-to-r from-red-500 via-old to-green-500"
         style="--tw-gradient-stops: inline"></div>`, { head });
  const four = page.byOid('four');
  const three = page.byOid('three');
  const cases = [
    ['four', '--tw-gradient-from', '--tw-gradient-from', 'oklch(0.6 0.2 20)'],
    ['four', '--tw-gradient-via', '--tw-gradient-via', 'oklch(0.6 0.2 20)'],
    ['four', '--tw-gradient-to', '--tw-gradient-to', 'oklch(0.6 0.2 20)'],
    ['three', '--tw-gradient-from', '--tw-gradient-from', '#ff0000 var(--tw-gradient-from-position,)'],
    ['three', '--tw-gradient-to', '--tw-gradient-to', '#ff0000 var(--tw-gradient-to-position,)'],
    ['three', '--tw-gradient-via', '--tw-gradient-stops',
      'var(--tw-gradient-from), #ff0000 var(--tw-gradient-via-position,), var(--tw-gradient-to, transparent)']
  ];
  for (const [oid, asked, set, value] of cases) {
    const color = oid === 'four' ? 'oklch(0.6 0.2 20)' : '#ff0000';
    assert.equal(page.api.previewStyle(oid, asked, color), true, `${oid} ${asked}`);
    assert.equal(page.byOid(oid).style.getPropertyValue(set), value, `${oid} ${asked}`);
  }

  // Taken away stop by stop, each restores what the element had inline.
  page.api.previewStyle('three', '--tw-gradient-via', '');
  assert.equal(three.style.getPropertyValue('--tw-gradient-stops'), 'inline');
  page.api.previewStyle('four', '--tw-gradient-via', '');
  assert.equal(four.style.getPropertyValue('--tw-gradient-via'), '');
  assert.equal(four.style.getPropertyValue('--tw-gradient-from'), 'oklch(0.6 0.2 20)');

  // A ring's colour is a custom property like any other.
  page.api.previewStyle('three', '--tw-ring-color', '#00ff00');
  assert.equal(three.style.getPropertyValue('--tw-ring-color'), '#00ff00');
  assert.equal(page.api.clearStylePreviews(), true);
  assert.equal(four.hasAttribute('style'), false);
  assert.equal(three.getAttribute('style').trim(), '--tw-gradient-stops: inline;');
});

test('the page says when the keyboard enters and leaves a text editor', async (t) => {
  const FIELDS = `
    <form data-oid="form">
      <input data-oid="name" type="text"><input data-oid="agree" type="checkbox">
      <input data-oid="locked" type="text" readonly><textarea data-oid="notes"></textarea>
    </form>
    <p data-oid="line">Line</p>`;
  const focusMessages = (page) => page.take().filter((m) => m.type.startsWith('textFocus')).map((m) => m.type);

  await t.test('in interactive mode, the page\'s own text fields', () => {
    const cases = [['name', true], ['notes', true], ['agree', false], ['locked', false]];
    for (const [oid, editable] of cases) {
      const page = makePage(FIELDS);
      page.api.setMode('interactive');
      page.take();
      page.byOid(oid).focus();
      assert.deepEqual(focusMessages(page), editable ? ['textFocusEntered'] : [], oid);
      page.byOid(oid).blur();
      assert.deepEqual(focusMessages(page), editable ? ['textFocusLeft'] : [], oid);
    }
  });

  await t.test('moving between two fields stays inside; the mode change leaves', () => {
    const page = makePage(FIELDS);
    page.api.setMode('interactive');
    page.byOid('name').focus();
    page.byOid('notes').focus();
    assert.deepEqual(focusMessages(page), ['textFocusEntered']);
    page.api.setMode('edit');
    assert.deepEqual(focusMessages(page), ['textFocusLeft']);
    // In edit mode a focused field is an element to edit, not an editor.
    page.byOid('name').focus();
    assert.deepEqual(focusMessages(page), []);
  });

  await t.test('the inline editor, for as long as it is open', async () => {
    for (const close of [
      (page) => page.key('Enter', editor(page)),
      (page) => page.key('Escape', editor(page)),
      (page) => {
        page.mouse('mousedown', page.byOid('form'));
        page.api.keysHandedOver(0);
      },
      (page) => page.api.deselect()
    ]) {
      const page = makePage(FIELDS);
      page.api.beginTextEditing('line', 'Line');
      assert.deepEqual(focusMessages(page), ['textFocusEntered']);
      await close(page);
      assert.deepEqual(focusMessages(page), ['textFocusLeft']);
      assert.notEqual(page.document.activeElement, editor(page));
    }
  });
});
