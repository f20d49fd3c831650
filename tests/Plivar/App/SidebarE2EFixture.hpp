#pragma once
// The running editor on a copy of the fixture, its UI-test bridge started and
// its sidebar installed as the application installs it: the common ground
// of the sidebar tabs' end-to-end tests, which edit the home page.

#include "AppStateTestHarness.hpp"
#include "UITestBridgeDriver.hpp"

#include "Plivar/App/SidebarWiringBuilder.hpp"
#include "Plivar/Views/Sidebar/SidebarContent.hpp"

namespace plivar::app_e2e {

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
