// What the page in the canvas shows, for UI tests and scenario replays.
#include "Plivar/App/AppState.hpp"

#include "Support/Json.hpp"

namespace plivar {

const std::string& AppState::uiTestCanvasPageSnapshotScript()
{
    // One expression whose value is the JSON text of the snapshot, keys in
    // the record's order. Texts are trimmed; blank ones are null.
    static const std::string script = R"JS((() => {
  const normalize = (value) => {
    if (typeof value !== 'string') return null;
    const trimmed = value.trim();
    return trimmed.length > 0 ? trimmed : null;
  };
  const heading = document.querySelector('h1, h2');
  const alertText = Array.from(document.querySelectorAll('[role="alert"]'))
    .map((element) => element.textContent || '')
    .find((text) => text.trim().length > 0);
  return JSON.stringify({
    href: window.location.href,
    pathname: window.location.pathname,
    title: normalize(document.title),
    headingText: heading ? normalize(heading.textContent) : null,
    alertText: alertText === undefined ? null : normalize(alertText),
    hasEmailInput: document.querySelector('input[type="email"]') !== null,
    hasPasswordInput: document.querySelector('input[type="password"]') !== null,
    hasLoginSubmit: Array.from(document.querySelectorAll('button[type="submit"]'))
      .some((button) => /sign in/i.test(button.textContent || '')),
  });
})())JS";
    return script;
}

Task<std::optional<UITestCanvasPageSnapshot>> AppState::uiTestCanvasPageSnapshot()
{
    auto evaluation = evaluateCanvasStringQuietly(uiTestCanvasPageSnapshotScript());
    const auto text = co_await std::move(evaluation);
    if (!text)
        co_return std::nullopt;
    try {
        co_return decodeJsonText<UITestCanvasPageSnapshot>(*text);
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

} // namespace plivar
