// The History tab in the running editor on a copy of the fixture: three text
// colours given to one heading through the UI-test bridge show as the
// current row over one folded row; its details name the file and both class
// lines; "Open" starts the preferred editor's command at the changed line;
// Session Start brings the page's source back byte for byte and Redo
// reapplies one edit. Controls are found by their identifiers and pressed
// with real pointer input.
#include "SidebarE2EFixture.hpp"

#include "../Views/XdotoolSupport.hpp"
#include "Fakes/ScopedEnvironmentVariable.hpp"
#include "Plivar/Views/Sidebar/HistoryDetailsViewport.hpp"
#include "Plivar/Views/Sidebar/HistorySidebarView.hpp"
#include "Plivar/Views/Sidebar/HistoryTimelineRowView.hpp"
#include "Support/AtomicFile.hpp"

#include <algorithm>
#include <filesystem>

namespace plivar {
namespace {

using namespace std::chrono_literals;
using app_e2e::iterateFor;
using testing_support::ScopedEnvironmentVariable;

constexpr const char* kHeading = "Good morning, Maya";

class HistorySidebarE2ETest : public app_e2e::SidebarE2ETest {
protected:
    void SetUp() override
    {
        installStandInEditor();
        SidebarE2ETest::SetUp();
    }

    // A `code` command first on PATH that writes down its arguments, chosen
    // as the editor in the preferences file.
    void installStandInEditor()
    {
        const auto bin = tools.filePath("bin");
        std::filesystem::create_directories(bin);
        const auto script = bin + "/code";
        writeFileAtomically(script, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + editorArguments + ".part' && mv '"
                                        + editorArguments + ".part' '" + editorArguments + "'\n");
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        const auto config = tools.filePath("config");
        std::filesystem::create_directories(config);
        writeFileAtomically(config + "/preferences.json", R"({"editorPreference":"vscode"})");
        configDirectory.emplace("PLIVAR_CONFIG_DIR", config);
        const char* path = g_getenv("PATH");
        searchPath.emplace("PATH", bin + (path ? ":" + std::string(path) : std::string()));
    }

    HistorySidebarView& history() { return *dynamic_cast<HistorySidebarView*>(sidebar->tabView()); }

    // The control named `identifier`, once it is on screen.
    Gtk::Widget* control(const std::string& identifier)
    {
        Gtk::Widget* found = nullptr;
        iterateFor(
            [&] {
                found = view_test::named(history(), identifier);
                return found && found->get_mapped() && found->is_sensitive();
            },
            90s);
        EXPECT_TRUE(found) << identifier;
        return found;
    }
    // The timeline row whose main button is named `identifier`.
    HistoryTimelineRowView* row(const std::string& identifier)
    {
        auto* button = control(identifier);
        return button ? dynamic_cast<HistoryTimelineRowView*>(button->get_parent()) : nullptr;
    }
    void press(Gtk::Widget& widget)
    {
        ASSERT_TRUE(settle());
        view_test::clickOn(widget);
    }

