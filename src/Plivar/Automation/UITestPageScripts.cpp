/*
 * Builds, as text, the JavaScript that finds, clicks, fills and inspects elements of the previewed
 * page; nothing here runs it. Most builders hand a body to `labelScript`, which wraps it with the
 * wanted labels and the shared helpers in an immediately invoked function, while the two oid
 * scripts and the sign-in script assemble their own. Caller values enter through `literal`, so
 * they stay data. A script's result is what its function returns: a label or null, a boolean, a
 * link's address or JSON text. No state is kept between calls.
 */
#include "Plivar/Automation/UITestPageScripts.hpp"

#include <nlohmann/json.hpp>

namespace plivar {

namespace {

std::string jsonLiteral(const nlohmann::json& value)
{
    return value.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

// Types into a text field the way the page hears a person type: the
// prototype's setter (a framework may shadow `value` on the element itself)
// and an input event. A framework that tracks the text it last saw, as React
// does, ignores an event for text the field already held when it started
// tracking, and a page still hydrating starts tracking on the first event it
// hears: so the field is emptied with an event of its own first, and the
// text arrives as a change the page's state always receives.
constexpr std::string_view kTypeIntoField = R"JS(
  const typeIntoField = (element, value) => {
    const prototype = element instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
    const descriptor = Object.getOwnPropertyDescriptor(prototype, 'value');
    const assign = (text) => {
      if (descriptor && descriptor.set) descriptor.set.call(element, text);
      else element.value = text;
      element.dispatchEvent(new Event('input', { bubbles: true }));
    };
    if (value !== '') assign('');
    assign(value);
    element.dispatchEvent(new Event('change', { bubbles: true }));
  };
)JS";

// Shared by every label script.
constexpr std::string_view kNormalize = R"JS(
  const normalize = (value) => {
    if (typeof value !== 'string') return null;
    const text = value
      .replace(/\u2026/g, '...')
      .replace(/[\u201C\u201D]/g, '"')
      .replace(/[\u2018\u2019]/g, "'")
      .trim()
      .replace(/\s+/g, ' ');
    return text === '' ? null : text.toLowerCase();
  };
  const wanted = labels.map(normalize).filter((label) => label !== null);
  const isVisible = (element) => {
    if (!(element instanceof HTMLElement)) return false;
    const style = window.getComputedStyle(element);
    if (style.display === 'none' || style.visibility === 'hidden') return false;
    const rect = element.getBoundingClientRect();
    return rect.width > 1 && rect.height > 1;
  };
  const firstLabel = (sources) => {
    for (const source of sources) {
      const text = normalize(source);
      if (text !== null) return text;
    }
    return null;
  };
  const textForNode = (element) => firstLabel([
    element.getAttribute('aria-label'),
    element.getAttribute('data-value'),
    element.getAttribute('title'),
    element.textContent
  ]);
  const labelText = (element) => {
    const sources = ['aria-label', 'title', 'placeholder', 'name', 'id', 'data-testid']
      .map((name) => element.getAttribute(name));
    const labelledBy = element.getAttribute('aria-labelledby');
    if (typeof labelledBy === 'string' && labelledBy.trim() !== '') {
      for (const id of labelledBy.trim().split(/\s+/)) {
        const labelElement = document.getElementById(id);
        if (labelElement) sources.push(labelElement.textContent);
      }
    }
    if (element.labels) {
      for (const label of Array.from(element.labels)) sources.push(label.textContent);
    }
    sources.push(element.textContent);
    sources.push(element.value);
    return firstLabel(sources);
  };
  const isExact = (label) => wanted.includes(label);
  const isLoose = (label) => wanted.some((want) => label.includes(want) || want.includes(label));
  const candidatesOf = (selector, accepts, labelOf) => {
    const found = [];
    for (const element of Array.from(document.querySelectorAll(selector))) {
      if (!isVisible(element) || !accepts(element)) continue;
      const label = labelOf(element);
      if (label !== null) found.push({ element, label });
    }
    return found;
  };
  const firstMatch = (candidates) =>
    candidates.find((candidate) => isExact(candidate.label))
    || candidates.find((candidate) => isLoose(candidate.label))
    || null;
  const center = (element) => {
    if (typeof element.scrollIntoView === 'function') element.scrollIntoView({ block: 'center', inline: 'center' });
  };
  const focusIfPossible = (element) => {
    if (typeof element.focus === 'function') element.focus();
  };
  const clickMatch = (match) => {
    if (!match) return null;
    center(match.element);
    focusIfPossible(match.element);
    match.element.click();
    return match.label;
  };
  // A link is not followed by the page: its absolute address is the answer,
  // so the caller decides where the preview goes.
  const clickOrReportLink = (element) => {
    if (!element) return false;
    center(element);
    const href = element instanceof HTMLAnchorElement ? element.getAttribute('href') : null;
    if (typeof href === 'string' && href !== '') return element.href;
    focusIfPossible(element);
    element.click();
    return true;
  };
)JS";

// The value carries its own single quotes because it is pasted into a script as a finished string
// literal; attribute values inside must therefore keep to double quotes.
constexpr std::string_view kClickSelector =
    "'button, a[href], summary, [role=\"button\"], [role=\"link\"], [role=\"tab\"], [role=\"menuitem\"], "
    "[role=\"option\"], [aria-label]'";

// Quoted like the click selector. It is deliberately broad: `[data-state]` and plain buttons also
// qualify, so the label match has to do the narrowing.
constexpr std::string_view kOptionSelector =
    "'[role=\"option\"], [role=\"menuitem\"], [role=\"menuitemradio\"], [data-radix-collection-item], "
    "[aria-selected=\"true\"], [data-state], button'";

// The first element in document order whose "data-oid" equals `targetOID`,
// compared as text so that no oid can change the query.
constexpr std::string_view kFindByOid = R"JS(
  const findByOid = (oid) => {
    for (const element of Array.from(document.querySelectorAll('[data-oid]'))) {
      if (element.getAttribute('data-oid') === oid) return element;
    }
    return null;
  };
)JS";

