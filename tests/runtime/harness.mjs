// A small page for the canvas runtime: jsdom with a fake clock, a fake
// "plivar" message handler that records what the runtime posts, stubbed
// layout (jsdom has none) and a fake fetch.
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { JSDOM } from 'jsdom';

const runtimeDir = fileURLToPath(new URL('../../src/Plivar/Canvas/runtime/', import.meta.url));
export const runtimeSource = readFileSync(runtimeDir + 'runtime.js', 'utf8');
export const chromeSource = readFileSync(runtimeDir + 'chrome.js', 'utf8');

export const START_MS = 1_700_000_000_000;

// MouseEvent.button (primary, middle, secondary) to its bit in `buttons`.
const BUTTON_BITS = [1, 4, 2];

// Lets MutationObserver callbacks and promise chains run.
export function flush() {
  return new Promise((resolve) => setImmediate(resolve));
}

// Timers run only when a test advances the clock; animation frames are
// timers 16 ms out. Each due timer runs in order, followed by a flush, so
// observer batches interleave with timers the way they do in a browser.
export class FakeClock {
  constructor(now = START_MS) {
    this.now = now;
    this.timers = new Map();
    this.nextId = 1;
  }

  install(window) {
    window.setTimeout = (fn, ms = 0, ...args) => this.add(fn, ms, args, false);
    window.setInterval = (fn, ms = 0, ...args) => this.add(fn, ms, args, true);
    window.clearTimeout = (id) => this.timers.delete(id);
    window.clearInterval = (id) => this.timers.delete(id);
    window.requestAnimationFrame = (fn) => this.add(() => fn(this.now), 16, [], false);
    window.cancelAnimationFrame = (id) => this.timers.delete(id);
    window.Date.now = () => this.now;
  }

  add(fn, ms, args, repeat) {
    const id = this.nextId++;
    const delay = Math.max(0, Number(ms) || 0);
    this.timers.set(id, { at: this.now + delay, fn, args, every: repeat ? Math.max(1, delay) : null });
    return id;
  }

  get pending() {
    return this.timers.size;
  }

  async tick(ms) {
    const end = this.now + ms;
    await flush();
    for (;;) {
      let nextId = null;
      let next = null;
      for (const [id, timer] of this.timers) {
        if (timer.at > end) continue;
        if (!next || timer.at < next.at || (timer.at === next.at && id < nextId)) {
          next = timer;
          nextId = id;
        }
      }
      if (!next) break;
      this.now = next.at;
      if (next.every !== null) next.at += next.every;
      else this.timers.delete(nextId);
      next.fn(...next.args);
      await flush();
    }
    this.now = end;
    await flush();
  }
}

export function rectOf({ x = 0, y = 0, width = 0, height = 0 }) {
  return { x, y, left: x, top: y, width, height, right: x + width, bottom: y + height };
}

// Creates a page and, unless told otherwise, injects the runtime.
export function makePage(body = '', options = {}) {
  const {
    url = 'http://localhost:3000/',
    head = '',
    inject = true,
    handler = true,
    bodyAttributes = ''
  } = options;
  const dom = new JSDOM(
    `<!doctype html><html><head>${head}</head><body ${bodyAttributes}>${body}</body></html>`,
    { url, runScripts: 'outside-only' }
  );
  const window = dom.window;
  const document = window.document;
  const clock = new FakeClock();
  clock.install(window);

  const posted = [];
  if (handler) {
    window.webkit = {
      messageHandlers: {
        plivar: {
          // The host serialises the body to JSON before decoding it.
          postMessage: (message) => posted.push(JSON.parse(JSON.stringify(message)))
        }
      }
    };
  }

  const rects = new Map();
  const originalRect = window.Element.prototype.getBoundingClientRect;
  window.Element.prototype.getBoundingClientRect = function () {
    return rects.has(this) ? rects.get(this) : originalRect.call(this);
  };
  document.elementsFromPoint = (x, y) => {
    const hits = [];
    const all = document.querySelectorAll('*');
    all.forEach((element, order) => {
      const r = rects.get(element);
      if (r && x >= r.left && x < r.right && y >= r.top && y < r.bottom) {
        let depth = 0;
        for (let e = element; e; e = e.parentElement) depth++;
        hits.push({ element, depth, order });
      }
    });
    hits.sort((a, b) => b.depth - a.depth || b.order - a.order);
    return hits.map((hit) => hit.element);
  };
  const scrolled = [];
  window.Element.prototype.scrollIntoView = function (arg) {
    scrolled.push({ element: this, arg });
  };

  const fetches = [];
  let fetchBehaviour = () => new window.Promise(() => {});
  window.fetch = (address, init) => {
    fetches.push({ address, init });
    return fetchBehaviour(address, init);
  };

  let buttonsHeld = 0;
  const page = {
    dom,
    window,
    document,
    clock,
    posted,
    fetches,
    scrolled,
    get api() {
      return window.__plivar;
    },
    inject() {
      window.eval(runtimeSource);
    },
    injectChrome() {
      window.eval(chromeSource);
    },
    setFetch(behaviour) {
      fetchBehaviour = behaviour;
    },
    setRect(element, rect) {
      rects.set(element, rectOf(rect));
    },
    $(selector) {
      return document.querySelector(selector);
    },
    byOid(oid, index = 0) {
      return document.querySelectorAll(`[data-oid="${oid}"]`)[index];
    },
    messages(type) {
      return posted.filter((message) => message.type === type);
    },
    take() {
      return posted.splice(0, posted.length);
    },
    // Mouse events carry the buttons held as a browser's do: a press adds
    // its button before it is dispatched, a release takes it away.
    mouse(type, target, { x = 0, y = 0, ...rest } = {}) {
      const bit = BUTTON_BITS[rest.button ?? 0];
      if (type === 'mousedown') buttonsHeld |= bit;
      if (type === 'mouseup') buttonsHeld &= ~bit;
      const event = new window.MouseEvent(type, {
        bubbles: true, cancelable: true, clientX: x, clientY: y, buttons: buttonsHeld, ...rest
      });
      target.dispatchEvent(event);
      return event;
    },
    key(key, target = document.body, modifiers = {}) {
      const event = new window.KeyboardEvent('keydown', {
        key, bubbles: true, cancelable: true, ...modifiers
      });
      target.dispatchEvent(event);
      return event;
    },
    click(target, at) {
      return page.mouse('click', target, at);
    },
    overlay(id) {
      return document.getElementById(id);
    },
    shown(id) {
      return document.getElementById(id).style.display !== 'none';
    },
    flush,
    tick: (ms) => clock.tick(ms)
  };
  if (inject) page.inject();
  return page;
}

// What the application reads back from a call: the bridge evaluates
// JSON.stringify(<call>) and decodes the text.
export function viaJSON(value) {
  return value === undefined ? undefined : JSON.parse(JSON.stringify(value));
}
