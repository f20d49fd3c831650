// The progress screen drawn for real: one sentence per phase with the
// spinner, and for each failure the headline, the full text and the
// recovery controls, which call the host's actions or open the download
// page. Screenshots go to the build directory's
// test-screenshots/plivar-progress-*.png.
#include "Plivar/Views/ProgressScreen.hpp"

#include "Fakes/FakeURLOpener.hpp"
#include "ViewTestSupport.hpp"
#include "XdotoolSupport.hpp"

#include <gtkmm/expander.h>

#include <gmock/gmock.h>

namespace plivar {
namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::Not;
using namespace view_test;

// Every test gets a fresh window with a screen in it. `show` updates that screen in place, while
// `reopen` replaces both window and screen. The callbacks given to the screen count into the
// fixture, so the counts and the opener's record carry on across a `reopen`.
class ProgressScreenGuiTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(initDarkGtk()) << "no display; run under scripts/with-xvfb";
        window = new Gtk::Window();
        window->set_default_size(720, 480);
        // The screen is managed, so it belongs to the window it is put in and is not deleted here.
        // It starts without an error, in the progress layout. The first callback counts retries,
        // the second requests for another folder.
        screen = Gtk::make_managed<ProgressScreen>(
            "shop", StartupPhase::detectingProject, std::nullopt, [this] { ++retries; },
            [this] { ++selections; }, opener);
        window->set_child(*screen);
        ASSERT_TRUE(presentAndSettle(*window));
    }

    void TearDown() override
    {
        window->destroy();
        delete window;
        // Runs what the closing window left queued, so that it does not spill into the next test.
        iterateUntil([] { return !g_main_context_pending(nullptr); });
    }

    void show(StartupPhase phase, std::optional<StartupError> error, const std::string& name = "shop")
    {
        // The same screen is updated, so handlers and activity set on it earlier are still in
        // place. The wait after it lets the new layout be drawn before a test reads labels, sizes
        // or pixels.
        screen->update(name, phase, std::move(error));
        ASSERT_TRUE(waitForFrames(*window));
    }

    bool spinnerShown() const
    {
        // A spinner can be in the widget tree without being on screen, or be on screen and
        // standing still, so it has to be both mapped and spinning to count.
        for (auto* spinner : descendants<Gtk::Spinner>(*screen)) {
            if (spinner->get_mapped() && spinner->get_spinning())
                return true;
        }
        return false;
    }

    // Makes the window again at this size, showing `error`.
    void reopen(int width, int height, StartupPhase phase, const StartupError& error)
    {
        // The old screen goes with its window, and with it any handlers set on it; a test that
        // needs them sets them again after this call. `screen` is pointed at the new one before
        // anything uses it.
        window->destroy();
        delete window;
        window = new Gtk::Window();
        window->set_default_size(width, height);
        // The error is passed to the constructor, so the window opens on the failure and never
        // shows the progress layout first.
        screen = Gtk::make_managed<ProgressScreen>("shop", phase, error, [this] { ++retries; },
            [this] { ++selections; }, opener);
        window->set_child(*screen);
        ASSERT_TRUE(presentAndSettle(*window));
        ASSERT_TRUE(waitForFrames(*window));
    }

    // The label showing the error's text, checked to be shown whole: its
    // scrolling area, if any, has nothing hidden to scroll to.
    Gtk::Label* wholeErrorText(const StartupError& error)
    {
        // Stays null when no label has exactly the error's text, so callers check the result
        // before using it. Text that is found but cut is reported here, and the label is still
        // returned.
        Gtk::Label* text = nullptr;
        for (auto* label : descendants<Gtk::Label>(*screen))
            if (label->get_text() == error.what())
                text = label;
        if (!text)
            return nullptr;
        // Looks for the nearest scrolling area around the label. Without one there is nothing to
        // scroll, and the check is skipped.
        if (auto* area = gtk_widget_get_ancestor(GTK_WIDGET(text->gobj()), GTK_TYPE_SCROLLED_WINDOW)) {
            auto* adjustment = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(area));
            // The upper bound is the height of the whole content and the page size is the part in
            // view. One pixel is allowed for rounding: with 200 in view, a content of 201 passes
            // and 202 fails.
            EXPECT_LE(gtk_adjustment_get_upper(adjustment), gtk_adjustment_get_page_size(adjustment) + 1)
                << "the explanation is cut: " << gtk_adjustment_get_page_size(adjustment) << " of "
                << gtk_adjustment_get_upper(adjustment) << " pixels shown";
        }
        return text;
    }

    void screenshot(const std::string& name)
    {
        const auto path = view_test::screenshotPath("plivar-progress-" + name);
        // A picture that cannot be saved fails the test but does not end it, so the checks after
        // it still run.
        EXPECT_TRUE(savePng(*window, path)) << path;
    }

    // Owned by the fixture through a bare pointer: whoever replaces it must destroy and delete the
    // old one, as `reopen` does.
    Gtk::Window* window = nullptr;
    ProgressScreen* screen = nullptr;
    // Shared with the screen, and stands in for the desktop's browser: it records the addresses it
    // is asked to open.
    std::shared_ptr<FakeURLOpener> opener = std::make_shared<FakeURLOpener>();
    // Counted up from zero over a whole test and not reset in between, so later checks expect
    // running totals or compare with a value saved before the press.
    int retries = 0;
    int selections = 0;
};

