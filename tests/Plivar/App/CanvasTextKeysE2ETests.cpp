// The inline text editor driven as a user drives it, with real key presses
// and clicks sent to the window: on a copy of the fixture shown in the main
// window, with the window's own shortcuts installed, a paragraph of the home
// page is edited in the canvas. The keys that are element commands elsewhere
// (Return, BackSpace, Escape) must reach the editor while it has the focus,
// and exactly the typed change must land in the source; outside the editor
// they stay element commands. Whatever opened the editor (a click in the
// canvas, Return on a component tree row, the Edit Text command), its keys
// go to it. An element command given right after Ctrl+Z, while the undo is
// still being written, comes after the undo.
#include "AppStateTestHarness.hpp"

#include "CanvasPointerSupport.hpp"
#include "Plivar/App/AppCommandRouter.hpp"
#include "Plivar/App/PlivarApp.hpp"
#include "Plivar/App/SidebarWiringBuilder.hpp"
#include "Plivar/Canvas/CanvasCommand.hpp"
#include "Plivar/Stores/EditingStore.hpp"
#include "Plivar/Stores/SelectionStore.hpp"
#include "Plivar/Stores/TreeState.hpp"
#include "Plivar/Stores/WindowUIStore.hpp"
#include "Plivar/Views/ContentArea.hpp"
#include "Plivar/Views/MainWindow.hpp"
#include "Plivar/Views/OperationFeedbackBanner.hpp"
#include "Plivar/Views/PreviewNoticeStack.hpp"
#include "Plivar/Views/Sidebar/ComponentTreeRowView.hpp"
#include "Plivar/Views/Sidebar/ComponentsSidebarView.hpp"
#include "Plivar/Views/Sidebar/SidebarContent.hpp"

#include <nlohmann/json.hpp>

#include <map>
#include <thread>

namespace plivar {
namespace {

using namespace std::chrono_literals;
using app_e2e::iterateFor;

constexpr const char* kPage = "src/app/page.tsx";
constexpr const char* kText = "Here is what changed across the workspace since yesterday.";

class CanvasTextKeysE2ETest : public app_e2e::CanvasInputE2ETest {
protected:
    void SetUp() override
    {
        CanvasInputE2ETest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The application's window shortcuts, acting as its actions do.
        auto& router = editor.appState->commandRouter();
        const std::map<std::string, void (AppCommandRouter::*)()> commands {
            {"undo", &AppCommandRouter::undo},     {"redo", &AppCommandRouter::redo},
            {"copy", &AppCommandRouter::copy},     {"paste", &AppCommandRouter::paste},
            {"delete", &AppCommandRouter::deleteSelection}, {"edit-text", &AppCommandRouter::editText},
        };
        gtk_widget_add_controller(
            GTK_WIDGET(editor.window), PlivarApp::makeTextKeyShortcutController([this, &router, commands](const std::string& action) {
                ran.push_back(action);
                const auto command = commands.find(action);
                if (command == commands.end())
                    return false;
                (router.*(command->second))();
                return true;
            }));
        // As the application does: the sidebar shows the selected tab, Components.
        sidebar = Gtk::make_managed<SidebarContent>(buildSidebarWiring(*editor.appState));
        editor.mainWindow->setSidebarContent(*sidebar);
        original = source();
    }

    ComponentsSidebarView& outline() { return *dynamic_cast<ComponentsSidebarView*>(sidebar->tabView()); }

    std::string source() const { return readTextFileIfPresent(editor.project + "/" + kPage).value_or(""); }

    // A real click (`clicks` of them: two make a double-click) on the middle
    // of the element the page script `element` finds.
    void clickOn(const std::string& element, int clicks = 1)
    {
        app_e2e::pointerToElement(*editor.appState, element);
        view_test::xdotool(*window, {"click", "--repeat", std::to_string(clicks), "--delay", "80", "1"});
    }

    // The same for the paragraph whose text starts like `text`.
    void clickParagraph(const std::string& text, int clicks = 1)
    {
        clickOn("[...document.querySelectorAll('p')].find(e => e.textContent.startsWith("
                    + CanvasCommand::stringLiteral(text.substr(0, 20)) + "))",
                clicks);
    }