// The body must return the answer itself and shares one scope with the constants and helpers, so a
// `const` in `extraConstants` or at the top level of the body that reuses a helper's name is a
// syntax error. Labels that normalise to nothing are dropped: "Save…" and " " leave only
// "save...". A kept empty label would be contained in any text and match everything. With no
// labels at all, no label test succeeds.
std::string labelScript(const std::vector<std::string>& labels, std::string_view extraConstants, std::string_view body)
{
    std::string script = "(() => {\n  const labels = " + UITestPageScripts::literal(labels) + ";\n";
    script += extraConstants;
    // Must follow the `labels` line, since the helpers compute `wanted` from it as soon as they
    // run.
    script += kNormalize;
    script += body;
    // No semicolon at the end: the script has to stay a single expression so that `matched` can
    // put it in parentheses.
    script += "})()";
    return script;
}

} // namespace

// The result includes its quotes, so callers add none: a"b becomes "a\"b".
std::string UITestPageScripts::literal(std::string_view text)
{
    return jsonLiteral(nlohmann::json(std::string(text)));
}

// Gives an array literal, and [] for an empty list, which keeps `labels.map` valid in scripts that
// need only the helpers.
std::string UITestPageScripts::literal(const std::vector<std::string>& texts)
{
    return jsonLiteral(nlohmann::json(texts));
}