    TempDirectory tools;
    const std::string editorArguments = tools.filePath("editor-arguments");
    std::optional<ScopedEnvironmentVariable> configDirectory;
    std::optional<ScopedEnvironmentVariable> searchPath;
};

bool anyLabelContains(Gtk::Widget& root, const std::string& part)
{
    const auto texts = view_test::shownLabelTexts(root);
    return std::any_of(texts.begin(), texts.end(), [&](const std::string& text) {
        return text.find(part) != std::string::npos;
    });
}

TEST_F(HistorySidebarE2ETest, FoldsEditsShowsTheirLinesOpensTheEditorAndJumpsBack)
{
    const auto headingAt = original.find(kHeading);
    ASSERT_NE(headingAt, std::string::npos);
    const auto headingLine = std::count(original.begin(), original.begin() + headingAt, '\n') + 1;

    // Three text colours for the heading, each saved before the next.
    const auto selected = driver.send({{"type", "select"}, {"labels", Json::array({kHeading})}});
    ASSERT_TRUE(selected && selected->ok) << (selected ? selected->error.value_or("") : "");
    const std::vector<std::string> colours {"text-red-500", "text-blue-500", "text-emerald-600"};
    for (std::size_t index = 0; index < colours.size(); ++index) {
        const auto applied = driver.send({{"type", "applyTextColor"}, {"value", colours[index].substr(5)}});
        ASSERT_TRUE(applied && applied->ok) << (applied ? applied->error.value_or("") : "");
        ASSERT_TRUE(waitForHistory(index + 1, index + 1)) << colours[index];
        ASSERT_NE(source().find(colours[index] + "\">" + kHeading), std::string::npos) << source();
    }
    const std::string edited = source();

    // The History tab: the newest edit alone as the current row, the two
    // before it folded into one, then Session Start.
    app().windowUIStore().setSidebarSection(SidebarSection::history);
    auto* current = row("plivar.history.entry.3");
    ASSERT_NE(current, nullptr);
    EXPECT_TRUE(current->has_css_class("current"));
    EXPECT_TRUE(current->titleLabel().get_text().raw().starts_with("Classes Updated on "))
        << current->titleLabel().get_text();
    auto* folded = row("plivar.history.entry.2");
    ASSERT_NE(folded, nullptr);
    EXPECT_TRUE(folded->has_css_class("applied"));
    EXPECT_TRUE(folded->titleLabel().get_text().raw().starts_with("2x Classes Updated on "))
        << folded->titleLabel().get_text();
    EXPECT_EQ(view_test::named(history(), "plivar.history.entry.1"), nullptr);
    ASSERT_NE(control("plivar.history.entry.0"), nullptr);

    // Details of the current row: saved, the file, and its old and new line.
    press(current->detailsButton());
    ASSERT_TRUE(iterateFor([&] { return current->popover().get_mapped() && current->detailsViewport(); }, 10s));
    ASSERT_TRUE(settle());
    auto& popover = current->popover();
    EXPECT_TRUE(anyLabelContains(popover, "Saved"));
    EXPECT_TRUE(anyLabelContains(popover, "app/page.tsx"));
    EXPECT_TRUE(anyLabelContains(popover, "L" + std::to_string(headingLine)));
    EXPECT_TRUE(anyLabelContains(popover, "Modified"));
    EXPECT_TRUE(anyLabelContains(popover, "text-blue-500\">" + std::string(kHeading)));
    EXPECT_TRUE(anyLabelContains(popover, "text-emerald-600\">" + std::string(kHeading)));
    EXPECT_TRUE(view_test::savePng(*window, view_test::screenshotPath("plivar-history-e2e-timeline")));
    EXPECT_TRUE(view_test::savePng(popover, view_test::screenshotPath("plivar-history-e2e-details")));

    // Open: the stand-in editor is asked for the file at the changed line.
    const auto& openButtons = current->detailsViewport()->openButtons();
    ASSERT_EQ(openButtons.size(), 1u);
    press(*openButtons.front());
    const auto expected = "--goto\n" + std::filesystem::canonical(editor.project + "/" + kPage).string() + ":"
        + std::to_string(headingLine) + ":1\n";
    std::optional<std::string> arguments;
    EXPECT_TRUE(iterateFor([&] { return (arguments = readTextFileIfPresent(editorArguments)).has_value(); }, 90s))
        << "the editor was never started";
    EXPECT_EQ(arguments.value_or(""), expected);

    // Escape closes the popover; Session Start brings the page back.
    view_test::xdotool(popover, {"key", "Escape"});
    ASSERT_TRUE(iterateFor([&] { return !current->popover().get_visible(); }, 10s));
    auto* start = control("plivar.history.entry.0");
    ASSERT_NE(start, nullptr);
    press(*start);
    ASSERT_TRUE(waitForHistory(0, 3));
    EXPECT_EQ(source(), original);

    // Redo reapplies the first colour only.
    auto* redo = control(HistorySidebarView::kRedoIdentifier);
    ASSERT_NE(redo, nullptr);
    press(*redo);
    ASSERT_TRUE(waitForHistory(1, 3));
    const auto redone = source();
    EXPECT_NE(redone.find("text-red-500\">" + std::string(kHeading)), std::string::npos);
    EXPECT_EQ(redone.find("text-blue-500"), std::string::npos);
    EXPECT_EQ(redone.find("text-emerald-600"), std::string::npos);
    EXPECT_NE(edited, redone);
}

} // namespace
} // namespace plivar
