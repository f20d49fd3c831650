#pragma once
// What the inspector's end-to-end tests share: the inspector column as the
// application installs it over the real root object, pictures of what is
// on screen for a person to look at (the tests' screenshot folder), user-like
// clicks on drop-downs, and small readers of source lines, class lists and
// the page's classes.

#include "AppStateTestHarness.hpp"

#include "Plivar/Platform/WebKitScriptEvaluator.hpp"
#include "Plivar/Views/Inspector/InspectorHeader.hpp"
#include "Plivar/Views/Inspector/InspectorOptionPicker.hpp"
#include "Plivar/Views/Inspector/InspectorPanel.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>

namespace plivar::inspector_e2e {

using app_e2e::iterateFor;
using namespace std::chrono_literals;

// The inspector column as the application installs it in its main window:
// the panel over the root object, told the selected tree node and the
// project folder as they change.
class InstalledInspector {
public:
    explicit InstalledInspector(app_e2e::LiveEditor& editor) : appState_(*editor.appState)
    {
        panel = Gtk::make_managed<InspectorPanel>(appState_.selectionStore(), appState_);
        editor.mainWindow->setInspectorContent(*panel);
        auto refreshSelectedNode = [this] {
            const auto& domId = appState_.selectionStore().selectedDomId();
            const auto* node = domId ? appState_.treeState().nodeForDomId(*domId) : nullptr;
            panel->setSelectedNode(node ? std::optional<DomTreeNode>(*node) : std::nullopt);
        };
        connections_.push_back(appState_.selectionStore().changed.connect(refreshSelectedNode));
        connections_.push_back(appState_.treeState().changed.connect(refreshSelectedNode));
        connections_.push_back(appState_.projectSessionStore().changed.connect(
            [this] { panel->setProjectDir(appState_.projectSessionStore().projectDir()); }));
        panel->setProjectDir(appState_.projectSessionStore().projectDir());
    }
    InstalledInspector(const InstalledInspector&) = delete;
    InstalledInspector& operator=(const InstalledInspector&) = delete;
    // Before the window goes: no store reaches the panel after this.
    ~InstalledInspector() { disconnect(); }

    void disconnect()
    {
        for (auto& connection : connections_)
            connection.disconnect();
        connections_.clear();
    }

    InspectorPanel* panel = nullptr;

private:
    AppState& appState_;
    std::vector<sigc::connection> connections_;
};

// Saves the part of the window that `widget` covers, as it is on screen
// (with the backgrounds of the widgets behind it), to
// build/test-screenshots/`name`.png.
//
// The window's picture is the render node of its last paint, which any
// redraw asked for since (the page's own, a cursor blinking) throws away
// until the next paint. So the picture is taken right after a paint, from
// the frame clock, where it is always whole.
inline bool saveScreenshot(Gtk::Widget& widget, const std::string& name)
{
    const auto path = view_test::screenshotPath(name);
    // A screenshot that can't be taken says why, so a failure explains itself.
    const auto fail = [&](const std::string& why) {
        std::fprintf(stderr, "screenshot %s not saved: %s (widget %dx%d, mapped %d)\n", name.c_str(), why.c_str(),
            widget.get_width(), widget.get_height(), static_cast<int>(widget.get_mapped()));
        return false;
    };
    auto* root = GTK_WIDGET(gtk_widget_get_root(widget.gobj()));
    GdkFrameClock* clock = root ? gtk_widget_get_frame_clock(root) : nullptr;
    if (!clock)
        return fail("the widget is not in a shown window");

    struct Capture {
        GtkWidget* root;
        GtkWidget* widget;
        GskRenderNode* node = nullptr;
        graphene_rect_t bounds {};
        bool placed = true;
    } capture { root, widget.gobj() };
    const auto afterPaint = +[](GdkFrameClock*, gpointer data) {
        auto& capture = *static_cast<Capture*>(data);
        if (capture.node)
            return;
        const graphene_point_t topLeft = GRAPHENE_POINT_INIT(0, 0);
        graphene_point_t origin;
        if (!gtk_widget_compute_point(capture.widget, capture.root, &topLeft, &origin)) {
            capture.placed = false;
            return;
        }
        capture.bounds = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(gtk_widget_get_width(capture.widget)),
            static_cast<float>(gtk_widget_get_height(capture.widget)));
        const graphene_point_t shift = GRAPHENE_POINT_INIT(-origin.x, -origin.y);
        GdkPaintable* paintable = gtk_widget_paintable_new(capture.root);
        GtkSnapshot* snapshot = gtk_snapshot_new();
        gtk_snapshot_push_clip(snapshot, &capture.bounds);
        gtk_snapshot_translate(snapshot, &shift);
        gdk_paintable_snapshot(paintable, snapshot, gtk_widget_get_width(capture.root),
            gtk_widget_get_height(capture.root));
        gtk_snapshot_pop(snapshot);
        capture.node = gtk_snapshot_free_to_node(snapshot);
        g_object_unref(paintable);
    };
    const auto handler = g_signal_connect(clock, "after-paint", G_CALLBACK(afterPaint), &capture);
    gtk_widget_queue_draw(root);
    view_test::iterateFor([&] { return capture.node != nullptr || !capture.placed; }, std::chrono::seconds(30));
    g_signal_handler_disconnect(clock, handler);
    if (!capture.placed)
        return fail("the widget is not in its window");
    if (!capture.node)
        return fail("the window was not painted");
    GskRenderer* renderer = gtk_native_get_renderer(gtk_widget_get_native(root));
    GdkTexture* texture = renderer ? gsk_renderer_render_texture(renderer, capture.node, &capture.bounds) : nullptr;
    gsk_render_node_unref(capture.node);
    if (!texture)
        return fail("the window has no renderer");
    const bool saved = gdk_texture_save_to_png(texture, path.c_str());
    g_object_unref(texture);
    return saved || fail("could not write " + path);
}

