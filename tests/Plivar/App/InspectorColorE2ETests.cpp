// The colour editors as a designer uses them, with the real engine: on a
// copy of the fixture, the "Named utility background" card of /laboratory
// (`bg-card border-border`, written once, so edits stay local) gets a border
// colour from the palette applied locally, a ring width (which brings a ring
// colour along), and a background change written to the shared `--card`
// token. Each change lands in its file, and undoing all three puts both
// files back byte for byte. Pictures of the editors go to the tests'
// screenshot folder.
#include "InspectorE2ESupport.hpp"

#include "Plivar/Stores/NavigationStore.hpp"
#include "Plivar/Views/Inspector/BordersSection.hpp"
#include "Plivar/Views/Inspector/ColorEditorPopover.hpp"
#include "Plivar/Views/Inspector/ColorPromotionFooter.hpp"
#include "Plivar/Views/Inspector/ColorsSection.hpp"
#include "Plivar/Views/Inspector/OKLCHEditorControls.hpp"
#include "Plivar/Views/Inspector/TailwindPalette.hpp"
#include "Support/AtomicFile.hpp"

namespace plivar {
namespace {

using namespace inspector_e2e;
using Editor = BordersSection::ColorEditor;

// Relative to the project folder: joined to it to read the file, and matched as a path ending in
// elementAt(), so it fits nodes that carry a longer path.
const std::string kFile = "src/components/stress-laboratory.tsx";
const std::string kCardMarker = "Named utility background";

// The element written at `line` of `file`, depth first.
const DomTreeNode* elementAt(const std::vector<DomTreeNode>& nodes, const std::string& tag, const std::string& file,
    std::int64_t line)
{
    // A node is tested before its children, so the outermost match wins. A node without a file is
    // passed over itself, but its children are still searched.
    for (const auto& node : nodes) {
        if (node.tag == tag && node.file && node.file->ends_with(file) && node.line == line)
            return &node;
        if (const auto* found = elementAt(node.children, tag, file, line))
            return found;
    }
    return nullptr;
}

// The 1-based line of the first occurrence of `marker`.
std::int64_t lineNumberOf(const std::string& source, const std::string& marker)
{
    const auto at = source.find(marker);
    return at == std::string::npos ? 0 : 1 + std::count(source.begin(), source.begin() + static_cast<long>(at), '\n');
}

// The `--name:` declaration of the first rule in `css` that has one.
std::string declaration(const std::string& css, const std::string& name)
{
    // The two leading spaces skip uses such as `var(--card)`, and the colon keeps "card" from
    // matching `--card-foreground:`. Without a match the result is empty.
    return lineWith(css, "  --" + name + ":");
}

bool waitShown(Gtk::Popover& popover)
{
    // Frames are waited for only once the popover is mapped; a popover that never opens gives
    // false after the 90 seconds.
    return iterateFor([&] { return popover.get_mapped(); }, 90s) && view_test::waitForFrames(popover);
}

TEST(InspectorColorE2E, BorderAndRingLocallyBackgroundOnTheSharedTokenAndUndoRestoresBothFiles)
{
    app_e2e::LiveEditor editor;
    if (const auto reason = editor.unavailableReason(); !reason.empty())
        GTEST_SKIP() << reason;
    ASSERT_TRUE(editor.openProject());
    gtk_window_set_default_size(editor.window, 1400, 1000);
    // Declared after the editor, so when a failed ASSERT returns early it is destroyed first and
    // its store connections are cut while the editor still exists.
    InstalledInspector inspector(editor);
    InspectorPanel& panel = *inspector.panel;
    auto& appState = editor.appState;
    auto& editing = appState->editingStore();

    ASSERT_TRUE(editor.navigate("/laboratory"));
    const auto componentFile = editor.project + "/" + kFile;
    const auto stylesheet = editor.project + "/src/app/globals.css";
    // Both texts are read before the first edit, since they are what the files are compared with
    // after the last undo.
    const auto originalComponent = app_e2e::projectFileText(componentFile);
    const auto originalStylesheet = app_e2e::projectFileText(stylesheet);
    const auto articleLine = lineNumberOf(originalComponent, kCardMarker) - 1;
    ASSERT_NE(lineWith(originalComponent, "rounded-xl border border-border bg-card p-5 shadow-sm"), "");
    // The article's own line, found by the text that follows it.
    const auto articleClasses = [&] {
        // Read from disk on each call, so a wait that polls this sees the newest save.
        const auto source = app_e2e::projectFileText(componentFile);
        const auto marker = source.find(kCardMarker);
        if (marker == std::string::npos)
            return std::string();
        // Searching backwards from the marker finds the nearest article opened before it, not the
        // first in the file. The result runs from `<article` up to, but without, the first `>`.
        const auto open = source.rfind("<article", marker);
        const auto end = source.find('>', open);
        return source.substr(open, end - open);
    };
    const auto originalCard = declaration(originalStylesheet, "card");
    // The token has to start at lightness 1, or the later wait for 0.9 would not prove that the
    // slider changed it.
    ASSERT_NE(originalCard.find("oklch(1 0 0)"), std::string::npos) << originalCard;

    // The manifest the inspector resolves tokens with.
    ASSERT_TRUE(iterateFor([&] { return appState->navigationStore().designSystemManifest().has_value(); }, 90s))
        << "the design system never loaded";
    // InstalledInspector passes on only the selected node and the project folder, so the manifest
    // has to be handed to the panel here.
    panel.setDesignSystemManifest(appState->navigationStore().designSystemManifest());

    const auto* article = elementAt(*appState->treeState().domTree(), "article", kFile, articleLine);
    ASSERT_TRUE(article) << "no article at " << kFile << ":" << articleLine;
    // The ids are copied out of the tree node, so later steps don't need the pointer into the
    // tree. The oid is what keeps the article selected through the edits.
    const auto articleDomId = article->domId;
    ASSERT_TRUE(editor.selectInCanvas(articleDomId));
    const auto articleOid = article->oid;
    // Looked up on each call, so later steps get the section the panel holds by then; null when
    // there is none.
    const auto bordersSection = [&] {
        return dynamic_cast<BordersSection*>(panel.classSection(InspectorClassSectionKind::borders));
    };
    const auto colorsSection = [&] {
        return dynamic_cast<ColorsSection*>(panel.classSection(InspectorClassSectionKind::colors));
    };
    ASSERT_TRUE(iterateFor(
        [&] {
            // Both sections must exist before they are dereferenced below. Tokens are compared
            // whole, so the plain `border` class does not satisfy the check for `border-border`.
            return !panel.shown().formDisabled && hasToken(shownClasses(panel), "border-border") && bordersSection()
                && colorsSection();
        },
        90s))
        << "the inspector never showed the card's classes";
    ASSERT_TRUE(view_test::waitForFrames(panel, 4));
    BordersSection& borders = *bordersSection();
    EXPECT_EQ(std::string(borders.valueLabel(Editor::border).get_text()), "border");

    // Border: blue-600 from the palette, applied locally.
    scrollIntoView(borders.swatchButton(Editor::border));
    view_test::click(borders.swatchButton(Editor::border));
    ColorEditorPopover& borderPopover = borders.popover(Editor::border);
    ASSERT_TRUE(waitShown(borderPopover));
    ASSERT_TRUE(borders.palette(Editor::border));
    view_test::click(*borders.palette(Editor::border)->swatch("blue-600"));
    auto* footer = borders.footer(Editor::border);
    ASSERT_TRUE(footer && footer->localButton().get_sensitive());
    EXPECT_EQ(std::string(footer->localButton().get_label()), "Apply Locally");
    ASSERT_TRUE(view_test::waitForFrames(borderPopover));
    EXPECT_TRUE(view_test::savePng(borderPopover, view_test::screenshotPath("e2e-border-editor")));
    view_test::click(footer->localButton());
    ASSERT_TRUE(iterateFor(
        [&] {
            // Selected again on every pass, because the panel can only show the new class while
            // the article is selected. The wait ends when the queue is empty, the old colour is
            // gone from the source and the panel shows the new one.
            editor.keepSelected(articleOid);
            const auto classes = articleClasses();
            return editing.actionQueue().isEmpty() && classes.find("border-blue-600") != std::string::npos
                && classes.find("border-border") == std::string::npos && !panel.shown().formDisabled
                && hasToken(shownClasses(panel), "border-blue-600");
        },
        90s))
        << "the border colour never reached the source: " << articleClasses()
        << "; edit error: " << editing.editError().value_or("none");

    // Ring width 2: the border colour comes along as the ring colour.
    ASSERT_TRUE(iterateFor(
        [&] {
            editor.keepSelected(articleOid);
            return !panel.shown().formDisabled && bordersSection() != nullptr;
        },
        90s));
    pickFromDropDown(bordersSection()->ringWidthPicker(), "2");
    ASSERT_TRUE(iterateFor(
        [&] {
            editor.keepSelected(articleOid);
            const auto classes = articleClasses();
            // The two classes must stand side by side in this order. The ring's blue-600 comes
            // from the border edit, so that step has to be finished first.
            return editing.actionQueue().isEmpty() && classes.find("ring-2 ring-blue-600") != std::string::npos
                && !panel.shown().formDisabled && hasToken(shownClasses(panel), "ring-2");
        },
        90s))
        << "the ring never reached the source: " << articleClasses();

    // Background: darker, on the shared token.
    ASSERT_TRUE(iterateFor(
        [&] {
            editor.keepSelected(articleOid);
            return !panel.shown().formDisabled && colorsSection() != nullptr;
        },
        90s));
    ASSERT_TRUE(view_test::waitForFrames(panel, 4));
    // Checked again because the frames just waited for run the main loop, and the section is
    // dereferenced next.
    ASSERT_TRUE(colorsSection()) << "selected " << appState->selectionStore().selectedDomId().value_or("nothing");
    ColorsSection& colors = *colorsSection();
    scrollIntoView(colors.backgroundSwatchButton());
    view_test::click(colors.backgroundSwatchButton());
    ColorEditorPopover& backgroundPopover = colors.backgroundPopover();
    ASSERT_TRUE(waitShown(backgroundPopover));
    OKLCHEditorControls* sliders = colors.backgroundOKLCHControls();
    ASSERT_TRUE(sliders && sliders->get_mapped()) << "--card is written in oklch()";
    auto& lightness = sliders->slider(OKLCHEditorControlsModel::Channel::lightness);
    // Pressing at nine tenths of the width asks for lightness 0.9: on a slider 200 wide, that is x
    // = 180. Chroma and hue stay 0, hence the `oklch(0.9 0 0)` awaited in the stylesheet.
    lightness.pressAt(lightness.get_width() * 0.9);
    ASSERT_TRUE(colors.backgroundFooter() && colors.backgroundFooter()->promoteButton().get_visible());
    ASSERT_TRUE(colors.backgroundFooter()->promoteButton().get_sensitive());
    ASSERT_TRUE(view_test::waitForFrames(backgroundPopover));
    EXPECT_TRUE(view_test::savePng(backgroundPopover, view_test::screenshotPath("e2e-background-shared-token")));
    view_test::click(colors.backgroundFooter()->promoteButton());
    ASSERT_TRUE(iterateFor(
        [&] {
            const auto card = declaration(app_e2e::projectFileText(stylesheet), "card");
            return card.find("--card: oklch(0.9 0 0);") != std::string::npos;
        },
        90s))
        << "--card never changed: " << declaration(app_e2e::projectFileText(stylesheet), "card");
    EXPECT_NE(articleClasses().find("bg-card"), std::string::npos) << "the class list keeps the token";
    // The stylesheet can show the new value before the editing store is idle, so the queue and
    // history are waited for before undo begins.
    ASSERT_TRUE(iterateFor([&] { return editing.actionQueue().isEmpty() && !editing.isHistoryOperationInProgress(); },
        90s));
    ASSERT_TRUE(iterateFor([&] { return panel.get_mapped() && panel.get_width() > 0 && panel.get_height() > 0; }, 90s))
        << "mapped " << panel.get_mapped() << ", " << panel.get_width() << " x " << panel.get_height();
    ASSERT_TRUE(view_test::waitForFrames(panel, 4));
    EXPECT_TRUE(saveScreenshot(panel, "e2e-colors-after-edits"))
        << "mapped " << panel.get_mapped() << ", " << panel.get_width() << " x " << panel.get_height();

    // Undo all three, newest first: both files as they were.
    for (int step = 0; step < 3; ++step) {
        // Three steps match three edits, the ring width and its colour counting as one. They go
        // back as token, ring, border.
        ASSERT_TRUE(iterateFor([&] { return appState->canUndo() && !editing.isHistoryOperationInProgress(); }, 90s))
            << "no undo for step " << step;
        appState->undo();
        // An undo finishes later than the call that starts it; without this wait the next one
        // could begin while it is still running.
        ASSERT_TRUE(iterateFor(
            [&] { return !editing.isHistoryOperationInProgress() && editing.actionQueue().isEmpty(); }, 90s));
    }
    // Both files are compared in the same pass, so the wait succeeds only when they are restored
    // together.
    EXPECT_TRUE(iterateFor(
        [&] { return app_e2e::projectFileText(componentFile) == originalComponent && app_e2e::projectFileText(stylesheet) == originalStylesheet; },
        90s))
        << "undo did not restore the files: " << articleClasses() << " / "
        << declaration(app_e2e::projectFileText(stylesheet), "card");

    // The connected handlers use the panel, which belongs to the window, so they are cut before
    // the editor closes rather than at the end of the scope.
    inspector.disconnect();
    editor.close();
}

} // namespace
} // namespace plivar