TEST_F(ProgressScreenGuiTest, EachPhaseShowsTheNameTheSpinnerAndItsSentence)
{
    const std::pair<StartupPhase, const char*> phases[] = {
        { StartupPhase::detectingProject, "Detecting project..." },
        { StartupPhase::installingDependencies, "Installing dependencies..." },
        { StartupPhase::instrumenting, "Instrumenting source files..." },
        { StartupPhase::startingDevServer, "Starting dev server..." },
        { StartupPhase::loadingPreview, "Loading preview..." },
        { StartupPhase::configuringProject, "Configuring project..." },
    };
    // Numbers the screenshots by table row, from phase-0 for detecting to phase-5 for configuring;
    // a row put in the middle renames those after it.
    int index = 0;
    for (const auto& [phase, sentence] : phases) {
        SCOPED_TRACE(sentence);
        show(phase, std::nullopt);
        // The match is exact and ordered: the name, then the sentence, and no third label such as
        // one left from the phase before.
        EXPECT_THAT(shownLabelTexts(*screen), ElementsAre("shop", sentence));
        EXPECT_TRUE(spinnerShown());
        // An empty matcher list stands for no buttons: while work goes on there is nothing to
        // press.
        EXPECT_THAT(shownButtonLabels(*screen), ElementsAre());
        screenshot("phase-" + std::to_string(index++));
    }
}

TEST_F(ProgressScreenGuiTest, TheInstallersActivityShowsUnderThePhaseCutToOneLineEach)
{
    show(StartupPhase::installingDependencies, std::nullopt);
    const std::string progress = "Progress: resolved 312, reused 290, downloaded 22, added 0";
    // About 160 characters, far more than fit on one line of a 720 pixel window.
    const std::string warning = "WARN  deprecated inflight@1.0.6: This module is not supported, and leaks memory. "
                                "Do not use it. Check out lru-cache if you want a good and tested way to coalesce";
    screen->setActivity({progress, warning});
    ASSERT_TRUE(waitForFrames(*window));
    // The full strings are expected although the long line is drawn cut: the shortening belongs to
    // the drawing and leaves the label's text as it was.
    EXPECT_THAT(shownLabelTexts(*screen), ElementsAre("shop", "Installing dependencies...", progress, warning));
    EXPECT_TRUE(spinnerShown());
    EXPECT_LE(screen->get_width(), window->get_width()) << "a long line does not widen the window";
    screenshot("install-activity");

    // A newer line takes the place of the old; the phase's update keeps it.
    screen->setActivity({"Progress: resolved 400, reused 390, downloaded 10, added 400"});
    show(StartupPhase::installingDependencies, std::nullopt);
    EXPECT_THAT(shownLabelTexts(*screen), ElementsAre("shop", "Installing dependencies...",
                                                      "Progress: resolved 400, reused 390, downloaded 10, added 400"));
    // An empty list takes the activity away and leaves the name and the sentence alone.
    screen->setActivity({});
    ASSERT_TRUE(waitForFrames(*window));
    EXPECT_THAT(shownLabelTexts(*screen), ElementsAre("shop", "Installing dependencies..."));
}

