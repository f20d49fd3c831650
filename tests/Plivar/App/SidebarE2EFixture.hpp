#pragma once
// The running editor on a copy of the fixture, its UI-test bridge started and
// its sidebar installed as the application installs it: the common ground
// of the sidebar tabs' end-to-end tests, which edit the home page.

#include "AppStateTestHarness.hpp"
#include "UITestBridgeDriver.hpp"

#include "Plivar/App/SidebarWiringBuilder.hpp"
#include "Plivar/Views/Sidebar/SidebarContent.hpp"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace plivar::app_e2e {

// The first node, depth first, that passes `test`.
inline const DomTreeNode* findNode(const std::vector<DomTreeNode>& nodes,
                                   const std::function<bool(const DomTreeNode&)>& test)
{
    for (const auto& node : nodes) {
        if (test(node))
            return &node;
        if (const auto* found = findNode(node.children, test))
            return found;
    }
    return nullptr;
}

// How often `part` occurs in `text`.
inline std::size_t occurrences(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

class SidebarE2ETest : public BridgedEditorTest {
protected:
    static constexpr const char* kPage = "src/app/page.tsx";

    void SetUp() override
    {
        BridgedEditorTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // As the application does: the sidebar shows the selected tab, Components.
        sidebar = Gtk::make_managed<SidebarContent>(buildSidebarWiring(app()));
        editor.mainWindow->setSidebarContent(*sidebar);
        window = Glib::wrap(editor.window);
        original = source();
    }

    // The home page's source as it is on disk now.
    std::string source() const { return readTextFileIfPresent(editor.project + "/" + kPage).value_or(""); }
    bool settle() { return view_test::waitForFrames(*window, 4); }

    // Waits until the home page's source has the second Highlights card
    // ("Open design reviews") before the first.
    bool waitForSecondCardFirst()
    {
        return iterateFor(
            [&] {
                const auto text = source();
                return text.find("Open design reviews") < text.find("Active projects");
            },
            std::chrono::seconds(90));
    }

    // Waits until the history rests at `cursor` (with `entries` checkpoints
    // when given): nothing queued, pending or under way.
    ::testing::AssertionResult waitForHistory(std::size_t cursor, std::optional<std::size_t> entries = std::nullopt)
    {
        auto& editing = app().editingStore();
        if (iterateFor(
                [&] {
                    const auto& history = editing.sessionHistory();
                    return !editing.isHistoryOperationInProgress() && editing.actionQueue().isEmpty()
                        && history.cursor() == cursor && (!entries || history.entries().size() == *entries)
                        && !history.hasPendingEntries();
                },
                std::chrono::seconds(90)))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "history at " << editing.sessionHistory().cursor() << " of "
                                             << editing.sessionHistory().entries().size()
                                             << ", edit error: " << editing.editError().value_or("none");
    }

    SidebarContent* sidebar = nullptr;
    Gtk::Window* window = nullptr;
    // The home page's source before the test changed anything.
    std::string original;
};

} // namespace plivar::app_e2e
