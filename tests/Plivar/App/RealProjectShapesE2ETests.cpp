// Shapes of real projects, with the real engine, on a page planted in a copy
// of the fixture: a heading whose className is a template around a font's
// class (the next/font pattern), a paragraph as Prettier wraps it over three
// lines with an entity in it, and cards a list renders by passing its item
// function to `.map`. The heading's size edit changes one word of the
// template; a word typed at the end of the paragraph changes one line; the
// inspector says a card edit is shared before any edit is made. Undo puts the
// file back byte for byte.
#include "InspectorE2ESupport.hpp"

#include "CanvasPointerSupport.hpp"
#include "Plivar/App/AppCommandRouter.hpp"
#include "Plivar/App/PlivarApp.hpp"
#include "Plivar/Canvas/CanvasCommand.hpp"
#include "Plivar/Views/Inspector/InspectorHeader.hpp"
#include "Plivar/Views/Inspector/InspectorPanel.hpp"
#include "../Views/XdotoolSupport.hpp"
#include "Support/AtomicFile.hpp"

#include <filesystem>

namespace plivar {
namespace {

using app_e2e::iterateFor;
using app_e2e::replacedOnce;
using namespace inspector_e2e;
using namespace std::chrono_literals;

const std::string kRelativeFile = "src/app/shapes/page.tsx";
// This and the paragraph line below are pieces of kPage that the tests swap to build the expected
// file. They must match it character for character, so change them together with the page.
const std::string kHeadingClass = "className={`${lusitana.className} text-xl text-gray-800 md:text-3xl`}";
const std::string kParagraphLastLine = "      element at a time.\n";
// A raw string, so the backticks, quotes and line breaks reach the file unchanged. Its three
// features give the three cards that firstRepeated looks for; adding or removing one means
// changing the count there too.
const std::string kPage = R"(const lusitana = { className: "font-serif" };

const features = [
  { title: "Fast", body: "Edits land in the source at once." },
  { title: "Exact", body: "Only what changed is written." },
  { title: "Local", body: "Files never leave the machine." },
];

function FeatureCard(feature: { title: string; body: string }) {
  return (
    <div key={feature.title} className="feature-card rounded-lg border p-4">
      <h2 className="font-semibold">{feature.title}</h2>
    </div>
  );
}

export default function ShapesPage() {
  return (
    <main className="space-y-6 p-8">
      <h1 className={`${lusitana.className} text-xl text-gray-800 md:text-3xl`}>
        Real project shapes
      </h1>
      <p className="max-w-prose text-sm text-gray-600">
        We build tools for designers who want to ship, and we won&apos;t stop
        until every page of a real project can be edited as it stands, one
        element at a time.
      </p>
      <div className="grid grid-cols-3 gap-4">{features.map(FeatureCard)}</div>
    </main>
  );
}
)";

// Walks the tree depth first, testing a node before its children. The order matters because a
// card's h2 is also rendered three times: the outer div is met first and is the one returned. The
// pointer leads into the given tree, and null means that no node of the file has three instances.
const DomTreeNode* firstRepeated(const std::vector<DomTreeNode>& nodes, const std::string& file)
{
    for (const auto& node : nodes) {
        if (node.file == file && node.instanceCount && *node.instanceCount == 3)
            return &node;
        if (const auto* found = firstRepeated(node.children, file))
            return found;
    }
    return nullptr;
}

class RealProjectShapesE2ETest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip here also keeps the test body from running, but TearDown still runs, with the
        // inspector never created. That is why it checks the pointer first.
        if (const auto reason = editor.unavailableReason(); !reason.empty())
            GTEST_SKIP() << reason;
        editor.prepareProject = [](const std::string& project) {
            std::filesystem::create_directories(project + "/src/app/shapes");
            writeFileAtomically(project + "/" + kRelativeFile, kPage);
        };
        ASSERT_TRUE(editor.openProject());
        gtk_window_set_default_size(editor.window, 1600, 1000);
        inspector = std::make_unique<InstalledInspector>(editor);
        window = Glib::wrap(editor.window);
        // The window's own keys for editing text and undoing.
        auto& router = editor.appState->commandRouter();
        // The window takes ownership of the controller. The lambda holds the router by reference,
        // so the router must live as long as the window can receive keys. Returning false marks an
        // action as not handled here.
        gtk_widget_add_controller(GTK_WIDGET(editor.window),
            PlivarApp::makeTextKeyShortcutController([&router](const std::string& action) {
                if (action == "edit-text")
                    router.editText();
                else if (action == "undo")
                    router.undo();
                else
                    return false;
                return true;
            }));
        ASSERT_TRUE(editor.navigate("/shapes"));
        pageFile = editor.project + "/" + kRelativeFile;
    }

    void TearDown() override
    {
        if (inspector)
            inspector->disconnect();
    }

    ::testing::AssertionResult savedAs(const std::string& expected)
    {
        return app_e2e::fileSavedAs(*editor.appState, pageFile, expected);
    }

    // Sends all the names in one xdotool call, 60 ms apart and with held modifiers released first,
    // so keys({"ctrl+End"}) presses just that combination.
    void keys(const std::vector<std::string>& names)
    {
        std::vector<std::string> commands {"key", "--clearmodifiers", "--delay", "60"};
        commands.insert(commands.end(), names.begin(), names.end());
        view_test::xdotool(*window, std::move(commands));
    }

    app_e2e::LiveEditor editor;
    // Declared after the editor it is built on, so it is destroyed before it.
    std::unique_ptr<InstalledInspector> inspector;
    Gtk::Window* window = nullptr;
    std::string pageFile;
};