TEST_F(ProgressScreenGuiTest, EachErrorShowsItsTextAndItsControlsInsteadOfThePhase)
{
    // `buttons` is in the order shown, and its first entry is the one expected to be prominent.
    // `name` goes into the trace and the screenshot's file name.
    struct Case {
        const char* name;
        StartupError error;
        std::vector<std::string> buttons;
    };
    // The cases fall in two groups: where the folder or the machine is at fault the screen offers
    // another folder and no retry, and where a step failed it offers a retry first.
    const Case cases[] = {
        { "folder-unavailable", StartupError::projectFolderUnavailable("The folder /media/usb/shop is not available."),
          { "Select Another Folder" } },
        { "not-nextjs", StartupError::notNextJsProject(), { "Select Another Folder" } },
        { "node-not-found", StartupError::nodeNotFound(), { "Download Node.js", "Select Another Folder" } },
        { "install-failed", StartupError::dependencyInstallFailed("npm exited with status 1"),
          { "Retry", "Open Another\u2026" } },
        { "engine-failed", StartupError::engineStartFailed("no port file after 30 s"),
          { "Retry", "Open Another\u2026" } },
        { "dev-server-failed", StartupError::devServerFailed("next dev exited"), { "Retry", "Open Another\u2026" } },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Whatever the phase, an error replaces the progress layout.
        show(StartupPhase::instrumenting, testCase.error);
        // Only these two texts are required, since an error's layout may have other labels beside
        // them.
        EXPECT_THAT(shownLabelTexts(*screen),
                    testing::IsSupersetOf({ std::string("Couldn\u2019t open shop"), std::string(testCase.error.what()) }));
        EXPECT_THAT(shownLabelTexts(*screen), Not(Contains("Instrumenting source files...")));
        EXPECT_FALSE(spinnerShown());
        // Compares whole lists, so an extra button or a changed order fails too.
        EXPECT_EQ(shownButtonLabels(*screen), testCase.buttons);
        auto* first = shownButton(*screen, testCase.buttons.front());
        ASSERT_NE(first, nullptr);
        EXPECT_TRUE(first->has_css_class("suggested-action")) << "the first control is the prominent one";
        // With a single button the first and the last are the same widget, which has just been
        // required to be prominent, so the opposite check needs at least two.
        if (testCase.buttons.size() > 1) {
            EXPECT_FALSE(shownButton(*screen, testCase.buttons.back())->has_css_class("suggested-action"));
        }
        screenshot(std::string("error-") + testCase.name);
    }
}

TEST_F(ProgressScreenGuiTest, AnInstallersRawOutputIsFoldedUnderTheMessage)
{
    const std::string output = "Internal Error: Error when performing the request\n    at fetch (corepack.cjs:1:1)";
    show(StartupPhase::installingDependencies,
         StartupError::dependencyInstallFailed("pnpm-lock.yaml asks for pnpm, which is not available.", output));
    // Searches the whole widget tree, so the count also covers an expander that is not on screen.
    const auto expanders = descendants<Gtk::Expander>(*screen);
    ASSERT_EQ(expanders.size(), 1u);
    EXPECT_EQ(expanders[0]->get_label(), "Installer Output");
    EXPECT_FALSE(expanders[0]->get_expanded());
    EXPECT_THAT(shownLabelTexts(*screen), Not(Contains(output))) << "folded until asked for";
    expanders[0]->set_expanded(true);
    // Unfolding takes effect as the main loop runs, so the text is polled for and not read
    // straight away.
    EXPECT_TRUE(iterateUntil([&] {
        const auto texts = shownLabelTexts(*screen);
        return std::find(texts.begin(), texts.end(), output) != texts.end();
    }));
    ASSERT_TRUE(waitForFrames(*window));
    screenshot("error-install-output");

    // Without output there is nothing to unfold.
    show(StartupPhase::installingDependencies, StartupError::dependencyInstallFailed("npm exited with status 1"));
    // The expander has to be gone from the tree, not just hidden, after the same screen showed one
    // a moment ago.
    EXPECT_TRUE(descendants<Gtk::Expander>(*screen).empty());
}

