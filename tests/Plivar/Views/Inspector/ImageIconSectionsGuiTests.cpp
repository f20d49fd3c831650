// The image and icon sections on screen: their rows, buttons and notices,
// the icon picker in its popover, and that nothing reaches the root object
// from a chooser or a picker whose section is gone.

#include "Plivar/Views/Inspector/IconEditingSection.hpp"
#include "Plivar/Views/Inspector/IconPickerPopover.hpp"
#include "Plivar/Views/Inspector/ImageEditingSection.hpp"

#include "Fakes/FakeInspectorEditing.hpp"
#include "Fakes/TestEnvironment.hpp"
#include "Plivar/Views/ViewTestSupport.hpp"
#include "Plivar/Views/XdotoolSupport.hpp"
#include "Support/TempDirectory.hpp"

#include <gtest/gtest.h>
#include <gtkmm/popover.h>
#include <gtkmm/window.h>

#include <filesystem>
#include <fstream>

namespace plivar {
namespace {

using Names = std::vector<std::string>;

// The root object with a catalogue that arrives only when the test says so.
class PendingCatalogEditing final : public InspectorEditing {
public:
    // Each override forwards to this recorder, so its calls list is the single ordered log the
    // tests compare against, with entries such as "swapSelectedIcon star".
    FakeInspectorEditing recorder;
    // A test resolves or rejects this to end a load. Copies share one outcome, so settling this
    // member also wakes a load that is already waiting on its own copy.
    Completion<IconCatalog> answer;
    // Whether the icon popover was open when the swap arrived.
    std::function<bool()> pickerOpen;
    // Gets one entry per icon swap, and only while pickerOpen is set. A single false therefore
    // proves both that one swap arrived and that the popover had closed by then.
    std::vector<bool> pickerOpenAtSwap;

    void applyInspectorEdit(const std::string& name) override { recorder.applyInspectorEdit(name); }
    void applyInspectorEdit(const ClassEditSubject& subject, const std::string& name) override
    {
        recorder.applyInspectorEdit(subject, name);
    }
    void reportInspectorEditNotApplied(const ClassEditSubject& subject, const std::string& reason) override
    {
        recorder.reportInspectorEditNotApplied(subject, reason);
    }
    void previewSelectedStyle(const std::string& property, const std::string& value) override
    {
        recorder.previewSelectedStyle(property, value);
    }
    void endStylePreview() override { recorder.endStylePreview(); }
    void swapSelectedImage(const std::string& path) override { recorder.swapSelectedImage(path); }
    void swapSelectedIcon(const std::string& name) override
    {
        // An empty std::function throws when called, and most tests leave pickerOpen unset. The
        // state is sampled inside the swap call itself, because checking after it returns could
        // not tell which came first.
        if (pickerOpen)
            pickerOpenAtSwap.push_back(pickerOpen());
        recorder.swapSelectedIcon(name);
    }
    void revealDesignToken(const std::string& id) override { recorder.revealDesignToken(id); }
    void applyPromotedColorEdit(const std::string& id, const std::string& value) override
    {
        recorder.applyPromotedColorEdit(id, value);
    }
    Task<std::optional<bool>> projectKnowsClass(std::string utilityClass) override
    {
        return recorder.projectKnowsClass(std::move(utilityClass));
    }
    Task<IconCatalog> loadIconCatalog(IconProvider provider) override
    {
        // Recorded before the coroutine suspends, so a test can wait for this entry to know that
        // the load is under way and still unanswered.
        recorder.calls.push_back("loadIconCatalog " + std::string(toString(provider)));
        // The local copy ties this load to the answer in place when it began. A test may then
        // assign a fresh Completion to the member for the next load without disturbing this one.
        auto pending = answer;
        co_return co_await pending;
    }
};

// The tests lean on two values here: "house" is the current icon, which the picker must refuse,
// and the provider is logged as "lucide-react" when the catalogue is asked for.
const IconEditTarget editableIcon {
    .kind = IconEditTargetKind::supportedImport, .editable = true, .provider = IconProvider::lucideReact,
    .currentIconName = "house", .localName = "HomeIcon", .reason = std::nullopt,
};

const ImageEditTarget editableImage {
    .kind = ImageEditTargetKind::supportedImport, .editable = true,
    .currentAssetPath = "public/images/marketing/hero-background-large.png", .localName = "heroImage",
    .reason = std::nullopt,
};

// Puts each section into a real window, in a vertical box. The sections take the editing object by
// reference, so it has to outlive every widget that is added.
class ImageIconSectionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping in SetUp also skips the test body, but TearDown still runs. The window is then
        // null, and resetting it does nothing.
        if (!view_test::initDarkGtk())
            GTEST_SKIP() << testing_support::missingEnvironment("no display");
        window = std::make_unique<Gtk::Window>();
        // The width is fixed at 355 pixels, while -1 leaves the height to the content.
        window->set_default_size(355, -1);
        column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
        column->set_margin_top(12);
        window->set_child(*column);
    }

