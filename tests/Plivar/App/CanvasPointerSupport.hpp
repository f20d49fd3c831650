#pragma once
// Real pointer and key input on the canvas of a live editor: the pointer to
// an element of the page, found by a page script, and the set-up of the tests
// that drive the canvas by hand.

#include "AppStateTestHarness.hpp"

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

// A copy of the fixture open in the live editor, its home page shown and its
// window holding the keyboard, so that real clicks, wheel turns and key
// presses reach it as a user's do.
class CanvasInputE2ETest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const auto reason = editor.unavailableReason(); !reason.empty())
            GTEST_SKIP() << reason;
        ASSERT_TRUE(editor.openProject());
        window = Glib::wrap(editor.window);
        view_test::xdotool(*window, {"windowfocus", "--sync", "XID"});
    }

    // What the page script `script` answers, when it answers a number.
    std::optional<double> pageNumber(const std::string& script)
    {
        try {
            auto value = runUntilComplete(editor.appState->evaluateCanvasJavaScript(script));
            if (value && value->is_number())
                return value->get<double>();
        } catch (const std::exception&) {
        }
        return std::nullopt;
    }

    // Whether the page script `condition` holds.
    bool pageHolds(const std::string& condition)
    {
        try {
            auto value = runUntilComplete(editor.appState->evaluateCanvasJavaScript(condition));
            return value && value->is_boolean() && value->get<bool>();
        } catch (const std::exception&) {
            return false;
        }
    }

    LiveEditor editor;
    Gtk::Window* window = nullptr;
};

} // namespace plivar::app_e2e
