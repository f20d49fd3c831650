// An element written without a className, as real pages have many (a plain
// <span>, <p> or <strong>), with the real engine; the inspector is clicked
// and typed at as a user would. On a copy of the fixture with "<span>Plain span here</span>"
// planted on "/", the span shows every style section at its first selection,
// its foreground reads the inherited colour, a width that is no class of the
// project's Tailwind CSS is refused in the field, the first spacing pick adds
// className="pt-4" to its JSX, the foreground still reads the inherited colour
// after it, a text colour picked and saved in the colour editor leaves the
// inspector scrolled where it was, and Ctrl+Z twice gives the file back byte
// for byte.
#include "InspectorE2ESupport.hpp"

#include "Plivar/App/AppCommandRouter.hpp"
#include "Plivar/App/PlivarApp.hpp"
#include "Plivar/Views/Inspector/BoxModelDiagram.hpp"
#include "Plivar/Views/Inspector/ColorEditorPopover.hpp"
#include "Plivar/Views/Inspector/ColorsSection.hpp"
#include "Plivar/Views/Inspector/InspectorSection.hpp"
#include "Plivar/Views/Inspector/InspectorValueField.hpp"
#include "Plivar/Views/Inspector/SizingSection.hpp"
#include "Plivar/Views/Inspector/SpacingSection.hpp"
#include "Plivar/Views/Inspector/TailwindPalette.hpp"
#include "Support/AtomicFile.hpp"

// X11's headers only after every gtkmm header.
#include "../Views/XdotoolSupport.hpp"