TEST_F(RealProjectShapesE2ETest, ATemplateClassNameIsEditedOneWordAtATimeAndUndoneByteForByte)
{
    auto& appState = editor.appState;
    auto& selection = appState->selectionStore();
    InspectorPanel& panel = *inspector->panel;
    const auto* heading = app_e2e::firstElementIn(*appState->treeState().domTree(), "h1", kRelativeFile);
    ASSERT_TRUE(heading);
    // The id is copied out before selecting, because the node pointer is only good for as long as
    // this tree is.
    const auto headingDomId = heading->domId;
    ASSERT_TRUE(editor.selectInCanvas(headingDomId));
    const auto oid = selection.selectedOid().value_or("");
    // Reads a fresh snapshot on each call, so the wait below sees the answer arrive. Until it is
    // resolved, a default target stands in and there is nothing to dereference.
    const auto target = [&] {
        const auto* value = selection.inspectorStore().snapshot().classEditTargetState.resolvedValue();
        return value ? *value : ClassEditTarget {};
    };
    ASSERT_TRUE(iterateFor([&] { return !panel.shown().formDisabled && target().editable; }, 90s))
        << "the heading's classes are not editable: " << target().reason.value_or("(no answer)");
    // The editable value is just the fixed text of the template. The font expression is left out,
    // so an edit of the classes cannot overwrite it.
    EXPECT_EQ(target().value, std::optional<std::string>("text-xl text-gray-800 md:text-3xl"));
    // The whole inspector is there: no notice, the sections with the classes.
    EXPECT_FALSE(panel.shown().classNotice);
    EXPECT_TRUE(hasToken(shownClasses(panel), "md:text-3xl"));
    EXPECT_TRUE(saveScreenshot(panel, "inspector-template-classname"));

    // The rendered class also holds what the expression produced, "font-serif", where the source
    // has ${lusitana.className}. The edit hands over this full rendered string with one word
    // changed, and the saved file must still contain the expression and not its result.
    const auto rendered = selection.selectedElement()->className.value_or("");
    const auto at = rendered.find("md:text-3xl");
    ASSERT_NE(at, std::string::npos) << rendered;
    // 11 is the length of "md:text-3xl"; the replacement is equally long, and the rest of the
    // string stays as it was.
    appState->applyInspectorEdit(std::string(rendered).replace(at, 11, "md:text-4xl"));
    ASSERT_TRUE(savedAs(replacedOnce(kPage, kHeadingClass,
        "className={`${lusitana.className} text-xl text-gray-800 md:text-4xl`}")));

    appState->undo();
    EXPECT_TRUE(savedAs(kPage)) << "undo did not restore the file byte for byte";
    editor.keepSelected(oid);
}

