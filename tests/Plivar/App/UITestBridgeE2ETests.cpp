// The running editor driven the way a UI test drives it: commands written
// into the bridge's request file, answers read from its response file.
#include "AppStateTestHarness.hpp"
#include "UITestBridgeDriver.hpp"

#include "Plivar/Stores/ActionQueue.hpp"
#include "Plivar/Stores/SessionHistory.hpp"
#include "PlivarAutomationSupport/OnceFlag.hpp"
#include "Support/AtomicFile.hpp"

#include <glib.h>

namespace plivar {
namespace {

using namespace std::chrono_literals;
using app_e2e::iterateFor;

constexpr const char* kAnalyticsPage = "src/app/(dashboard-pages)/analytics/page.tsx";
constexpr const char* kFirstParagraph =
    "A richer reporting page that reuses shared components and mixes charts with summary cards.";

class UITestBridgeE2ETest : public app_e2e::BridgedEditorTest {
protected:
    std::string analyticsPath() const { return editor.project + "/" + kAnalyticsPage; }
    std::string analyticsSource() const { return readTextFileIfPresent(analyticsPath()).value_or(""); }

    // What a UI test does with the keyboard, as a key event in the page.
    void pressEnterIn(const std::string& target)
    {
        auto evaluation = app().evaluateCanvasJavaScript(
            "(() => { const target = " + target
            + "; target.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }));"
              " return true; })()");
        const auto value = runUntilComplete(std::move(evaluation));
        EXPECT_EQ(value, nlohmann::json(true));
    }

    bool waitForFile(const std::function<bool(const std::string&)>& condition, std::chrono::seconds limit = 90s)
    {
        return iterateFor([&] { return condition(analyticsSource()); }, limit);
    }

    // What the app knows of the selection and the page, for failure messages.
    std::string editorState()
    {
        const auto& selection = app().selectionStore();
        const auto& banner = app().windowUIStore().operationFeedback();
        return "selected: " + selection.selectedDomId().value_or("nothing") + " (durable oid "
            + selection.durableEditOid().value_or("none") + "), edit mode: "
            + (app().windowUIStore().isEditMode() ? "on" : "off")
            + ", banner: " + (banner ? banner->title + ": " + banner->message : "none") + "; " + editor.previewEvents();
    }