    // Whether the page's inline editor is open: it holds the page's focus,
    // whether or not the page has the window's keyboard.
    bool editorOpen()
    {
        return pageHolds("document.activeElement && document.activeElement.id === 'plivar-text-editor'");
    }

    // Whether the page's inline editor is open and has the keyboard.
    bool editorHasFocus()
    {
        return pageHolds("document.activeElement && document.activeElement.id === 'plivar-text-editor' && document.hasFocus()");
    }

    // Selects the paragraph by a click and opens its editor with `open`
    // (real keys or clicks), waiting until the editor has the keyboard.
    void openEditor(const std::string& text, const std::function<void()>& open)
    {
        clickParagraph(text);
        ASSERT_TRUE(iterateFor([&] { return editor.appState->selectionStore().selectedOid().has_value(); }, 60s))
            << "the click selected nothing";
        open();
        ASSERT_TRUE(iterateFor([&] { return editorHasFocus(); }, 60s)) << "the inline editor never opened";
    }

    void keys(const std::vector<std::string>& names)
    {
        std::vector<std::string> commands {"key", "--clearmodifiers", "--delay", "60"};
        commands.insert(commands.end(), names.begin(), names.end());
        view_test::xdotool(*window, std::move(commands));
    }

    // Waits until the source shows `text` and nothing is left to save.
    ::testing::AssertionResult savedAs(const std::string& expected)
    {
        return app_e2e::fileSavedAs(*editor.appState, editor.project + "/" + kPage, expected);
    }

    // Whether the canvas shows a paragraph whose text is `label`.
    bool paragraphShown(const std::string& label)
    {
        return pageHolds("[...document.querySelectorAll('p')].some(e => e.textContent === "
            + CanvasCommand::stringLiteral(label) + " && e.getClientRects().length > 0)");
    }

    std::string replaced(const std::string& from, const std::string& to) const
    {
        auto text = original;
        const auto at = text.find(from);
        if (at != std::string::npos)
            text.replace(at, from.size(), to);
        return text;
    }