TEST_F(RealProjectShapesE2ETest, AWordTypedAtTheEndOfAWrappedParagraphChangesOneLine)
{
    const std::string paragraph = "We build tools for designers";
    // Matches on the start of the rendered text, which has no indentation because JSX drops it at
    // line breaks. The chosen words lie before the first wrap and before the entity, so neither
    // affects the match.
    app_e2e::pointerToElement(*editor.appState,
        "[...document.querySelectorAll('p')].find(e => e.textContent.startsWith("
            + CanvasCommand::stringLiteral(paragraph) + "))");
    // Typed keys go to the focused window, so focus comes first; the pointer is already over the
    // paragraph when the click follows.
    view_test::xdotool(*window, {"windowfocus", "--sync", "XID"});
    view_test::xdotool(*window, {"click", "1"});
    // Return opens the editor for the selected element, so the selection must exist before the key
    // is sent.
    ASSERT_TRUE(iterateFor([&] { return editor.appState->selectionStore().selectedOid().has_value(); }, 60s))
        << "the click selected nothing";
    keys({"Return"});
    ASSERT_TRUE(iterateFor(
        [&] {
            // The script may fail or give null when nothing has focus. Both count as "not open
            // yet" and the poll goes on; the type is checked before the value is read as a
            // boolean.
            try {
                auto value = runUntilComplete(editor.appState->evaluateCanvasJavaScript(
                    "document.activeElement && document.activeElement.id === 'plivar-text-editor'"));
                return value && value->is_boolean() && value->get<bool>();
            } catch (const std::exception&) {
                return false;
            }
        },
        60s))
        << "the inline editor never opened";
    // The caret goes to the end of the whole text, past the wrapped lines. The typed text brings
    // its own leading space, and the Return after it ends the edit: the expected file has no added
    // line break.
    keys({"ctrl+End"});
    view_test::xdotool(*window, {"type", "--delay", "40", " Really."});
    keys({"Return"});
    // Only the last line changed; the wrapping and the entity stay.
    ASSERT_TRUE(savedAs(replacedOnce(kPage, kParagraphLastLine, "      element at a time. Really.\n")));

    // Undo goes through the window's key controller from SetUp here, while the heading test calls
    // undo directly.
    keys({"ctrl+z"});
    EXPECT_TRUE(savedAs(kPage)) << "Ctrl+Z did not restore the file byte for byte";
}

TEST_F(RealProjectShapesE2ETest, ACardAListRendersThreeTimesSaysSharedBeforeTheEdit)
{
    auto& appState = editor.appState;
    auto& selection = appState->selectionStore();
    InspectorPanel& panel = *inspector->panel;
    const auto* card = firstRepeated(*appState->treeState().domTree(), kRelativeFile);
    ASSERT_TRUE(card) << "the page does not render three cards from one line";
    const auto cardDomId = card->domId;
    ASSERT_TRUE(editor.selectInCanvas(cardDomId));
    // Gives a readable text when there is no header, so the comparison fails with a message
    // instead of a null dereference.
    const auto scopeShown = [&] {
        auto* header = panel.header();
        return header ? std::string(header->scopeValue().get_text()) : std::string("(no header)");
    };
    // The context must be present before its scope is read below, and it may arrive later than the
    // selection.
    ASSERT_TRUE(iterateFor([&] { return !panel.shown().formDisabled && panel.shown().templateContext; }, 90s));
    EXPECT_EQ(scopeShown(), "Shared on Route");
    EXPECT_EQ(panel.shown().templateContext->scope.kind, "repeated") << "the engine did not see the list";
    EXPECT_TRUE(saveScreenshot(panel, "inspector-card-from-a-list"));

    // The edit does change every card: the one line that renders them.
    const auto rendered = selection.selectedElement()->className.value_or("");
    // The leading space ties the match to a whole class, as "p-4" alone would also match inside
    // "gap-4". It is counted in the 4 characters replaced, so " p-6" has to bring it back.
    const auto at = rendered.find(" p-4");
    ASSERT_NE(at, std::string::npos) << rendered;
    appState->applyInspectorEdit(std::string(rendered).replace(at, 4, " p-6"));
    // The class is written once, in FeatureCard, so one changed word in the source restyles all
    // three cards.
    ASSERT_TRUE(savedAs(replacedOnce(kPage, "feature-card rounded-lg border p-4", "feature-card rounded-lg border p-6")));
}

} // namespace
} // namespace plivar