    void TearDown() override
    {
        // The window goes first, taking its managed children along. Events they left queued are
        // then run while the editing object still exists, rather than leaking into the next test.
        window.reset();
        runPendingEvents();
    }

    // The box owns the managed widget. The returned pointer is good only until the widget is
    // removed from the column or the window is reset.
    template <class W>
    W* add(W* widget)
    {
        column->append(*widget);
        return widget;
    }

    // Declared before the window, so it is destroyed after it even without TearDown.
    PendingCatalogEditing editing;
    std::unique_ptr<Gtk::Window> window;
    Gtk::Box* column = nullptr;
};

TEST_F(ImageIconSectionsTest, RowsButtonsAndNoticesLookRight)
{
    add(Gtk::make_managed<IconEditingSection>(editableIcon, editing));
    add(Gtk::make_managed<ImageEditingSection>(editableImage, "/tmp", editing));
    // The copy keeps editable set to true. Its notice and missing button must therefore come from
    // the absent provider or the given reason, not from that flag.
    auto refusedIcon = editableIcon;
    refusedIcon.provider.reset();
    refusedIcon.reason = "This icon is drawn inline as SVG, so it cannot be swapped here.";
    add(Gtk::make_managed<IconEditingSection>(refusedIcon, editing));
    add(Gtk::make_managed<ImageEditingSection>(
        ImageEditTarget { .kind = ImageEditTargetKind::unsupportedImage, .editable = false,
                          .currentAssetPath = "https://cdn.example.com/a.png", .localName = std::nullopt,
                          .reason = "Remote images cannot be replaced." },
        std::nullopt, editing));
    ASSERT_TRUE(view_test::presentAndSettle(*window));

    // An exact comparison: four sections are on screen but only the two editable ones add a
    // button, in the order they were appended.
    EXPECT_EQ(view_test::shownButtonLabels(*window),
              (Names { "Change Icon\u2026", "Change Image\u2026" }));
    const auto texts = view_test::shownLabelTexts(*window);
    for (const char* expected : { "Icon", "Current", "house", "Local Name", "HomeIcon", "Image", "Current Asset",
                                  "Binding", "heroImage", "Icon Is Not Editable", "Image Is Not Editable",
                                  "Remote images cannot be replaced." })
        EXPECT_NE(std::find(texts.begin(), texts.end(), expected), texts.end()) << expected;
    EXPECT_TRUE(view_test::savePng(*window, view_test::screenshotPath("plivar-image-icon-sections")));
    // Building and showing the sections must not call the root object. In particular, the icon
    // catalogue is not loaded until the picker opens.
    EXPECT_TRUE(editing.recorder.calls.empty());
}

