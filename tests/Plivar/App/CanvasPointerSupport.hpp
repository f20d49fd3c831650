#pragma once
// Real pointer input on the canvas of a live editor: the pointer to an
// element of the page, found by a page script.

#include "../Views/XdotoolSupport.hpp"
#include "Plivar/App/AppState.hpp"
#include "Support/Async.hpp"

#include <array>
#include <optional>
#include <string>

namespace plivar::app_e2e {

// Moves the pointer to the middle of the element the page script `element`
// finds (for example "document.querySelector('h1')").
inline void pointerToElement(AppState& appState, const std::string& element)
{
    std::optional<std::array<double, 4>> box;
    try {
        auto value = runUntilComplete(appState.evaluateCanvasJavaScript(
            "(() => { const e = " + element
            + "; if (!e) return null; const r = e.getBoundingClientRect(); return [r.x, r.y, r.width, r.height]; })()"));
        if (value && value->is_array() && value->size() == 4)
            box = std::array<double, 4> {(*value)[0], (*value)[1], (*value)[2], (*value)[3]};
    } catch (const std::exception&) {
    }
    ASSERT_TRUE(box) << element << " is not on the page";
    auto* webView = Glib::wrap(GTK_WIDGET(appState.canvasWebView()));
    ASSERT_NE(webView, nullptr);
    view_test::pointerTo(*webView, ((*box)[0] + (*box)[2] / 2) / webView->get_width(), (*box)[1] + (*box)[3] / 2);
}

} // namespace plivar::app_e2e