    ::testing::AssertionResult waitForUndo(std::size_t cursor)
    {
        auto& editing = app().editingStore();
        if (iterateFor([&] { return !editing.isHistoryOperationInProgress() && editing.sessionHistory().cursor() == cursor; },
                       90s))
            return ::testing::AssertionSuccess();
        const auto& banner = app().windowUIStore().operationFeedback();
        return ::testing::AssertionFailure()
            << "history stayed at " << editing.sessionHistory().cursor() << ", edit error: "
            << editing.editError().value_or("none") << ", banner: " << (banner ? banner->title + ": " + banner->message : "none")
            << ", in progress: " << editing.isHistoryOperationInProgress() << ", asked: "
            << (dialogs->confirmations.empty() ? std::string("nothing") : dialogs->confirmations.back().message);
    }

};

TEST_F(UITestBridgeE2ETest, EditsSurviveASyntaxErrorAndUndoPutsTheFilesBack)
{
    const std::string original = analyticsSource();
    ASSERT_NE(original.find(kFirstParagraph), std::string::npos);

    // Navigate.
    const auto navigated = driver.send({{"type", "navigate"}, {"path", "/analytics"}, {"timeoutSeconds", 90}});
    ASSERT_TRUE(navigated && navigated->ok) << (navigated ? navigated->error.value_or("") : "");
    ASSERT_TRUE(navigated->snapshot);
    EXPECT_EQ(navigated->snapshot->pathname, "/analytics");
    // The bridge answers once the pathname shows; a driver that goes on to
    // select waits for the navigation to finish as well, or a late render
    // fallback reloads the page under its selection.
    ASSERT_TRUE(editor.waitForPreviewToSettle("/analytics")) << editor.previewEvents(80);
    std::optional<DomTreeNode> paragraph;
    ASSERT_TRUE(iterateFor(
        [&] {
            const auto& tree = app().treeState().domTree();
            const auto* node = tree ? app_e2e::firstElementIn(*tree, "p", "analytics/page.tsx") : nullptr;
            if (node)
                paragraph = *node;
            return node != nullptr;
        },
        90s))
        << "the analytics page's element tree never arrived; " << editor.previewEvents();

    // Select the first paragraph by the text a person reads on it.
    const auto selected = driver.send({{"type", "select"}, {"labels", Json::array({kFirstParagraph})}});
    ASSERT_TRUE(selected && selected->ok) << (selected ? selected->error.value_or("") : "");
    std::string lowered = kFirstParagraph;
    for (auto& c : lowered)
        c = static_cast<char>(g_ascii_tolower(c));
    EXPECT_EQ(selected->matchedLabel, lowered);
    auto& selection = app().selectionStore();
    ASSERT_TRUE(iterateFor(
        [&] {
            return selection.selectedOid() == paragraph->oid
                && selection.inspectorStore().snapshot().classEditTargetState.resolvedValue();
        },
        90s))
        << "the selection never reached the inspector";

    // Type a new text into the inline editor and commit it.
    pressEnterIn("document");
    ASSERT_TRUE(iterateFor([&] { return app().canvasTextEditSession().has_value(); }, 90s))
        << "the inline text editor never opened; " << editorState();
    const std::string newText = "Edited through the UI-test bridge.";
    const auto typed = driver.send({{"type", "setText"}, {"labels", Json::array({"plivar-text-editor"})}, {"value", newText}});
    ASSERT_TRUE(typed && typed->ok) << (typed ? typed->error.value_or("") : "");
    pressEnterIn("document.getElementById('plivar-text-editor')");
    ASSERT_TRUE(waitForFile([&](const std::string& text) { return text.find(newText) != std::string::npos; }))
        << "the text edit never reached the source file";
    EXPECT_EQ(analyticsSource().find(kFirstParagraph), std::string::npos);

    // Give it another text colour.
    const auto coloured = driver.send({{"type", "applyTextColor"}, {"value", " red-500\n"}});
    ASSERT_TRUE(coloured && coloured->ok) << (coloured ? coloured->error.value_or("") : "");
    ASSERT_TRUE(waitForFile([&](const std::string& text) {
        return text.find("<p className=\"max-w-2xl text-sm text-red-500\">" + newText) != std::string::npos;
    })) << analyticsSource();
    // Saved, and recorded with the files as written (the history reads them
    // after the engine's answer), before anything else touches the file.
    ASSERT_TRUE(iterateFor(
        [&] {
            const auto& editing = app().editingStore();
            const auto& entries = editing.sessionHistory().entries();
            return editing.actionQueue().pending().empty() && entries.size() == 2
                && std::none_of(entries.begin(), entries.end(), [](const auto& entry) { return entry.isPending(); });
        },
        90s));
    const std::string edited = analyticsSource();

    // Break the page: the syntax banner shows and the selection is set aside.
    std::string broken = edited;
    broken.replace(broken.find("</header>"), 9, "</heade>");
    writeFileAtomically(analyticsPath(), broken);
    ASSERT_TRUE(iterateFor(
        [&] {
            const auto& banner = app().windowUIStore().operationFeedback();
            return banner && banner->title == "Syntax Error" && !selection.selectedOid();
        },
        90s))
        << "no syntax banner";
    ASSERT_TRUE(app().syntaxRecoveryContext());
    EXPECT_EQ(app().syntaxRecoveryContext()->selectedOid, paragraph->oid);

    // Fix it: the paragraph is selected again.
    writeFileAtomically(analyticsPath(), edited);
    ASSERT_TRUE(iterateFor(
        [&] {
            const auto& banner = app().windowUIStore().operationFeedback();
            return selection.selectedOid() == paragraph->oid && !(banner && banner->title == "Syntax Error");
        },
        90s))
        << "the selection was not restored";

    // The page's heading.
    const auto snapshot = driver.send({{"type", "snapshot"}});
    ASSERT_TRUE(snapshot && snapshot->ok);
    ASSERT_TRUE(snapshot->snapshot);
    EXPECT_EQ(snapshot->snapshot->headingText, "Analytics");
    EXPECT_EQ(snapshot->snapshot->pathname, "/analytics");

    // Undo both edits: the file is byte for byte what it was.
    const auto cursor = app().editingStore().sessionHistory().cursor();
    ASSERT_EQ(cursor, 2u);
    app().undo();
    ASSERT_TRUE(waitForUndo(1));
    app().undo();
    ASSERT_TRUE(waitForUndo(0));
    EXPECT_TRUE(waitForFile([&](const std::string& text) { return text == original; }, 90s))
        << "the undone file differs from the fixture's";
    EXPECT_EQ(analyticsSource(), original);
}

} // namespace
} // namespace plivar