TEST_F(ProgressScreenGuiTest, ControlsCallTheHostOncePerPressAndTheLinkOpensTheDownloadPage)
{
    // Both counters are checked after the press, so a button wired to the other's callback is
    // caught as well as one that fires twice.
    show(StartupPhase::startingDevServer, StartupError::engineStartFailed("boom"));
    click(*shownButton(*screen, "Retry"));
    EXPECT_EQ(retries, 1);
    EXPECT_EQ(selections, 0);
    click(*shownButton(*screen, "Open Another\u2026"));
    EXPECT_EQ(selections, 1);

    show(StartupPhase::detectingProject, StartupError::nodeNotFound());
    EXPECT_EQ(shownButton(*screen, "Retry"), nullptr);
    click(*shownButton(*screen, "Download Node.js"));
    // Exactly one address is expected, so the earlier presses opened nothing.
    EXPECT_THAT(opener->opened, ElementsAre("https://nodejs.org/en/download"));
    click(*shownButton(*screen, "Select Another Folder"));
    // Two, because "Open Another…" and "Select Another Folder" lead to the same callback: one
    // press of each so far.
    EXPECT_EQ(selections, 2);
    EXPECT_EQ(retries, 1);

    show(StartupPhase::detectingProject, StartupError::notNextJsProject());
    // The list is compared whole, which also shows that the download button of the error before it
    // is gone.
    EXPECT_EQ(shownButtonLabels(*screen), std::vector<std::string> { "Select Another Folder" });
}

TEST_F(ProgressScreenGuiTest, InstallWithNpmAndOpenLogCallTheirHandlers)
{
    int npmInstalls = 0;
    std::vector<std::string> logs;
    // Set once, before either error is shown; `show` keeps the screen, so the same handlers serve
    // both errors below.
    screen->setRecoveryHandlers([&] { ++npmInstalls; }, [&](const std::string& path) { logs.push_back(path); });

    show(StartupPhase::installingDependencies, StartupError::packageManagerUnavailable("pnpm is missing"));
    // The npm install comes first and so takes the leading place that "Retry" has for a plain
    // install failure.
    EXPECT_EQ(shownButtonLabels(*screen), (std::vector<std::string> { "Install with npm", "Retry", "Open Another\u2026" }));
    click(*shownButton(*screen, "Install with npm"));
    EXPECT_EQ(npmInstalls, 1);
    // The npm button has a handler of its own and must not also count as a retry.
    EXPECT_EQ(retries, 0);

    show(StartupPhase::startingDevServer,
         StartupError::devServerExited("exited", { "Error: Missing AUTH_SECRET" }, "/p/.plivar/engine/dev-server.log"));
    const auto expanders = descendants<Gtk::Expander>(*screen);
    ASSERT_EQ(expanders.size(), 1u);
    // The same kind of fold as for an installer's output, but titled after where its lines come
    // from.
    EXPECT_EQ(expanders[0]->get_label(), "Dev Server Log");
    click(*shownButton(*screen, "Open Log"));
    // The handler gets the path as it was given to the error, unchanged.
    EXPECT_THAT(logs, ElementsAre("/p/.plivar/engine/dev-server.log"));
    screenshot("dev-server-log");
}