TEST_F(ImageIconSectionsTest, ChoosingAnIconClosesThePickerThenSwaps)
{
    auto* section = add(Gtk::make_managed<IconEditingSection>(editableIcon, editing));
    ASSERT_TRUE(view_test::presentAndSettle(*window));
    editing.pickerOpen = [section] { return section->isShowingIconPicker(); };

    view_test::click(*section->changeButton());
    ASSERT_TRUE(section->isShowingIconPicker());
    IconPickerPopover* picker = section->picker();
    ASSERT_NE(picker, nullptr);
    // Waiting for the logged load makes the loading check below meaningful: the request has been
    // made, and nothing has answered it yet.
    ASSERT_TRUE(view_test::iterateUntil([&] { return editing.recorder.calls.size() == 1; }));
    EXPECT_EQ(editing.recorder.calls.front(), "loadIconCatalog lucide-react");
    EXPECT_TRUE(picker->model().isLoading());
    auto* popover = dynamic_cast<Gtk::Widget*>(picker->get_parent());
    // Climbs from the picker to the popover around it, passing any widgets GTK places between
    // them. If there is none, the loop ends on null and the assertion below fails.
    while (popover && !dynamic_cast<Gtk::Popover*>(popover))
        popover = popover->get_parent();
    ASSERT_NE(popover, nullptr);
    ASSERT_TRUE(view_test::waitForFrames(*picker));
    EXPECT_TRUE(view_test::savePng(*popover, view_test::screenshotPath("plivar-icon-picker-loading")));

    editing.answer.resolve(IconCatalog { IconProvider::lucideReact, { "arrow-left", "Arrow", "house", "star" } });
    ASSERT_TRUE(view_test::iterateUntil([&] { return !picker->model().isLoading(); }));
    EXPECT_EQ(picker->listedNames(), (Names { "arrow-left", "Arrow", "house", "star" }));
    // Spaces around the search are ignored and so is case: "  ARR " matches both "arrow-left" and
    // "Arrow", which keep their catalogue order.
    picker->searchEntry().set_text("  ARR ");
    EXPECT_EQ(picker->listedNames(), (Names { "arrow-left", "Arrow" }));
    picker->searchEntry().set_text("");
    ASSERT_TRUE(view_test::waitForFrames(*picker));
    EXPECT_TRUE(view_test::savePng(*popover, view_test::screenshotPath("plivar-icon-picker")));

    // The current icon cannot be chosen.
    picker->choose("house");
    EXPECT_TRUE(section->isShowingIconPicker());
    // The one call is still the catalogue load, so choosing "house" closed nothing and swapped
    // nothing.
    EXPECT_EQ(editing.recorder.calls.size(), 1u);

    picker->choose("star");
    // No events are run after choose, so the popover has to close within that call and not in a
    // later idle handler.
    EXPECT_FALSE(section->isShowingIconPicker());
    EXPECT_EQ(editing.recorder.calls.back(), "swapSelectedIcon star");
    EXPECT_EQ(editing.pickerOpenAtSwap, std::vector<bool> { false });

    // Reopening starts afresh: loading again, empty search.
    editing.answer = Completion<IconCatalog>();
    // The answer was replaced just above because the old one is already resolved. With it, the
    // second picker would not stay in its loading state.
    view_test::click(*section->changeButton());
    ASSERT_NE(section->picker(), nullptr);
    EXPECT_NE(section->picker(), picker);
    EXPECT_TRUE(section->picker()->model().isLoading());
    EXPECT_EQ(section->picker()->searchEntry().get_text(), "");
}

// Typed as a user types: the exact name stands first, and Return picks it.
TEST_F(ImageIconSectionsTest, ReturnInTheSearchPicksTheFirstNameListed)
{
    auto* section = add(Gtk::make_managed<IconEditingSection>(editableIcon, editing));
    ASSERT_TRUE(view_test::presentAndSettle(*window));
    view_test::clickOn(*section->changeButton());
    ASSERT_TRUE(view_test::iterateUntil([&] { return section->picker() && editing.recorder.calls.size() == 1; }));
    IconPickerPopover* picker = section->picker();
    // "star-half" comes before "star" in the catalogue, so the order checked below can only come
    // from the search putting the exact match first.
    editing.answer.resolve(IconCatalog { IconProvider::lucideReact, { "star-half", "arrow-left", "star", "house" } });
    ASSERT_TRUE(view_test::iterateUntil([&] { return !picker->model().isLoading(); }));
    ASSERT_TRUE(view_test::waitForFrames(*picker));
    view_test::clickOn(picker->searchEntry());
    // Keystrokes go to whichever widget has the focus. For a search entry that may be a text
    // widget inside it, so a descendant of the entry counts as well.
    ASSERT_TRUE(view_test::iterateUntil([&] {
        auto* focus = window->get_focus();
        return focus && (focus == &picker->searchEntry() || focus->is_ancestor(picker->searchEntry()));
    }));
    view_test::xdotool(*window, { "type", "--delay", "30", "star" });
    // The typed keys arrive through the event loop one at a time. Pressing Return before the model
    // holds the whole word could pick from the list of a shorter search.
    ASSERT_TRUE(view_test::iterateUntil([&] { return picker->model().searchText() == "star"; }));
    ASSERT_EQ(picker->listedNames(), (Names { "star", "star-half" }));
    view_test::xdotool(*window, { "key", "Return" });
    EXPECT_TRUE(view_test::iterateUntil([&] { return !section->isShowingIconPicker(); }));
    EXPECT_EQ(editing.recorder.calls.back(), "swapSelectedIcon star");
}