// The shown drop-down named `identifier` (an inspector row's accessibility
// identifier) anywhere under `root`.
inline InspectorOptionPicker* shownPicker(Gtk::Widget& root, const std::string& identifier)
{
    for (auto* picker : view_test::descendants<InspectorOptionPicker>(root)) {
        if (picker->get_mapped() && std::string(picker->get_name()) == identifier)
            return picker;
    }
    return nullptr;
}

// Where scrollIntoView() puts a widget in what the inspector shows.
enum class ScrollPlace {
    // In the middle, as a user does before clicking it.
    middle,
    // Just above the bottom edge, as a user who scrolled down until it came
    // into view: a popover it opens then reaches below the form's view.
    bottomEdge,
};

// Scrolls the inspector so `widget` is at `place` in what it shows.
inline void scrollIntoView(Gtk::Widget& widget, ScrollPlace place = ScrollPlace::middle)
{
    Gtk::ScrolledWindow* scroller = nullptr;
    for (auto* ancestor = widget.get_parent(); ancestor && !scroller; ancestor = ancestor->get_parent())
        scroller = dynamic_cast<Gtk::ScrolledWindow*>(ancestor);
    ASSERT_TRUE(scroller);
    Gtk::Widget* content = scroller->get_child();
    if (auto* viewport = dynamic_cast<Gtk::Viewport*>(content))
        content = viewport->get_child();
    ASSERT_TRUE(content);
    double x = 0, y = 0;
    ASSERT_TRUE(widget.translate_coordinates(*content, 0, 0, x, y));
    auto adjustment = scroller->get_vadjustment();
    const double margin = 8;
    const double wanted = place == ScrollPlace::middle
        ? y + widget.get_height() / 2.0 - adjustment->get_page_size() / 2.0
        : y + widget.get_height() + margin - adjustment->get_page_size();
    adjustment->set_value(std::clamp(wanted, adjustment->get_lower(),
                                     std::max(adjustment->get_lower(),
                                              adjustment->get_upper() - adjustment->get_page_size())));
    ASSERT_TRUE(view_test::waitForFrames(*scroller));
}

