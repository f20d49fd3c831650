// Canvas runtime: injected into the previewed page's top frame at document
// end. It gives instrumented elements (those carrying data-oid) stable DOM
// ids, draws hover and selection overlays, turns pointer and keyboard input
// into selections, drags and text-edit requests, reports the element tree,
// shows moves optimistically until the hot-reloaded page catches up, applies
// local edits with their own undo history, and observes client-side
// navigations. Everything it tells the application goes through
// window.webkit.messageHandlers.plivar as plain objects; everything the
// application asks of it goes through window.__plivar.
//
// Every mark it leaves in the page carries the product word ("plivar-" ids,
// "data-plivar-" attributes, the "plivar-interactive" body class and the
// __plivarDomId element property), so the page's own markup is never confused
// with ours.
(function () {
  'use strict';

  if (typeof window.__plivar !== 'undefined') return;

  // ---------------------------------------------------------------- markers

  var OVERLAY = 'data-plivar-overlay';
  var DELETED = 'data-plivar-deleted';
  var INSERTED = 'data-plivar-inserted';
  var INSERT_REQUEST = 'data-plivar-insert-request';
  var MOVED = 'data-plivar-moved';
  var MOVE_HIDDEN = 'data-plivar-move-hidden';
  var REPLACEMENT_HIDDEN = 'data-plivar-replacement-hidden';
  var PREV_DISPLAY = 'data-plivar-prev-display';
  var INTERACTIVE_CLASS = 'plivar-interactive';
  // On the root element while the development server's overlay shows an error.
  var PAGE_ERROR = 'data-plivar-page-error';
  // ...and while that error is its dialog over the whole page.
  var ERROR_DIALOG = 'data-plivar-error-dialog';
  var DOM_ID_PROPERTY = '__plivarDomId';

  // ---------------------------------------------------------------- timings

  var LONG_PRESS_MS = 200;
  // Pointer travel from the press, along either axis, that starts a drag:
  // the desktop's usual drag threshold. A hand that clicks moves a few
  // pixels between press and release, and that stays a click.
  var DRAG_THRESHOLD_PX = 8;
  var INSERTION_BAND_PX = 20;
  var GUIDE_DISTANCE_PX = 4;
  var GUIDE_COUNT = 6;
  var CLICK_SUPPRESS_MS = 100;
  var SETTLE_DELAY_MS = 200;
  var LATE_RENDER_FOLLOW_MS = 30000;
  // How long a move's clone waits for the page to show the move. The file
  // holds the move from the moment it is written, so the clone shows what
  // the file holds until the development server's update comes, however
  // slow a loaded machine makes it; the host takes back a move that fails.
  var REPLACEMENT_WAIT_MS = 30000;
  var NAV_POLL_MS = 50;
  var NAV_QUIET_MS = 160;
  var NAV_DEADLINE_MS = 4000;
  var WARM_RACE_MS = 1200;

  // ------------------------------------------------------------------ looks

  var TOP_LAYER = '2147483647';
  var UNDER_TOP_LAYER = '2147483646';
  var BLUE = '#60a5fa';
  var AMBER = '#f59e0b';
  // Behind a text whose page paints no background anywhere up its ancestors.
  var MIN_EDITOR_WIDTH = 16;
  var CANVAS_BACKGROUND = 'rgb(255, 255, 255)';

  var FRIENDLY_NAMES = new Map([
    ['div', 'Container'], ['section', 'Container'], ['article', 'Container'],
    ['aside', 'Container'], ['main', 'Container'], ['header', 'Container'],
    ['footer', 'Container'], ['nav', 'Container'],
    ['h1', 'Heading'], ['h2', 'Heading'], ['h3', 'Heading'],
    ['h4', 'Heading'], ['h5', 'Heading'], ['h6', 'Heading'],
    ['p', 'Paragraph'], ['span', 'Text'], ['a', 'Link'], ['img', 'Image'],
    ['button', 'Button'], ['input', 'Input'], ['textarea', 'Text Area'],
    ['select', 'Dropdown'], ['form', 'Form'], ['ul', 'List'], ['ol', 'List'],
    ['li', 'List Item'], ['table', 'Table'], ['tr', 'Row'], ['td', 'Cell'],
    ['th', 'Cell'], ['label', 'Label'], ['svg', 'Icon']
  ]);

  // ------------------------------------------------------------------ state

  var domIdCounter = 0;
  var registry = new Map();

  var interactiveMode = false;
  var selectedElement = null;
  // The selected element's class string as the host knows it: posted with
  // the selection or written by the host's own edits since. The page writing
  // another one (a hot reload re-rendering the element) is news to the host.
  var reportedClassName = null;
  // The width and colour scheme the host last heard with the selection.
  var reportedConditions = null;
  // The selected element's computed colours as the host last heard them.
  var reportedColors = null;
  var hoveredElement = null;
  var dragEnabled = true;
  var textEditSession = null;
  var suppressNextMutations = false;
  var pageObserver = null;
  var treePushScheduled = false;
  var undoStack = [];
  // Elements hidden by a local delete, with what they rendered then.
  var deletedMarks = new Map();
  // When the page last changed by itself (not by this runtime's marks), and
  // who waits for its next change.
  var lastPageChangeMs = null;
  var pageUpdateWaiters = [];
  var redoStack = [];

  var longPressTimer = null;
  // The element a primary press would drag, from the press until its
  // release; and whether that press became a drag (its click is then no
  // selection, even when Escape ended the drag before the release).
  var pressSource = null;
  // The id of the element the press names (a move's clone names the moved element).
  var pressSourceDomId = null;
  // What the pressed element rendered at the press.
  var pressSourceSignature = null;
  var pressDragged = false;
  var pressX = 0;
  var pressY = 0;
  var isDragging = false;
  var dragSource = null;
  var dragSourceDomId = null;
  var dragSourceOid = null;
  var dragSourceFile = null;
  var dragSourceVersion = null;
  // What the dragged element rendered when its drag started.
  var dragSourceSignature = null;
  var dragSourceParent = null;
  var dropParentDomId = null;
  var dropParentOid = null;
  var dropParentFile = null;
  var dropParentVersion = null;
  var dropBeforeDomId = null;
  var dropBeforeOid = null;
  var dropBeforeFile = null;
  var dropBeforeVersion = null;
  // The drop would leave the dragged element where it is.
  var dropInPlace = false;
  var clickSuppressed = false;
  var clickSuppressTimer = null;

  var optimisticMoves = new Map();
  // A move's clone, and each instrumented element inside it, stands in for
  // the element it copies while the move shows: the page's trees report it
  // under that element's id, so the host's selection and tree stay on the
  // moved element instead of following a copy that goes once the move
  // settles.
  var standIns = new WeakMap();
  var latestOptimisticTraceId = null;
  // A selected element whose move settled before the page's update came.
  var lateMoveFollow = null;
  var settleTimer = null;

  var navigation = null;
  var prefetchedRouteURLs = new Set();
  // address -> promise of its one request (true once answered); a request
  // that failed is forgotten, so the next warm-up asks again.
  var routeRequests = new Map();

  // --------------------------------------------------------------- channel

  function postToHost(message) {
    var handler = window.webkit && window.webkit.messageHandlers &&
      window.webkit.messageHandlers.plivar;
    if (!handler || typeof handler.postMessage !== 'function') return;
    var body = {};
    Object.keys(message).forEach(function (key) {
      if (message[key] !== undefined) body[key] = message[key];
    });
    try {
      handler.postMessage(body);
    } catch (error) {
      // A host that went away mid-call must not break the page.
    }
  }

  function now() {
    return Date.now();
  }

  // ------------------------------------------------------- element identity

  function isElement(node) {
    return !!node && node.nodeType === 1;
  }

  function isOverlay(element) {
    return isElement(element) && element.hasAttribute(OVERLAY);
  }

  function isInstrumented(element) {
    return isElement(element) && element.hasAttribute('data-oid');
  }

  function domIdFor(element) {
    var existing = element[DOM_ID_PROPERTY];
    if (typeof existing === 'string' && existing) {
      registry.set(existing, element);
      return existing;
    }
    domIdCounter += 1;
    var id = 'dom-' + domIdCounter.toString(36);
    element[DOM_ID_PROPERTY] = id;
    registry.set(id, element);
    return id;
  }

  // Accepts a DOM id or a data-oid, so callers may name an element either way.
  function resolveElement(ref) {
    if (typeof ref !== 'string' || !ref) return null;
    var known = registry.get(ref);
    if (known) {
      if (known.isConnected) return known;
      registry.delete(ref);
    }
    var candidates = document.querySelectorAll('[data-oid]');
    for (var i = 0; i < candidates.length; i++) {
      if (candidates[i].getAttribute('data-oid') === ref) return candidates[i];
    }
    return null;
  }

  function tagOf(element) {
    return element.tagName.toLowerCase();
  }

  function nonEmptyAttribute(element, name) {
    var value = element.getAttribute(name);
    return value ? value : null;
  }

  function displayName(element) {
    var component = element.getAttribute('data-component');
    if (component) return component;
    var tag = tagOf(element);
    return FRIENDLY_NAMES.has(tag) ? FRIENDLY_NAMES.get(tag) : tag;
  }

  function rectOf(element) {
    var r = element.getBoundingClientRect();
    return { x: r.left, y: r.top, width: r.width, height: r.height };
  }

  function nearestInstrumented(target) {
    var element = isElement(target) ? target : (target && target.parentElement) || null;
    var root = document.documentElement;
    while (element && element !== root) {
      if (element.hasAttribute(OVERLAY)) return null;
      if (element.hasAttribute('data-oid')) return element;
      element = element.parentElement;
    }
    return null;
  }

  function trimmedOrNull(value) {
    var text = typeof value === 'string' ? value.trim() : '';
    return text ? text : null;
  }

  // ---------------------------------------------------------------- overlays

  function makeOverlay(id, style) {
    var element = document.createElement('div');
    element.id = id;
    element.setAttribute(OVERLAY, 'true');
    var s = element.style;
    s.position = 'fixed';
    s.pointerEvents = 'none';
    s.display = 'none';
    Object.keys(style).forEach(function (key) {
      s[key] = style[key];
    });
    document.documentElement.appendChild(element);
    return element;
  }

  function installStyle() {
    var style = document.createElement('style');
    style.textContent = [
      'html:not([' + PAGE_ERROR + ']) nextjs-portal { display: none !important; }',
      // Boxes of the page's elements have nothing to say over the dialog
      // that covers them; the text editor stays, as it holds typing.
      'html[' + ERROR_DIALOG + '] > [' + OVERLAY + ']:not(textarea) { display: none !important; }',
      'body:not(.' + INTERACTIVE_CLASS + ') * { user-select: none !important; -webkit-user-select: none !important; }',
      'body:not(.' + INTERACTIVE_CLASS + ') ::selection { background: transparent !important; }'
    ].join('\n');
    document.documentElement.appendChild(style);
  }

  installStyle();

  // The development server's own overlay (its tool badge and panels) stays
  // hidden, except while it shows an error: a page that failed to render or
  // threw would otherwise be a blank canvas that says nothing. Its parts live
  // in an open shadow root, watched once it exists.
  var DIALOG_SELECTOR = '[data-nextjs-dialog], [data-nextjs-dialog-overlay]';
  var ERROR_SELECTOR = DIALOG_SELECTOR + ', [data-issues-open]';
  var watchedPortals = new WeakSet();

  function portalShows(portal, selector) {
    var root = portal.shadowRoot;
    return !!(root && root.querySelector(selector));
  }

  function markRoot(name, on) {
    var root = document.documentElement;
    if (on === root.hasAttribute(name)) return false;
    if (on) root.setAttribute(name, 'true');
    else root.removeAttribute(name);
    return true;
  }

  // The overlay may attach its shadow root after the element is in place,
  // with nothing else changing in the page: until it has one, look again.
  var shadowRecheckTimer = null;
  var shadowRechecksLeft = 40;

  function recheckForShadowRoot() {
    if (shadowRecheckTimer !== null || shadowRechecksLeft <= 0) return;
    shadowRechecksLeft -= 1;
    shadowRecheckTimer = window.setTimeout(function () {
      shadowRecheckTimer = null;
      updatePageError();
    }, 250);
  }

  function updatePageError() {
    var portals = document.querySelectorAll('nextjs-portal');
    var failing = false;
    var dialog = false;
    for (var i = 0; i < portals.length; i++) {
      var portal = portals[i];
      if (!portal.shadowRoot) recheckForShadowRoot();
      if (portal.shadowRoot && !watchedPortals.has(portal)) {
        watchedPortals.add(portal);
        new MutationObserver(updatePageError).observe(portal.shadowRoot, { childList: true, subtree: true });
      }
      if (portalShows(portal, ERROR_SELECTOR)) failing = true;
      if (portalShows(portal, DIALOG_SELECTOR)) dialog = true;
    }
    // While the error dialog shows, the runtime's own overlays keep off it.
    // The issues badge alone sits in a corner they leave free.
    markRoot(ERROR_DIALOG, dialog);
    if (markRoot(PAGE_ERROR, failing)) pageErrorMayHaveChanged();
  }

  new MutationObserver(updatePageError).observe(document.documentElement, { childList: true, subtree: true });
  updatePageError();

  var hoverOverlay = makeOverlay('plivar-hover-overlay', {
    zIndex: TOP_LAYER,
    border: '1px dashed rgba(96, 165, 250, 0.5)',
    boxSizing: 'border-box'
  });
  var hoverLabel = makeOverlay('plivar-hover-label', {
    zIndex: TOP_LAYER,
    fontSize: '9px',
    fontFamily: 'monospace',
    color: 'rgba(96, 165, 250, 0.9)',
    background: 'rgba(0, 0, 0, 0.7)',
    padding: '1px 4px',
    borderRadius: '2px',
    whiteSpace: 'nowrap'
  });
  var selectOverlay = makeOverlay('plivar-select-overlay', {
    zIndex: TOP_LAYER,
    border: '1px solid ' + BLUE,
    borderRadius: '0 6px 6px 6px',
    boxSizing: 'border-box'
  });
  var selectLabel = makeOverlay('plivar-select-label', {
    zIndex: TOP_LAYER,
    fontSize: '10px',
    fontFamily: 'monospace',
    fontWeight: 'bold',
    color: '#000',
    background: BLUE,
    padding: '2px 6px',
    borderRadius: '6px 6px 0 0',
    whiteSpace: 'nowrap'
  });
  var insertionLine = makeOverlay('plivar-insertion-line', {
    zIndex: TOP_LAYER,
    height: '3px',
    background: 'linear-gradient(to bottom, rgba(96,165,250,0.08) 0%, rgba(96,165,250,0.15) 40%, ' +
      '#60a5fa 48%, #60a5fa 52%, rgba(96,165,250,0.15) 60%, rgba(96,165,250,0.08) 100%)'
  });
  var containerHighlight = makeOverlay('plivar-container-highlight', {
    zIndex: UNDER_TOP_LAYER,
    border: '2px solid rgba(96, 165, 250, 0.4)',
    background: 'rgba(96, 165, 250, 0.05)',
    boxSizing: 'border-box'
  });
  var fileScopeOverlay = makeOverlay('plivar-file-scope-overlay', {
    zIndex: UNDER_TOP_LAYER,
    border: '1px solid rgba(34, 197, 94, 0.4)',
    borderRadius: '4px',
    boxSizing: 'border-box'
  });
  var snapGuides = [];
  for (var g = 0; g < GUIDE_COUNT; g++) {
    snapGuides.push(makeOverlay('plivar-snap-guide-' + g, {
      zIndex: TOP_LAYER,
      background: 'rgba(250, 80, 120, 0.7)'
    }));
  }

  var textEditor = document.createElement('textarea');
  textEditor.id = 'plivar-text-editor';
  textEditor.setAttribute(OVERLAY, 'true');
  textEditor.setAttribute('spellcheck', 'false');
  textEditor.setAttribute('autocapitalize', 'off');
  textEditor.setAttribute('autocomplete', 'off');
  textEditor.setAttribute('wrap', 'soft');
  // Measured at its automatic height, a text area is two rows high by
  // default: a one-line text would get a box twice its height, over the
  // content below it.
  textEditor.rows = 1;
  // The editor stands in for the element's own text: placed on its box, with
  // its padding, font and colour, over an opaque copy of the colour behind
  // it, so the text wraps where the page wraps it and the old text does not
  // show through. Only an outline marks it as an editor.
  (function styleEditor(s) {
    s.position = 'fixed';
    s.zIndex = TOP_LAYER;
    s.boxSizing = 'border-box';
    s.resize = 'none';
    s.overflow = 'hidden';
    s.margin = '0';
    s.borderStyle = 'solid';
    s.borderColor = 'transparent';
    s.outline = '2px solid ' + BLUE;
    s.outlineOffset = '0px';
    s.boxShadow = 'none';
    s.display = 'none';
  })(textEditor.style);
  document.documentElement.appendChild(textEditor);

  // The overlays hang off <html>, outside the page's own tree, yet a framework
  // that renders the whole document anew removes whatever it does not own
  // there (React rendering its document root on the client instead of
  // hydrating it). They go back as soon as the page has changed.
  var ownNodes = [hoverOverlay, hoverLabel, selectOverlay, selectLabel, insertionLine, containerHighlight,
    fileScopeOverlay, textEditor].concat(snapGuides);

  function reattachOwnNodes() {
    for (var i = 0; i < ownNodes.length; i++) {
      if (!ownNodes[i].isConnected) document.documentElement.appendChild(ownNodes[i]);
    }
  }

  function hide(element) {
    element.style.display = 'none';
  }

  function placeOverlay(overlay, rect) {
    var s = overlay.style;
    s.top = rect.top + 'px';
    s.left = rect.left + 'px';
    s.width = rect.width + 'px';
    s.height = rect.height + 'px';
    s.display = 'block';
  }

  // Labels sit on top of the outlined box; the selection label overlaps the
  // selection border by one pixel so the two read as one shape.
  function placeLabel(label, rect, text) {
    label.textContent = text;
    label.style.display = 'block';
    label.style.left = rect.left + 'px';
    var height = label.offsetHeight || 18;
    var overlap = label === selectLabel ? 1 : 0;
    label.style.top = (rect.top - height + overlap) + 'px';
  }

  function hideHover() {
    hide(hoverOverlay);
    hide(hoverLabel);
    hoveredElement = null;
  }

  // The hover label: the element's name and its size as drawn now.
  function hoverText(element) {
    var rect = element.getBoundingClientRect();
    return displayName(element) + ' (' + Math.round(rect.width) + '\u00d7' + Math.round(rect.height) + ')';
  }

  function showHover(element, text) {
    watchLayoutOf([document.documentElement, document.body, selectedElement, element]);
    var rect = element.getBoundingClientRect();
    placeOverlay(hoverOverlay, rect);
    placeLabel(hoverLabel, rect, text);
  }

  function instanceInfo(element) {
    var parent = element.parentElement;
    var oid = element.getAttribute('data-oid');
    if (!parent || oid === null) return null;
    // A move's clone keeps the oid of the version it copied while the page
    // shows the next one, where another element may have that oid: one
    // element named by two versions, no repeated instance.
    var version = element.getAttribute('data-oid-version');
    var peers = [];
    for (var i = 0; i < parent.children.length; i++) {
      var child = parent.children[i];
      if (child.getAttribute('data-oid') !== oid || child.getAttribute('data-oid-version') !== version) continue;
      if (child.hasAttribute(OVERLAY) || child.hasAttribute(DELETED) || child.hasAttribute(MOVE_HIDDEN)) continue;
      peers.push(child);
    }
    if (peers.length < 2) return null;
    var index = peers.indexOf(element);
    return { index: index >= 0 ? index + 1 : null, count: peers.length };
  }

  function selectionLabelText(element, info) {
    var name = displayName(element);
    if (!info) return name;
    var position = info.index === null ? '' : ' ' + info.index + '/' + info.count;
    return 'Instance' + position + ' \u00b7 ' + name;
  }

  function showSelection(element) {
    selectedElement = element;
    watchLayoutOf([document.documentElement, document.body, selectedElement, hoveredElement]);
    var info = instanceInfo(element);
    var accent = info ? AMBER : BLUE;
    selectOverlay.style.border = '1px solid ' + accent;
    selectLabel.style.background = accent;
    selectLabel.style.color = info ? '#111827' : '#000';
    var rect = shownAs(element).getBoundingClientRect();
    placeOverlay(selectOverlay, rect);
    placeLabel(selectLabel, rect, selectionLabelText(element, info));
  }

  function drawFileScope() {
    var element = selectedElement;
    var file = element ? element.getAttribute('data-file') : null;
    if (!file) {
      hide(fileScopeOverlay);
      return;
    }
    var top = element;
    while (top.parentElement && top.parentElement.getAttribute('data-file') === file) {
      top = top.parentElement;
    }
    placeOverlay(fileScopeOverlay, top.getBoundingClientRect());
  }

  function clearSelection() {
    hide(selectOverlay);
    hide(selectLabel);
    hide(fileScopeOverlay);
    selectedElement = null;
  }

  // A drag hides the selection and hover labels on purpose; the refresh that
  // follows the drag's own style changes must not bring them back.
  // A scroll shows the hovered element's name alone; a layout change, its
  // new size too.
  function refreshOverlays(nameAlone) {
    if (!hoveredElement || !hoveredElement.isConnected) {
      hideHover();
    } else if (!isDragging) {
      showHover(hoveredElement, nameAlone === true ? displayName(hoveredElement) : hoverText(hoveredElement));
    }
    if (selectedElement) {
      if (!selectedElement.isConnected) {
        clearSelection();
      } else if (!isDragging) {
        showSelection(selectedElement);
        drawFileScope();
      }
    }
    if (textEditSession) {
      if (textEditSession.element.isConnected) positionEditor();
      else finishTextEdit(false);
    }
  }

  // --------------------------------------------------------------- messages

  // `throughContent`: the click landed on an element without a source id
  // inside `element` (content compiled from MDX, say), which the host
  // explains rather than silently showing the element that holds it.
  function computedColors(element) {
    var style = window.getComputedStyle(element);
    return {
      computedBackgroundColor: trimmedOrNull(style.backgroundColor),
      computedTextColor: trimmedOrNull(style.color)
    };
  }

  function postSelected(element, throughContent) {
    reportedClassName = element.getAttribute('class');
    reportedConditions = canvasConditions(element);
    reportedColors = computedColors(element);
    var message = {
      type: 'elementSelected',
      domId: domIdFor(element),
      oid: element.getAttribute('data-oid'),
      tagName: displayName(element),
      className: element.getAttribute('class') || null,
      computedBackgroundColor: reportedColors.computedBackgroundColor,
      computedTextColor: reportedColors.computedTextColor,
      viewportWidth: reportedConditions.viewportWidth,
      colorScheme: reportedConditions.colorScheme,
      holdingVariants: reportedConditions.holdingVariants,
      rect: rectOf(element),
      component: nonEmptyAttribute(element, 'data-component')
    };
    if (throughContent) message.throughContent = true;
    postToHost(message);
  }

  // The scheme the page's `dark:` classes follow: a "dark" or "light" class
  // (or data-theme) on the root element, as theme switchers set it, else the
  // system preference the page sees.
  function pageColorScheme() {
    var root = document.documentElement;
    var theme = root.getAttribute('data-theme');
    if (root.classList.contains('dark') || theme === 'dark') return 'dark';
    if (root.classList.contains('light') || theme === 'light') return 'light';
    return window.matchMedia && window.matchMedia('(prefers-color-scheme: dark)').matches ? 'dark' : 'light';
  }

  function canvasConditions(element) {
    return {
      viewportWidth: Math.round(window.innerWidth),
      colorScheme: pageColorScheme(),
      holdingVariants: holdingVariants(element)
    };
  }

  // A class's variants, each with its colon ("md:", "has-[>svg]:"); colons
  // inside brackets and parentheses are values.
  function variantsOf(token) {
    var variants = [];
    var depth = 0;
    var from = 0;
    for (var i = 0; i < token.length; i++) {
      var ch = token[i];
      if (ch === '[' || ch === '(') depth++;
      else if (ch === ']' || ch === ')') depth--;
      else if (ch === ':' && depth === 0) {
        variants.push(token.slice(from, i + 1));
        from = i + 1;
      }
    }
    return variants;
  }

  var BREAKPOINT_VARIANT = /^(sm|md|lg|xl|2xl|max-[^:]+|min-[^:]+|dark|@[^:]*):$/;
  var STATE_SELECTOR = /:(hover|focus|focus-visible|focus-within|active|visited)\b/;
  var variantRules = { key: null, rules: null };

  // The stylesheet rules of the element's classes whose variants test the
  // element itself, each with the selector it matches through (nested rules
  // joined to their parents); read again when the classes or the sheets
  // change.
  function rulesOfVariantClasses(element) {
    var className = element.getAttribute('class') || '';
    var key = className + '\u0000' + document.styleSheets.length;
    if (variantRules.key === key) return variantRules.rules;
    var wanted = className.split(/\s+/).filter(function (token) {
      return variantsOf(token).some(function (v) { return !BREAKPOINT_VARIANT.test(v); });
    });
    var rules = [];
    if (wanted.length > 0 && window.CSS && CSS.escape) {
      var needles = wanted.map(function (token) { return { token: token, needle: '.' + CSS.escape(token) }; });
      var visit = function (list, parentSelector) {
        for (var i = 0; i < list.length; i++) {
          var rule = list[i];
          if (rule.media && window.matchMedia && !window.matchMedia(rule.media.mediaText).matches) continue;
          var selector = null;
          if (rule.selectorText !== undefined) {
            selector = parentSelector && rule.selectorText.indexOf('&') >= 0
              ? rule.selectorText.split('&').join(':is(' + parentSelector + ')')
              : (parentSelector ? ':is(' + parentSelector + ') ' + rule.selectorText : rule.selectorText);
            needles.forEach(function (n) {
              if (selector.indexOf(n.needle) >= 0) rules.push({ token: n.token, selector: selector });
            });
          }
          var children = null;
          try { children = rule.cssRules; } catch (e) { children = null; }
          if (children && children.length) visit(children, selector || parentSelector);
        }
      };
      for (var i = 0; i < document.styleSheets.length; i++) {
        var list = null;
        try { list = document.styleSheets[i].cssRules; } catch (e) { list = null; }
        if (list) visit(list, null);
      }
    }
    variantRules = { key: key, rules: rules };
    return rules;
  }

  // The variants (other than breakpoints and `dark`, which the host judges
  // from the width and scheme) of the element's classes that hold for it as
  // rendered: a rule of the class whose selector the element matches, so
  // `has-[>svg]:px-4` counts on a button holding an icon. A state the
  // pointer or focus brings, a rule for a pseudo-element or for another
  // element (`[&>svg]:`) does not. Joined by spaces, in the order found.
  function holdingVariants(element) {
    if (!element || !element.getAttribute) return '';
    var holding = [];
    rulesOfVariantClasses(element).forEach(function (rule) {
      if (rule.selector.indexOf('::') >= 0 || STATE_SELECTOR.test(rule.selector)) return;
      var matches = false;
      try { matches = element.matches(rule.selector); } catch (e) { matches = false; }
      if (!matches) return;
      variantsOf(rule.token).forEach(function (v) {
        if (!BREAKPOINT_VARIANT.test(v) && holding.indexOf(v) < 0) holding.push(v);
      });
    });
    return holding.join(' ');
  }

  // Posts `type` with the selection's ids and the values of `current` when
  // one of them differs from `reported`; answers whether it did.
  function postSelectionChange(type, reported, current) {
    var keys = Object.keys(current);
    if (keys.every(function (key) { return current[key] === reported[key]; })) return false;
    var message = { type: type, domId: domIdFor(selectedElement), oid: selectedElement.getAttribute('data-oid') };
    keys.forEach(function (key) { message[key] = current[key]; });
    postToHost(message);
    return true;
  }

  // The selection's colours change without a new selection: an inherited
  // text colour follows an ancestor's classes (an outside edit, an undo),
  // and a stylesheet arriving late restyles the page. The host hears the
  // colours in effect whenever they differ from those it last heard, so a
  // class of its own whose stylesheet is still on its way says nothing
  // until the page draws it; never a preview's, which is no colour of the
  // page's.
  function reportColorsIfChanged() {
    if (!selectedElement || !reportedColors || !selectedElement.isConnected || previewedElements.size > 0) return;
    var current = computedColors(selectedElement);
    if (postSelectionChange('computedColorsChanged', reportedColors, current)) reportedColors = current;
  }

  // A resize across a breakpoint or a switch of colour scheme changes which
  // of the selected element's classes are in effect: the host hears the new
  // width and scheme, once for each change.
  function reportConditionsIfChanged() {
    if (!selectedElement || !reportedConditions) return;
    var current = canvasConditions(selectedElement);
    if (postSelectionChange('canvasConditionsChanged', reportedConditions, current)) reportedConditions = current;
  }

  function postDeselected() {
    postToHost({ type: 'elementDeselected' });
  }

  // ---------------------------------------------------------------- element tree

  function lineNumber(element, name) {
    var value = element.getAttribute(name);
    if (value === null) return null;
    var parsed = parseInt(value, 10);
    return isNaN(parsed) ? null : parsed;
  }

  function numberInstances(nodes) {
    var counts = new Map();
    nodes.forEach(function (node) {
      counts.set(node.oid, (counts.get(node.oid) || 0) + 1);
    });
    var repeated = false;
    counts.forEach(function (count) {
      if (count > 1) repeated = true;
    });
    if (!repeated) return;
    var seen = new Map();
    nodes.forEach(function (node) {
      var count = counts.get(node.oid);
      if (count < 2) return;
      var index = (seen.get(node.oid) || 0) + 1;
      seen.set(node.oid, index);
      node.instanceIndex = index;
      node.instanceCount = count;
    });
  }

  // Elements without a data-oid are transparent: their instrumented
  // descendants rise to the nearest instrumented ancestor.
  function visit(element) {
    if (element.hasAttribute(OVERLAY) || element.hasAttribute(DELETED) || element.hasAttribute(MOVE_HIDDEN)) {
      return [];
    }
    var oid = element.getAttribute('data-oid');
    var node = null;
    if (oid) {
      node = {
        domId: domIdFor(standingFor(element)),
        oid: oid,
        tag: tagOf(element),
        component: nonEmptyAttribute(element, 'data-component'),
        file: nonEmptyAttribute(element, 'data-file'),
        line: lineNumber(element, 'data-line'),
        col: lineNumber(element, 'data-col'),
        children: null
      };
    }
    var children = [];
    for (var i = 0; i < element.children.length; i++) {
      var found = visit(element.children[i]);
      for (var j = 0; j < found.length; j++) children.push(found[j]);
    }
    numberInstances(children);
    if (!node) return children;
    node.children = children;
    return [node];
  }

  // Why a page shows nothing of the project's: the first uncaught error the
  // document-start script noted, the development server's error overlay, or
  // the framework's own error page. Null when none of them is there.
  var APPLICATION_ERROR = /^Application error: a (client|server)-side exception has occurred/;

  function pageErrorText() {
    var noted = window.__plivarPageError;
    if (typeof noted === 'string' && noted) return noted;
    if (document.documentElement.hasAttribute(PAGE_ERROR)) return 'the development server shows an error overlay';
    var headings = document.querySelectorAll('h1, h2');
    for (var i = 0; i < headings.length; i++) {
      var text = (headings[i].textContent || '').replace(/\s+/g, ' ').trim();
      if (APPLICATION_ERROR.test(text)) return text;
    }
    return null;
  }

  var lastTreeWasEmpty = false;

  function postDomTree(traceId) {
    if (!document.body) return;
    var tree = visit(document.body);
    lastTreeWasEmpty = tree.length === 0;
    postToHost({
      type: 'domTree',
      tree: tree,
      pageURL: window.location.href,
      pageError: lastTreeWasEmpty ? pageErrorText() || undefined : undefined,
      traceId: typeof traceId === 'string' ? traceId : undefined,
      clientTimestampMs: now()
    });
  }

  // An error after the page was already reported empty: the host hears why.
  function pageErrorMayHaveChanged() {
    if (lastTreeWasEmpty) scheduleDomTreePush();
  }

  function scheduleDomTreePush() {
    if (treePushScheduled) return;
    treePushScheduled = true;
    var push = function () {
      treePushScheduled = false;
      postDomTree();
    };
    if (typeof window.requestAnimationFrame === 'function') window.requestAnimationFrame(push);
    else setTimeout(push, 0);
  }

  function isRelevantMutation(record) {
    if (isOverlay(record.target)) return false;
    if (record.type === 'childList') {
      return someElementNotOverlay(record.addedNodes) || someElementNotOverlay(record.removedNodes);
    }
    if (record.type === 'attributes') {
      var target = record.target;
      return isElement(target) && (target.hasAttribute(DELETED) || target.hasAttribute(INSERTED) ||
        target.hasAttribute(MOVE_HIDDEN) || target.hasAttribute(MOVED));
    }
    return false;
  }

  function someElementNotOverlay(nodes) {
    for (var i = 0; i < nodes.length; i++) {
      if (isElement(nodes[i]) && !nodes[i].hasAttribute(OVERLAY)) return true;
    }
    return false;
  }

  // The runtime's own changes to the page (a move's clone, a hidden source)
  // are no change the page made, and its observer must not read them as
  // one: the batch that brings them is passed over. The mark lasts to the
  // end of the task that made the changes, whether they came to anything or
  // not: an update the page renders later, however soon, is always read as
  // the page's. (A mark kept for the next batch outlived a change that
  // wrote nothing, such as taking back a preview the page had already
  // replaced, and passed over the page's next update whole.)
  function ownChangesFollow() {
    if (suppressNextMutations) return;
    suppressNextMutations = true;
    queueMicrotask(function () {
      if (!suppressNextMutations) return;
      // Read while the mark stands, so they are passed over as the page's
      // observer passes over a batch it brings.
      onMutations(pageObserver ? pageObserver.takeRecords() : []);
      suppressNextMutations = false;
    });
  }

  function onMutations(allRecords) {
    reattachOwnNodes();
    followDragSource();
    // The editor's draft shown in its element is no change of the page.
    var records = allRecords.filter(function (record) { return !isDraftChange(record); });
    if (records.length === 0) return;
    reportConditionsIfChanged();
    reportColorsIfChanged();
    if (suppressNextMutations) {
      suppressNextMutations = false;
      if (selectedElement) refreshOverlays();
      return;
    }
    // Text rewritten in place moves the layout and may be the page
    // rendering a moved element where another stood; it is no change of
    // the element tree and no sign of a navigation.
    if (!records.every(function (record) { return isOverlay(record.target); })) notePageChange();
    var released = releaseRewrittenDeleted();
    if (released && optimisticMoves.size === 0) scheduleDomTreePush();
    followLateRender();
    if (records.every(function (record) { return record.type === 'characterData'; })) {
      if (selectedElement || hoveredElement) refreshOverlays();
      if (optimisticMoves.size > 0 && reconcileReplacements(records)) restartSettleTimer();
      return;
    }
    var relevant = records.some(isRelevantMutation);
    if (records.every(function (record) { return isOverlay(record.target); })) return;
    if (navigation) navigationMutation();
    if (selectedElement) refreshOverlays();
    var selectedClassChanged = selectedClassNameChanged();
    if (optimisticMoves.size > 0 && relevant) {
      reconcileReplacements(records);
      restartSettleTimer();
    } else if (optimisticMoves.size > 0 && reconcileReplacements(records)) {
      restartSettleTimer();
    } else if (relevant || selectedClassChanged) {
      // The host reads the selected element's classes again with each tree.
      scheduleDomTreePush();
    }
  }

  function selectedClassNameChanged() {
    if (!selectedElement) return false;
    var current = selectedElement.getAttribute('class');
    if (current === reportedClassName) return false;
    reportedClassName = current;
    return true;
  }

  function noteHostClassName(element, className) {
    if (element === selectedElement) reportedClassName = className;
  }

  // ------------------------------------------------------- optimistic moves

  function makeTraceId(prefix) {
    var random = Math.random().toString(36).slice(2, 8);
    while (random.length < 6) random += '0';
    return prefix + '-' + now().toString(36) + '-' + random;
  }

  function lastKey(map) {
    var last = null;
    map.forEach(function (value, key) { last = key; });
    return last;
  }

  function stopSettleTimer() {
    if (settleTimer !== null) clearTimeout(settleTimer);
    settleTimer = null;
  }

  function restartSettleTimer() {
    stopSettleTimer();
    if (optimisticMoves.size === 0) return;
    settleTimer = setTimeout(function () {
      settleTimer = null;
      settleMoves();
    }, SETTLE_DELAY_MS);
  }

  function hideForMove(element) {
    element.setAttribute(MOVE_HIDDEN, 'true');
    element.style.display = 'none';
  }

  function restoreDisplay(element, display) {
    if (display) element.style.display = display;
    else element.style.removeProperty('display');
  }

  // An element the page rendered that shows what a move's clone shows: the
  // clone stands for it until the move settles. Held back once: a second
  // hold would keep its own hidden display to restore.
  function holdBack(element) {
    if (element.hasAttribute(REPLACEMENT_HIDDEN)) return;
    element.setAttribute(REPLACEMENT_HIDDEN, 'true');
    element.setAttribute(PREV_DISPLAY, element.style.display);
    element.style.display = 'none';
  }

  function showHeldBack(element) {
    if (!element.isConnected || !element.hasAttribute(REPLACEMENT_HIDDEN)) return;
    var previous = element.getAttribute(PREV_DISPLAY);
    element.removeAttribute(REPLACEMENT_HIDDEN);
    element.removeAttribute(PREV_DISPLAY);
    restoreDisplay(element, previous);
  }

  // Ends a move's preview. `successor` is the element that shows the moved
  // content once the clone is gone (none when that cannot be told): a press
  // or a drag on the clone goes on with it.
  function finishEntry(entry, keepSourceHidden, successor) {
    entry.hiddenDuplicates.forEach(showHeldBack);
    handOverFrom(entry.coverClone, successor);
    if (entry.coverClone.isConnected) entry.coverClone.remove();
    if (!keepSourceHidden && entry.source.isConnected) {
      entry.source.removeAttribute(MOVE_HIDDEN);
      restoreDisplay(entry.source, entry.sourceDisplay);
    }
  }

  function startOptimisticClone(domId, targetParentDomId, insertBeforeDomId, traceId) {
    var source = resolveElement(domId);
    var targetParent = resolveElement(targetParentDomId);
    if (!source || !targetParent) return false;
    // A drop before an element an earlier move took elsewhere goes before
    // what shows that element: that move's clone.
    var before = resolveElement(insertBeforeDomId);
    if (before) before = shownAs(before);
    var key = typeof traceId === 'string' ? traceId : '';
    abortMoves(key);
    // A move of an element whose earlier move still shows: the earlier one
    // gives way first, or the clone would copy the hidden element and the
    // element would keep that hidden display once this move settles.
    // The same when what was dragged is the earlier move's clone itself (the
    // page had rewritten that move's element with other content): the move
    // goes on from what shows the card once that clone is gone.
    optimisticMoves.forEach(function (entry, otherKey) {
      if (entry.coverClone !== source) return;
      source = shownAfterAbort(entry);
      dropMove(otherKey);
    });
    if (!source) {
      restartSettleTimer();
      return false;
    }
    optimisticMoves.forEach(function (entry, otherKey) {
      if (entry.source === source) dropMove(otherKey);
    });
    try {
      var clone = source.cloneNode(true);
      clone.setAttribute(MOVED, 'true');
      noteStandIns(source, clone);
      latestOptimisticTraceId = key;
      ownChangesFollow();
      if (before && before.parentNode === targetParent) targetParent.insertBefore(clone, before);
      else targetParent.appendChild(clone);
      var sourceDisplay = source.style.display;
      hideForMove(source);
      var signature = signatureOf(clone);
      optimisticMoves.set(key, {
        source: source,
        sourceDisplay: sourceDisplay,
        sourceReused: false,
        signature: signature,
        lookalikes: renderedAs(targetParent, signature, [clone, source]),
        sourceParent: source.parentElement,
        sourceNextSibling: nextPageSibling(source),
        before: before && before.parentNode === targetParent ? before : null,
        beforeSignature: before && before.parentNode === targetParent ? signatureOf(before) : null,
        targetParent: targetParent,
        coverClone: clone,
        hiddenDuplicates: [],
        authoritativeReplacement: null,
        startedAtMs: now()
      });
    } catch (error) {
      latestOptimisticTraceId = lastKey(optimisticMoves);
      restartSettleTimer();
      return false;
    }
    // Armed now, not only on the next page change: without a hot reload the
    // clone must still give way to the source once the wait is over.
    restartSettleTimer();
    return true;
  }

  // The element after `element` that the page rendered: clones of other
  // moves placed right after it are ours, and are no sign that the page
  // moved it.
  function nextPageSibling(element) {
    var next = element.nextElementSibling;
    while (next && (next.hasAttribute(MOVED) || next.hasAttribute(OVERLAY))) next = next.nextElementSibling;
    return next;
  }

  // What shows a move's content once its preview is taken back: the source,
  // shown again, unless the page rewrote it with other content; then what
  // the page rendered in the clone's place, shown again.
  function shownAfterAbort(entry) {
    if (!entry.sourceReused) return entry.source;
    var replacement = entry.authoritativeReplacement;
    return replacement && replacement.isConnected ? replacement : null;
  }

  // The element of `successor` at the place `element` holds in `root` (a
  // move's clone and what shows its content after it are alike, element by
  // element); none when they differ there.
  function counterpartIn(root, element, successor) {
    if (!successor || !successor.isConnected) return null;
    var path = [];
    for (var at = element; at !== root; at = at.parentElement) {
      path.push(Array.prototype.indexOf.call(at.parentElement.children, at));
    }
    var found = successor;
    for (var i = path.length - 1; i >= 0 && found; i--) found = found.children[path[i]] || null;
    return found && found.tagName === element.tagName ? found : null;
  }

  // The hand pressed or drags an element of a move's clone that is about to
  // go (the page's update of the move came, or the move was taken back): it
  // holds the element that shows the same content from now on, so the drag
  // starts, or goes on, with what the user grabbed. Left as it is when that
  // cannot be told.
  function handOverFrom(clone, successor) {
    if (pressSource && clone.contains(pressSource)) {
      var pressed = counterpartIn(clone, pressSource, successor);
      if (pressed) {
        pressSource = pressed;
        pressSourceSignature = signatureOf(pressed);
      }
    }
    if (isDragging && dragSource && clone.contains(dragSource)) {
      var dragged = counterpartIn(clone, dragSource, successor);
      if (dragged) {
        dragSource.style.removeProperty('opacity');
        dragSource = dragged;
        dragSourceSignature = signatureOf(dragged);
        dragSourceParent = dragged.parentElement;
        dragged.style.opacity = '0.4';
      }
    }
  }

  // `copy` is a deep clone of `original`: same structure, element by element.
  function noteStandIns(original, copy) {
    if (isInstrumented(original)) standIns.set(copy, original);
    for (var i = 0; i < original.children.length && i < copy.children.length; i++) {
      noteStandIns(original.children[i], copy.children[i]);
    }
  }

  // The element a clone's element stands in for while the original is hidden
  // for the move; a page that reused the original for other content shows it
  // as its own again, and then the clone stands for nothing.
  function standingFor(element) {
    var original = standIns.get(element);
    return original && original.isConnected && original.closest('[' + MOVE_HIDDEN + ']') ? original : element;
  }

  // What shows `element` on screen: its move's clone while the element is
  // hidden for the move.
  function shownAs(element) {
    if (!element.hasAttribute(MOVE_HIDDEN)) return element;
    var shown = element;
    optimisticMoves.forEach(function (entry) {
      if (entry.source === element && entry.coverClone.isConnected) shown = entry.coverClone;
    });
    return shown;
  }

  function normalizedText(element) {
    return (element.textContent || '').replace(/\s+/g, ' ').trim().slice(0, 80);
  }

  function signatureOf(element) {
    var childTags = [];
    for (var i = 0; i < element.children.length && i < 6; i++) childTags.push(tagOf(element.children[i]));
    return [
      tagOf(element),
      element.getAttribute('data-component') || '',
      element.getAttribute('class') || '',
      normalizedText(element),
      childTags.join(',')
    ].join('|');
  }

  function collectOutermostInstrumented(node, into) {
    if (!isElement(node) || node.hasAttribute(OVERLAY)) return;
    if (node.hasAttribute('data-oid')) {
      into.add(node);
      return;
    }
    for (var i = 0; i < node.children.length; i++) collectOutermostInstrumented(node.children[i], into);
  }

  function isReplacementOf(candidate, clone) {
    if (signatureOf(candidate) === signatureOf(clone)) return true;
    if (candidate.tagName !== clone.tagName) return false;
    var candidateComponent = candidate.getAttribute('data-component');
    var cloneComponent = clone.getAttribute('data-component');
    if (candidateComponent && cloneComponent && candidateComponent !== cloneComponent) return false;
    var cloneText = normalizedText(clone);
    if (cloneText && cloneText === normalizedText(candidate)) return true;
    return (candidate.getAttribute('class') || '') === (clone.getAttribute('class') || '');
  }

  // The elements inside `container` that render exactly like the moved
  // element, apart from `except`.
  function renderedAs(container, signature, except) {
    var found = new Set();
    for (var i = 0; i < container.children.length; i++) collectOutermostInstrumented(container.children[i], found);
    var matches = [];
    found.forEach(function (candidate) {
      if (except.indexOf(candidate) >= 0 || candidate.hasAttribute(MOVE_HIDDEN)) return;
      if (signatureOf(candidate) === signature) matches.push(candidate);
    });
    return matches;
  }

  function reconcileReplacements(records) {
    var added = new Set();
    records.forEach(function (record) {
      if (record.type !== 'childList') return;
      for (var i = 0; i < record.addedNodes.length; i++) collectOutermostInstrumented(record.addedNodes[i], added);
    });
    var changed = false;
    var markChange = function () {
      if (!changed) ownChangesFollow();
      changed = true;
    };
    // Every source the page rewrote is the page's again before any clone
    // is placed or matched: a source a later move hid may show the content
    // an earlier move's clone stands for, whatever order the moves are read in.
    var entries = Array.from(optimisticMoves.values());
    entries.forEach(function (entry) {
      var source = entry.source;
      // A page that keeps its elements and rewrites their content (siblings
      // of one type without keys) renders the moved element in place of
      // another and gives the source element a neighbour's content: that
      // element is the page's again, shown as it renders.
      if (!entry.sourceReused && source.isConnected && signatureOf(source) !== entry.signature) {
        markChange();
        entry.sourceReused = true;
        source.removeAttribute(MOVE_HIDDEN);
        restoreDisplay(source, entry.sourceDisplay);
      }
      if (!entry.sourceReused && source.isConnected &&
          (!source.hasAttribute(MOVE_HIDDEN) || source.style.display !== 'none')) {
        markChange();
        hideForMove(source);
      }
    });
    entries.forEach(function (entry, index) {
      var source = entry.source;
      entry.hiddenDuplicates = entry.hiddenDuplicates.filter(function (element) { return element.isConnected; });
      // The page rewrote the element the clone stands before with other
      // content (an update of an earlier move, rendered in place): the
      // clone goes before the element that shows that content now, where
      // the file has the move. Content a later move took elsewhere marks
      // the clone's place no more: the page shows it where that move put it.
      var beforeMovedLater = entries.slice(index + 1).some(function (later) { return later.source === entry.before; });
      if (entry.before && !beforeMovedLater && entry.coverClone.isConnected &&
          signatureOf(entry.before) !== entry.beforeSignature) {
        var anchors = renderedAs(entry.targetParent, entry.beforeSignature, [entry.coverClone]).filter(function (each) {
          return each.parentNode === entry.targetParent && !hiddenForMove(each);
        });
        if (anchors.length === 1 && entry.coverClone.nextElementSibling !== anchors[0]) {
          markChange();
          entry.targetParent.insertBefore(entry.coverClone, anchors[0]);
          entry.before = anchors[0];
        }
      }
      // A source the page rewrote with a neighbour's content and then gave
      // the moved content back (the card was moved back before the page
      // rendered its first move) is held back like any element that shows
      // it; held back, once it shows another card again it is the page's.
      var sourceShowsMoved = entry.sourceReused && source.isConnected && signatureOf(source) === entry.signature;
      var sourceHeldBack = entry.hiddenDuplicates.indexOf(source) >= 0;
      if (sourceHeldBack && !sourceShowsMoved) {
        markChange();
        showHeldBack(source);
        entry.hiddenDuplicates = entry.hiddenDuplicates.filter(function (element) { return element !== source; });
        if (entry.authoritativeReplacement === source) entry.authoritativeReplacement = null;
      }
      var clone = entry.coverClone;
      var matches = [];
      added.forEach(function (candidate) {
        if (!candidate.isConnected || candidate === clone || candidate === source) return;
        if (candidate.hasAttribute(OVERLAY) || candidate.hasAttribute(MOVE_HIDDEN) ||
            candidate.hasAttribute(REPLACEMENT_HIDDEN)) return;
        if (candidate === entry.targetParent || !entry.targetParent.contains(candidate)) return;
        if (clone.contains(candidate) || candidate.contains(clone)) return;
        if (isReplacementOf(candidate, clone)) matches.push(candidate);
      });
      renderedAs(entry.targetParent, entry.signature, [clone, source]).forEach(function (candidate) {
        if (matches.indexOf(candidate) < 0 && entry.lookalikes.indexOf(candidate) < 0) matches.push(candidate);
      });
      // The page renders the moved content in the source again (an update
      // put it back there): what was held back for it shows what the page
      // renders in it now, and the source is held back for the clone: the
      // content shows once until the move settles.
      if (matches.length === 0 && sourceShowsMoved) {
        if (entry.hiddenDuplicates.length === 1 && sourceHeldBack) return;
        markChange();
        entry.hiddenDuplicates.forEach(function (element) { if (element !== source) showHeldBack(element); });
        holdBack(source);
        entry.hiddenDuplicates = [source];
        entry.authoritativeReplacement = source;
        return;
      }
      if (matches.length === 0) return;
      var same = matches.length === entry.hiddenDuplicates.length &&
        matches.every(function (match) { return entry.hiddenDuplicates.indexOf(match) >= 0; });
      if (same) return;
      markChange();
      entry.hiddenDuplicates.forEach(showHeldBack);
      matches.forEach(holdBack);
      entry.hiddenDuplicates = matches;
      entry.authoritativeReplacement = matches[0];
    });
    return changed;
  }

  // A move that settled before the page's update arrived (a slow hot
  // update) put the source back in its place. A page that rewrites its
  // elements in place then renders the moved element in another element and
  // a neighbour in the source; a page that renders them anew drops the
  // source. Either way the selection and the source's id follow the moved
  // element, and a tree under the move's trace id tells the host.
  function followLateRender() {
    var follow = lateMoveFollow;
    if (!follow) return;
    var source = follow.source;
    if (now() - follow.settledAtMs > LATE_RENDER_FOLLOW_MS || selectedElement !== source ||
        !follow.targetParent.isConnected) {
      lateMoveFollow = null;
      return;
    }
    if (source.isConnected && signatureOf(source) === follow.signature) return;
    lateMoveFollow = null;
    var matches = renderedAs(follow.targetParent, follow.signature, [source]);
    var id = source[DOM_ID_PROPERTY];
    if (matches.length !== 1 || typeof id !== 'string' || !id) return;
    var replacement = matches[0];
    delete source[DOM_ID_PROPERTY];
    replacement[DOM_ID_PROPERTY] = id;
    registry.set(id, replacement);
    showSelection(replacement);
    drawFileScope();
    postDomTree(follow.traceId);
  }

  function settleMoves(traceId) {
    stopSettleTimer();
    var treeTraceId = typeof traceId === 'string' && traceId ? traceId : latestOptimisticTraceId;
    var time = now();
    var settledAny = false;
    Array.from(optimisticMoves.entries()).forEach(function (pair) {
      var key = pair[0];
      var entry = pair[1];
      var replacement = entry.authoritativeReplacement && entry.authoritativeReplacement.isConnected
        ? entry.authoritativeReplacement : null;
      if (!replacement) {
        replacement = entry.hiddenDuplicates.find(function (element) { return element.isConnected; }) || null;
        entry.authoritativeReplacement = replacement;
      }
      var source = entry.source;
      var waiting = !replacement && source.isConnected &&
        source.parentElement === entry.sourceParent &&
        nextPageSibling(source) === entry.sourceNextSibling;
      // An update of an earlier version renders the moved element too, in
      // its place then: the clone stays until the page's own order is the
      // one the previews show.
      if (replacement && (replacement !== source || entry.sourceReused) && !pageShowsPreviews(entry.targetParent)) {
        waiting = true;
      }
      if (waiting && time - entry.startedAtMs < REPLACEMENT_WAIT_MS) return;
      if (!settledAny) ownChangesFollow();
      settledAny = true;
      var transfer = !!replacement && replacement !== source;
      if (transfer) {
        var id = source[DOM_ID_PROPERTY];
        if (typeof id === 'string' && id) {
          delete source[DOM_ID_PROPERTY];
          replacement[DOM_ID_PROPERTY] = id;
          registry.set(id, replacement);
        }
      }
      finishEntry(entry, transfer && !entry.sourceReused, transfer ? replacement : shownAfterAbort(entry));
      if (!transfer && !entry.sourceReused && selectedElement === source && source.isConnected) {
        lateMoveFollow = {
          source: source,
          signature: entry.signature,
          targetParent: entry.targetParent,
          traceId: key,
          settledAtMs: time
        };
      }
      if (transfer && selectedElement === source) {
        showSelection(replacement);
        drawFileScope();
      }
      if (transfer && hoveredElement === source) hideHover();
      optimisticMoves.delete(key);
    });
    if (optimisticMoves.size > 0) {
      latestOptimisticTraceId = lastKey(optimisticMoves);
      restartSettleTimer();
      return;
    }
    latestOptimisticTraceId = null;
    postDomTree(treeTraceId ? treeTraceId : undefined);
  }

  // The contents of `container`'s children in order, as the page rendered
  // them (`previewed` false: moves' clones left out, what they hide counted)
  // or as they show (clones counted, what moves hide left out).
  function childContents(container, previewed) {
    var contents = [];
    for (var i = 0; i < container.children.length; i++) {
      var child = container.children[i];
      if (child.hasAttribute(OVERLAY) || child.hasAttribute(DELETED) || child.hasAttribute(INSERTED)) continue;
      if (previewed ? hiddenForMove(child) : child.hasAttribute(MOVED)) continue;
      contents.push(signatureOf(child));
    }
    return contents;
  }

  function pageShowsPreviews(container) {
    if (!container.isConnected) return true;
    return childContents(container, false).join('\n') === childContents(container, true).join('\n');
  }

  // Takes one move's clone away and shows its element again.
  function dropMove(traceId) {
    var entry = optimisticMoves.get(traceId);
    if (!entry) return false;
    ownChangesFollow();
    finishEntry(entry, false, shownAfterAbort(entry));
    optimisticMoves.delete(traceId);
    return true;
  }

  function abortMoves(traceId) {
    stopSettleTimer();
    if (typeof traceId === 'string' && traceId) {
      if (dropMove(traceId)) latestOptimisticTraceId = lastKey(optimisticMoves);
    } else if (optimisticMoves.size > 0) {
      ownChangesFollow();
      optimisticMoves.forEach(function (each) { finishEntry(each, false, shownAfterAbort(each)); });
      optimisticMoves.clear();
      latestOptimisticTraceId = null;
    }
    // Moves that were not aborted keep their settle timer.
    restartSettleTimer();
  }

  // ------------------------------------------------------------------ drag

  function cancelLongPress() {
    if (longPressTimer !== null) clearTimeout(longPressTimer);
    longPressTimer = null;
  }

  // The primary button is the one that presses, holds and drags; a drag
  // lives only while it is held. Its release can be lost (a menu or another
  // window took the pointer, the page lost the focus, the system cancelled
  // the pointer): then the press and the drag end without a drop.
  function primaryHeld(event) {
    return (event.buttons & 1) === 1;
  }

  function abandonPress() {
    cancelLongPress();
    pressSource = null;
    if (isDragging) finishDrag(false);
  }

  function startDrag() {
    longPressTimer = null;
    var source = pressSource;
    // A move's clone pressed just before the page's update ended that
    // move: the element that shows the moved one now is what was pressed.
    if (source && !source.isConnected && standIns.has(source)) source = resolveElement(pressSourceDomId);
    if (!source || !source.isConnected || isDragging || !dragEnabled) return;
    // The page's update rewrote the pressed element in place before the
    // hand moved on: the element that shows what was pressed is dragged,
    // and no drag starts when that cannot be told. An element whose own
    // content changed (nothing else shows what it showed) is still itself.
    if (signatureOf(source) !== pressSourceSignature) {
      var showing = elementsShowing(source.parentElement, pressSourceSignature);
      if (showing.length > 1) return;
      if (showing.length === 1) source = showing[0];
    }
    pressDragged = true;
    dragSource = source;
    // A move's clone pressed while the move still shows is the moved
    // element to the host: the drop names that element, under its id.
    dragSourceDomId = domIdFor(standingFor(dragSource));
    dragSourceOid = dragSource.getAttribute('data-oid');
    dragSourceFile = dragSource.getAttribute('data-file');
    dragSourceVersion = dragSource.getAttribute('data-oid-version');
    dragSourceSignature = signatureOf(dragSource);
    dragSourceParent = dragSource.parentElement;
    isDragging = true;
    dragSource.style.opacity = '0.4';
    hide(selectOverlay);
    hide(selectLabel);
    hideHover();
    if (document.body) document.body.style.cursor = 'grabbing';
  }

  function hideDropIndicators() {
    hide(insertionLine);
    hide(containerHighlight);
    snapGuides.forEach(hide);
  }

  function forgetDropTarget() {
    dropParentDomId = null;
    dropParentOid = null;
    dropParentFile = null;
    dropParentVersion = null;
    dropBeforeDomId = null;
    dropBeforeOid = null;
    dropBeforeFile = null;
    dropBeforeVersion = null;
    dropInPlace = false;
  }

  // How a container lays its children out: along a row (a flex row, or a
  // grid whose children stand side by side) or down a column, and whether
  // a flex container shows them in reverse order.
  function flowOf(container, children) {
    var style = window.getComputedStyle(container);
    var display = style.display;
    if (display === 'flex' || display === 'inline-flex') {
      var direction = style.flexDirection || 'row';
      return {
        arranged: true,
        horizontal: direction === 'row' || direction === 'row-reverse',
        reversed: /-reverse$/.test(direction)
      };
    }
    if (display === 'grid' || display === 'inline-grid') {
      // The computed track list is not a reliable count (named lines,
      // subgrids): two children sharing a row is what makes the flow a row.
      var horizontal = false;
      var rects = [];
      for (var i = 0; i < children.length; i++) {
        if (isInstrumented(children[i])) rects.push(children[i].getBoundingClientRect());
      }
      for (var a = 0; a < rects.length && !horizontal; a++) {
        for (var b = a + 1; b < rects.length && !horizontal; b++) {
          var overlap = Math.min(rects[a].bottom, rects[b].bottom) - Math.max(rects[a].top, rects[b].top);
          horizontal = overlap > 0 && (rects[a].right <= rects[b].left || rects[b].right <= rects[a].left);
        }
      }
      return { arranged: true, horizontal: horizontal, reversed: false };
    }
    return { arranged: false, horizontal: false, reversed: false };
  }

  // An element the page does not show while a move does: the moved source
  // (its clone shows it elsewhere) and what the page rendered in the clone's
  // place. A drop lands among the elements the user sees.
  function hiddenForMove(element) {
    return element.hasAttribute(MOVE_HIDDEN) || element.hasAttribute(REPLACEMENT_HIDDEN);
  }

  function instrumentedChildren(element) {
    var children = [];
    for (var c = 0; c < element.children.length; c++) {
      var child = element.children[c];
      if (isInstrumented(child) && child !== dragSource && !child.hasAttribute(OVERLAY) && !hiddenForMove(child)) {
        children.push(child);
      }
    }
    return children;
  }

  // A box meant to hold others that holds nothing yet: a drop over it nests.
  function isEmptyContainer(element) {
    var tag = element.tagName.toLowerCase();
    var holds = FRIENDLY_NAMES.get(tag) === 'Container' || tag === 'ul' || tag === 'ol' ||
      tag === 'form' || tag === 'li';
    return holds && element.children.length === 0 && !(element.textContent || '').trim();
  }

  // Where a drop at (x, y) lands. Over an item of a flex or grid container
  // (always over one of the dragged element's siblings there) the element
  // goes before or after that item, by the pointer's half along the
  // container's flow; it nests only over an empty container or over a
  // container's own area around its children (its padding and gaps).
  function findDropTarget(x, y) {
    var hits = typeof document.elementsFromPoint === 'function' ? document.elementsFromPoint(x, y) : [];
    var root = document.documentElement;
    for (var i = 0; i < hits.length; i++) {
      if (isOverlay(hits[i])) continue;
      var element = hits[i];
      var underPointer = null;
      while (element && element !== root) {
        if (element.hasAttribute(OVERLAY)) break;
        if (isInstrumented(element) && element !== dragSource && !dragSource.contains(element)) {
          if (underPointer === null) underPointer = element;
          var parent = element.parentElement;
          var children = instrumentedChildren(element);
          // The element that holds the dragged one holds the drop too when
          // the pointer is over its other children: the dragged element
          // goes among them, whatever flow the element itself stands in.
          if (element.contains(dragSource) && children.length > 0) return amongChildren(element, children, x, y);
          if (isInstrumented(parent) && !dragSource.contains(parent)) {
            var flow = flowOf(parent, parent.children);
            var sibling = parent === dragSource.parentElement;
            var padding = element === underPointer && children.length > 0;
            if (flow.arranged && (sibling || !padding)) return besideItem(parent, element, flow, x, y);
          }
          if (children.length > 0) return amongChildren(element, children, x, y);
          if (isEmptyContainer(element)) {
            return { container: element, before: null, nests: true, band: null };
          }
        }
        element = element.parentElement;
      }
    }
    return null;
  }

  function nextItem(element) {
    for (var next = element.nextElementSibling; next; next = next.nextElementSibling) {
      if (isInstrumented(next) && next !== dragSource && !next.hasAttribute(OVERLAY) && !hiddenForMove(next)) return next;
    }
    return null;
  }

  function besideItem(container, item, flow, x, y) {
    var r = item.getBoundingClientRect();
    var leading = flow.horizontal ? x < r.left + r.width / 2 : y < r.top + r.height / 2;
    // In a reversed flex the item's visual leading side comes after it.
    var before = leading !== flow.reversed ? item : nextItem(item);
    var edge = flow.horizontal ? (leading ? r.left : r.right) : (leading ? r.top : r.bottom);
    return {
      container: container,
      before: before,
      nests: container !== dragSource.parentElement,
      band: { horizontal: flow.horizontal, edge: edge, span: r }
    };
  }

  // A drop over a container's own area: among its children, in the order
  // they read (rows first where the flow is a row).
  function amongChildren(container, siblings, x, y) {
    var flow = flowOf(container, siblings);
    var before = null;
    var edge = 0;
    var rects = siblings.map(function (each) { return each.getBoundingClientRect(); });
    for (var i = 0; i < siblings.length; i++) {
      var r = rects[i];
      var ahead = flow.horizontal
        ? (r.top > y || (r.bottom >= y && r.left + r.width / 2 > x))
        : r.top + r.height / 2 > y;
      if (ahead !== flow.reversed) {
        before = siblings[i];
        edge = flow.horizontal ? (flow.reversed ? r.right : r.left) : r.top;
        break;
      }
    }
    if (!before) {
      var last = rects[rects.length - 1];
      edge = flow.horizontal ? (flow.reversed ? last.left : last.right) : last.bottom;
    }
    var band = container.getBoundingClientRect();
    var beside = before ? rects[siblings.indexOf(before)] : rects[rects.length - 1];
    // In a row that wraps, the line spans the row it stands in.
    var span = flow.horizontal ? { top: beside.top, height: beside.height, left: band.left, width: band.width } : band;
    return {
      container: container,
      before: before,
      nests: container !== dragSource.parentElement,
      band: { horizontal: flow.horizontal, edge: edge, span: span }
    };
  }

  function drawGuides(container, containerRect) {
    var source = dragSource.getBoundingClientRect();
    var horizontalMarks = [source.top, source.top + source.height / 2, source.bottom];
    var verticalMarks = [source.left, source.left + source.width / 2, source.right];
    var shown = 0;
    var near = function (marks, position) {
      return marks.some(function (mark) { return Math.abs(mark - position) < GUIDE_DISTANCE_PX; });
    };
    for (var i = 0; i < container.children.length && shown < GUIDE_COUNT; i++) {
      var child = container.children[i];
      if (!isInstrumented(child) || child === dragSource || child.hasAttribute(OVERLAY)) continue;
      var r = child.getBoundingClientRect();
      var lines = [
        ['h', r.top], ['h', r.top + r.height / 2], ['h', r.bottom],
        ['v', r.left], ['v', r.left + r.width / 2], ['v', r.right]
      ];
      for (var l = 0; l < lines.length && shown < GUIDE_COUNT; l++) {
        var horizontal = lines[l][0] === 'h';
        var position = lines[l][1];
        if (!near(horizontal ? horizontalMarks : verticalMarks, position)) continue;
        var s = snapGuides[shown].style;
        if (horizontal) {
          s.top = Math.round(position) + 'px';
          s.left = Math.round(containerRect.left) + 'px';
          s.width = Math.round(containerRect.width) + 'px';
          s.height = '1px';
        } else {
          s.left = Math.round(position) + 'px';
          s.top = Math.round(containerRect.top) + 'px';
          s.height = Math.round(containerRect.height) + 'px';
          s.width = '1px';
        }
        s.display = 'block';
        shown += 1;
      }
    }
    for (var h = shown; h < GUIDE_COUNT; h++) hide(snapGuides[h]);
  }

  // The page rewrote its elements during the drag (an update of an earlier
  // move, rendered in place or anew): the element that shows the grabbed
  // one now is the one dragged, faded, kept out of the drop targets and
  // measured for a drop in place. The drop still names what was grabbed,
  // as read when the drag started. Nothing changes when that cannot be told.
  function followDragSource() {
    if (!isDragging || !dragSource) return;
    if (dragSource.isConnected && signatureOf(dragSource) === dragSourceSignature) return;
    var showing = [];
    var named = resolveElement(dragSourceDomId);
    if (named && named.isConnected && !hiddenForMove(named) && signatureOf(named) === dragSourceSignature) {
      showing = [named];
    } else {
      var parent = dragSource.isConnected ? dragSource.parentElement : dragSourceParent;
      showing = parent && parent.isConnected ? elementsShowing(parent, dragSourceSignature) : [];
    }
    if (showing.length !== 1 || showing[0] === dragSource) return;
    dragSource.style.removeProperty('opacity');
    dragSource = showing[0];
    dragSourceParent = dragSource.parentElement;
    dragSource.style.opacity = '0.4';
  }

  function updateDropTarget(x, y) {
    followDragSource();
    var found = findDropTarget(x, y);
    if (!found) {
      hideDropIndicators();
      forgetDropTarget();
      if (document.body) document.body.style.cursor = 'grabbing';
      return;
    }
    var container = found.container;
    var before = found.before;
    dropParentDomId = domIdFor(standingFor(container));
    dropParentOid = container.getAttribute('data-oid');
    dropParentFile = container.getAttribute('data-file');
    dropParentVersion = container.getAttribute('data-oid-version');
    dropBeforeDomId = before ? domIdFor(standingFor(before)) : null;
    dropBeforeOid = before ? before.getAttribute('data-oid') : null;
    dropBeforeFile = before ? before.getAttribute('data-file') : null;
    dropBeforeVersion = before ? before.getAttribute('data-oid-version') : null;
    dropInPlace = container === dragSource.parentElement && before === nextItem(dragSource);

    // The outline marks the element that will receive the dragged one when
    // that is not its own parent; a reorder among its siblings shows the
    // line alone.
    var containerRect = container.getBoundingClientRect();
    if (found.nests) {
      placeOverlay(containerHighlight, containerRect);
      containerHighlight.style.background = 'rgba(96,165,250,0.08)';
      containerHighlight.style.border = '2px solid ' + BLUE;
    } else {
      hide(containerHighlight);
    }

    if (!found.band) {
      hide(insertionLine);
      snapGuides.forEach(hide);
      return;
    }
    var band = insertionLine.style;
    var half = INSERTION_BAND_PX / 2;
    var edge = found.band.edge;
    var span = found.band.span;
    if (found.band.horizontal) {
      band.left = (edge - half) + 'px';
      band.top = span.top + 'px';
      band.width = INSERTION_BAND_PX + 'px';
      band.height = span.height + 'px';
    } else {
      band.left = span.left + 'px';
      band.top = (edge - half) + 'px';
      band.width = span.width + 'px';
      band.height = INSERTION_BAND_PX + 'px';
    }
    band.display = 'block';
    drawGuides(container, containerRect);
  }

  // The element that shows what the user grabbed. A page that rewrites
  // its elements in place during the drag gives the grabbed element another
  // one's content and shows the grabbed one elsewhere: the preview moves
  // that one, or none when it cannot be told. The drop itself names the
  // grabbed element by the oid and version read when the drag started.
  function shownDragSource(source) {
    if (signatureOf(source) === dragSourceSignature) return source;
    var now = elementsShowing(source.parentElement, dragSourceSignature);
    return now.length === 1 ? now[0] : null;
  }

  // The children of `parent` the page shows rendering `signature`.
  function elementsShowing(parent, signature) {
    return parent ? renderedAs(parent, signature, []).filter(function (each) {
      return each.parentElement === parent && !hiddenForMove(each);
    }) : [];
  }

  function finishDrag(commit) {
    var source = dragSource;
    // The drag is over before its preview starts: a clone that preview takes
    // away hands the drag to no one.
    isDragging = false;
    if (source) source.style.removeProperty('opacity');
    hideDropIndicators();
    if (document.body) document.body.style.removeProperty('cursor');
    // A drop where the element already is moves nothing: nothing to write.
    if (commit && source && dropParentDomId && dropParentOid && dragSourceOid && !dropInPlace) {
      var crossFile = dragSourceFile !== null && dropParentFile !== null && dragSourceFile !== dropParentFile;
      var traceId = makeTraceId('move');
      // Repeated instances and drops into another file show no preview.
      var shown = shownDragSource(source);
      if (shown && instanceInfo(source) === null && !crossFile) {
        startOptimisticClone(domIdFor(standingFor(shown)), dropParentDomId, dropBeforeDomId, traceId);
      }
      // Oids name places in the source, and the page may not show the
      // latest moves yet (its clones carry the oids of the elements they
      // copy): each oid goes with the version of its file it was read
      // from, and the engine carries it to the file as it is now. The drop
      // is posted at once, naming what the user saw under the pointer.
      // Each names its part of the move: while the page updates, the
      // grabbed card and the one it goes before can share a DOM id and an
      // oid, read from two versions.
      var origins = [];
      var addOrigin = function (role, domId, oid, file, version) {
        if (domId && oid && file && version) {
          origins.push({ domId: domId, oid: oid, file: file, version: version, role: role });
        }
      };
      addOrigin('element', dragSourceDomId, dragSourceOid, dragSourceFile, dragSourceVersion);
      addOrigin('targetParent', dropParentDomId, dropParentOid, dropParentFile, dropParentVersion);
      addOrigin('insertBefore', dropBeforeDomId, dropBeforeOid, dropBeforeFile, dropBeforeVersion);
      postToHost({
        type: 'actionApplied',
        actionType: 'move',
        domId: dragSourceDomId,
        oid: dragSourceOid,
        targetParentDomId: dropParentDomId,
        targetParentOid: dropParentOid,
        insertBeforeDomId: dropBeforeDomId,
        insertBeforeOid: dropBeforeOid,
        origins: origins,
        traceId: traceId,
        clientTimestampMs: now()
      });
    }
    dragSource = null;
    dragSourceDomId = null;
    dragSourceOid = null;
    dragSourceFile = null;
    dragSourceVersion = null;
    dragSourceSignature = null;
    dragSourceParent = null;
    forgetDropTarget();
  }

  function suppressClicks() {
    clickSuppressed = true;
    if (clickSuppressTimer !== null) clearTimeout(clickSuppressTimer);
    clickSuppressTimer = setTimeout(function () {
      clickSuppressTimer = null;
      clickSuppressed = false;
    }, CLICK_SUPPRESS_MS);
  }

  // ------------------------------------------------------------ text editing

  function singleTextNode(element) {
    var found = null;
    for (var i = 0; i < element.childNodes.length; i++) {
      var node = element.childNodes[i];
      if (node.nodeType !== 3 || node.nodeValue.trim() === '') continue;
      if (found) return null;
      found = node;
    }
    return found;
  }

  function requestTextEdit() {
    if (interactiveMode || textEditSession || !selectedElement) return false;
    var node = singleTextNode(selectedElement);
    if (!node) return false;
    postToHost({
      type: 'textEditRequested',
      domId: domIdFor(selectedElement),
      oid: selectedElement.getAttribute('data-oid'),
      oldText: node.nodeValue,
      clientTimestampMs: now()
    });
    return true;
  }

  var EDITOR_COPIED_STYLES = ['fontFamily', 'fontSize', 'fontWeight', 'fontStyle', 'fontStretch',
    'lineHeight', 'letterSpacing', 'wordSpacing', 'textAlign', 'textTransform', 'textIndent',
    'paddingTop', 'paddingRight', 'paddingBottom', 'paddingLeft', 'borderTopWidth', 'borderRightWidth',
    'borderBottomWidth', 'borderLeftWidth', 'borderTopLeftRadius', 'borderTopRightRadius',
    'borderBottomRightRadius', 'borderBottomLeftRadius', 'color'];

  function isTransparent(color) {
    if (!color || color === 'transparent') return true;
    var alpha = /^rgba\(.*,\s*([\d.]+)\s*\)$/.exec(color);
    return alpha !== null && Number(alpha[1]) === 0;
  }

  // The first colour painted behind `element`: its own background or an
  // ancestor's.
  function backgroundBehind(element) {
    for (var node = element; node && node.nodeType === 1; node = node.parentElement) {
      var color = window.getComputedStyle(node).backgroundColor;
      if (!isTransparent(color)) return color;
    }
    return CANVAS_BACKGROUND;
  }

  function positionEditor() {
    if (!textEditSession) return;
    var element = textEditSession.element;
    var rect = element.getBoundingClientRect();
    var computed = window.getComputedStyle(element);
    var s = textEditor.style;
    for (var i = 0; i < EDITOR_COPIED_STYLES.length; i++) {
      var name = EDITOR_COPIED_STYLES[i];
      s[name] = computed[name];
    }
    s.caretColor = computed.color;
    s.background = backgroundBehind(element);
    s.top = rect.top + 'px';
    s.left = rect.left + 'px';
    // An empty element may have no width of its own; the caret still needs room.
    s.width = Math.max(rect.width, MIN_EDITOR_WIDTH) + 'px';
    s.minHeight = rect.height + 'px';
    s.height = 'auto';
    s.height = Math.max(textEditor.scrollHeight, rect.height) + 'px';
  }

  // The element itself shows the text being typed, under the editor: a text
  // that grows past its line makes the element taller and the page moves
  // what follows down, as it will after the commit, instead of the editor
  // growing over it. A cancel puts the original text back.
  function showDraft() {
    if (!textEditSession) return;
    var node = textEditSession.textNode;
    if (node.nodeValue !== textEditor.value) node.nodeValue = textEditor.value;
    refreshOverlays();
  }

  function isDraftChange(record) {
    return textEditSession !== null && record.type === 'characterData' && record.target === textEditSession.textNode;
  }

  // Whether the element shows a line break typed into its text.
  function keepsLineBreaks(element) {
    var whiteSpace = window.getComputedStyle(element).whiteSpace || '';
    return /^(pre|pre-wrap|pre-line|break-spaces)$/.test(whiteSpace);
  }

  // A press elsewhere or the page losing the keyboard commits the editor, yet
  // keys typed just before may still be on their way: the window hands the
  // page one key press at a time, and a click or the loss of the keyboard
  // overtakes the rest. So the closing editor asks the application how many
  // key presses it has handed the page, keeps the keyboard and commits once
  // the page has received as many (counted from the document's start, see
  // chrome.js). A cancel by then commits, as the user asked. When the answer
  // or the keys do not come within KEYS_WAIT_MS it commits what it has, and
  // writes off the keys it never saw: those were handed over while the
  // document was still loading and went to the one before.
  var KEYS_WAIT_MS = 5000;
  var keysWaitTimer = null;
  var keysExpected = null;
  var keysWrittenOff = 0;

  function keysReceived() {
    var count = window.__plivarKeysReceived;
    return (typeof count === 'number' ? count : 0) + keysWrittenOff;
  }

  function stopWaitingForKeys() {
    if (keysWaitTimer !== null) clearTimeout(keysWaitTimer);
    keysWaitTimer = null;
    keysExpected = null;
  }

  function commitWhenKeysArrived() {
    if (!textEditSession || textEditSession.closing) return;
    textEditSession.closing = true;
    stopWaitingForKeys();
    keysWaitTimer = setTimeout(function () {
      keysWaitTimer = null;
      if (keysExpected !== null && keysReceived() < keysExpected) keysWrittenOff += keysExpected - keysReceived();
      finishTextEdit(true);
    }, KEYS_WAIT_MS);
    postToHost({ type: 'keyCountRequested', clientTimestampMs: now() });
  }

  // The application's answer: `count` key presses handed to this document.
  function keysHandedOver(count) {
    if (!textEditSession || !textEditSession.closing || typeof count !== 'number') return false;
    keysExpected = count;
    commitIfKeysArrived();
    return true;
  }

  function commitIfKeysArrived() {
    if (textEditSession && textEditSession.closing && keysExpected !== null && keysReceived() >= keysExpected) {
      finishTextEdit(true);
    }
  }

  function finishTextEdit(commit) {
    var session = textEditSession;
    if (!session) return false;
    stopWaitingForKeys();
    if (session.closing) commit = true;
    textEditSession = null;
    dragEnabled = true;
    var value = textEditor.value;
    hide(textEditor);
    textEditor.value = '';
    if (document.activeElement === textEditor) textEditor.blur();
    reportTextFocus(document.activeElement);
    if (!commit || !session.element.isConnected || value === session.originalText) {
      if (session.textNode.nodeValue !== session.originalText) session.textNode.nodeValue = session.originalText;
      refreshOverlays();
      return true;
    }
    undoStack.push({
      type: 'textEdit',
      element: session.element,
      textNode: session.textNode,
      oldText: session.originalText,
      newText: value
    });
    redoStack = [];
    session.textNode.nodeValue = value;
    postToHost({
      type: 'actionApplied',
      actionType: 'textEdit',
      domId: session.domId,
      oid: session.oid === null ? undefined : session.oid,
      oldText: session.originalText,
      newText: value,
      clientTimestampMs: now()
    });
    refreshOverlays();
    return true;
  }

  function beginTextEditing(domId, initialText) {
    if (interactiveMode || (textEditSession && !textEditSession.closing)) return false;
    var element = resolveElement(domId);
    if (!element) return false;
    var node = singleTextNode(element);
    if (!node) return false;
    finishTextEdit(true);
    cancelLongPress();
    dragEnabled = false;
    hideHover();
    showSelection(element);
    drawFileScope();
    textEditSession = {
      element: element,
      domId: domIdFor(element),
      oid: element.getAttribute('data-oid'),
      textNode: node,
      originalText: node.nodeValue
    };
    textEditor.value = initialText === undefined || initialText === null ? '' : String(initialText);
    textEditor.style.display = 'block';
    showDraft();
    textEditor.focus();
    textEditor.select();
    // A page without the keyboard reports no focus event.
    reportTextFocus(document.activeElement);
    return true;
  }

  textEditor.addEventListener('keydown', function (event) {
    event.stopPropagation();
    if (!textEditSession) return;
    if (event.key === 'Enter' && !event.shiftKey) {
      event.preventDefault();
      finishTextEdit(true);
    } else if (event.key === 'Enter') {
      // Shift+Return breaks the line only where the element would show it.
      if (!keepsLineBreaks(textEditSession.element)) event.preventDefault();
    } else if (event.key === 'Escape') {
      event.preventDefault();
      finishTextEdit(false);
    }
  });
  textEditor.addEventListener('input', showDraft);
  textEditor.addEventListener('blur', commitWhenKeysArrived);
  // A key counts once it has done its work: its text is in the editor by the
  // next task.
  window.addEventListener('keydown', function () {
    if (textEditSession && textEditSession.closing) setTimeout(commitIfKeysArrived, 0);
  }, true);

  // ------------------------------------------------------------ local edits

  function record(entry) {
    undoStack.push(entry);
    redoStack = [];
  }

  // ---------------------------------------------------------- style previews

  // What a control shows while the user adjusts it (an opacity slider being
  // dragged, a colour under the pointer), before anything is written: one
  // inline declaration per property, marked important so that it wins over
  // the element's classes. It is no edit: it enters no undo history, and the
  // element's own inline value for the property comes back when it goes.
  // An element's previews go at its next class change, which brings the
  // value for real, or when the application ends them.
  var previewedElements = new Map();

  function restorePreviewed(element, saved, property) {
    var original = saved.properties[property];
    if (original.value) element.style.setProperty(property, original.value, original.priority);
    else element.style.removeProperty(property);
    delete saved.properties[property];
  }

  function dropStylePreview(element) {
    var saved = previewedElements.get(element);
    if (!saved) return;
    Object.keys(saved.properties).forEach(function (property) {
      restorePreviewed(element, saved, property);
    });
    if (!saved.hadStyle && element.getAttribute('style') === '') element.removeAttribute('style');
    previewedElements.delete(element);
  }

  function clearStylePreviews() {
    Array.from(previewedElements.keys()).forEach(dropStylePreview);
    return true;
  }

  // A gradient stop's colour is previewed through the custom properties the
  // page's gradient utilities read, so that the page's own gradient (its
  // direction, interpolation, positions and other stops) draws the new
  // colour exactly as the class will. Tailwind 4 gives each stop a colour
  // property of its own and says so with a gradient position on the
  // element. Tailwind 3 keeps a position beside the start and end colours
  // and writes the middle colour straight into the stop list, which the
  // preview then builds anew around the other two.
  function previewDeclaration(element, property, value) {
    var stop = /^--tw-gradient-(from|via|to)$/.exec(property);
    if (!stop) return { property: property, value: value };
    var ownColors = window.getComputedStyle(element).getPropertyValue('--tw-gradient-position').trim() !== '';
    if (ownColors) return { property: property, value: value };
    if (stop[1] === 'via') {
      return {
        property: '--tw-gradient-stops',
        value: value && 'var(--tw-gradient-from), ' + value + ' var(--tw-gradient-via-position,), var(--tw-gradient-to, transparent)'
      };
    }
    return { property: property, value: value && value + ' var(--tw-gradient-' + stop[1] + '-position,)' };
  }

  // An empty or absent value takes the property's preview away. Custom
  // properties are previewed like any other (a ring's colour is one).
  function previewStyle(domId, property, value) {
    var element = resolveElement(domId);
    if (!element || typeof property !== 'string' || !/^(--)?[a-z][a-z0-9-]*$/.test(property)) return false;
    var declaration = previewDeclaration(element, property, value === undefined || value === null ? '' : String(value));
    property = declaration.property;
    value = declaration.value;
    var saved = previewedElements.get(element);
    if (!saved) {
      saved = { hadStyle: element.hasAttribute('style'), properties: {} };
      previewedElements.set(element, saved);
    }
    var shown = Object.prototype.hasOwnProperty.call(saved.properties, property);
    if (value === '') {
      if (shown) restorePreviewed(element, saved, property);
      if (Object.keys(saved.properties).length === 0) dropStylePreview(element);
      return true;
    }
    if (!shown) {
      saved.properties[property] = {
        value: element.style.getPropertyValue(property),
        priority: element.style.getPropertyPriority(property)
      };
    }
    element.style.setProperty(property, value, 'important');
    return true;
  }

  function setClassName(domId, className) {
    var element = resolveElement(domId);
    if (!element) return false;
    var next = className === undefined || className === null ? '' : String(className);
    dropStylePreview(element);
    record({
      type: 'classEdit',
      element: element,
      oldClassName: element.getAttribute('class'),
      newClassName: next
    });
    noteClassShown(element);
    element.setAttribute('class', next);
    noteHostClassName(element, next);
    return true;
  }

  function applyClass(element, className) {
    dropStylePreview(element);
    noteHostClassName(element, className);
    noteClassShown(element);
    if (className === null) element.removeAttribute('class');
    else element.setAttribute('class', className);
  }

  function setTextContent(domId, text) {
    var element = resolveElement(domId);
    if (!element) return false;
    var node = null;
    for (var i = 0; i < element.childNodes.length; i++) {
      if (element.childNodes[i].nodeType === 3) {
        node = element.childNodes[i];
        break;
      }
    }
    if (!node) return false;
    var next = text === undefined || text === null ? '' : String(text);
    record({ type: 'textEdit', element: element, textNode: node, oldText: node.nodeValue, newText: next });
    node.nodeValue = next;
    return true;
  }

  function moveElement(domId, targetParentDomId, insertBeforeDomId) {
    var element = resolveElement(domId);
    var targetParent = resolveElement(targetParentDomId);
    if (!element || !targetParent) return false;
    var before = resolveElement(insertBeforeDomId);
    var entry = {
      type: 'move',
      element: element,
      originalParent: element.parentElement,
      originalNextSibling: element.nextElementSibling,
      targetParent: targetParent,
      targetNextSibling: before
    };
    record(entry);
    element.setAttribute(MOVED, 'true');
    try {
      targetParent.insertBefore(element, before);
    } catch (error) {
      undoStack.pop();
      element.removeAttribute(MOVED);
      console.warn('[plivar] moveElement failed:', error);
      return false;
    }
    return true;
  }

  function insertElement(tag, parentDomId, insertBeforeDomId, className, requestId) {
    var parent = resolveElement(parentDomId);
    if (!parent) return false;
    var before = resolveElement(insertBeforeDomId);
    var element = document.createElement(tag);
    element.setAttribute(INSERTED, 'true');
    if (typeof className === 'string' && className) element.setAttribute('class', className);
    if (typeof requestId === 'string' && requestId) element.setAttribute(INSERT_REQUEST, requestId);
    parent.insertBefore(element, before);
    record({ type: 'insert', element: element, targetParent: parent, targetNextSibling: before });
    return true;
  }

  // A placeholder stands in for an element the engine is adding to the
  // source; once the real one has rendered, or the save has failed, it has
  // to go, or the page would show the new element twice. Its removal is not
  // a page change, and its history entries go with it so that a later undo
  // or redo cannot bring it back.
  function removeInsertedPlaceholders(requestId) {
    var wanted = function (element) {
      return !(typeof requestId === 'string' && requestId) || element.getAttribute(INSERT_REQUEST) === requestId;
    };
    var placeholders = new Set();
    document.querySelectorAll('[' + INSERTED + ']').forEach(function (element) {
      if (wanted(element)) placeholders.add(element);
    });
    // A placeholder taken out by its own undo still sits on the redo stack.
    undoStack.concat(redoStack).forEach(function (entry) {
      if (entry.type === 'insert' && wanted(entry.element)) placeholders.add(entry.element);
    });
    if (placeholders.size === 0) return false;
    var connected = Array.from(placeholders).filter(function (element) { return element.isConnected; });
    if (connected.length > 0) ownChangesFollow();
    connected.forEach(function (element) { element.remove(); });
    var keep = function (entry) { return !placeholders.has(entry.element); };
    undoStack = undoStack.filter(keep);
    redoStack = redoStack.filter(keep);
    return true;
  }

  function markDeleted(element, previousDisplay) {
    deletedMarks.set(element, { signature: signatureOf(element), previousDisplay: previousDisplay });
    element.setAttribute(DELETED, 'true');
    element.style.display = 'none';
  }

  function unmarkDeleted(element, previousDisplay) {
    deletedMarks.delete(element);
    element.removeAttribute(DELETED);
    restoreDisplay(element, previousDisplay);
  }

  // Once the saved delete renders, a page that keeps its elements and
  // rewrites their content (siblings of one type without keys) shows a
  // neighbour, or after an undo the element itself, in the element that was
  // hidden: it is the page's again. True when one came back.
  function releaseRewrittenDeleted() {
    var released = false;
    deletedMarks.forEach(function (mark, element) {
      if (!element.isConnected) {
        deletedMarks.delete(element);
      } else if (signatureOf(element) !== mark.signature) {
        if (!released) ownChangesFollow();
        released = true;
        unmarkDeleted(element, mark.previousDisplay);
      }
    });
    return released;
  }

  // The elements the local history's entries of one type changed.
  function historyElements(type) {
    var elements = new Set();
    undoStack.concat(redoStack).forEach(function (entry) {
      if (entry.type === type) elements.add(entry.element);
    });
    return elements;
  }

  // After a restore of saved files the page is to show the files: an
  // element they hold again must not stay hidden by the mark of a saved
  // delete because the page folded the delete and its undo into one update
  // and never rewrote it. Deletes still in the local history keep theirs.
  function releaseSavedDeletes() {
    var inHistory = historyElements('delete');
    var released = false;
    deletedMarks.forEach(function (mark, element) {
      if (inHistory.has(element)) return;
      if (!element.isConnected) {
        deletedMarks.delete(element);
        return;
      }
      if (!released) ownChangesFollow();
      released = true;
      unmarkDeleted(element, mark.previousDisplay);
    });
    if (released && optimisticMoves.size === 0) scheduleDomTreePush();
    return released;
  }

  // Elements whose class attribute was set here, for an edit shown before
  // the page rendered it, with the attribute they had before the first one.
  var classesShown = new Map();

  function noteClassShown(element) {
    if (!classesShown.has(element)) classesShown.set(element, element.getAttribute('class') || '');
  }

  function classTokens(value) {
    return value.split(/\s+/).filter(function (token) { return token; });
  }

  // The props React last rendered the element with, where a development
  // build keeps them on the node (a new object with each render of it); null
  // where the page does not tell.
  function reactPropsOf(element) {
    var keys = Object.keys(element);
    for (var i = 0; i < keys.length; i++) {
      if (keys[i].indexOf('__reactProps$') === 0) return element[keys[i]] || null;
    }
    return null;
  }

  // The className React last rendered for the element; null where the page
  // does not tell.
  function renderedClassProp(element) {
    var props = reactPropsOf(element);
    return props && typeof props.className === 'string' ? props.className : null;
  }

  // After a restore of saved files an element must show the classes the
  // page renders, not those an edit set here: when a class merge drops the
  // written class (tailwind-merge under a component's className prop) the
  // page renders the same string before the edit, after it and after its
  // undo, so React never rewrites the attribute. Classes the element had
  // before the edit without rendering them (a theme script's "dark") stay;
  // edits still in the local history keep theirs.
  function releaseSavedClassNames() {
    var inHistory = historyElements('classEdit');
    var released = false;
    classesShown.forEach(function (before, element) {
      if (inHistory.has(element)) return;
      if (releaseClassShown(element, before)) released = true;
    });
    return released;
  }

  // The element shows the classes the page renders again, and leaves the
  // elements whose classes were set here. True when its attribute changed.
  function releaseClassShown(element, before) {
    classesShown.delete(element);
    savedClassFollows.delete(element);
    if (!element.isConnected) return false;
    var rendered = renderedClassProp(element);
    if (rendered === null) return false;
    var own = classTokens(rendered);
    var outside = classTokens(before).filter(function (token) { return own.indexOf(token) < 0; });
    var shown = classTokens(element.getAttribute('class') || '');
    var next = shown.filter(function (token) {
      return own.indexOf(token) >= 0 || outside.indexOf(token) >= 0;
    }).concat(own.filter(function (token) { return shown.indexOf(token) < 0; }));
    if (next.join(' ') === shown.join(' ')) return false;
    ownChangesFollow();
    dropStylePreview(element);
    noteHostClassName(element, next.join(' '));
    element.setAttribute('class', next.join(' '));
    return true;
  }

  // The props object React last rendered each followed element with, taken
  // when its class edits were saved.
  var savedClassFollows = new Map();
  var savedClassFollowTimer = null;
  var savedClassFollowFastUntil = 0;
  // Looked at often while an update usually lands, then seldom for as long
  // as it takes: a machine busy compiling can take minutes over it.
  var SAVED_CLASS_POLL_MS = 50;
  var SAVED_CLASS_FAST_MS = 15000;
  var SAVED_CLASS_SLOW_POLL_MS = 1000;

  // After class edits were saved: each element given a class here shows the
  // page's own classes again as soon as React renders it anew (the
  // development server's update), even when that render keeps the className
  // it had, which React then never writes: a class merge can drop the class
  // the edit wrote, and the element would go on showing a class the source
  // does not produce. A render with a new className writes it anyway. React
  // renders without touching the page, so the props React keeps on the node
  // are watched until React renders it anew, it leaves the page or a newer
  // edit takes it; an element of a page that keeps none stays as it is.
  function followSavedClassNames() {
    var inHistory = historyElements('classEdit');
    classesShown.forEach(function (before, element) {
      if (inHistory.has(element) || !element.isConnected) return;
      var props = reactPropsOf(element);
      if (props !== null) savedClassFollows.set(element, props);
    });
    if (savedClassFollows.size === 0) return false;
    savedClassFollowFastUntil = now() + SAVED_CLASS_FAST_MS;
    if (savedClassFollowTimer !== null) clearTimeout(savedClassFollowTimer);
    savedClassFollowTimer = setTimeout(checkSavedClassFollows, SAVED_CLASS_POLL_MS);
    return true;
  }

  function checkSavedClassFollows() {
    savedClassFollowTimer = null;
    var inHistory = historyElements('classEdit');
    var released = false;
    savedClassFollows.forEach(function (props, element) {
      // A newer edit shows its own classes until its save follows them.
      if (inHistory.has(element) || !classesShown.has(element) || !element.isConnected) {
        savedClassFollows.delete(element);
        return;
      }
      if (reactPropsOf(element) === props) return;
      if (releaseClassShown(element, classesShown.get(element))) released = true;
    });
    if (released && optimisticMoves.size === 0) scheduleDomTreePush();
    if (savedClassFollows.size === 0) return;
    savedClassFollowTimer = setTimeout(checkSavedClassFollows,
      now() < savedClassFollowFastUntil ? SAVED_CLASS_POLL_MS : SAVED_CLASS_SLOW_POLL_MS);
  }

  function deleteElement(domId) {
    var element = resolveElement(domId);
    if (!element) return false;
    record({ type: 'delete', element: element, previousDisplay: element.style.display });
    markDeleted(element, element.style.display);
    return true;
  }

  function copyElement(domId) {
    var element = resolveElement(domId);
    if (!element) return null;
    return {
      tag: tagOf(element),
      className: element.getAttribute('class') || '',
      textContent: (element.textContent || '').trim(),
      innerHTML: element.innerHTML || ''
    };
  }

  function className(domId) {
    var element = resolveElement(domId);
    if (!element) return null;
    return element.getAttribute('class') || '';
  }

  function insertInto(parent, element, before) {
    parent.insertBefore(element, before && before.parentNode === parent ? before : null);
  }

  function revert(entry) {
    var element = entry.element;
    switch (entry.type) {
      case 'move':
        entry.originalParent.insertBefore(element, entry.originalNextSibling);
        break;
      case 'classEdit':
        applyClass(element, entry.oldClassName);
        break;
      case 'textEdit':
        entry.textNode.nodeValue = entry.oldText;
        break;
      case 'delete':
        unmarkDeleted(element, entry.previousDisplay);
        // The restored element carries no marker any more, so the observer
        // would not see its return as a tree change.
        if (optimisticMoves.size === 0) scheduleDomTreePush();
        break;
      case 'insert':
        element.remove();
        break;
    }
  }

  function reapply(entry) {
    var element = entry.element;
    switch (entry.type) {
      case 'move':
        entry.targetParent.insertBefore(element, entry.targetNextSibling);
        break;
      case 'classEdit':
        applyClass(element, entry.newClassName);
        break;
      case 'textEdit':
        entry.textNode.nodeValue = entry.newText;
        break;
      case 'delete':
        markDeleted(element, entry.previousDisplay);
        break;
      case 'insert':
        insertInto(entry.targetParent, element, entry.targetNextSibling);
        break;
    }
  }

  // Takes the top entry off `from`; on success it goes on `to`. An entry
  // whose element left the page (or whose old place no longer exists) is
  // dropped and reported as a failure, so the application can fall back to
  // its own history.
  function step(from, to, apply) {
    var entry = from.pop();
    if (!entry) return null;
    if (entry.type !== 'insert' && !entry.element.isConnected) return { success: false, type: entry.type };
    try {
      apply(entry);
    } catch (error) {
      return { success: false, type: entry.type };
    }
    to.push(entry);
    return { success: true, type: entry.type };
  }

  function undo() {
    return step(undoStack, redoStack, revert);
  }

  function redo() {
    return step(redoStack, undoStack, reapply);
  }

  function clearUndoHistory() {
    undoStack = [];
    redoStack = [];
  }

  // -------------------------------------------------------- page updates

  function notePageChange() {
    lastPageChangeMs = now();
    var waiting = pageUpdateWaiters;
    pageUpdateWaiters = [];
    waiting.forEach(function (waiter) {
      clearTimeout(waiter.timer);
      waiter.resolve(true);
    });
  }

  function takesHotUpdates() {
    var open = window.__plivarTakesHotUpdates;
    try {
      return typeof open === 'function' && open() === true;
    } catch (error) {
      return false;
    }
  }

  // Whether the page changed by itself in the last `sinceMs` or changes
  // within `waitMs`: how the host learns that a file it restored has reached
  // the page, or that it must reload the page to show it. While the page
  // holds its hot-update connection the wait goes on past `waitMs`: a busy
  // development server builds the update late but does build it, and a
  // reload meanwhile would show the same files only later.
  function awaitPageUpdate(sinceMs, waitMs) {
    return new Promise(function (resolve) {
      if (lastPageChangeMs !== null && now() - lastPageChangeMs <= Math.max(0, Number(sinceMs) || 0)) {
        resolve(true);
        return;
      }
      var wait = Math.max(0, Number(waitMs) || 0);
      var waiter = { resolve: resolve, timer: null };
      var expire = function () {
        if (takesHotUpdates()) {
          waiter.timer = setTimeout(expire, Math.max(wait, 250));
          return;
        }
        pageUpdateWaiters = pageUpdateWaiters.filter(function (each) { return each !== waiter; });
        resolve(false);
      };
      waiter.timer = setTimeout(expire, wait);
      pageUpdateWaiters.push(waiter);
    });
  }

  // -------------------------------------------------------------- navigation

  function endObservation() {
    if (!navigation) return;
    clearInterval(navigation.pollTimer);
    if (navigation.renderedTimer !== null) clearTimeout(navigation.renderedTimer);
    if (navigation.deadlineTimer !== null) clearTimeout(navigation.deadlineTimer);
    navigation = null;
  }

  function addressChanged() {
    return !!navigation && window.location.href !== navigation.startHref;
  }

  function reportLocationChange() {
    if (!navigation || navigation.locationChangeReported || !addressChanged()) return;
    navigation.locationChangeReported = true;
    postToHost({
      type: 'navigationLocationChanged',
      pageURL: window.location.href,
      navigationID: navigation.id,
      clientTimestampMs: now()
    });
  }

  function reportRendered() {
    var id = navigation.id;
    endObservation();
    postToHost({
      type: 'navigationRendered',
      pageURL: window.location.href,
      navigationID: id,
      clientTimestampMs: now()
    });
  }

  function armRenderedTimer() {
    navigation.renderedTimer = setTimeout(function () {
      if (!navigation) return;
      navigation.renderedTimer = null;
      if (navigation.mutationSeen || document.readyState === 'complete') reportRendered();
    }, NAV_QUIET_MS);
  }

  function navigationPoll() {
    if (!addressChanged()) return;
    reportLocationChange();
    if (navigation.renderedTimer === null) armRenderedTimer();
  }

  function navigationMutation() {
    if (!addressChanged()) return;
    navigation.mutationSeen = true;
    reportLocationChange();
    if (navigation.renderedTimer !== null) clearTimeout(navigation.renderedTimer);
    armRenderedTimer();
  }

  function navigationDeadline() {
    if (!navigation) return;
    navigation.deadlineTimer = null;
    if (!addressChanged()) return;
    reportLocationChange();
    reportRendered();
  }

  function startObservedNavigation(navigationID) {
    if (typeof navigationID !== 'string' || !navigationID) return;
    endObservation();
    navigation = {
      id: navigationID,
      startHref: window.location.href,
      locationChangeReported: false,
      mutationSeen: false,
      pollTimer: setInterval(navigationPoll, NAV_POLL_MS),
      renderedTimer: null,
      deadlineTimer: setTimeout(navigationDeadline, NAV_DEADLINE_MS)
    };
  }

  // ------------------------------------------------- the page's own moves

  // The page's client router (Next.js's app router) takes navigations only
  // once its first render has committed: a push asked of it while the page
  // is still hydrating lands on a root that is not mounted yet and is
  // dropped without a word. The router marks every history entry it writes
  // with `__NA`; its first write is that commit. The canvas chrome, injected
  // at document start, notes a write made before we came. Without it, an
  // entry that already carries the mark is taken as ready, although a reload
  // keeps the mark of the document before.
  var routerCommitted = typeof window.__plivarRouterCommitted === 'boolean'
    ? window.__plivarRouterCommitted
    : !!(window.history && window.history.state && window.history.state.__NA === true);
  var routerCall = null;
  var lastPageHref = window.location.href;

  function routerIsReady() {
    var next = window.next;
    return routerCommitted || !(next && next.appDir === true);
  }

  function runRouterCall() {
    if (!routerCall || !routerIsReady()) return;
    var call = routerCall;
    routerCall = null;
    // After the commit that wrote the history entry, not inside it.
    setTimeout(call, 0);
  }

  // Runs `call` once the page's router can take a navigation: at once when
  // it can, otherwise after its first commit. Only the newest call waits;
  // an older one is replaced, as a newer navigation supersedes it. Answers
  // whether it ran at once.
  function whenRouterReady(call) {
    if (typeof call !== 'function') return false;
    if (routerIsReady()) {
      routerCall = null;
      call();
      return true;
    }
    routerCall = call;
    return false;
  }

  // Every change of the page's address within the document (its links, a
  // form's redirect, a history step, or a navigation we asked for) is
  // reported; the application follows the ones it did not ask for, to know
  // which route is shown.
  function pageLocationMaybeChanged() {
    var href = window.location.href;
    if (href === lastPageHref) return;
    lastPageHref = href;
    postToHost({ type: 'pageLocationChanged', pageURL: href, clientTimestampMs: now() });
  }

  function watchHistory() {
    var history = window.history;
    if (!history) return;
    ['pushState', 'replaceState'].forEach(function (name) {
      var original = history[name];
      if (typeof original !== 'function') return;
      history[name] = function (state) {
        var result = original.apply(this, arguments);
        if (state && state.__NA === true && !routerCommitted) {
          routerCommitted = true;
          runRouterCall();
        }
        pageLocationMaybeChanged();
        return result;
      };
    });
    window.addEventListener('popstate', pageLocationMaybeChanged);
    window.addEventListener('hashchange', pageLocationMaybeChanged);
  }

  // ---------------------------------------------------------- route prefetch

  var FETCH_OPTIONS = { credentials: 'include', mode: 'same-origin' };

  function keptRoutePaths(paths) {
    if (!Array.isArray(paths)) return [];
    var kept = [];
    paths.forEach(function (path) {
      if (typeof path === 'string' && path.charAt(0) === '/' && kept.indexOf(path) < 0) kept.push(path);
    });
    return kept;
  }

  function sameOriginAddress(path) {
    var url;
    try {
      url = new URL(path, window.location.href);
    } catch (error) {
      return null;
    }
    if (url.protocol !== 'http:' && url.protocol !== 'https:') return null;
    if (url.origin !== window.location.origin) return null;
    return url.href;
  }

  // Next.js 13's development server answers a route's first request by
  // compiling it, and the page shown then reloads itself, dropping the
  // selection. Warming cannot be done quietly there, so it is not done.
  function routeWarmingDisturbsPage() {
    var next = window.next;
    var version = next && typeof next.version === 'string' ? next.version : '';
    var major = parseInt(version.split('.')[0], 10);
    return major > 0 && major < 14;
  }

  function routerWithPrefetch() {
    var router = window.next && window.next.router;
    return router && typeof router.prefetch === 'function' ? router : null;
  }

  function backgroundFetch(address) {
    if (typeof window.fetch !== 'function') return Promise.reject(new Error('no fetch'));
    try {
      return Promise.resolve(window.fetch(address, FETCH_OPTIONS));
    } catch (error) {
      return Promise.reject(error);
    }
  }

  // Every route costs the development server a render, so a document asks
  // for each address once: prefetches and warm-ups share that request.
  function requestRoute(address) {
    var pending = routeRequests.get(address);
    if (pending) return pending;
    pending = backgroundFetch(address).then(function () { return true; }, function () {
      routeRequests.delete(address);
      return false;
    });
    routeRequests.set(address, pending);
    return pending;
  }

  function prefetchAddress(address) {
    if (prefetchedRouteURLs.has(address)) return false;
    prefetchedRouteURLs.add(address);
    requestRoute(address);
    return true;
  }

  function warmAddress(address) {
    var prefetched = prefetchAddress(address);
    var request = requestRoute(address);
    return new Promise(function (resolve) {
      var settled = false;
      var timer = null;
      var finish = function (value) {
        if (settled) return;
        settled = true;
        if (timer !== null) clearTimeout(timer);
        resolve(value);
      };
      timer = setTimeout(function () { finish(prefetched); }, WARM_RACE_MS);
      request.then(function (answered) { finish(answered || prefetched); });
    });
  }

  function callRouterPrefetch(router, path) {
    try {
      return Promise.resolve(router.prefetch(path)).catch(function () {});
    } catch (error) {
      return Promise.resolve();
    }
  }

  function prefetchRoutes(paths) {
    if (!Array.isArray(paths) || routeWarmingDisturbsPage()) return false;
    var kept = keptRoutePaths(paths);
    if (kept.length === 0) return false;
    var started = false;
    kept.forEach(function (path) {
      var address = sameOriginAddress(path);
      if (address && prefetchAddress(address)) started = true;
    });
    var router = routerWithPrefetch();
    if (router) {
      // One router prefetch at a time; the first starts before we return.
      var next = 0;
      var chain = function () {
        if (next >= kept.length) return;
        callRouterPrefetch(router, kept[next++]).then(chain);
      };
      chain();
    }
    return started || !!router;
  }

  async function warmRoutes(paths) {
    var kept = keptRoutePaths(paths);
    if (kept.length === 0 || routeWarmingDisturbsPage()) return false;
    var warmed = false;
    var routerSeen = false;
    for (var i = 0; i < kept.length; i++) {
      var address = sameOriginAddress(kept[i]);
      if (!address) continue;
      if (await warmAddress(address)) warmed = true;
      var router = routerWithPrefetch();
      if (router) {
        routerSeen = true;
        await callRouterPrefetch(router, kept[i]);
      }
    }
    return warmed || routerSeen || !!routerWithPrefetch();
  }

  // ---------------------------------------------------- provisional styles

  // Rules for utilities an edit has just added, compiled by the engine from
  // the project's own Tailwind CSS: they style the element until the
  // development server's rebuilt stylesheet arrives, which replaces them.
  // Each edit brings only its own classes' rules, so they add up until then.
  var PROVISIONAL_STYLE_ID = 'plivar-provisional-styles';
  var stylesheetWatch = null;

  function provisionalStyle() {
    return document.getElementById(PROVISIONAL_STYLE_ID);
  }

  function dropProvisionalStyles() {
    var style = provisionalStyle();
    if (style) style.remove();
    if (stylesheetWatch) stylesheetWatch.disconnect();
    stylesheetWatch = null;
  }

  function isStylesheetNode(node) {
    if (!isElement(node) || isOverlay(node)) return false;
    var tag = node.tagName.toLowerCase();
    return tag === 'style' || (tag === 'link' && /(^|\s)stylesheet(\s|$)/i.test(node.getAttribute('rel') || ''));
  }

  function onStylesheetNodes(records) {
    records.forEach(function (record) {
      for (var i = 0; i < record.addedNodes.length; i++) {
        var node = record.addedNodes[i];
        if (!isStylesheetNode(node)) continue;
        if (node.tagName.toLowerCase() === 'style') {
          dropProvisionalStyles();
          return;
        }
        // A new stylesheet link styles nothing until it has loaded.
        node.addEventListener('load', dropProvisionalStyles, { once: true });
        node.addEventListener('error', dropProvisionalStyles, { once: true });
      }
    });
  }

  function applyProvisionalStyles(css) {
    if (typeof css !== 'string' || css.length === 0) return false;
    var style = provisionalStyle();
    if (!style) {
      style = document.createElement('style');
      style.id = PROVISIONAL_STYLE_ID;
      style.setAttribute(OVERLAY, 'true');
    }
    style.appendChild(document.createTextNode(css + '\n'));
    var parent = document.head || document.documentElement;
    if (style.parentNode !== parent) parent.appendChild(style);
    if (!stylesheetWatch && typeof MutationObserver === 'function') {
      stylesheetWatch = new MutationObserver(onStylesheetNodes);
      stylesheetWatch.observe(parent, { childList: true, subtree: true });
    }
    return true;
  }

  // ------------------------------------------------------------ text focus

  // The host's window runs element commands on single keys (Return, Delete,
  // BackSpace) and editing chords (Ctrl+Z, Ctrl+C, …) unless a text editor
  // holds the keyboard; from outside it can see only that the page has the
  // focus. So the page says when the focus enters or leaves a text editor:
  // the inline editor, or in interactive mode one of the page's own fields.
  var TEXT_INPUT_TYPES = /^(text|search|email|url|tel|password|number|date|datetime-local|month|week|time)$/;
  var textFocusReported = false;

  function isTextEntry(element) {
    if (!element || element.nodeType !== 1) return false;
    if (element.isContentEditable) return true;
    var tag = element.tagName;
    if (tag === 'TEXTAREA') return !element.disabled && !element.readOnly;
    if (tag === 'INPUT') {
      return !element.disabled && !element.readOnly && TEXT_INPUT_TYPES.test((element.type || 'text').toLowerCase());
    }
    return false;
  }

  function reportTextFocus(focused) {
    var editing = focused === textEditor ? textEditSession !== null : interactiveMode && isTextEntry(focused);
    if (editing === textFocusReported) return;
    textFocusReported = editing;
    postToHost({ type: editing ? 'textFocusEntered' : 'textFocusLeft', clientTimestampMs: now() });
  }

  document.addEventListener('focusin', function (event) {
    reportTextFocus(event.target);
  }, true);
  document.addEventListener('focusout', function (event) {
    reportTextFocus(event.relatedTarget);
  }, true);

  // ------------------------------------------------------------------ input

  document.addEventListener('mousedown', function (event) {
    if (interactiveMode) return;
    if (textEditSession) {
      if (textEditor.contains(event.target)) {
        // Back into the editor before it closed: it stays open.
        if (textEditSession.closing) {
          textEditSession.closing = false;
          stopWaitingForKeys();
        }
        return;
      }
      // The editor keeps the keyboard for the keys still on their way.
      event.preventDefault();
      commitWhenKeysArrived();
      return;
    }
    if (event.button !== 0) return;
    cancelLongPress();
    pressDragged = false;
    pressSource = null;
    if (!dragEnabled) return;
    // A press inside the selection drags the selected element; elsewhere
    // the element under the pointer.
    var inSelection = selectedElement && selectedElement.isConnected && selectedElement.contains(event.target);
    pressSource = inSelection ? selectedElement : nearestInstrumented(event.target);
    if (!pressSource) return;
    pressSourceDomId = domIdFor(standingFor(pressSource));
    pressSourceSignature = signatureOf(pressSource);
    pressX = event.clientX;
    pressY = event.clientY;
    // Held still, the selected element starts its drag before it moves.
    if (inSelection) longPressTimer = setTimeout(startDrag, LONG_PRESS_MS);
  }, true);

  document.addEventListener('mousemove', function (event) {
    if (interactiveMode) return;
    if ((pressSource || isDragging) && !primaryHeld(event)) abandonPress();
    if (pressSource && !isDragging) {
      if (Math.abs(event.clientX - pressX) > DRAG_THRESHOLD_PX ||
          Math.abs(event.clientY - pressY) > DRAG_THRESHOLD_PX) {
        cancelLongPress();
        startDrag();
      }
    }
    if (isDragging) {
      updateDropTarget(event.clientX, event.clientY);
      return;
    }
    if (textEditSession) return;
    var element = nearestInstrumented(event.target);
    if (!element || element === selectedElement) {
      hideHover();
      return;
    }
    if (element === hoveredElement) return;
    hoveredElement = element;
    var name = displayName(element);
    showHover(element, hoverText(element));
    postToHost({
      type: 'elementHovered',
      domId: domIdFor(element),
      oid: element.getAttribute('data-oid'),
      rect: rectOf(element),
      tag: name
    });
  }, true);

  document.addEventListener('mouseup', function (event) {
    if (interactiveMode || event.button !== 0) return;
    cancelLongPress();
    pressSource = null;
    if (!pressDragged) return;
    pressDragged = false;
    event.preventDefault();
    event.stopPropagation();
    // The page may have rendered an update since the pointer last moved
    // (elements rewritten in place, a move's clone giving way): the drop
    // goes where the release shows it, among the elements shown now.
    if (isDragging) {
      updateDropTarget(event.clientX, event.clientY);
      finishDrag(true);
    }
    suppressClicks();
  }, true);

  document.addEventListener('click', function (event) {
    if (interactiveMode || (textEditSession && !textEditSession.closing)) return;
    // The click that ends a drag selects nothing, and the page never gets
    // it: a link under it would take the page to another route.
    if (clickSuppressed) {
      event.preventDefault();
      event.stopPropagation();
      return;
    }
    var element = nearestInstrumented(event.target);
    if (!element) {
      if (selectedElement) {
        clearSelection();
        hideHover();
        postDeselected();
      }
      return;
    }
    event.preventDefault();
    event.stopPropagation();
    // The host hears first: its lookups for the inspector then run while
    // the page lays out the overlays, instead of after that layout (which a
    // busy machine stretches to tens of milliseconds).
    postSelected(element, event.target !== element);
    hideHover();
    showSelection(element);
    drawFileScope();
  }, true);

  document.addEventListener('dblclick', function (event) {
    if (interactiveMode || textEditSession) return;
    if (!selectedElement || nearestInstrumented(event.target) !== selectedElement) return;
    if (requestTextEdit()) {
      event.preventDefault();
      event.stopPropagation();
    }
  }, true);

  document.addEventListener('keydown', function (event) {
    if (interactiveMode || textEditSession) return;
    if (event.key === 'Enter') {
      if (event.metaKey || event.ctrlKey || event.altKey) return;
      if (requestTextEdit()) {
        event.preventDefault();
        event.stopPropagation();
      }
    } else if (event.key === 'Escape') {
      var wasDragging = isDragging;
      abandonPress();
      if (wasDragging) return;
      clearSelection();
      hideHover();
      postDeselected();
    }
  }, true);

  window.addEventListener('scroll', function () { refreshOverlays(true); }, { capture: true, passive: true });
  window.addEventListener('resize', function () {
    refreshOverlays();
    reportConditionsIfChanged();
  });
  if (window.matchMedia) {
    var prefersDark = window.matchMedia('(prefers-color-scheme: dark)');
    if (prefersDark && typeof prefersDark.addEventListener === 'function') {
      prefersDark.addEventListener('change', reportConditionsIfChanged);
    }
  }

  document.addEventListener('contextmenu', abandonPress, true);
  document.addEventListener('pointercancel', abandonPress, true);
  window.addEventListener('blur', abandonPress);

  // The pointer left the page for the application's own widgets: the hover
  // box goes with it.
  document.addEventListener('mouseout', function (event) {
    if (event.relatedTarget || isDragging || !hoveredElement) return;
    hideHover();
  }, true);

  // A page kept in the back-forward cache comes back as it was left, boxes
  // and all, while the application has let the selection go with the page.
  function forgetPageState() {
    if (isDragging) finishDrag(false);
    hideHover();
    if (!selectedElement) return;
    clearSelection();
    postDeselected();
  }
  window.addEventListener('error', pageErrorMayHaveChanged);
  window.addEventListener('unhandledrejection', pageErrorMayHaveChanged);
  window.addEventListener('pagehide', forgetPageState);
  window.addEventListener('pageshow', function (event) {
    if (!event.persisted) return;
    forgetPageState();
    // The key count starts over with the page's.
    keysWrittenOff = 0;
  });

  // Layout changes without a change of the page's nodes (a web font
  // arriving, a stylesheet's rules applied, a transition ending) move the
  // boxes' elements too.
  if (document.fonts && typeof document.fonts.addEventListener === 'function') {
    document.fonts.addEventListener('loadingdone', function () { refreshOverlays(); });
  }
  var layoutWatch = typeof ResizeObserver === 'function' ? new ResizeObserver(function () {
    if (selectedElement || hoveredElement) refreshOverlays();
  }) : null;
  var layoutWatched = [];
  function watchLayoutOf(elements) {
    if (!layoutWatch) return;
    var next = elements.filter(function (element, index) {
      return element && elements.indexOf(element) === index;
    });
    var same = next.length === layoutWatched.length &&
      next.every(function (element, index) { return element === layoutWatched[index]; });
    if (same) return;
    layoutWatch.disconnect();
    next.forEach(function (element) { layoutWatch.observe(element); });
    layoutWatched = next;
  }
  document.addEventListener('transitionend', function () {
    if (selectedElement || hoveredElement) refreshOverlays();
    reportColorsIfChanged();
  }, true);
  // A stylesheet link styles the page only once it has loaded.
  document.addEventListener('load', function (event) {
    if (isElement(event.target) && event.target.tagName.toLowerCase() === 'link') reportColorsIfChanged();
  }, true);

  watchHistory();

  pageObserver = new MutationObserver(onMutations);
  pageObserver.observe(document.documentElement, {
    childList: true,
    subtree: true,
    characterData: true,
    attributes: true,
    attributeFilter: ['class', 'style', 'data-theme']
  });

  // -------------------------------------------------------------------- API

  function setMode(mode) {
    finishTextEdit(false);
    interactiveMode = mode === 'interactive';
    reportTextFocus(document.activeElement);
    if (interactiveMode) {
      if (document.body) document.body.classList.add(INTERACTIVE_CLASS);
      clearSelection();
      hideHover();
      postDeselected();
    } else if (document.body) {
      document.body.classList.remove(INTERACTIVE_CLASS);
    }
  }

  window.__plivar = {
    selectElement: function (domId) {
      finishTextEdit(false);
      var element = resolveElement(domId);
      if (!element) return;
      hideHover();
      showSelection(element);
      postSelected(element);
    },
    deselect: function () {
      finishTextEdit(false);
      clearSelection();
      hideHover();
      postDeselected();
    },
    scrollToElement: function (domId) {
      var element = resolveElement(domId);
      if (element && typeof element.scrollIntoView === 'function') {
        element.scrollIntoView({ behavior: 'smooth', block: 'center' });
      }
    },
    getDomTree: function (traceId) {
      var id = typeof traceId === 'string' ? traceId : undefined;
      if (id && optimisticMoves.size > 0) {
        reconcileReplacements([]);
        postDomTree(id);
        restartSettleTimer();
        return;
      }
      postDomTree(id);
    },
    highlightElement: function (domId) {
      var element = resolveElement(domId);
      if (!element) return;
      hoveredElement = element;
      showHover(element, hoverText(element));
    },
    clearHighlight: function () {
      hideHover();
    },
    setDragEnabled: function (enabled) {
      dragEnabled = !!enabled;
    },
    setMode: setMode,
    beginTextEditing: beginTextEditing,
    cancelTextEditing: function () {
      return finishTextEdit(false);
    },
    keysHandedOver: keysHandedOver,
    startObservedNavigation: startObservedNavigation,
    whenRouterReady: whenRouterReady,
    prefetchRoutes: prefetchRoutes,
    warmRoutes: warmRoutes,
    awaitPageUpdate: awaitPageUpdate,
    releaseSavedDeletes: releaseSavedDeletes,
    releaseSavedClassNames: releaseSavedClassNames,
    followSavedClassNames: followSavedClassNames,
    applyProvisionalStyles: applyProvisionalStyles,
    previewStyle: previewStyle,
    clearStylePreviews: clearStylePreviews,
    setDragFileScope: function (file) {
      dragSourceFile = typeof file === 'string' ? file : null;
      var elements = document.querySelectorAll('[data-oid]');
      for (var i = 0; i < elements.length; i++) {
        var element = elements[i];
        if (element.hasAttribute(OVERLAY)) continue;
        if (!file) {
          element.style.removeProperty('opacity');
          continue;
        }
        var elementFile = element.getAttribute('data-file');
        if (elementFile && elementFile !== file) element.style.opacity = '0.3';
      }
    },
    moveElement: moveElement,
    setClassName: setClassName,
    setTextContent: setTextContent,
    undo: undo,
    redo: redo,
    clearUndoHistory: clearUndoHistory,
    startOptimisticMove: function (domId, targetParentDomId, insertBeforeDomId, traceId) {
      return startOptimisticClone(domId, targetParentDomId, insertBeforeDomId, traceId);
    },
    settleOptimisticMoves: function (traceId) {
      settleMoves(traceId);
    },
    abortOptimisticMove: function (traceId) {
      abortMoves(traceId);
    },
    cloneMove: function (domId, targetParentDomId, insertBeforeDomId) {
      return startOptimisticClone(domId, targetParentDomId, insertBeforeDomId, makeTraceId('move-preview'));
    },
    insertElement: insertElement,
    copyElement: copyElement,
    deleteElement: deleteElement,
    className: className,
    removeInsertedPlaceholders: removeInsertedPlaceholders
  };
})();