TEST_F(ProgressScreenGuiTest, ALongErrorScrollsInsideItsAreaAndTheButtonsStayVisible)
{
    // Sixty lines in a window 480 pixels high would leave 8 pixels for each, so the text cannot
    // fit and has to scroll.
    std::string log;
    for (int line = 1; line <= 60; ++line)
        log += "npm ERR! line " + std::to_string(line) + " of a very long install log\n";
    show(StartupPhase::installingDependencies, StartupError::dependencyInstallFailed(log));

    auto scrollers = descendants<Gtk::ScrolledWindow>(*screen);
    // A single scrolling area is expected, so `front()` below is the one around the error's text.
    ASSERT_EQ(scrollers.size(), 1u);
    EXPECT_LT(scrollers.front()->get_height(), window->get_height());
    // The upper bound of the adjustment is the full height of the text; above the area's own
    // height it means that part of the text is out of view.
    EXPECT_GT(scrollers.front()->get_vadjustment()->get_upper(), scrollers.front()->get_height())
        << "the text is taller than its area";

    for (const char* label : { "Retry", "Open Another\u2026" }) {
        auto* button = shownButton(*screen, label);
        ASSERT_NE(button, nullptr) << label;
        // Measured in the window's coordinates, so both edges can be held against it: a button at
        // 440 with a height of 34 ends at 474 and fits in 480.
        const auto bounds = boundsIn(*button, *window);
        EXPECT_GE(bounds.get_y(), 0) << label;
        EXPECT_LE(bounds.get_y() + bounds.get_height(), window->get_height()) << label;
    }
    screenshot("error-long");
}

TEST_F(ProgressScreenGuiTest, ADevServersExplanationIsShownWholeAboveItsFoldedLog)
{
    // What a config that validates its environment prints before it throws.
    std::string explanation = "The development server stopped: \u274c Invalid environment variables: {";
    // Ten variables, a line each. With the opening line, the closing brace, the blank line and the
    // last paragraph that makes at least 14 lines to show without scrolling.
    for (const char* name : {"DATABASE_URL", "AUTH_SECRET", "AUTH_GITHUB_ID", "AUTH_GITHUB_SECRET", "RESEND_API_KEY",
                             "STRIPE_SECRET_KEY", "STRIPE_WEBHOOK_SECRET", "NEXT_PUBLIC_APP_URL", "UPSTASH_REDIS_URL",
                             "UPSTASH_REDIS_TOKEN"})
        explanation += std::string("\n  ") + name + ": [ 'Required' ],";
    explanation += "\n}\n\nThe development server exited with code 1; its remaining processes were stopped. See "
                   ".plivar/engine/dev-server.log.";
    // The explanation becomes the error's text, which `wholeErrorText` looks for; the list beside
    // it holds the log's lines.
    const auto error = StartupError::devServerExited(explanation, {"Error: Invalid environment variables"},
                                                     "/p/.plivar/engine/dev-server.log");
    // A window tall enough for all of it, as a maximised one is.
    reopen(720, 760, StartupPhase::startingDevServer, error);

    // This covers what a scrolling area hides. The bounds below cover the other way to lose text,
    // a label laid out past the window's edge.
    auto* text = wholeErrorText(error);
    ASSERT_NE(text, nullptr);
    const auto bounds = boundsIn(*text, *window);
    EXPECT_GE(bounds.get_y(), 0);
    EXPECT_LE(bounds.get_y() + bounds.get_height(), window->get_height());
    // The cross the dev server printed is drawn, not an empty box: a font
    // on the machine has its glyph.
    EXPECT_EQ(text->get_layout()->get_unknown_glyphs_count(), 0) << "no font draws \u274c";
    auto* retry = shownButton(*screen, "Retry");
    ASSERT_NE(retry, nullptr);
    // The text must not get its room by pushing the buttons out of the window.
    EXPECT_LE(boundsIn(*retry, *window).get_y() + retry->get_height(), window->get_height());
    screenshot("error-dev-server-explanation");
}

TEST_F(ProgressScreenGuiTest, AnExplanationShownNarrowerThanItsNaturalWidthKeepsItsLastLine)
{
    // The editor's middle pane is narrower than the text's natural width,
    // so there it takes one line more than it would at that width.
    const auto error = StartupError::projectFolderUnavailable(
        "The selected item isn’t a folder. Choose the local Next.js app folder instead.");
    reopen(420, 480, StartupPhase::detectingProject, error);
    // The cut itself is checked inside `wholeErrorText`; the comparison here makes sure that the
    // label was found at all.
    EXPECT_NE(wholeErrorText(error), nullptr);
    screenshot("error-narrow");
}

