// Canvas chrome: injected into the previewed page's top frame at document
// start. Hides scroll bars and overscroll bounce so the canvas looks like a
// design surface rather than a browser tab. Safe to inject more than once.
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
})();
