// Canvas chrome: injected into the previewed page's top frame at document
// start. Hides scroll bars so the canvas looks like a design surface rather
// than a browser tab, keeps the document scrollable by the wheel, and notes
// for the runtime the app router's first commit, the page's first uncaught
// error and the key presses the page receives. Safe to inject more than once.
(function () {
  'use strict';

  var STYLE_ID = 'plivar-canvas-chrome';
  // WebKit does not scroll the document by the wheel or a touchpad at all
  // while the root element's overscroll behaviour is anything but "auto"
  // (inner scrolling boxes still move), and pages often set "none" against
  // mobile bounce: the canvas would stay stuck at the top of the page. It
  // draws no overscroll bounce here anyway.
  var CSS = [
    'html, body { overscroll-behavior: auto !important; scrollbar-width: none !important; }',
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

  // A page that throws while it renders is left with nothing of the
  // project's on it. The error often comes before the runtime does (during
  // hydration), so it is noted here, from the start of each document: the
  // first one, as those after it are mostly its echoes. Resource load errors
  // do not reach the window's bubbling listener.
  var PAGE_ERROR = '__plivarPageError';
  var LIMIT = 300;

  function describe(value) {
    var text;
    try {
      if (value && typeof value === 'object' && typeof value.message === 'string') {
        var name = typeof value.name === 'string' && value.name ? value.name : 'Error';
        text = value.message ? name + ': ' + value.message : name;
      } else {
        text = String(value);
      }
    } catch (error) {
      text = 'Error';
    }
    text = text.split('\n')[0].trim();
    return text.length > LIMIT ? text.slice(0, LIMIT - 1) + '\u2026' : text;
  }

  // What the browser itself reports through the same event without anything
  // having failed: a ResizeObserver whose callback changed the layout it
  // watches is told again next frame, and WebKit and Chromium say so as an
  // error. A page that then throws for real would be named by the warning.
  var BROWSER_WARNINGS = [/^ResizeObserver loop (completed with undelivered notifications|limit exceeded)/];

  function isBrowserWarning(text) {
    return BROWSER_WARNINGS.some(function (pattern) { return pattern.test(text); });
  }

  function note(text) {
    if (!window[PAGE_ERROR] && text && !isBrowserWarning(text)) window[PAGE_ERROR] = text;
  }

  if (!Object.prototype.hasOwnProperty.call(window, PAGE_ERROR)) {
    Object.defineProperty(window, PAGE_ERROR, { value: null, writable: true, configurable: true });
    window.addEventListener('error', function (event) {
      if (typeof ErrorEvent === 'function' && !(event instanceof ErrorEvent)) return;
      note(event.error !== undefined && event.error !== null ? describe(event.error) : describe(event.message));
    });
    window.addEventListener('unhandledrejection', function (event) {
      note('Unhandled rejection: ' + describe(event.reason));
    });
  }

  // The development server's hot-update socket (Next.js opens it to
  // /_next/hmr, older versions to /_next/webpack-hmr), noted from the start
  // of each document: while it is open, a file written on disk reaches the
  // page by a hot update however long the server takes to build it, and the
  // page's own client reloads the page where it cannot apply one.
  var HOT_UPDATES = '__plivarTakesHotUpdates';
  var HOT_UPDATE_PATH = /\/_next\/(webpack-)?hmr$/;
  var NativeWebSocket = window.WebSocket;
  if (!Object.prototype.hasOwnProperty.call(window, HOT_UPDATES) && typeof NativeWebSocket === 'function') {
    var hotUpdateSockets = [];
    var WatchedWebSocket = function WebSocket() {
      var socket = Reflect.construct(NativeWebSocket, arguments, new.target || NativeWebSocket);
      try {
        if (HOT_UPDATE_PATH.test(new URL(String(socket.url), window.location.href).pathname)) {
          hotUpdateSockets.push(socket);
        }
      } catch (error) {
        // An address the page could not have connected to.
      }
      return socket;
    };
    WatchedWebSocket.prototype = NativeWebSocket.prototype;
    ['CONNECTING', 'OPEN', 'CLOSING', 'CLOSED'].forEach(function (name) {
      WatchedWebSocket[name] = NativeWebSocket[name];
    });
    window.WebSocket = WatchedWebSocket;
    Object.defineProperty(window, HOT_UPDATES, {
      value: function () {
        hotUpdateSockets = hotUpdateSockets.filter(function (socket) { return socket.readyState < 2; });
        return hotUpdateSockets.some(function (socket) { return socket.readyState === 1; });
      },
      configurable: true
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
