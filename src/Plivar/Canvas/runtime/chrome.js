// Canvas chrome: injected into the previewed page's top frame at document
// start. Hides scroll bars and overscroll bounce so the canvas looks like a
// design surface rather than a browser tab, notes the app router's first
// commit and counts the key presses the page receives, for the runtime. Safe
// to inject more than once.
(function () {
  'use strict';

  var STYLE_ID = 'plivar-canvas-chrome';
  var CSS = [
    'html, body { overscroll-behavior: none !important; scrollbar-width: none !important; }',
    '* { scrollbar-width: none !important; }',
    'html::-webkit-scrollbar, body::-webkit-scrollbar, *::-webkit-scrollbar ' +
      '{ width: 0 !important; height: 0 !important; display: none !important; }'
  ].join('\n');

  function install() {
    if (document.getElementById(STYLE_ID)) return;
    var host = document.head || document.documentElement;
    if (!host) return;
    var style = document.createElement('style');
    style.id = STYLE_ID;
    style.textContent = CSS;
    host.appendChild(style);
  }

  // At document start the head may not exist yet; the style then goes on the
  // document element and the content-loaded pass finds it already there.
  install();
  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', install, { once: true });
  }

  // The app router (Next.js) takes navigations only once its first render
  // has committed, and that commit writes a history entry marked `__NA`. The
  // runtime comes at document end, possibly after the write, and the entry
  // it then finds may carry the mark of an earlier document instead: a
  // reload or a history step keeps the entry's state. So the write is
  // watched here, from the start of each document.
  var COMMITTED = '__plivarRouterCommitted';
  if (!Object.prototype.hasOwnProperty.call(window, COMMITTED) && window.history) {
    Object.defineProperty(window, COMMITTED, { value: false, writable: true, configurable: true });
    ['pushState', 'replaceState'].forEach(function (name) {
      var original = window.history[name];
      if (typeof original !== 'function') return;
      window.history[name] = function (state) {
        var result = original.apply(this, arguments);
        if (state && state.__NA === true) window[COMMITTED] = true;
        return result;
      };
    });
  }

  // Every key press the document receives, counted from its start (a page
  // shown again from the back-forward cache starts over), so that the runtime
  // can tell whether all the key presses the application handed the page
  // have arrived. The first capturing listener of the window runs before any
  // of the page's own, which cannot stop it.
  var KEYS = '__plivarKeysReceived';
  if (!Object.prototype.hasOwnProperty.call(window, KEYS)) {
    Object.defineProperty(window, KEYS, { value: 0, writable: true, configurable: true });
    window.addEventListener('keydown', function (event) {
      if (event.isTrusted) window[KEYS] += 1;
    }, true);
    window.addEventListener('pageshow', function (event) {
      if (event.persisted) window[KEYS] = 0;
    });
  }
})();