// Folder names of public starters, too long for one line of the headline at
// this size: one the text breaks at its hyphens, one it can break nowhere.
TEST_F(ProgressScreenGuiTest, ALongProjectNameWrapsWithinTheWindowAndTheWholeExplanationShowsAboveTheButtons)
{
    const auto error = StartupError::devServerFailed(
        "The development server exited before it served the page. Check that the project starts with its own "
        "dev script, then try again.");
    for (const std::string name : {"nextjs-commerce-starter-with-tailwind-and-shadcn-ui-dashboard-template",
                                   "NextjsCommerceStarterWithTailwindAndShadcnDashboardTemplate"}) {
        SCOPED_TRACE(name);
        // The progress layout shows the name as well, so its width is checked on its own before
        // the error replaces it.
        show(StartupPhase::startingDevServer, std::nullopt, name);
        EXPECT_LE(screen->get_width(), 720) << "the name widens the window while the project opens";

        show(StartupPhase::startingDevServer, error, name);
        EXPECT_LE(screen->get_width(), 720) << "the name widens the window";
        // Found by its full text, so a headline whose text had been shortened to make it fit would
        // not match.
        Gtk::Label* headline = nullptr;
        for (auto* label : descendants<Gtk::Label>(*screen))
            if (label->get_text().raw() == "Couldn\u2019t open " + name)
                headline = label;
        ASSERT_NE(headline, nullptr);
        // Guards the test itself: if the name fitted on one line, the width check after it would
        // say nothing about wrapping.
        EXPECT_GT(headline->get_layout()->get_line_count(), 1) << "the headline is meant to wrap here";
        // The drawn lines must fit the label's own width. This is what the name without hyphens
        // tries, as it has to be broken inside a word.
        EXPECT_LE(headline->get_layout()->get_pixel_logical_extents().get_width(), headline->get_width());

        auto* text = wholeErrorText(error);
        ASSERT_NE(text, nullptr);
        // The explanation has the height its lines need at the width it is given.
        int minimum = 0, natural = 0, ignored = 0;
        // Asks how high the label wants to be at the width it has now. The baselines are not
        // needed, so one variable takes both. If three lines of 20 pixels need 60, a label given
        // 40 fails the check below.
        text->measure(Gtk::Orientation::VERTICAL, text->get_width(), minimum, natural, ignored, ignored);
        EXPECT_GE(text->get_height(), natural) << "the explanation's last line is cut";
        const auto textBounds = boundsIn(*text, *window);
        for (const char* label : {"Retry", "Open Another\u2026"}) {
            auto* button = shownButton(*screen, label);
            ASSERT_NE(button, nullptr) << label;
            const auto bounds = boundsIn(*button, *window);
            // The button's top may touch the text's bottom but not lie above it: text from 200
            // with a height of 60 needs the button at 260 or lower.
            EXPECT_GE(bounds.get_y(), textBounds.get_y() + textBounds.get_height()) << label << " covers the explanation";
            EXPECT_LE(bounds.get_y() + bounds.get_height(), window->get_height()) << label;
        }
        // The names have 70 and 59 characters, so the lengths keep the two pictures apart.
        screenshot("error-long-name-" + std::to_string(name.size()));
    }
}

TEST_F(ProgressScreenGuiTest, AnotherProjectNameRetitlesBothLayouts)
{
    // The screen was made for "shop", so finding "blog" shows that an update replaces the name
    // given at construction.
    show(StartupPhase::loadingPreview, std::nullopt, "blog");
    EXPECT_THAT(shownLabelTexts(*screen), ElementsAre("blog", "Loading preview..."));
    show(StartupPhase::loadingPreview, StartupError::devServerFailed("x"), "blog");
    // Checked again with an error, as the headline is built from the name separately from the
    // progress layout's title.
    EXPECT_THAT(shownLabelTexts(*screen), Contains("Couldn\u2019t open blog"));
}