// Loose matches count only when no label is exact. An ancestor often has the same text as the
// element meant, so the smallest area wins: for "save", an 80 by 30 button (2400) beats its 200 by
// 100 card (20000). Equal areas go to the element with fewer instrumented descendants, then to the
// earlier one. The page's own DOM id is preferred to the oid, which several elements may share.
// The label is returned even if the page has no runtime to select with, so it does not prove a
// selection.
std::string UITestPageScripts::selectElement(const std::vector<std::string>& labels)
{
    return labelScript(labels, {}, R"JS(
  const candidates = candidatesOf('[data-oid]', (element) => !element.hasAttribute('data-plivar-overlay'), textForNode);
  let matches = candidates.filter((candidate) => isExact(candidate.label));
  if (matches.length === 0) matches = candidates.filter((candidate) => isLoose(candidate.label));
  if (matches.length === 0) return null;
  const ranked = matches.map((candidate, index) => {
    const rect = candidate.element.getBoundingClientRect();
    return {
      candidate,
      index,
      area: rect.width * rect.height,
      nested: candidate.element.querySelectorAll('[data-oid]').length
    };
  });
  ranked.sort((a, b) => (a.area - b.area) || (a.nested - b.nested) || (a.index - b.index));
  const match = ranked[0].candidate;
  const oid = match.element.getAttribute('data-oid');
  if (typeof oid !== 'string' || oid === '') return null;
  center(match.element);
  const runtime = window.__plivar;
  if (runtime && typeof runtime.selectElement === 'function') {
    const domId = match.element.__plivarDomId;
    runtime.selectElement(typeof domId === 'string' && domId !== '' ? domId : oid);
  }
  return match.label;
)JS");
}

// An exact label anywhere beats an earlier loose one: for "save", a later "Save" button is clicked
// rather than "Save as". Only an element's first non-blank label source is compared, so an
// `aria-label` hides its text. Links are clicked like buttons here, and the page follows them. The
// answer is the label read before the click, whatever the click changes.
std::string UITestPageScripts::clickElement(const std::vector<std::string>& labels)
{
    std::string body = "\n  return clickMatch(firstMatch(candidatesOf(";
    body += kClickSelector;
    body += R"JS(,
    (element) => !element.hasAttribute('disabled') && element.getAttribute('aria-hidden') !== 'true',
    labelText)));
)JS";
    return labelScript(labels, {}, body);
}

// Matches as `clickElement` does but has three answers: false for no match, true after a click, or
// the absolute address of a link, which is scrolled to but not clicked. A link with an empty
// `href` is clicked like a button.
std::string UITestPageScripts::clickElementOrLink(const std::vector<std::string>& labels)
{
    std::string body = "\n  const match = firstMatch(candidatesOf(";
    body += kClickSelector;
    body += R"JS(,
    (element) => !element.hasAttribute('disabled') && element.getAttribute('aria-hidden') !== 'true',
    labelText));
  return clickOrReportLink(match ? match.element : null);
)JS";
    return labelScript(labels, {}, body);
}

// Passes no labels because only the visibility and click helpers are needed. Only the first
// element the selector finds is considered: if it is hidden, the answer is false even when a later
// one is visible. An invalid selector makes the script throw.
std::string UITestPageScripts::clickSelectorOrLink(std::string_view selector)
{
    const std::string constants = "  const selector = " + literal(selector) + ";\n";
    return labelScript({}, constants, R"JS(
  const element = document.querySelector(selector);
  if (!isVisible(element)) return false;
  return clickOrReportLink(element);
)JS");
}

// A missing element counts as not visible, as does one whose width or height is 1 pixel or less.
// Position is not checked, so an element scrolled out of view still counts.
std::string UITestPageScripts::elementIsVisible(std::string_view selector)
{
    const std::string constants = "  const selector = " + literal(selector) + ";\n";
    return labelScript({}, constants, R"JS(
  return isVisible(document.querySelector(selector));
)JS");
}