    SidebarContent* sidebar = nullptr;
    std::string original;
    // The window shortcuts that took a key, in order.
    std::vector<std::string> ran;
};

TEST_F(CanvasTextKeysE2ETest, ReturnBackSpaceAndEscapeReachTheOpenEditor)
{
    ASSERT_NE(original.find(kText), std::string::npos);

    // Return opens the editor of the selection (the window's Edit Text);
    // once it is open, End, BackSpace and Return are the editor's keys.
    openEditor(kText, [&] { keys({"Return"}); });
    ran.clear();
    keys({"End", "BackSpace", "exclam", "Return"});
    const std::string edited = "Here is what changed across the workspace since yesterday!";
    ASSERT_TRUE(savedAs(replaced(kText, edited)));
    EXPECT_EQ(ran, std::vector<std::string>()) << "a window shortcut took an editor key";
    EXPECT_FALSE(editorHasFocus()) << "Return did not close the editor";
    EXPECT_EQ(editor.feedbackOtherThanSlowOpen(), std::nullopt);

    // Escape throws the typing away and leaves the element selected; a
    // double-click opens the editor as Return does.
    openEditor(edited, [&] { clickParagraph(edited, 2); });
    keys({"End", "BackSpace", "BackSpace", "x", "y", "Escape"});
    ASSERT_TRUE(iterateFor([&] { return !editorHasFocus(); }, 30s)) << "Escape did not close the editor";
    EXPECT_TRUE(editor.appState->selectionStore().selectedOid().has_value());
    // A later edit shows that the cancelled one wrote nothing.
    keys({"Return"});
    ASSERT_TRUE(iterateFor([&] { return editorHasFocus(); }, 60s)) << "Return did not open the editor again";
    keys({"End", "period", "Return"});
    EXPECT_TRUE(savedAs(replaced(kText, edited + ".")));
}

// A double-click on text the canvas cannot edit in place (a link whose text
// sits beside an icon) tells so, with a button to open the source. The
// notice stands above the page: read at a person's pace and then pressed,
// its button opens the file, and the page below it gets no click.
TEST_F(CanvasTextKeysE2ETest, TheNotEditableNoticeStaysUntilItsButtonIsPressed)
{
    std::vector<std::string> opened;
    editor.appState->setEditorOpener([&](const std::string& file, std::int64_t, std::int64_t) { opened.push_back(file); });
    const std::string link = "[...document.querySelectorAll('a')].find(e => e.textContent.includes('Open dashboard'))";
    clickOn(link);
    ASSERT_TRUE(iterateFor([&] { return editor.appState->selectionStore().selectedOid().has_value(); }, 60s));
    const auto selected = editor.appState->selectionStore().selectedOid();
    clickOn(link, 2);
    auto& notices = *editor.mainWindow->contentArea().noticeStack();
    const auto noticeShown = [&] {
        const auto* banner = notices.feedbackBanner();
        return banner && banner->get_mapped() && banner->feedback().title == "Text Isn't Editable Here";
    };
    ASSERT_TRUE(iterateFor(noticeShown, 60s)) << "no notice said the text is not editable";

    // Read, then reached for: longer than a passing notice lasts.
    iterateFor([] { return false; }, 6s);
    ASSERT_TRUE(noticeShown()) << "the notice went before its button was pressed";
    auto* button = notices.feedbackBanner()->actionButton();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->get_label().raw(), "Open in Editor");
    view_test::pointerTo(*button, 0.5, button->get_height() / 2.0);
    view_test::xdotool(*window, {"click", "1"});
    ASSERT_TRUE(iterateFor([&] { return !opened.empty(); }, 30s)) << "the button opened nothing";
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(opened[0].ends_with(std::string("/") + kPage)) << opened[0];
    // A click that reached the page would come back as another selection.
    iterateFor([&] { return editor.appState->selectionStore().selectedOid() != selected; }, 2s);
    EXPECT_EQ(editor.appState->selectionStore().selectedOid(), selected) << "the click reached the page";
    EXPECT_EQ(source(), original);
}

// The selection made in the component tree: the filter typed, the row
// clicked, Return pressed there. The editor opens in the canvas and takes the
// keyboard from the row, so End and BackSpace edit the text instead of
// deleting the paragraph. The Edit Text command (the menu's) does the same
// from wherever the keyboard is.
TEST_F(CanvasTextKeysE2ETest, FromATreeRowOrTheMenuTheEditorTakesTheKeys)
{
    ASSERT_NE(original.find(kText), std::string::npos);
    // The paragraph's element, found by its text on the page.
    std::optional<std::string> oid;
    try {
        auto value = runUntilComplete(editor.appState->evaluateCanvasJavaScript(
            "[...document.querySelectorAll('p')].find(e => e.textContent.startsWith('Here is what'))"
            ".getAttribute('data-oid')"));
        if (value && value->is_string())
            oid = value->get<std::string>();
    } catch (const std::exception&) {
    }
    ASSERT_TRUE(oid) << "the paragraph carries no oid";
    // The page may render the paragraph afresh after an edit: its element is
    // looked up again by its source position each time.
    const auto domId = [&] {
        const auto* node = editor.appState->treeState().nodeForOid(*oid);
        return node ? node->domId : std::string();
    };

    // Typed into the Components tab's filter.
    ASSERT_TRUE(iterateFor([&] { return outline().filterEntry().get_mapped(); }, 60s));
    outline().filterEntry().grab_focus();
    ASSERT_TRUE(iterateFor([&] { return PlivarApp::focusKeepsTextKeys(window->gobj()); }, 30s));
    view_test::xdotool(*window, {"type", "--delay", "40", "Paragraph"});
    ASSERT_TRUE(iterateFor([&] { return outline().filterEntry().get_text() == "Paragraph" && outline().boundRow(domId()); }, 60s))
        << "the paragraph's row never showed under the filter";
    ASSERT_TRUE(view_test::waitForFrames(*window, 4));

    struct Case {
        const char* name;
        std::function<void()> open;
        std::vector<std::string> keys;
        std::string text;
    };
    const std::string first = "Here is what changed across the workspace since yesterday!";
    const std::string second = "Here is what changed across the workspace since yesterday!?";
    const std::vector<Case> cases {
        {"Return on the row", [&] { keys({"Return"}); }, {"End", "BackSpace", "exclam", "Return"}, first},
        // What the Edit menu's item does; the keyboard stays on the row until the editor takes it.
        {"Edit Text from the menu", [&] { editor.appState->commandRouter().editText(); }, {"End", "question", "Return"},
         second},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ComponentTreeRowView* row = nullptr;
        ASSERT_TRUE(iterateFor([&] { return (row = outline().boundRow(domId())) != nullptr; }, 60s))
            << "the paragraph's row is not shown";
        ASSERT_TRUE(view_test::waitForFrames(*window, 4));
        row = outline().boundRow(domId());
        ASSERT_NE(row, nullptr);
        view_test::pointerTo(row->nameLabel(), 0.5, row->nameLabel().get_height() / 2.0);
        view_test::xdotool(*window, {"click", "1"});
        ASSERT_TRUE(iterateFor([&] { return editor.appState->selectionStore().selectedDomId() == domId(); }, 60s))
            << "the row's click selected nothing";
        ASSERT_TRUE(iterateFor([&] {
            auto* focus = window->get_focus();
            return focus && (focus == &outline().listView() || focus->is_ancestor(outline().listView()));
        }, 30s)) << "the row does not have the keyboard";

        c.open();
        ASSERT_TRUE(iterateFor([&] { return editorOpen(); }, 60s)) << "the inline editor never opened";
        ran.clear();
        keys(c.keys);
        ASSERT_TRUE(savedAs(replaced(kText, c.text)));
        EXPECT_EQ(ran, std::vector<std::string>()) << "a window shortcut took an editor key";
    }
}

TEST_F(CanvasTextKeysE2ETest, TypingFastAndClickingAwayAtOnceKeepsEveryCharacter)
{
    ASSERT_NE(original.find(kText), std::string::npos);
    openEditor(kText, [&] { keys({"Return"}); });
    ran.clear();
    keys({"End"});
    // The heading is where the click lands; the pointer goes there first.
    app_e2e::pointerToElement(*editor.appState, "[...document.querySelectorAll('h1')].find(e => e.textContent.startsWith('Good morning'))");
    // Twenty-five characters a second, and the click right after the last
    // (the window reads its input once xdotool is done).
    const std::string typed = " Typed Fast, Then Clicked Away";
    view_test::xdotool(*window, {"type", "--delay", "40", typed});
    view_test::xdotool(*window, {"click", "1"});
    // A busy machine: the window has passed the first key and the click to
    // the page, then does not get to hand over the next key for a while.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    std::this_thread::sleep_for(1s);

    const auto expected = replaced(kText, std::string(kText) + typed);
    ASSERT_TRUE(savedAs(expected));
    // The click went on to select the heading.
    EXPECT_TRUE(iterateFor(
        [&] {
            const auto* node = editor.appState->selectionStore().selectedDomId()
                ? editor.appState->treeState().nodeForDomId(*editor.appState->selectionStore().selectedDomId())
                : nullptr;
            return node && node->tag == "h1";
        },
        30s));
    EXPECT_FALSE(editorHasFocus());
    EXPECT_EQ(ran, std::vector<std::string>()) << "a window shortcut took a typed key";
}

// Typing past the end of the line makes room for the text where it will
// stand: the paragraph grows and what follows moves down, while the editor
// stays on the paragraph instead of growing over the content below.
TEST_F(CanvasTextKeysE2ETest, TypingPastTheLineGrowsTheParagraphAndMovesTheContentBelowDown)
{
    ASSERT_NE(original.find(kText), std::string::npos);
    // The top of the Highlights section and the bottom of the editor and of
    // the paragraph, in page pixels.
    const auto edges = [&] {
        try {
            auto value = runUntilComplete(editor.appState->evaluateCanvasJavaScript(
                "JSON.stringify([document.querySelector('section[aria-label=\"Highlights\"]').getBoundingClientRect().top,"
                " document.getElementById('plivar-text-editor').getBoundingClientRect().bottom,"
                " [...document.querySelectorAll('p')].find(e => e.textContent.startsWith('Here is what'))"
                ".getBoundingClientRect().bottom])"));
            if (value && value->is_string())
                return nlohmann::json::parse(value->get<std::string>()).get<std::vector<double>>();
        } catch (const std::exception&) {
        }
        return std::vector<double> {};
    };
    openEditor(kText, [&] { keys({"Return"}); });
    const auto before = edges();
    ASSERT_EQ(before.size(), 3u);
    keys({"End"});
    std::string typed;
    while (typed.size() < 360)
        typed += " and then the team wrote a much longer summary of the day";
    view_test::xdotool(*window, {"type", "--delay", "8", typed});
    const auto expectedText = std::string(kText) + typed;
    ASSERT_TRUE(iterateFor(
        [&] {
            try {
                auto value = runUntilComplete(editor.appState->evaluateCanvasJavaScript(
                    "document.getElementById('plivar-text-editor').value"));
                return value && value->is_string() && value->get<std::string>() == expectedText;
            } catch (const std::exception&) {
                return false;
            }
        },
        60s))
        << "the editor never held the typed text";
    ASSERT_TRUE(view_test::waitForFrames(*window, 4));
    const auto after = edges();
    ASSERT_EQ(after.size(), 3u);
    // Several lines more: the content below has moved down by as much.
    EXPECT_GT(after[0], before[0] + 30) << "the content below did not move";
    EXPECT_LE(after[1], after[0] + 0.5) << "the editor covers the content below";
    EXPECT_NEAR(after[1], after[2], 1.0) << "the editor and the paragraph end apart";

    // Escape puts the page back as it was.
    keys({"Escape"});
    ASSERT_TRUE(iterateFor([&] { return !editorHasFocus(); }, 30s));
    ASSERT_TRUE(view_test::waitForFrames(*window, 4));
    const auto cancelled = edges();
    ASSERT_EQ(cancelled.size(), 3u);
    EXPECT_NEAR(cancelled[0], before[0], 1.0);
    EXPECT_EQ(source(), original);
}

// Once an edit is committed the selection's outline lies on the selected
// element, as the page draws it after the change has been saved and the
// development server's update has come, whether Return or a click on
// another element committed it; it does not wait for some later change to
// be measured anew.
TEST_F(CanvasTextKeysE2ETest, AfterAnEditTheSelectionOutlineLiesOnTheSelectedElement)
{
    ASSERT_NE(original.find(kText), std::string::npos);
    const std::string paragraph = "[...document.querySelectorAll('p')].find(e => e.textContent.startsWith('Here is what'))";
    const std::string heading = "[...document.querySelectorAll('h1')].find(e => e.textContent.startsWith('Good morning'))";
    // The outline's box and the element's, in page pixels.
    const auto boxes = [&](const std::string& element) {
        try {
            auto value = runUntilComplete(editor.appState->evaluateCanvasJavaScript(
                "JSON.stringify([document.getElementById('plivar-select-overlay'), " + element
                + "].map(e => { const r = e.getBoundingClientRect(); return [r.left, r.top, r.width, r.height]; }))"));
            if (value && value->is_string())
                return nlohmann::json::parse(value->get<std::string>()).get<std::vector<std::vector<double>>>();
        } catch (const std::exception&) {
        }
        return std::vector<std::vector<double>> {};
    };
    const auto outlineOn = [&](const std::string& element) {
        return [&, element] {
            const auto both = boxes(element);
            if (both.size() != 2)
                return false;
            for (std::size_t i = 0; i < 4; ++i)
                if (std::abs(both[0][i] - both[1][i]) > 1.0)
                    return false;
            return true;
        };
    };

    // Committed with Return.
    openEditor(kText, [&] { clickParagraph(kText, 2); });
    keys({"End", "comma", "space", "a", "n", "d", "space", "m", "o", "r", "e", "Return"});
    const std::string edited = std::string(kText) + ", and more";
    ASSERT_TRUE(savedAs(replaced(kText, edited)));
    EXPECT_FALSE(editorHasFocus());
    EXPECT_TRUE(iterateFor(outlineOn(paragraph), 30s))
        << "outline, paragraph: " << testing::PrintToString(boxes(paragraph));

    // Committed by a click on the heading, which the click selects.
    openEditor(edited, [&] { clickParagraph(edited, 2); });
    keys({"End", "exclam"});
    clickOn(heading);
    ASSERT_TRUE(savedAs(replaced(kText, edited + "!")));
    ASSERT_TRUE(iterateFor(
        [&] {
            const auto domId = editor.appState->selectionStore().selectedDomId();
            const auto* node = domId ? editor.appState->treeState().nodeForDomId(*domId) : nullptr;
            return node && node->tag == "h1";
        },
        30s))
        << "the click did not select the heading";
    EXPECT_TRUE(iterateFor(outlineOn(heading), 30s))
        << "outline, heading: " << testing::PrintToString(boxes(heading));
}

// Outside an editor the same keys are element commands: Delete takes the
// selected paragraph out of the source and off the canvas, Ctrl+Z brings
// both back, also when the page's update for them comes late.
TEST_F(CanvasTextKeysE2ETest, DeleteAndCtrlZAreElementCommandsAndTheCanvasShowsTheRestoredFile)
{
    const std::string label = "Releases this month";
    ASSERT_NE(original.find(label), std::string::npos);
    clickParagraph(label);
    ASSERT_TRUE(iterateFor([&] { return editor.appState->selectionStore().selectedOid().has_value(); }, 60s));
    const auto oid = *editor.appState->selectionStore().selectedOid();
    // Whether the canvas shows the paragraph, and its element tree lists it.
    const auto shown = [&] {
        return paragraphShown(label) && editor.appState->treeState().nodeForOid(oid) != nullptr;
    };
    ASSERT_TRUE(shown());
    auto& editing = editor.appState->editingStore();
    const auto settled = [&] { return editing.actionQueue().isEmpty() && !editing.isHistoryOperationInProgress(); };

    ran.clear();
    {
        // A development server too busy to build: the delete and its undo
        // are both written before the page hears of either, and the page's
        // one update then changes nothing it shows.
        app_e2e::PausedDevServer busy(editor.project);
        ASSERT_TRUE(busy.paused());
        keys({"Delete"});
        ASSERT_TRUE(
            iterateFor([&] { return source().find(label) == std::string::npos && settled() && !shown(); }, 90s))
            << "the source is now:\n" << source();
        keys({"ctrl+z"});
        ASSERT_TRUE(savedAs(original));
    }
    EXPECT_TRUE(iterateFor(shown, 60s)) << "the canvas misses the restored paragraph";
    EXPECT_EQ(ran, (std::vector<std::string> {"delete", "undo"}));
}

// A paragraph deleted, Ctrl+Z, and 60 ms later another paragraph deleted
// while the undo's restore is still being written: the second delete comes
// after the undo, is written on top of the restored file and shown, and the
// next Ctrl+Z takes it back without taking any of the application's own
// writes for another program's ("Files Changed Outside Plivar").
TEST_F(CanvasTextKeysE2ETest, AnEditRightAfterCtrlZFollowsTheUndoAndTheNextCtrlZAsksNothing)
{
    // The first card's label comes before the third card's in the file, so
    // deleting or restoring the later one leaves the earlier one's place.
    const std::string earlier = "Active projects";
    const std::string later = "Releases this month";
    // `text` without the line that holds `label`.
    const auto withoutLineOf = [](std::string text, const std::string& label) {
        const auto at = text.find(label);
        if (at == std::string::npos)
            return text;
        const auto start = text.rfind('\n', at);
        text.erase(start, text.find('\n', at) - start);
        return text;
    };
    auto& editing = editor.appState->editingStore();
    const auto& history = editing.sessionHistory();
    auto& dialogs = dynamic_cast<FakeDialogPresenter&>(editor.appState->dialogPresenter());
    const auto select = [&](const std::string& label) {
        clickParagraph(label);
        return iterateFor(
            [&] {
                const auto& domId = editor.appState->selectionStore().selectedDomId();
                return domId
                    && pageHolds("[...document.querySelectorAll('p')].some(e => e.__plivarDomId === "
                        + CanvasCommand::stringLiteral(*domId)
                        + " && e.textContent === " + CanvasCommand::stringLiteral(label) + ")");
            },
            60s);
    };

    ASSERT_TRUE(select(later)) << "the click selected nothing";
    keys({"Delete"});
    ASSERT_TRUE(savedAs(withoutLineOf(original, later)));
    ASSERT_TRUE(iterateFor([&] { return !paragraphShown(later); }, 60s));
    ASSERT_TRUE(select(earlier)) << "the click selected nothing";

    // The engine held still, as a loaded machine holds it, keeps the undo's
    // restore being written while the Delete comes at a person's pace.
    const auto engine = editor.appState->engineProcess().processIdentifier();
    ASSERT_TRUE(engine);
    ran.clear();
    ASSERT_EQ(::kill(*engine, SIGSTOP), 0);
    view_test::xdotool(*window, {"key", "--clearmodifiers", "ctrl+z", "sleep", "0.06", "key", "--clearmodifiers", "Delete"});
    const bool bothWhileRestoring = iterateFor(
        [&] { return ran.size() == 2 && editing.isHistoryOperationInProgress(); }, 10s);
    const bool stillRestoring = editing.isHistoryOperationInProgress();
    ::kill(*engine, SIGCONT);
    ASSERT_EQ(ran, (std::vector<std::string> {"undo", "delete"}));
    ASSERT_TRUE(bothWhileRestoring && stillRestoring) << "the Delete did not come while the undo was being written";

    const auto earlierDeleted = withoutLineOf(original, earlier);
    EXPECT_TRUE(savedAs(earlierDeleted)) << "the delete is not written on top of the restored file";
    EXPECT_TRUE(iterateFor([&] { return paragraphShown(later) && !paragraphShown(earlier); }, 60s))
        << "the canvas does not show the undo and the delete";
    EXPECT_EQ(history.entries().size(), 1u) << "the undone step stays beside the edit made after it";
    EXPECT_EQ(history.cursor(), history.entries().size()) << "the delete is recorded as undone";

    keys({"ctrl+z"});
    EXPECT_TRUE(savedAs(original));
    for (const auto& asked : dialogs.confirmations)
        ADD_FAILURE() << "asked \"" << asked.title << "\": " << asked.message;
    EXPECT_EQ(history.cursor(), 0u);
    EXPECT_TRUE(iterateFor([&] { return paragraphShown(later) && paragraphShown(earlier); }, 60s))
        << "the canvas misses a restored paragraph";
}

TEST_F(CanvasTextKeysE2ETest, InInteractiveModeThePagesOwnFieldsKeepTheirKeys)
{
    editor.appState->editingStore().setMode(true);
    ASSERT_FALSE(editor.appState->windowUIStore().isEditMode());
    // The shell's search field, clicked as a user would.
    clickOn("document.querySelector('input[type=search]')");
    const auto fieldValue = [&] {
        try {
            auto value = runUntilComplete(editor.appState->evaluateCanvasJavaScript(
                "document.activeElement && document.activeElement.type === 'search' ? document.activeElement.value : null"));
            return value && value->is_string() ? std::optional<std::string>(value->get<std::string>()) : std::nullopt;
        } catch (const std::exception&) {
            return std::optional<std::string>();
        }
    };
    ASSERT_TRUE(iterateFor([&] { return fieldValue().has_value(); }, 30s)) << "the search field never had the focus";

    ran.clear();
    keys({"a", "b", "c", "d", "BackSpace", "Left", "Delete", "ctrl+a", "ctrl+c", "End", "ctrl+v", "e"});
    ASSERT_TRUE(iterateFor([&] { return fieldValue().value_or("").ends_with("e"); }, 30s))
        << "the field holds '" << fieldValue().value_or("(no focus)") << "'";
    // BackSpace took the d, Delete the c, and the paste doubled "ab".
    EXPECT_EQ(fieldValue(), std::optional<std::string>("ababe"));
    // Undo and redo are the field's too (what the page makes of them is its own affair).
    keys({"ctrl+z", "ctrl+shift+z", "Return", "f"});
    ASSERT_TRUE(iterateFor([&] { return fieldValue().value_or("").ends_with("f"); }, 30s));
    EXPECT_EQ(ran, std::vector<std::string>()) << "a window shortcut took a key of the page's field";
    EXPECT_EQ(source(), original);
}

} // namespace
} // namespace plivar