namespace plivar {
namespace {

using app_e2e::iterateFor;
using namespace inspector_e2e;
using namespace std::chrono_literals;

const std::string kRelativeFile = "src/app/page.tsx";
const std::string kParagraph = "<p className=\"text-sm text-muted-foreground\">Here is what changed";
const std::string kSpan = "<span>Plain span here</span>";

template <class Section>
Section* shownSection(InspectorPanel& panel)
{
    for (auto* section : view_test::descendants<Section>(panel)) {
        if (section->get_mapped())
            return section;
    }
    return nullptr;
}

std::vector<std::string> shownSectionTitles(InspectorPanel& panel)
{
    std::vector<std::string> titles;
    for (auto* section : view_test::descendants<InspectorSection>(panel)) {
        if (section->get_mapped())
            titles.push_back(section->title());
    }
    return titles;
}

TEST(InspectorPlainElementE2E, AnElementWithoutClassNameIsInspectedAndItsFirstEditAddsTheAttribute)
{
    app_e2e::LiveEditor editor;
    if (const auto reason = editor.unavailableReason(); !reason.empty())
        GTEST_SKIP() << reason;
    editor.windowHeight = 1000;
    editor.prepareProject = [](const std::string& project) {
        const auto file = project + "/" + kRelativeFile;
        auto source = app_e2e::projectFileText(file);
        const auto at = source.find(kParagraph);
        ASSERT_NE(at, std::string::npos) << "the fixture's paragraph changed";
        const auto lineStart = source.rfind('\n', at) + 1;
        source.insert(lineStart, source.substr(lineStart, at - lineStart) + kSpan + "\n");
        writeFileAtomically(file, source);
    };
    ASSERT_TRUE(editor.openProject());
    InstalledInspector inspector(editor);
    InspectorPanel& panel = *inspector.panel;
    auto& appState = editor.appState;
    auto& selection = appState->selectionStore();
    auto& editing = appState->editingStore();
    auto window = Glib::wrap(editor.window);
    // The application's Ctrl+Z and Ctrl+Shift+Z, as its window has them.
    auto& router = appState->commandRouter();
    gtk_widget_add_controller(GTK_WIDGET(editor.window),
        PlivarApp::makeTextKeyShortcutController([&router](const std::string& action) {
            if (action == "undo")
                router.undo();
            else if (action == "redo")
                router.redo();
            else
                return false;
            return true;
        }));

    // The project opens on "/".
    ASSERT_TRUE(iterateFor(
        [&] {
            const auto& tree = appState->treeState().domTree();
            return tree && app_e2e::firstElementIn(*tree, "span", kRelativeFile);
        },
        90s))
        << "the page's element tree never listed the planted span";
    const auto pageFile = editor.project + "/" + kRelativeFile;
    const auto planted = app_e2e::projectFileText(pageFile);
    ASSERT_NE(planted.find(kSpan), std::string::npos);
    const auto settled = [&] { return editing.actionQueue().isEmpty() && !editing.isHistoryOperationInProgress(); };

    const auto* span = app_e2e::firstElementIn(*appState->treeState().domTree(), "span", kRelativeFile);
    ASSERT_TRUE(span);
    ASSERT_TRUE(editor.selectInCanvas(span->domId));
    ASSERT_TRUE(selection.selectedElement());
    EXPECT_FALSE(selection.selectedElement()->className) << *selection.selectedElement()->className;
    const auto oid = selection.selectedOid().value_or("");

    // Every section shows at the first selection.
    ASSERT_TRUE(iterateFor(
        [&] {
            return !panel.shown().formDisabled && panel.shown().classSections && shownSection<SpacingSection>(panel)
                && shownSection<ColorsSection>(panel);
        },
        90s))
        << "the span showed only " << shownSectionTitles(panel).size() << " sections";
    ASSERT_TRUE(view_test::waitForFrames(panel, 4));
    const auto titles = shownSectionTitles(panel);
    for (const char* title : {"Layout", "Spacing", "Sizing", "Typography", "Colors"})
        EXPECT_NE(std::find(titles.begin(), titles.end(), title), titles.end()) << title;
    auto* colors = shownSection<ColorsSection>(panel);
    ASSERT_TRUE(colors);
    EXPECT_EQ(std::string(colors->textValueLabel().get_text()), "Inherited");
    EXPECT_TRUE(saveScreenshot(panel, "inspector-plain-span"));

    // A width that is no class of the project's Tailwind CSS is refused in
    // the field, and nothing is written.
    auto* sizing = shownSection<SizingSection>(panel);
    ASSERT_TRUE(sizing);
    InspectorValueField& width = sizing->field(0);
    ASSERT_NO_FATAL_FAILURE(scrollIntoView(width));
    ASSERT_NO_FATAL_FAILURE(view_test::xdotool(*window, {"windowfocus", "--sync", "XID"}));
    ASSERT_NO_FATAL_FAILURE(view_test::clickOn(width));
    ASSERT_TRUE(iterateFor(
        [&] {
            for (auto* focus = window->get_focus(); focus; focus = focus->get_parent())
                if (focus == &width)
                    return true;
            return false;
        },
        10s))
        << "the click did not put the keyboard in the width field";
    ASSERT_NO_FATAL_FAILURE(view_test::xdotool(*window, {"key", "ctrl+a", "type", "--delay", "20", "wide"}));
    ASSERT_TRUE(iterateFor([&] { return std::string(width.get_text()) == "wide"; }, 10s));
    ASSERT_NO_FATAL_FAILURE(view_test::xdotool(*window, {"key", "Return"}));
    ASSERT_TRUE(iterateFor([&] { return !width.isChecking() && width.has_css_class("refused"); }, 60s))
        << "the width was not refused";
    EXPECT_TRUE(width.reasonLabel().get_visible());
    EXPECT_EQ(std::string(width.reasonLabel().get_text()), InspectorFreeTextValue::unknownClassReason("w-wide"));
    ASSERT_TRUE(view_test::waitForFrames(panel, 2));
    EXPECT_TRUE(saveScreenshot(panel, "inspector-plain-span-width-refused"));
    EXPECT_TRUE(settled());
    EXPECT_EQ(app_e2e::projectFileText(pageFile), planted);

    // Padding top 4, picked from the spacing diagram's menu with the pointer.
    auto* spacing = shownSection<SpacingSection>(panel);
    ASSERT_TRUE(spacing);
    auto* paddingTop = view_test::descendants<BoxModelDiagram>(*spacing).front()->picker("pt");
    ASSERT_TRUE(paddingTop);
    ASSERT_NO_FATAL_FAILURE(scrollIntoView(*paddingTop));
    ASSERT_NO_FATAL_FAILURE(view_test::clickOn(*paddingTop));
    Gtk::Popover* list = nullptr;
    ASSERT_TRUE(iterateFor(
        [&] {
            for (auto* popover : view_test::descendants<Gtk::Popover>(*paddingTop)) {
                if (popover->get_mapped())
                    list = popover;
            }
            return list != nullptr;
        },
        10s))
        << "the padding menu never opened";
    ASSERT_TRUE(view_test::waitForFrames(*list, 2));
    Gtk::Label* four = nullptr;
    for (auto* label : view_test::descendants<Gtk::Label>(*list)) {
        if (label->get_mapped() && std::string(label->get_text()) == "4")
            four = label;
    }
    ASSERT_TRUE(four) << "the padding menu shows no 4";
    ASSERT_NO_FATAL_FAILURE(view_test::clickOn(*four));
    ASSERT_TRUE(iterateFor([&] { return hasToken(shownClasses(panel), "pt-4"); }, 30s))
        << "the inspector never showed pt-4";
    // Only a colour class could change the colour the span inherits.
    EXPECT_EQ(std::string(colors->textValueLabel().get_text()), "Inherited");
    ASSERT_TRUE(iterateFor(
        [&] {
            editor.keepSelected(oid);
            return settled() && app_e2e::projectFileText(pageFile).find("<span className=\"pt-4\">Plain span here</span>")
                != std::string::npos;
        },
        90s))
        << "the padding never reached the source; edit error: " << editing.editError().value_or("none");
    auto expected = planted;
    expected.replace(expected.find(kSpan), kSpan.size(), "<span className=\"pt-4\">Plain span here</span>");
    EXPECT_EQ(app_e2e::projectFileText(pageFile), expected) << "only the attribute was added";
    ASSERT_TRUE(iterateFor(
        [&] {
            editor.keepSelected(oid);
            colors = shownSection<ColorsSection>(panel);
            return selection.selectedOid() == oid && !panel.shown().formDisabled && colors
                && hasToken(shownClasses(panel), "pt-4");
        },
        90s));
    EXPECT_EQ(std::string(colors->textValueLabel().get_text()), "Inherited");

    // A text colour picked from the palette and saved: the inspector stays
    // scrolled where the user left it, with the colour row at the bottom of
    // its view and the editor's swatches and Save further down than the form
    // shows.
    ASSERT_NO_FATAL_FAILURE(scrollIntoView(colors->textControlButton(), ScrollPlace::bottomEdge));
    auto scroller = view_test::descendants<Gtk::ScrolledWindow>(panel).front();
    const double scrolled = scroller->get_vadjustment()->get_value();
    ASSERT_GT(scrolled, 0) << "the inspector has nothing to scroll";
    ASSERT_NO_FATAL_FAILURE(view_test::clickOn(colors->textControlButton()));
    ASSERT_TRUE(iterateFor([&] { return colors->textPopover().get_mapped() && colors->textPalette(); }, 10s));
    ASSERT_TRUE(view_test::waitForFrames(colors->textPopover(), 2));
    EXPECT_EQ(scroller->get_vadjustment()->get_value(), scrolled) << "opening the editor scrolled the inspector";
    auto* pink = colors->textPalette()->swatch("pink-700");
    ASSERT_TRUE(pink);
    ASSERT_NO_FATAL_FAILURE(view_test::clickOn(*pink));
    ASSERT_TRUE(iterateFor([&] { return colors->textSaveButton()->get_sensitive(); }, 10s));
    ASSERT_TRUE(view_test::waitForFrames(panel, 3));
    EXPECT_EQ(scroller->get_vadjustment()->get_value(), scrolled) << "the palette pick scrolled the inspector";
    ASSERT_NO_FATAL_FAILURE(view_test::clickOn(*colors->textSaveButton()));
    ASSERT_TRUE(iterateFor([&] { return hasToken(shownClasses(panel), "text-pink-700"); }, 30s));
    ASSERT_TRUE(view_test::waitForFrames(panel, 3));
    EXPECT_EQ(scroller->get_vadjustment()->get_value(), scrolled) << "the save scrolled the inspector";
    ASSERT_TRUE(iterateFor(
        [&] {
            editor.keepSelected(oid);
            return settled() && app_e2e::projectFileText(pageFile).find("text-pink-700") != std::string::npos;
        },
        90s))
        << "the colour never reached the source; edit error: " << editing.editError().value_or("none");

    // Ctrl+Z twice: the file is the planted one again, byte for byte.
    ASSERT_NO_FATAL_FAILURE(view_test::xdotool(*window, {"key", "--clearmodifiers", "ctrl+z"}));
    ASSERT_TRUE(iterateFor([&] { return settled() && app_e2e::projectFileText(pageFile) == expected; }, 90s))
        << "the first Ctrl+Z did not take the colour back";
    ASSERT_NO_FATAL_FAILURE(view_test::xdotool(*window, {"key", "--clearmodifiers", "ctrl+z"}));
    ASSERT_TRUE(iterateFor([&] { return settled() && app_e2e::projectFileText(pageFile) == planted; }, 90s))
        << "the second Ctrl+Z did not restore the file:\n" << app_e2e::projectFileText(pageFile);

    inspector.disconnect();
    editor.close();
}

} // namespace
} // namespace plivar