// Visibility is not checked, so hidden controls count as present. Matching is loose in both
// directions: "sign in with email" is satisfied by a control labelled "Sign in". Only the first
// non-blank source counts, so a button with id "go" and text "Save" is known as "go".
std::string UITestPageScripts::labelsArePresent(const std::vector<std::string>& labels)
{
    return labelScript(labels, {}, R"JS(
  const presenceLabel = (element) => firstLabel([
    ...['aria-label', 'title', 'placeholder', 'name', 'id', 'data-testid'].map((name) => element.getAttribute(name)),
    element.textContent
  ]);
  return Array.from(document.querySelectorAll('button, a[href], input, textarea, [role="button"], [role="link"]'))
    .some((element) => {
      const label = presenceLabel(element);
      return label !== null && isLoose(label);
    });
)JS");
}

// Containment goes one way only: the element's text must hold the wanted label. Since
// `textContent` joins the text of descendants, a phrase split over child elements is found on
// their common parent.
std::string UITestPageScripts::visibleTextContains(const std::vector<std::string>& labels)
{
    return labelScript(labels, {}, R"JS(
  return Array.from(document.querySelectorAll('body *')).some((element) => {
    if (!isVisible(element) || element.getAttribute('aria-hidden') === 'true') return false;
    const text = normalize(element.textContent);
    return text !== null && wanted.some((label) => text.includes(label));
  });
)JS");
}

// Fits only scripts that answer null for a miss; one that answers false, such as
// `clickElementOrLink`, would count as matched. The inner script still runs with all its effects,
// so wrapping a click script clicks.
std::string UITestPageScripts::matched(std::string_view labelScript)
{
    return "((" + std::string(labelScript) + ") !== null)";
}

// Inputs and textareas go through the setter helper; other editable elements have no `value`, so
// their text is replaced and an input event is sent by hand. The label is read again after the
// edit, so an editable element named only by its text answers with the new text, normalised.
std::string UITestPageScripts::setTextValue(const std::vector<std::string>& labels, std::string_view value)
{
    const std::string constants = "  const nextValue = " + literal(value) + ";\n" + std::string(kTypeIntoField);
    return labelScript(labels, constants, R"JS(
  const match = firstMatch(candidatesOf(
    'input, textarea, [contenteditable="true"], [role="textbox"]',
    (element) => !element.hasAttribute('disabled'),
    labelText));
  if (!match) return null;
  const element = match.element;
  if (element instanceof HTMLInputElement || element instanceof HTMLTextAreaElement) {
    typeIntoField(element, nextValue);
  } else {
    element.textContent = nextValue;
    element.dispatchEvent(new InputEvent('input', { bubbles: true, data: nextValue, inputType: 'insertText' }));
  }
  focusIfPossible(element);
  return labelText(element);
)JS");
}

// Makes a single attempt and answers null while no option matches, so a caller can ask again until
// a list has opened. Labels come from `textForNode`, where `data-value` outranks the visible text.
std::string UITestPageScripts::chooseOption(const std::vector<std::string>& optionLabels)
{
    std::string body = "\n  return clickMatch(firstMatch(candidatesOf(";
    body += kOptionSelector;
    body += ", () => true, textForNode)));\n";
    return labelScript(optionLabels, {}, body);
}

// Stricter than `selectElement`: without a DOM id on the element it answers false instead of
// falling back to the oid. True means the element was found and carries an id; whether the
// selection took effect must be checked separately.
std::string UITestPageScripts::selectElementByOid(std::string_view oid)
{
    std::string script = "(() => {\n  const targetOID = " + literal(oid) + ";\n";
    script += kFindByOid;
    script += R"JS(
  const element = findByOid(targetOID);
  if (!element || !(element instanceof HTMLElement)) return false;
  const domId = element.__plivarDomId;
  if (typeof domId !== 'string' || domId === '') return false;
  if (typeof element.scrollIntoView === 'function') element.scrollIntoView({ block: 'center', inline: 'center' });
  const runtime = window.__plivar;
  if (runtime && typeof runtime.selectElement === 'function') runtime.selectElement(domId);
  return true;
})())JS";
    return script;
}