// A project open in another window, or taken over by one, is no failure:
// the headline says where the project is, and the control that looks the
// default is the one focused, so Return presses it.
TEST_F(ProgressScreenGuiTest, WhereAnotherWindowHasTheProjectTheHeadlineSaysSoAndReturnPressesTheProminentControl)
{
    // `prominent` is the label of the button that should have the focus and answer Return.
    struct Case {
        const char* name;
        StartupError error;
        const char* headline;
        const char* prominent;
    };
    const Case cases[] = {
        { "open-elsewhere", StartupError::projectOpenElsewhere("This project is open in another Plivar window."),
          "shop Is Open in Another Window", "Show Other Window" },
        { "taken-over", StartupError::takenOver(), "shop Moved to Another Window", "Open Another\u2026" },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // A new window for each case, so the focus is the one the screen sets on opening and not
        // one left by the case before.
        reopen(720, 480, StartupPhase::loadingPreview, testCase.error);
        int shownOther = 0, tookOver = 0;
        // Set after `reopen`, which made a new screen without them. The first handler shows the
        // other window, the second takes the project over.
        screen->setOtherWindowHandlers([&] { ++shownOther; }, [&] { ++tookOver; });
        EXPECT_THAT(shownLabelTexts(*screen), Contains(testCase.headline));
        EXPECT_THAT(shownLabelTexts(*screen), Not(Contains("Couldn\u2019t open shop")));
        auto* prominent = shownButton(*screen, testCase.prominent);
        ASSERT_NE(prominent, nullptr);
        ASSERT_TRUE(prominent->has_css_class("suggested-action"));
        // Return goes to the focused widget, so this has to hold before the key is sent.
        EXPECT_EQ(window->get_focus(), prominent);

        // These two belong to the fixture and outlive a case, while the two counters above start
        // at zero in each, so the totals are saved first.
        const int selectionsBefore = selections, retriesBefore = retries;
        // Sends the key through the X server, as a user's keyboard would, so it arrives some time
        // later and has to be waited for.
        xdotool(*window, { "key", "Return" });
        // Any of the four counters ends the wait, the wrong one too, so that a misdirected press
        // is reported by the checks below and not as a timeout. In the first case one call makes
        // the sum 1, above the 0 before it.
        ASSERT_TRUE(iterateUntil([&] { return shownOther + tookOver + selections + retries > selectionsBefore + retriesBefore; }));
        // Gives a second, unwanted call time to arrive before the counts are compared.
        ASSERT_TRUE(waitForFrames(*window));
        if (std::string(testCase.prominent) == "Show Other Window")
            EXPECT_EQ(shownOther, 1);
        else
            EXPECT_EQ(selections, selectionsBefore + 1);
        // Return must not take the project from the other window in either case.
        EXPECT_EQ(tookOver, 0);
        EXPECT_EQ(retries, retriesBefore);
        screenshot(std::string("error-") + testCase.name);
    }
}

// Stands outside the fixture, whose `SetUp` would present the progress layout first; here the
// error is the first thing the window shows.
TEST(ProgressScreenFreshGuiTest, AnErrorShownAtOnceFocusesItsFirstControlNotItsText)
{
    ASSERT_TRUE(initDarkGtk()) << "no display; run under scripts/with-xvfb";
    auto* window = new Gtk::Window();
    window->set_default_size(720, 480);
    // The callbacks are empty, since nothing is pressed.
    auto* screen = Gtk::make_managed<ProgressScreen>("shop", StartupPhase::detectingProject, StartupError::nodeNotFound(),
                                                     [] {}, [] {}, std::make_shared<FakeURLOpener>());
    window->set_child(*screen);
    ASSERT_TRUE(presentAndSettle(*window));

    // A focused selectable label would select its whole text.
    EXPECT_EQ(window->get_focus(), shownButton(*screen, "Download Node.js"));
    for (auto* label : descendants<Gtk::Label>(*screen)) {
        int start = 0, end = 0;
        // Returns true where some text is selected, so each label has to report none.
        EXPECT_FALSE(label->get_selection_bounds(start, end)) << label->get_text();
    }
    // There is no fixture to clean up after this test, so it closes its own window.
    window->destroy();
    delete window;
}

} // namespace
} // namespace plivar