TEST_F(ImageIconSectionsTest, AFailedCatalogueShowsItsMessage)
{
    auto* section = add(Gtk::make_managed<IconEditingSection>(editableIcon, editing));
    ASSERT_TRUE(view_test::presentAndSettle(*window));
    view_test::click(*section->changeButton());
    auto* picker = section->picker();
    ASSERT_NE(picker, nullptr);
    // The exception's own text is expected on screen beneath the fixed heading, and a failed load
    // must end the loading state just as a successful one does.
    editing.answer.reject(std::make_exception_ptr(std::runtime_error("Icon catalog lookup failed (HTTP 503)")));
    ASSERT_TRUE(view_test::iterateUntil([&] { return !picker->model().isLoading(); }));
    const auto texts = view_test::shownLabelTexts(*picker);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Icon catalog unavailable"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Icon catalog lookup failed (HTTP 503)"), texts.end());
    EXPECT_TRUE(picker->listedNames().empty());
}

TEST_F(ImageIconSectionsTest, NoAnswerReachesAGoneSection)
{
    auto* section = add(Gtk::make_managed<IconEditingSection>(editableIcon, editing));
    ASSERT_TRUE(view_test::presentAndSettle(*window));
    view_test::click(*section->changeButton());
    // The load has to be waiting before the section is removed; otherwise the late answer would
    // have nobody to reach and the test would prove nothing.
    ASSERT_TRUE(view_test::iterateUntil([&] { return editing.recorder.calls.size() == 1; }));

    // The panel drops the section (another element) while the load runs.
    column->remove(*section);
    // Lets any teardown queued by the removal finish first, so the answer below arrives when the
    // section is really gone. The section pointer must not be used from here on.
    runPendingEvents();
    editing.answer.resolve(IconCatalog { IconProvider::lucideReact, { "star" } });
    runPendingEvents();
    EXPECT_EQ(editing.recorder.calls, (Names { "loadIconCatalog lucide-react" }));

    // The same for an open file chooser.
    TempDirectory project;
    auto* image = add(Gtk::make_managed<ImageEditingSection>(editableImage, project.path(), editing));
    ASSERT_TRUE(view_test::waitForFrames(*window));
    auto* change = view_test::shownButton(*image, "Change Image\u2026");
    ASSERT_NE(change, nullptr);
    view_test::click(*change);
    // Confirms that the chooser is open at the moment its section is removed, which is the case
    // under test.
    EXPECT_TRUE(image->isChoosing());
    column->remove(*image);
    runPendingEvents();
    // Still the single catalogue load from the first half: closing down an open chooser counts
    // neither as a choice nor as a report.
    EXPECT_EQ(editing.recorder.calls.size(), 1u);
}

TEST_F(ImageIconSectionsTest, OnlyFilesInsideTheProjectAreSwappedIn)
{
    TempDirectory temp;
    std::filesystem::create_directories(temp.filePath("site/public"));
    // A sibling folder whose name begins with the project's name. It lies outside "site", although
    // the two paths share their opening characters.
    std::filesystem::create_directories(temp.filePath("site-old"));
    std::ofstream(temp.filePath("site/public/hero.png")) << "png";

    auto* withoutProject = add(Gtk::make_managed<ImageEditingSection>(editableImage, std::nullopt, editing));
    // The root is given with a trailing slash, which must not upset the relative path worked out
    // from it.
    auto* image = add(Gtk::make_managed<ImageEditingSection>(editableImage, temp.filePath("site") + "/", editing));
    ASSERT_TRUE(view_test::presentAndSettle(*window));

    // Without a project folder no chooser opens.
    view_test::click(*view_test::shownButton(*withoutProject, "Change Image\u2026"));
    EXPECT_FALSE(withoutProject->isChoosing());

    // Calling finishChoosing directly stands in for the file dialog, so each outcome can be tested
    // without driving one.
    image->finishChoosing(std::nullopt); // cancelled
    image->finishChoosing(temp.filePath("site-old/a.png"));
    image->finishChoosing(temp.filePath("site/public/hero.png"));
    // Three outcomes leave one entry: the cancel and the outside file add nothing, not even a
    // report. The accepted file is passed on relative to the project, so "site/public/hero.png"
    // becomes "public/hero.png".
    EXPECT_EQ(editing.recorder.calls, (Names { "swapSelectedImage public/hero.png" }));
}

} // namespace
} // namespace plivar