// Picks the entry labelled `label` from `dropDown` as a click does: the
// drop-down pops up its list, the row is activated, the list closes. With
// `screenshot`, the open list is saved under that name first.
inline void pickFromDropDown(Gtk::DropDown& dropDown, const std::string& label, const std::string& screenshot = {})
{
    auto* picker = dynamic_cast<InspectorOptionPicker*>(&dropDown);
    ASSERT_TRUE(picker);
    const auto& choices = picker->choices();
    const auto found = std::find_if(choices.begin(), choices.end(),
                                     [&](const InspectorOptionChoice& choice) { return choice.label == label; });
    ASSERT_NE(found, choices.end()) << "no entry " << label;
    const auto position = static_cast<guint>(found - choices.begin());

    scrollIntoView(dropDown);
    g_signal_emit_by_name(dropDown.gobj(), "activate");
    Gtk::Popover* popup = nullptr;
    ASSERT_TRUE(view_test::iterateUntil([&] {
        for (auto* popover : view_test::descendants<Gtk::Popover>(dropDown)) {
            if (popover->get_mapped())
                popup = popover;
        }
        return popup != nullptr;
    })) << "the drop-down's list never opened";
    const auto lists = view_test::descendants<Gtk::ListView>(*popup);
    ASSERT_EQ(lists.size(), 1u);
    ASSERT_TRUE(view_test::waitForFrames(*popup));
    if (!screenshot.empty()) {
        EXPECT_TRUE(view_test::savePng(*popup, view_test::screenshotPath(screenshot)));
    }
    // A click on a row selects it in the list, then activates it.
    GtkListView* list = lists.front()->gobj();
    gtk_selection_model_select_item(gtk_list_view_get_model(list), position, TRUE);
    g_signal_emit_by_name(list, "activate", position);
    ASSERT_TRUE(view_test::iterateUntil([&] { return !popup->get_mapped(); })) << "the list stayed open";
    EXPECT_EQ(dropDown.get_selected(), position);
}

// What `reader` (a page script function of the element) gives for the
// element carrying `oid` in the canvas page; none when the page has no such
// element or the reader gives no string.
inline std::optional<std::string> canvasElementText(WebKitWebView* webView, const std::string& oid,
                                                    const std::string& reader)
{
    if (!webView)
        return std::nullopt;
    const std::string script = "(() => { const element = document.querySelector('[data-oid=\"' + CSS.escape("
        + nlohmann::json(oid).dump() + ") + '\"]'); const text = element ? (" + reader
        + ")(element) : null; return typeof text === 'string' ? text : null; })()";
    auto evaluator = std::make_shared<WebKitScriptEvaluator>(webView);
    auto answer = std::make_shared<std::optional<CanvasScriptResult>>();
    evaluator->evaluateJavaScript(script, [evaluator, answer](const CanvasScriptResult& result) { *answer = result; });
    if (!iterateFor([&] { return answer->has_value(); }, 90s) || (*answer)->failed())
        return std::nullopt;
    const auto& value = (*answer)->value;
    if (!value || !value->is_string())
        return std::nullopt;
    return value->get<std::string>();
}

// The class attribute of the element carrying `oid`, as the page has it now:
// the canvas's own immediate change of an edit shows here at once.
inline std::optional<std::string> canvasClassName(WebKitWebView* webView, const std::string& oid)
{
    return canvasElementText(webView, oid, "element => element.className");
}

// The class the page's React last rendered for the element carrying `oid`
// (the props React keeps on the node): this follows the development
// server's updates only, so it tells when the saved source is on screen.
// An update built from an earlier save can still arrive after the canvas's
// own change and overwrite the attribute until the next update, which
// `canvasClassName` cannot tell apart.
inline std::optional<std::string> renderedClassName(WebKitWebView* webView, const std::string& oid)
{
    return canvasElementText(webView, oid,
                             "element => { const key = Object.keys(element).find(name => name.startsWith("
                             "'__reactProps$')); return key && element[key] ? element[key].className : null; }");
}

inline std::vector<std::string> tokensOf(const std::string& className)
{
    std::vector<std::string> tokens;
    std::istringstream stream(className);
    for (std::string token; stream >> token;)
        tokens.push_back(token);
    return tokens;
}

inline bool hasToken(const std::vector<std::string>& tokens, const std::string& token)
{
    return std::find(tokens.begin(), tokens.end(), token) != tokens.end();
}

// The source line that holds `marker`.
inline std::string lineWith(const std::string& source, const std::string& marker)
{
    const auto at = source.find(marker);
    if (at == std::string::npos)
        return {};
    const auto newline = source.rfind('\n', at);
    const auto first = newline == std::string::npos ? 0 : newline + 1;
    const auto end = source.find('\n', at);
    return source.substr(first, end == std::string::npos ? std::string::npos : end - first);
}

// The "Tag" value of the inspector's header; empty without a header.
inline std::string shownTag(InspectorPanel& panel)
{
    return panel.header() ? std::string(panel.header()->tagValue().get_text()) : std::string();
}

// The class list the panel's sections are shown with; empty while none.
inline std::vector<std::string> shownClasses(InspectorPanel& panel)
{
    const auto& sections = panel.shown().classSections;
    return sections ? sections->classes.raw : std::vector<std::string> {};
}

} // namespace plivar::inspector_e2e