// Lists the element itself first and then its instrumented ancestors outwards, so the first
// suitable entry is the nearest. An element without classes is skipped but the climb goes on:
// "text-sm" inside an unclassed parent inside "p-4" gives two entries. The search for the next
// ancestor starts at the parent because `closest` would return the element itself and never
// advance. Null means the start was not found, while an empty JSON array means nothing on the way
// had classes.
std::string UITestPageScripts::textColorClassCandidates(std::string_view oid)
{
    std::string script = "(() => {\n  const targetOID = " + literal(oid) + ";\n";
    script += kFindByOid;
    script += R"JS(
  const start = findByOid(targetOID);
  if (!start || !(start instanceof HTMLElement)) return null;
  const candidates = [];
  let element = start;
  while (element instanceof HTMLElement) {
    const oid = element.getAttribute('data-oid') || '';
    const className = typeof element.className === 'string' ? element.className.trim() : '';
    if (oid !== '' && className !== '') candidates.push({ oid, className });
    const parent = element.parentElement;
    element = parent ? parent.closest('[data-oid]') : null;
  }
  return JSON.stringify(candidates);
})())JS";
    return script;
}

// The returned text contains the password, so it must not be logged. True means only that a
// submission was attempted, not that the sign-in succeeded. False covers another origin, a missing
// field, button or form, and a cancelled GET submission.
std::string UITestPageScripts::submitPasswordLogin(std::string_view email, std::string_view password,
    std::string_view expectedOrigin)
{
    std::string script = "(() => {\n";
    script += "  const expectedOrigin = " + literal(expectedOrigin) + ";\n";
    // Checked inside the page, in the same run as the typing, so a navigation just before cannot
    // redirect the credentials. The comparison is exact: scheme, host and port, with no trailing
    // slash.
    script += "  if (window.location.origin !== expectedOrigin) return false;\n";
    script += "  const emailValue = " + literal(email) + ";\n";
    script += "  const passwordValue = " + literal(password) + ";\n";
    script += kTypeIntoField;
    // `requestSubmit` fires the submit event, which `form.submit()` would not, so both the page's
    // handler and the guard see it. The event is handled before the call returns, which is why the
    // flag can be read straight afterwards. The guard is removed in `finally` so that later
    // submissions are left alone.
    script += R"JS(
  const emailField = document.querySelector('input[type="email"]');
  const passwordField = document.querySelector('input[type="password"]');
  const submitButton = Array.from(document.querySelectorAll('button[type="submit"]'))
    .find((button) => (button.textContent || '').toLowerCase().includes('sign in')) || null;
  const form = (submitButton && submitButton.form)
    || (emailField && emailField.closest('form'))
    || (passwordField && passwordField.closest('form'))
    || null;
  if (!emailField || !passwordField || !submitButton || !form) return false;
  emailField.focus();
  typeIntoField(emailField, emailValue);
  passwordField.focus();
  typeIntoField(passwordField, passwordValue);
  // A form the page does not handle itself (not hydrated yet, or plain
  // HTML) submitted with GET would put the password into the address, and
  // from there into the history, the server's log and every printed URL.
  // The guard listens last (on the window, bubbling) and cancels exactly
  // that submission; it counts as not submitted.
  let cancelledGetSubmit = false;
  const guard = (event) => {
    if (event.target !== form || event.defaultPrevented) return;
    const submitter = event.submitter || null;
    const method = (submitter && submitter.hasAttribute('formmethod') ? submitter.formMethod : form.method) || 'get';
    if (method.toLowerCase() !== 'get') return;
    event.preventDefault();
    cancelledGetSubmit = true;
  };
  window.addEventListener('submit', guard);
  try {
    // requestSubmit refuses a submitter that belongs to another form.
    if (typeof form.requestSubmit === 'function') {
      if (submitButton.form === form) form.requestSubmit(submitButton);
      else form.requestSubmit();
    } else {
      submitButton.click();
    }
  } finally {
    window.removeEventListener('submit', guard);
  }
  return !cancelledGetSubmit;
})())JS";
    return script;
}

} // namespace plivar
