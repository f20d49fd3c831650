/*
 * Tests the bridge through which an outside UI test drives the application, and the launch that
 * signs in to the preview by itself. A command envelope goes to AppState, which runs scripts in
 * the canvas page, waits where needed and answers with a response envelope that carries a page
 * snapshot. Most tests hand the command over directly; the last ones pass it through request and
 * response files, and others start a configured launch with credentials. The page is played by two
 * fixture members, a snapshot and a script handler, and a fake clock runs the time-outs. Log
 * entries are picked out by command id or from a remembered byte offset.
 */
#include "AppStateTestHarness.hpp"
#include "DiagnosticLogFile.hpp"

#include "Fakes/FakeCanvasScriptEvaluator.hpp"
#include "Fakes/TestEnvironment.hpp"
#include "Plivar/Automation/PreviewSignIn.hpp"
#include "Plivar/Automation/UITestPageScripts.hpp"
#include "Plivar/Canvas/CanvasCommand.hpp"
#include "Plivar/Engine/ChildEnvironment.hpp"
#include "Plivar/Models/EngineError.hpp"
#include "PlivarAutomationSupport/ChaosDiagnosticsLogger.hpp"
#include "PlivarAutomationSupport/UITestLaunchConfiguration.hpp"
#include "Support/AtomicFile.hpp"

#include <gmock/gmock.h>

#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>

#include <filesystem>

namespace plivar {
namespace {

using namespace app_state_test;
using namespace std::chrono_literals;
using testing::HasSubstr;
using testing::Not;

// Events of one category about one command id.
std::vector<ChaosDiagnosticEvent> eventsFor(const std::string& category, const std::string& id)
{
    std::vector<ChaosDiagnosticEvent> found;
    for (auto& event : diagnosticEvents()) {
        // An event without an id is passed over, so the lookup result is tested before its value
        // is read.
        const auto named = event.metadata.find("id");
        if (event.category == category && named != event.metadata.end() && named->second == id)
            found.push_back(std::move(event));
    }
    return found;
}

// Builds the engine's reply to a class parse. The text colour is given separately from the raw
// list and not derived from it, so a test has to keep the two in agreement.
ParsedTailwindClasses classes(std::vector<std::string> raw, std::optional<std::string> textColor)
{
    ParsedTailwindClasses parsed;
    parsed.raw = std::move(raw);
    parsed.colors.text = std::move(textColor);
    return parsed;
}

mode_t permissions(const std::string& path)
{
    // Zeroed, so that a failed stat() reports the failure and then returns 0 and not leftover
    // memory.
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    // Drops the file type and keeps the permission bits with setuid, setgid and sticky: a regular
    // file's 0100600 becomes 0600.
    return status.st_mode & 07777;
}

// Fixture for commands run against the fake page. A test sets `shown` and `onScript` to say what
// the page is like, then calls execute() or one of AppState's own functions. Both members are read
// whenever a script arrives, so changing them during a test changes the page from the next script
// on.
class UITestBridgeTest : public AppStateEditingTest {
protected:
    UITestBridgeTest()
    {
        page->responder = [this](const FakeCanvasScriptEvaluator::Evaluation& evaluation) {
            return answer(evaluation.script);
        };
    }

    // The canvas page: its snapshot, and what the label scripts find.
    CanvasScriptResult answer(const std::string& script)
    {
        // The snapshot script is answered before onScript is asked, so a handler that answers
        // everything with null or an error does not break the snapshot. The page returns its
        // snapshot as JSON text, hence a JSON string that itself contains JSON.
        if (script == PreviewSignIn::canvasPageSnapshotScript())
            return CanvasScriptResult::success(nlohmann::json(toJson(shown).dump()));
        if (onScript)
            return onScript(script);
        return {};
    }

    // Connects the page and returns the application in one step. execute() goes through here for
    // every command, so a test needs it directly only when it calls AppState without a command.
    AppState& attached()
    {
        app().setCanvasWebView(nullptr, page);
        return app();
    }

    // A session whose development server runs at `devServer`.
    void openedProject()
    {
        enterLoadingPreview();
        sendEngineReady();
        renderFirstPage();
        // Lets whatever the three steps before it have posted finish, so that a command sent next
        // meets a session at rest.
        runPendingEvents();
    }

    UITestBridgeResponseEnvelope execute(UITestBridgeCommandEnvelope command)
    {
        // The fake clock is passed along so that a command's waiting and its time-out go by
        // without real time passing.
        return runUntilComplete(attached().executeUITestBridgeCommand(std::move(command)), clock);
    }

    // Scripts other than the page snapshot.
    std::vector<std::string> actionScripts() const
    {
        // A command reads the page for its answer even when it fails, so the snapshot script is
        // left out here. An empty list then means that nothing was done to the page.
        std::vector<std::string> scripts;
        for (const auto& script : page->scripts())
            if (script != PreviewSignIn::canvasPageSnapshotScript())
                scripts.push_back(script);
        return scripts;
    }

    // Plays the runtime's report of a selection. The inspector has the class names parsed by the
    // engine while the events run, so a test that relies on the result sets parseClassesReplies
    // first.
    void selectElement(const std::string& domId, const std::string& oid, const std::string& className)
    {
        auto message = elementMessage("elementSelected", domId, oid);
        message.className = className;
        app().handleBridgeMessage(message);
        runPendingEvents();
    }

    // Reads the application's copy of the class names, not the page's; the page side of an edit
    // shows only in the scripts sent.
    std::optional<std::string> selectedClassName()
    {
        const auto& element = app().selectionStore().selectedElement();
        return element ? element->className : std::nullopt;
    }

    std::shared_ptr<FakeCanvasScriptEvaluator> page = std::make_shared<FakeCanvasScriptEvaluator>();
    UITestCanvasPageSnapshot shown {.href = "http://localhost:3000/", .pathname = "/", .headingText = "Overview"};
    // While empty, scripts other than the snapshot get a default result.
    std::function<CanvasScriptResult(const std::string&)> onScript;
};

// -- Executing commands --------------------------------------------------------------------------

TEST_F(UITestBridgeTest, SnapshotAnswersWithItsIdAndThePage)
{
    const auto response = execute({.id = "snap-1", .type = UITestBridgeCommandType::snapshot});
    // The whole envelope is compared, so an error or a matched label on a plain snapshot would
    // fail the test as well.
    EXPECT_EQ(response, (UITestBridgeResponseEnvelope {.id = "snap-1", .ok = true, .snapshot = shown}));

    const auto logged = eventsFor("ui-test.bridge.command", "snap-1");
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].message, "snapshot");
    EXPECT_EQ(logged[0].metadata, (std::map<std::string, std::string> {{"id", "snap-1"}}));
}

TEST_F(UITestBridgeTest, LogsTheCommandsFieldsButNeverCredentialsOrTimeouts)
{
    // Fills in the optional fields together, so that the exact comparison below shows which of
    // them are logged. Besides the credentials and the time-out, the option labels are absent. A
    // settlePreview of false still appears, because it was given.
    execute({.id = "log-1",
             .type = UITestBridgeCommandType::click,
             .path = "/p",
             .labels = std::vector<std::string> {"Save", "Done"},
             .value = "v",
             .optionLabels = std::vector<std::string> {"Opt"},
             .email = "who@example.test",
             .password = "never-logged",
             .settlePreview = false,
             .timeoutSeconds = 3});
    execute({.id = "log-2", .type = UITestBridgeCommandType::select, .labels = std::vector<std::string> {}});

    const auto first = eventsFor("ui-test.bridge.command", "log-1");
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].message, "click");
    EXPECT_EQ(first[0].metadata, (std::map<std::string, std::string> {
                                     {"id", "log-1"},
                                     {"path", "/p"},
                                     {"labels", "Save,Done"},
                                     {"value", "v"},
                                     {"settlePreview", "false"},
                                 }));
    const auto second = eventsFor("ui-test.bridge.command", "log-2");
    ASSERT_EQ(second.size(), 1u);
    // The key has to be there: at() would throw if an empty list were treated like an absent one.
    EXPECT_EQ(second[0].metadata.at("labels"), "") << "an empty list is logged as an empty text";
}

TEST_F(UITestBridgeTest, MissingFieldsAnswerTheirTextsWithoutActingOnThePage)
{
    using T = UITestBridgeCommandType;
    const std::vector<std::string> some {"Save"};
    const std::vector<std::string> none {};
    struct Case {
        UITestBridgeCommandEnvelope command;
        std::string error;
    };
    // The rows cover fields that are absent and fields that are present but hold nothing: an empty
    // label list, or a colour made only of white space, counts as missing. Login needs both
    // credentials, and setText and chooseOption need both of their fields.
    const std::vector<Case> cases {
        {{.type = T::login, .password = "pw"}, "Missing login credentials for bridge command"},
        {{.type = T::login, .email = "a@b.test"}, "Missing login credentials for bridge command"},
        {{.type = T::select}, "Missing element labels for select command"},
        {{.type = T::select, .labels = none}, "Missing element labels for select command"},
        {{.type = T::click, .labels = none}, "Missing element labels for click command"},
        {{.type = T::applyTextColor}, "Missing text color utility for applyTextColor command"},
        {{.type = T::applyTextColor, .value = " \t\n "}, "Missing text color utility for applyTextColor command"},
        {{.type = T::setText, .value = "x"}, "Missing field labels or value for setText command"},
        {{.type = T::setText, .labels = some}, "Missing field labels or value for setText command"},
        {{.type = T::chooseOption, .optionLabels = some}, "Missing trigger labels or option labels for chooseOption command"},
        {{.type = T::chooseOption, .labels = some, .optionLabels = none},
         "Missing trigger labels or option labels for chooseOption command"},
    };
    int index = 0;
    // Taken by value because the row gets its id here. Ids such as "missing-0" and "missing-1"
    // differ, so the failure event found below belongs to this row and no other.
    for (auto c : cases) {
        c.command.id = "missing-" + std::to_string(index++);
        SCOPED_TRACE(c.command.id + " " + c.error);
        const auto response = execute(c.command);
        EXPECT_FALSE(response.ok);
        EXPECT_EQ(response.error, c.error);
        EXPECT_FALSE(response.matchedLabel);
        EXPECT_EQ(response.snapshot, shown) << "a failure still reports the page";
        // A command that cannot be run is logged as a failure exactly once, with the answer's own
        // text and the command's type.
        const auto failures = eventsFor("ui-test.bridge.command-failed", c.command.id);
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_EQ(failures[0].message, c.error);
        EXPECT_EQ(failures[0].metadata.at("type"), toString(c.command.type));
    }
    EXPECT_TRUE(actionScripts().empty()) << "no check failure touches the page";
}

// Finding nothing is an ordinary answer of a command that did run: the response is not ok, but no
// failure event is logged, unlike for a command with missing fields.
TEST_F(UITestBridgeTest, UnmatchedLabelsAnswerWithoutAFailureEvent)
{
    using T = UITestBridgeCommandType;
    // The page finds nothing, except the menu that opens the options.
    onScript = [](const std::string& script) {
        // Lets chooseOption get past its trigger, so that the last row fails at the options and
        // names their labels, not the trigger's.
        if (script == UITestPageScripts::clickElement({"Menu"}))
            return CanvasScriptResult::success(nlohmann::json("menu"));
        return CanvasScriptResult::success(nlohmann::json(nullptr));
    };
    const std::vector<std::string> labels {"Save", "Cancel"};
    struct Case {
        UITestBridgeCommandEnvelope command;
        std::string error;
    };
    // The setText row passes an empty value, which is a value and gets as far as the page. The
    // chooseOption row is limited to one second, since it keeps looking for its options until the
    // time is up.
    const std::vector<Case> cases {
        {{.id = "nomatch-select", .type = T::select, .labels = labels},
         "No visible preview element matched labels: Save, Cancel"},
        {{.id = "nomatch-click", .type = T::click, .labels = labels},
         "No visible preview element matched labels: Save, Cancel"},
        {{.id = "nomatch-set", .type = T::setText, .labels = labels, .value = ""},
         "No visible editable preview field matched labels: Save, Cancel"},
        {{.id = "nomatch-option", .type = T::chooseOption, .labels = std::vector<std::string> {"Menu"},
          .optionLabels = std::vector<std::string> {"Weekly", "Monthly"}, .timeoutSeconds = 1},
         "Could not select any preview option matching labels: Weekly, Monthly"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command.id);
        const auto response = execute(c.command);
        EXPECT_FALSE(response.ok);
        EXPECT_EQ(response.error, c.error);
        EXPECT_EQ(response.snapshot, shown);
        EXPECT_TRUE(eventsFor("ui-test.bridge.command-failed", c.command.id).empty());
    }
}

TEST_F(UITestBridgeTest, MatchedCommandsAnswerTheElementsOwnLabel)
{
    // Scripts are compared as a whole, so a branch is taken only when the labels arrived
    // unchanged. The answers are in lower case, unlike the labels asked for, which shows that the
    // response carries the page's label and not the command's.
    onScript = [](const std::string& script) {
        if (script == UITestPageScripts::selectElement({"Save Changes"}))
            return CanvasScriptResult::success(nlohmann::json("save changes"));
        if (script == UITestPageScripts::setTextValue({"Email"}, ""))
            return CanvasScriptResult::success(nlohmann::json("email"));
        if (script == UITestPageScripts::clickElement({"Menu"}))
            return CanvasScriptResult::success(nlohmann::json("menu"));
        if (script == UITestPageScripts::chooseOption({"Weekly"}))
            return CanvasScriptResult::success(nlohmann::json("weekly"));
        return CanvasScriptResult::success(nlohmann::json(nullptr));
    };
    using T = UITestBridgeCommandType;
    const auto select = execute({.id = "m1", .type = T::select, .labels = std::vector<std::string> {"Save Changes"}});
    EXPECT_TRUE(select.ok);
    EXPECT_EQ(select.matchedLabel, "save changes");
    EXPECT_EQ(select.snapshot, shown);

    const auto typed = execute({.id = "m2", .type = T::setText, .labels = std::vector<std::string> {"Email"}, .value = ""});
    EXPECT_TRUE(typed.ok) << "an empty text is a value";
    EXPECT_EQ(typed.matchedLabel, "email");

    const auto chosen = execute({.id = "m3", .type = T::chooseOption, .labels = std::vector<std::string> {"Menu"},
                                 .optionLabels = std::vector<std::string> {"Weekly"}});
    EXPECT_TRUE(chosen.ok);
    EXPECT_EQ(chosen.matchedLabel, "weekly") << "the option's label, not the trigger's";
}

TEST_F(UITestBridgeTest, ChoosingAnOptionClicksTheTriggerFirstAndPollsOnlyWithTimeLeft)
{
    attached();
    // No trigger: nothing else runs.
    onScript = [](const std::string&) { return CanvasScriptResult::success(nlohmann::json(nullptr)); };
    // Five seconds are allowed, yet the trigger is tried once and the options not at all: without
    // an opened menu there is nothing to wait for.
    EXPECT_FALSE(runUntilComplete(app().uiTestChooseCanvasOption({"Menu"}, {"Weekly"}, 5), clock));
    EXPECT_EQ(actionScripts(), (std::vector<std::string> {UITestPageScripts::clickElement({"Menu"})}));

    // A trigger but no time: the options are never looked for.
    page->clearEvaluations();
    onScript = [](const std::string& script) {
        // The second branch turns into a JSON null, the page's answer when no label matches.
        return CanvasScriptResult::success(
            nlohmann::json(script == UITestPageScripts::clickElement({"Menu"}) ? nlohmann::json("menu") : nullptr));
    };
    EXPECT_FALSE(runUntilComplete(app().uiTestChooseCanvasOption({"Menu"}, {"Weekly"}, 0), clock));
    EXPECT_EQ(actionScripts(), (std::vector<std::string> {UITestPageScripts::clickElement({"Menu"})}));

    // A script error in the page is passed on.
    onScript = [](const std::string&) { return CanvasScriptResult::failure("ReferenceError: boom"); };
    // Called on AppState directly, the failure arrives as an exception and not as a response
    // envelope.
    EXPECT_THROW(runUntilComplete(app().uiTestClickCanvasElement({"Menu"}), clock), CanvasScriptError);
}

TEST_F(UITestBridgeTest, NavigateOpensTheNormalisedRouteAndWaitsForIt)
{
    using T = UITestBridgeCommandType;
    // The path is given without its slash and named with it in the error, so it is normalised
    // before the address is built.
    const auto early = execute({.id = "nav-0", .type = T::navigate, .path = "dashboard"});
    EXPECT_EQ(early.error, "Could not build preview URL for /dashboard") << "no development server yet";

    openedProject();
    // Set before the command, so that the wait finds the page at its target. A full address is cut
    // down to its path, and its query goes too: "?tab=2" is not in the requested address. A plain
    // path like the next one keeps its query.
    shown.pathname = "/settings/profile";
    const auto response = execute({.id = "nav-1", .type = T::navigate,
                                   .path = "http://localhost:3000/settings/profile?tab=2"});
    EXPECT_TRUE(response.ok) << response.error.value_or("");
    EXPECT_EQ(session().requestedPreviewURL(), "http://localhost:3000/settings/profile");

    // The fake page still reports /settings/profile, so the route is not reached and the five
    // seconds run out.
    const auto stuck = execute({.id = "nav-2", .type = T::navigate, .path = "/search?q=a", .timeoutSeconds = 5});
    EXPECT_EQ(session().requestedPreviewURL(), "http://localhost:3000/search?q=a") << "the location is opened";
    EXPECT_EQ(stuck.error, "Timed out waiting for preview route /search?q=a")
        << "but only the page's pathname is compared";
    EXPECT_EQ(eventsFor("ui-test.bridge.command-failed", "nav-2").size(), 1u);

    // A time-out of 0 leaves no time to wait but does not prevent the start: the address is
    // requested and the answer is the time-out.
    const auto immediate = execute({.id = "nav-3", .type = T::navigate, .path = "/elsewhere", .timeoutSeconds = 0});
    EXPECT_EQ(immediate.error, "Timed out waiting for preview route /elsewhere");
    EXPECT_EQ(session().requestedPreviewURL(), "http://localhost:3000/elsewhere") << "the navigation stays started";
}

TEST_F(UITestBridgeTest, ClickWithSettleAnswersOnceThePreviewIsIdle)
{
    openedProject();
    onScript = [](const std::string& script) {
        return CanvasScriptResult::success(
            nlohmann::json(script == UITestPageScripts::clickElement({"Next"}) ? nlohmann::json("next") : nullptr));
    };
    // An idle preview lets the wait after the click end at once. The run below gets no clock, so
    // nothing moves fake time forward on its behalf.
    session().setPreviewLoading(false);
    // Answered without the pause: no timer has to pass.
    const auto idle = runUntilComplete(attached().executeUITestBridgeCommand(
        {.id = "click-1", .type = UITestBridgeCommandType::click, .labels = std::vector<std::string> {"Next"},
         .settlePreview = true}));
    EXPECT_TRUE(idle.ok);
    EXPECT_EQ(idle.matchedLabel, "next");

    // A preview that stays busy makes the settle fail. The click itself found "next", but the
    // response then carries the time-out alone, without the label.
    session().setPreviewLoading(true);
    const auto busy = execute({.id = "click-2", .type = UITestBridgeCommandType::click,
                               .labels = std::vector<std::string> {"Next"}, .settlePreview = true, .timeoutSeconds = 0});
    EXPECT_EQ(busy.error, "Timed out waiting for preview settle after click");
    EXPECT_FALSE(busy.matchedLabel);
}

TEST_F(UITestBridgeTest, ExecutorOutlivingTheRootObjectAnswersThatItIsGone)
{
    // The executor is taken while the root object lives and called after its end. It has to notice
    // this by itself and answer with the command's id and an error, since whoever sent the command
    // still waits for a response.
    auto executor = app().uiTestBridgeCommandExecutor();
    appState.reset();
    const auto response = runUntilComplete(executor({.id = "late", .type = UITestBridgeCommandType::snapshot}));
    EXPECT_EQ(response, (UITestBridgeResponseEnvelope {.id = "late", .ok = false,
                                                       .error = "UI test bridge lost its app state"}));
}

// -- Page scripts ------------------------------------------------------------------------------

// What a test hands in reaches the page only as a JSON literal: no value can
// end its string, add code or change a selector.
TEST(UITestPageScriptsTest, OutsideValuesEnterOnlyAsJsonLiterals)
{
    // Holds what could end a string or a statement early: both kinds of quote, brackets, U+2028, a
    // closing script tag and a backslash at the very end, which would swallow a closing quote
    // written after it.
    const std::string hostile = "x'\"]); window.hacked = 1; //\u2028</script>\\";
    const std::vector<std::string> labels {hostile, "Plain"};
    // Pairs each script with the literals it must contain, either as a list of labels or in the
    // declaration that takes the value.
    const std::vector<std::pair<std::string, std::vector<std::string>>> scripts {
        {UITestPageScripts::selectElement(labels), {UITestPageScripts::literal(labels)}},
        {UITestPageScripts::clickElement(labels), {UITestPageScripts::literal(labels)}},
        {UITestPageScripts::setTextValue(labels, hostile),
         {UITestPageScripts::literal(labels), "const nextValue = " + UITestPageScripts::literal(hostile) + ";"}},
        {UITestPageScripts::chooseOption(labels), {UITestPageScripts::literal(labels)}},
        {UITestPageScripts::selectElementByOid(hostile), {"const targetOID = " + UITestPageScripts::literal(hostile) + ";"}},
        {UITestPageScripts::textColorClassCandidates(hostile),
         {"const targetOID = " + UITestPageScripts::literal(hostile) + ";"}},
        {UITestPageScripts::submitPasswordLogin(hostile, hostile, "http://localhost:3000"),
         {"const emailValue = " + UITestPageScripts::literal(hostile) + ";",
          "const passwordValue = " + UITestPageScripts::literal(hostile) + ";"}},
    };
    // Traced by hand: the double quote and the backslash get a backslash, and U+2028 turns into an
    // escape. The single quote stays as it is, because the literal is enclosed in double quotes.
    EXPECT_EQ(UITestPageScripts::literal(hostile), "\"x'\\\"]); window.hacked = 1; //\\u2028</script>\\\\\"");
    for (const auto& [script, literals] : scripts) {
        // A script is one immediately called function, so its constants stay out of the page's
        // global scope and its return value is the script's answer.
        EXPECT_TRUE(script.starts_with("(() => {"));
        EXPECT_TRUE(script.ends_with("})()"));
        // Looks for the raw text, which must not occur anywhere, not even next to a correct
        // literal.
        EXPECT_THAT(script, Not(HasSubstr(hostile)));
        EXPECT_THAT(script, Not(HasSubstr("window.hacked = 1; //\u2028")));
        for (const auto& literal : literals)
            EXPECT_THAT(script, HasSubstr(literal));
    }
}

// Every script must at least be JavaScript, whatever the values; checked
// with Node.js when it is installed.
TEST(UITestPageScriptsTest, ScriptsParseAsJavaScript)
{
    gchar* node = g_find_program_in_path("node");
    if (!node)
        GTEST_SKIP() << testing_support::missingEnvironment("node is not installed");
    // GLib returns an allocated string, so the path is copied and the original freed before
    // anything below can leave the test.
    const std::string nodePath = node;
    g_free(node);
    TempDirectory directory;
    // Adds the characters special to template literals, a backtick and "${", and a real line
    // break, which a quoted JavaScript string cannot contain.
    const std::string hostile = "a'b\"c`${d}\\\n\u2028e";
    const std::vector<std::string> scripts {
        UITestPageScripts::selectElement({hostile}),
        UITestPageScripts::clickElement({hostile}),
        UITestPageScripts::setTextValue({hostile}, hostile),
        UITestPageScripts::chooseOption({hostile}),
        UITestPageScripts::selectElementByOid(hostile),
        UITestPageScripts::textColorClassCandidates(hostile),
        UITestPageScripts::submitPasswordLogin(hostile, hostile, "http://localhost:3000"),
    };
    for (std::size_t index = 0; index < scripts.size(); ++index) {
        const auto file = directory.filePath("script" + std::to_string(index) + ".js");
        writeFileAtomically(file, scripts[index] + ";\n");
        // --check makes Node.js parse the file without running it, so no browser objects are
        // needed. The list ends in a null pointer, as g_spawn_sync() requires.
        const gchar* argv[] = {nodePath.c_str(), "--check", file.c_str(), nullptr};
        gint status = 0;
        gchar* errors = nullptr;
        // Success here means only that the process could be run. Whether the script parsed is in
        // the exit status, tested next, and what Node.js wrote to its error output becomes the
        // failure message. That buffer is allocated by GLib and freed in this loop.
        ASSERT_TRUE(g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_STDOUT_TO_DEV_NULL, nullptr,
                                 nullptr, nullptr, &errors, &status, nullptr));
        EXPECT_TRUE(g_spawn_check_wait_status(status, nullptr)) << index << ": " << (errors ? errors : "");
        g_free(errors);
    }
}

TEST_F(UITestBridgeTest, SelectingByOidWaitsForTheSelectionToArrive)
{
    attached();
    app().handleBridgeMessage(pageTree());
    const auto byOid = UITestPageScripts::selectElementByOid("s1");
    // The runtime selects the element and reports it a turn later.
    onScript = [this, byOid](const std::string& script) {
        if (script != byOid)
            return CanvasScriptResult {};
        // Posted rather than called, so the script answers true before the selection exists. The
        // command must therefore wait for the selection store to show s1 and not return on the
        // page's answer alone.
        postToMainContext([this] { selectElement("dom-1", "s1", "p-4"); });
        return CanvasScriptResult::success(nlohmann::json(true));
    };
    EXPECT_TRUE(runUntilComplete(app().uiTestSelectCanvasElement(std::string("s1"), 2.0), clock));
    EXPECT_EQ(app().selectionStore().selectedOid(), "s1");

    // A page error or any answer but true is a plain false.
    for (const auto& result : {CanvasScriptResult::failure("SyntaxError"), CanvasScriptResult::success("true"),
                               CanvasScriptResult::success(nlohmann::json(false))}) {
        // One of the results is the text "true" and not the boolean; it must not count as success.
        // The lambda copies the result, so it does not depend on the loop variable.
        onScript = [result](const std::string&) { return result; };
        EXPECT_FALSE(runUntilComplete(app().uiTestSelectCanvasElement(std::string("p1"), 2.0), clock));
    }
}

// -- Text colour --------------------------------------------------------------------------------

TEST_F(UITestBridgeTest, ApplyRebuildsTheClassesTheElementHasNowNotTheInspectorsOlderCopy)
{
    // Replies are tied to exact class strings. The three here are what the inspector saw, what the
    // page has now and what the edit leaves, so a reply is there for each stage of the command.
    engine->parseClassesReplies.answerFor("text-sm text-gray-900", classes({"text-sm", "text-gray-900"}, "gray-900"));
    engine->parseClassesReplies.answerFor("text-sm font-bold text-blue-500",
                                          classes({"text-sm", "font-bold", "text-blue-500"}, "blue-500"));
    engine->parseClassesReplies.answerFor("text-sm text-red-500 font-bold",
                                          classes({"text-sm", "text-red-500", "font-bold"}, "red-500"));
    engine->applyEditReplies.answer(EditResult {.ok = true});
    session().prepareForProjectOpen(PLIVAR_FIXTURE_WORKSPACE);
    attached();
    app().handleBridgeMessage(pageTree());
    selectElement("dom-2", "p1", "text-sm text-gray-900");
    // Confirms that the inspector holds the older copy, with gray-900. Without that the test could
    // pass while never facing two differing lists.
    const auto* inspected = app().selectionStore().inspectorStore().snapshot().parsedClassesState.resolvedValue();
    ASSERT_TRUE(inspected && *inspected);
    ASSERT_EQ((*inspected)->colors.text, "gray-900");

    // Meanwhile the page re-rendered the element with other classes.
    const auto liveClass = CanvasCommand::className("dom-2").script();
    // The page now reports bold and blue, which the inspector has not seen.
    onScript = [liveClass](const std::string& script) {
        if (script == liveClass)
            return CanvasScriptResult::success(nlohmann::json("text-sm font-bold text-blue-500"));
        return CanvasScriptResult {};
    };
    const auto response = execute({.id = "apply-1", .type = UITestBridgeCommandType::applyTextColor,
                                   .value = "  red-500 \n"});
    EXPECT_TRUE(response.ok) << response.error.value_or("");
    // The live list is "text-sm font-bold text-blue-500". The blue goes, the bold unknown to the
    // inspector survives, and red is the only text colour left. Starting from the inspector's
    // copy, the bold would have been lost.
    EXPECT_EQ(selectedClassName(), "text-sm text-red-500 font-bold");
    // The application's copy and the page must agree, so the same list has to have been sent to
    // the element too.
    EXPECT_THAT(page->scripts(), testing::Contains(CanvasCommand::setClassName("dom-2", "text-sm text-red-500 font-bold").script()));
    // The answer came once the engine had saved the edit.
    EXPECT_EQ(queued(), 0u);
    // One command makes one save, and it has happened by the time the response is given.
    ASSERT_EQ(engine->callsTo("applyEdit").size(), 1u);
}

TEST_F(UITestBridgeTest, TextColorCommandsAnswerWithTheOutcomeOfTheSaveTheyAskedFor)
{
    engine->parseClassesReplies.answerFor("p-2 text-gray-900", classes({"p-2", "text-gray-900"}, "gray-900"));
    engine->parseClassesReplies.answerFor("p-2 text-red-500", classes({"p-2", "text-red-500"}, "red-500"));
    engine->parseClassesReplies.answerFor("p-2 text-blue-500", classes({"p-2", "text-blue-500"}, "blue-500"));
    // Set without a count, so every save fails until another reply is set further down.
    engine->applyEditReplies.fail(EngineError::apiError("The element moved; reload the page."));
    session().prepareForProjectOpen(PLIVAR_FIXTURE_WORKSPACE);
    attached();
    app().handleBridgeMessage(pageTree());
    selectElement("dom-2", "p1", "p-2 text-gray-900");

    // The engine refuses the save.
    const auto refused = execute({.id = "apply-refused", .type = UITestBridgeCommandType::applyTextColor,
                                  .value = "red-500"});
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.error,
              "Text color utility red-500 was not saved. Auto-save failed: The element moved; reload the page.");
    // The edit is not thrown away on refusal: it is remembered as failed and stays in the queue,
    // which is why the next command finds one edit ahead of its own.
    ASSERT_TRUE(app().editingStore().failedEdit());
    EXPECT_EQ(queued(), 1u);

    // Behind the refused edit nothing is saved, whatever the engine would say now.
    engine->applyEditReplies.answer(EditResult {.ok = true});
    // The next save fails and those after it would succeed. Blue could therefore be reported as
    // saved only if the queue went past the refused red edit.
    engine->applyEditReplies.failNext(EngineError::apiError("The element moved; reload the page."));
    const auto blocked = execute({.id = "apply-blocked", .type = UITestBridgeCommandType::applyTextColor,
                                  .value = "blue-500"});
    EXPECT_EQ(blocked.error,
              "Text color utility blue-500 was not saved. Auto-save failed: The element moved; reload the page.");
    // Red and blue both wait now, in the order in which they were asked for.
    EXPECT_EQ(queued(), 2u);

}

TEST_F(UITestBridgeTest, TextColorCommandWithoutAProjectToSaveInSaysSoAfterTheSaveRun)
{
    engine->parseClassesReplies.answerFor("p-2 text-gray-900", classes({"p-2", "text-gray-900"}, "gray-900"));
    engine->parseClassesReplies.answerFor("p-2 text-red-500", classes({"p-2", "text-red-500"}, "red-500"));
    attached();
    app().handleBridgeMessage(pageTree());
    selectElement("dom-2", "p1", "p-2 text-gray-900");

    // Time is taken from the fake clock. The command may wait 60 seconds, so an answer within 10
    // shows that it came from the end of the save run.
    const auto started = clock.now();
    const auto response = execute({.id = "apply-nowhere", .type = UITestBridgeCommandType::applyTextColor,
                                   .value = "red-500", .timeoutSeconds = 60});
    EXPECT_EQ(response.error, "Text color utility red-500 was not saved. No project is open to save it in.");
    EXPECT_LT(clock.now() - started, std::chrono::seconds(10)) << "answered after the save run, not at the deadline";
    // No project was opened in this test, so the change ends before the engine is asked to write
    // anything.
    EXPECT_TRUE(engine->callsTo("applyEdit").empty());
}

TEST_F(UITestBridgeTest, ApplyWithTheInspectorCurrentReplacesItsColourWithoutAskingTheEngine)
{
    engine->parseClassesReplies.answerFor("p-2 text-gray-900", classes({"p-2", "text-gray-900"}, "gray-900"));
    engine->parseClassesReplies.answerFor("p-2 text-red-500", classes({"p-2", "text-red-500"}, "red-500"));
    attached();
    app().handleBridgeMessage(pageTree());
    selectElement("dom-2", "p1", "p-2 text-gray-900");

    // The inspector's parse supplies the colour to replace: in "p-2 text-gray-900" the grey gives
    // way to red, and p-2 stays.
    EXPECT_TRUE(runUntilComplete(app().uiTestApplySelectedTextColorUtility("red-500", 6), clock));
    EXPECT_EQ(selectedClassName(), "p-2 text-red-500");
    runPendingEvents();
    // Only the inspector classified the old classes, once, when it was selected.
    std::vector<std::string> parsed;
    for (const auto& call : engine->callsTo("parseClasses"))
        parsed.push_back(call.arguments.at(0));
    // A command that had the old classes parsed again for itself would bring this count to 2.
    EXPECT_EQ(std::count(parsed.begin(), parsed.end(), "p-2 text-gray-900"), 1);
}

TEST_F(UITestBridgeTest, ApplyWithoutASelectionGivesUpAtItsDeadline)
{
    // Nothing is selected, so the command waits for its one second and gives up. The colour in the
    // error is the trimmed one, without the blank and the line break it was sent with.
    const auto response = execute({.id = "apply-none", .type = UITestBridgeCommandType::applyTextColor,
                                   .value = " red-500\n", .timeoutSeconds = 1});
    EXPECT_EQ(response.error, "Could not apply text color utility red-500 to the current selection");
    // Like a label that matches nothing, this is an answer and not a failure event.
    EXPECT_TRUE(eventsFor("ui-test.bridge.command-failed", "apply-none").empty());
    EXPECT_EQ(queued(), 0u);

    // Without time neither function makes its first attempt, so the page sees no script from them.
    EXPECT_FALSE(runUntilComplete(app().uiTestApplySelectedTextColorUtility("red-500", 0), clock));
    EXPECT_FALSE(runUntilComplete(app().uiTestClearSelectedTextColorClass(0), clock));
    EXPECT_TRUE(actionScripts().empty()) << "a timeout of 0 does not act";
}

TEST_F(UITestBridgeTest, ClearIgnoresAStaleColourAndTakesItFromTheNearestAncestor)
{
    // The inspector last saw the paragraph with a text colour it no longer has.
    engine->parseClassesReplies.answerFor("p-2 text-gray-900", classes({"p-2", "text-gray-900"}, "gray-900"));
    // The live class list parses to no text colour at all, which is what sends the command on to
    // the ancestors.
    engine->parseClassesReplies.answerFor("p-2", classes({"p-2"}, std::nullopt));
    engine->parseClassesReplies.answerFor("text-red-500 p-4 text-red-500", classes({"text-red-500", "p-4", "text-red-500"}, "red-500"));
    engine->parseClassesReplies.answerFor("p-4", classes({"p-4"}, std::nullopt));
    engine->applyEditReplies.answer(EditResult {.ok = true});
    session().prepareForProjectOpen(PLIVAR_FIXTURE_WORKSPACE);
    attached();
    app().handleBridgeMessage(pageTree());
    selectElement("dom-2", "p1", "p-2 text-gray-900");

    // The three scripts expected on the way: read the element's live classes, list it with its
    // ancestors and their classes, then select the ancestor that has the colour.
    const auto liveClass = CanvasCommand::className("dom-2").script();
    const auto candidates = UITestPageScripts::textColorClassCandidates("p1");
    const auto selectSection = UITestPageScripts::selectElementByOid("s1");
    onScript = [&](const std::string& script) {
        if (script == liveClass)
            return CanvasScriptResult::success(nlohmann::json("p-2"));
        // The list starts at the element itself and goes outwards. p1 has no text colour, so s1 is
        // the nearest that does. The unknown "extra" key must not make the list unreadable.
        if (script == candidates)
            return CanvasScriptResult::success(nlohmann::json(
                R"([{"oid":"p1","className":"p-2"},{"oid":"s1","className":"text-red-500 p-4 text-red-500","extra":1}])"));
        if (script == selectSection) {
            // The selection arrives a turn after the script's answer, so the class change has to
            // wait until s1 really is selected, or it would go to the paragraph.
            postToMainContext([this] { selectElement("dom-1", "s1", "text-red-500 p-4 text-red-500"); });
            return CanvasScriptResult::success(nlohmann::json(true));
        }
        return CanvasScriptResult {};
    };
    const auto response = execute({.id = "clear-1", .type = UITestBridgeCommandType::clearTextColor});
    EXPECT_TRUE(response.ok) << response.error.value_or("");
    EXPECT_EQ(app().selectionStore().selectedOid(), "s1");
    // From "text-red-500 p-4 text-red-500" only "p-4" remains; removing just the first match would
    // leave the text red.
    EXPECT_EQ(selectedClassName(), "p-4") << "every copy of the colour goes";
}

TEST_F(UITestBridgeTest, CandidatesDecodeOnlyAWellFormedList)
{
    attached();
    const auto script = UITestPageScripts::textColorClassCandidates("p1");
    // An empty list and no list are different results: "[]" decodes to an empty vector, while text
    // that does not decode, null and a script error give std::nullopt. An entry without its class
    // name makes the whole list count as undecodable.
    const std::vector<std::pair<CanvasScriptResult, std::optional<std::vector<AppState::UITestClassCandidate>>>> cases {
        {CanvasScriptResult::success(nlohmann::json(R"([{"oid":"p1","className":"a b"}])")),
         std::vector<AppState::UITestClassCandidate> {{"p1", "a b"}}},
        {CanvasScriptResult::success(nlohmann::json("[]")), std::vector<AppState::UITestClassCandidate> {}},
        {CanvasScriptResult::success(nlohmann::json(R"([{"oid":"p1"}])")), std::nullopt},
        {CanvasScriptResult::success(nlohmann::json("not json")), std::nullopt},
        {CanvasScriptResult::success(nlohmann::json(nullptr)), std::nullopt},
        {CanvasScriptResult::failure("TypeError"), std::nullopt},
    };
    for (const auto& [result, expected] : cases) {
        // Refers to this row's result, so the handler is set anew on each turn of the loop.
        onScript = [&](const std::string& evaluated) { return evaluated == script ? result : CanvasScriptResult {}; };
        EXPECT_EQ(runUntilComplete(app().uiTestTextColorClassCandidates("p1"), clock), expected);
    }
}

// -- Sign-in ------------------------------------------------------------------------------------

TEST_F(UITestBridgeTest, LoginWithoutTimeTriesNoSubmission)
{
    openedProject();
    // The email is empty but present, so the check for missing credentials lets it pass and the
    // answer comes from the sign-in itself. With no time left, that makes no attempt to submit.
    const auto response = execute({.id = "login-0", .type = UITestBridgeCommandType::login, .email = "",
                                   .password = "pw", .timeoutSeconds = 0});
    EXPECT_EQ(response.error, "Could not submit the password login form");
    EXPECT_TRUE(actionScripts().empty());
}

TEST_F(UITestBridgeTest, LoginSubmitsThenWaitsToLeaveTheLoginPage)
{
    openedProject();
    shown = {.href = "http://localhost:3000/login", .pathname = "/login", .hasEmailInput = true,
             .hasPasswordInput = true, .hasLoginSubmit = true};
    // Submitting moves the page: the next snapshot shows /home without any form field, which is
    // what the wait looks for.
    onScript = [this](const std::string&) {
        shown = {.href = "http://localhost:3000/home", .pathname = "/home"};
        return CanvasScriptResult::success(nlohmann::json(true));
    };
    const auto response = execute({.id = "login-1", .type = UITestBridgeCommandType::login, .email = "a@b.test",
                                   .password = "pw"});
    EXPECT_TRUE(response.ok) << response.error.value_or("");
    EXPECT_EQ(response.snapshot->pathname, "/home");

    // A page that keeps showing the form answers the route time-out.
    onScript = [](const std::string&) { return CanvasScriptResult::success(nlohmann::json(true)); };
    // This time the handler leaves the snapshot alone, so the form stays although the submission
    // reports success. Two seconds later the answer names the route and not the form.
    shown = {.pathname = "/login", .hasEmailInput = true, .hasPasswordInput = true, .hasLoginSubmit = true};
    const auto stuck = execute({.id = "login-2", .type = UITestBridgeCommandType::login, .path = "login",
                                .email = "a@b.test", .password = "pw", .timeoutSeconds = 2});
    EXPECT_EQ(stuck.error, "Timed out waiting for authenticated preview route");
}

TEST_F(UITestBridgeTest, ThePasswordNeverReachesTheLogTheEventsOrTheAnswer)
{
    // Contains quotes, a blank and a slash, so the raw, JSON and address forms differ. "Sesame" is
    // the same in all three, which makes it the word to search for at the end.
    const std::string password = "Sesame \"42\"/x";
    openedProject();
    // A page whose error quotes the script, as a syntax error would.
    onScript = [password](const std::string& script) {
        // Quotes the password twice, first as the script's escaped literal and then raw, so
        // masking only one form would leave the other in the message. substr() throws when the
        // searched text is absent, so this handler serves only the login script.
        return CanvasScriptResult::failure("SyntaxError near " + script.substr(script.find("const passwordValue")) + " "
                                           + password);
    };
    const auto failed = execute({.id = "secret-1", .type = UITestBridgeCommandType::login, .email = "a@b.test",
                                 .password = password});
    EXPECT_FALSE(failed.ok);
    ASSERT_TRUE(failed.error);
    EXPECT_THAT(*failed.error, HasSubstr("SyntaxError near"));
    EXPECT_THAT(*failed.error, HasSubstr("[redacted]"));

    // A sign-in whose form sent the password in the address.
    UITestLaunchConfiguration launch {.projectPath = "/p", .authEmail = "a@b.test", .authPassword = password};
    // Puts the form back on the page, because the launch's sign-in starts from a login page.
    shown = {.href = "http://localhost:3000/login", .pathname = "/login", .hasEmailInput = true,
             .hasPasswordInput = true, .hasLoginSubmit = true};
    onScript = [this](const std::string&) {
        shown = {.href = "http://localhost:3000/home?password=Sesame+%2242%22%2Fx", .pathname = "/home"};
        return CanvasScriptResult::success(nlohmann::json(true));
    };
    runUntilComplete(attached().previewSignIn().authenticateUITestSession(launch), clock);
    // Confirms that the address with the password really was reached. Otherwise its absence from
    // the logs below would mean little.
    EXPECT_EQ(session().currentPreviewURL(), "http://localhost:3000/home?password=Sesame+%2242%22%2Fx");

    auto responseText = toJson(failed).dump();
    // Collects the places a password might be copied to: the diagnostic log, the response as it
    // would be written, the preview's event log and the startup lines.
    std::vector<std::string> everywhere {diagnosticLogText(), responseText};
    for (const auto& line : session().previewEventLog())
        everywhere.push_back(line);
    for (const auto& line : session().startupActivityLines())
        everywhere.push_back(line);
    for (const auto& text : everywhere) {
        EXPECT_THAT(text, Not(HasSubstr("Sesame")));
    }
    // The failure was logged, so the searches above did not succeed merely because nothing had
    // been written.
    EXPECT_FALSE(eventsFor("ui-test.bridge.command-failed", "secret-1").empty());

    // Nor a child process: the launch's password variable is withheld.
    const auto child = childEnvironment(Environment {{"PLIVAR_UI_TEST_AUTH_PASSWORD", password},
                                                     {"PLIVAR_UI_TEST_BRIDGE_REQUEST", "/r"},
                                                     {"PLIVAR_UI_TEST_BRIDGE_RESPONSE", "/s"},
                                                     {"HOME", "/home/u"}});
    // The two bridge paths are withheld along with the password; an ordinary variable such as HOME
    // passes through.
    EXPECT_EQ(child, (Environment {{"HOME", "/home/u"}}));
}

// -- The UI-test launch ---------------------------------------------------------------------------

// The messages of the events of one category logged since `offset` bytes.
std::vector<std::string> messagesLoggedSince(std::size_t offset, const std::string& category)
{
    std::vector<std::string> messages;
    const auto text = diagnosticLogText();
    // Keeps the start within the text even if the log is shorter than the offset. The offset has
    // to fall on the start of a line, because whole lines are decoded.
    std::size_t start = std::min(offset, text.size());
    // Goes from line break to line break. A last line without its break is left out, so an event
    // still being written is not decoded in part.
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        auto event = decodeJsonText<ChaosDiagnosticEvent>(text.substr(start, end - start));
        if (event.category == category)
            messages.push_back(event.message);
    }
    return messages;
}

// The root object with a configured UI-test launch carrying credentials. Its
// folder cannot be opened, so the open ends at once (on a banner, as a
// session is shown) and the sign-in starts on the page the session shows.
class UITestLaunchTest : public UITestBridgeTest {
protected:
    void SetUp() override
    {
        // Kept in the fixture as well as given to AppState, so that a test can still ask about the
        // launch task after the root object is gone. The project folder is a name in the temporary
        // folder that is not created.
        launch = std::make_shared<LaunchAutomationCoordinator>(
            std::nullopt,
            UITestLaunchConfiguration {.projectPath = temp.filePath("gone"), .authEmail = "a@b.test",
                                       .authPassword = "pw"},
            LaunchAutomationCoordinator::OnceFlags::fresh());
        // Preferences live in the temporary folder and the environment is empty, so the machine's
        // own settings do not enter. The bridge gets no configuration and stays out of these
        // tests.
        appState = std::make_unique<AppState>(
            AppState::Collaborators {
                .engineProcess = std::make_shared<EngineProcessManager>(),
                .engineService = engine,
                .canvasBridge = std::make_shared<CanvasBridge>(),
                .dialogPresenter = dialogs,
                .preferencesStore = std::make_shared<UserDefaultsPreferencesStore>(
                    JsonPreferencesFile(temp.filePath("preferences.json"))),
                .launchAutomationCoordinator = launch,
                .uiTestBridgeCoordinator = std::make_shared<UITestBridgeCoordinator>(std::nullopt),
                .environment = Environment {},
            },
            std::make_shared<FakeURLOpener>(), FileSnippetLoader {std::make_shared<DiskFileLoader>()},
            std::chrono::milliseconds(2000));
    }

    void TearDown() override
    {
        // The root object goes first, then the fixture's hold on the launch, and the events they
        // left behind run last, while the fixture's other members still exist.
        appState.reset();
        launch.reset();
        runPendingEvents();
    }

    // Starts the launch on a login page whose form has not appeared yet and
    // returns once the sign-in waits for it.
    void startLaunchWaitingForTheLoginForm()
    {
        openedProject();
        attached();
        shown = {.href = "http://localhost:3000/login", .pathname = "/login"};
        onScript = [](const std::string&) { return CanvasScriptResult::success(nlohmann::json(true)); };
        // Taken just before the launch starts, so that later checks see only the events of this
        // launch.
        logOffset = diagnosticLogText().size();
        app().startConfiguredLaunchIfNeeded();
        // Waits for the sign-in to ask for the login page. A further second then passes without a
        // form, after which the task must still be running.
        runUntil([&] { return session().requestedPreviewURL() == "http://localhost:3000/login"; }, clock);
        clock.advance(1s);
        runPendingEvents();
        ASSERT_TRUE(launch->hasLaunchTask());
    }

    std::vector<std::string> submittedScripts() const
    {
        // Searches for the name of the script's constant and not for the password, so a submission
        // is found however the password is written.
        std::vector<std::string> scripts;
        for (const auto& script : page->scripts())
            if (script.find("passwordValue") != std::string::npos)
                scripts.push_back(script);
        return scripts;
    }

    std::shared_ptr<LaunchAutomationCoordinator> launch;
    std::size_t logOffset = 0;
};

TEST_F(UITestLaunchTest, SignInStopsWhenAnotherProjectIsOpenedMeanwhile)
{
    startLaunchWaitingForTheLoginForm();

    // Another project opens; its page then shows a login form.
    auto closing = app().closeProject(false);
    ASSERT_TRUE(runUntilComplete(std::move(closing), clock));
    enterLoadingPreview();
    // Another port makes this plainly a different server from the one the launch was signing in
    // to.
    sendEngineReady("http://localhost:4000/");
    // The new page offers a complete form and has finished loading. Nothing about the page would
    // stop a submission, only the change of project does.
    shown = {.href = "http://localhost:4000/login", .pathname = "/login", .hasEmailInput = true,
             .hasPasswordInput = true, .hasLoginSubmit = true};
    session().setPreviewLoading(false);
    runUntil([&] { return !launch->hasLaunchTask(); }, clock);

    EXPECT_TRUE(submittedScripts().empty()) << "the credentials reach no page of the other project";
    // One failure event with this reason, and below it no success event: the sign-in ends by
    // noticing the change and not by running into its time-out.
    EXPECT_EQ(messagesLoggedSince(logOffset, "ui-test.launch.auth-failed"),
              std::vector<std::string> {"The project changed before the preview sign-in finished"});
    EXPECT_TRUE(messagesLoggedSince(logOffset, "ui-test.launch.authenticated").empty());
}

TEST_F(UITestLaunchTest, ALaunchWaitingWhenTheRootObjectGoesEndsWithIt)
{
    startLaunchWaitingForTheLoginForm();

    appState.reset();
    // Checked before any events run: destroying the root object must itself end the task.
    EXPECT_FALSE(launch->hasLaunchTask());
    runPendingEvents();
    // Gives a timer left over from the sign-in the chance to fire, which would show as a
    // submission or a logged failure.
    clock.advance(1s);
    runPendingEvents();
    EXPECT_TRUE(messagesLoggedSince(logOffset, "ui-test.launch.auth-failed").empty());
    EXPECT_TRUE(submittedScripts().empty());
}

// -- The bridge itself -------------------------------------------------------------------------

class UITestBridgeFilesTest : public UITestBridgeTest {
protected:
    // Builds a root object whose bridge uses the given files, and keeps that bridge in the
    // fixture. After a second call `bridge` means the newer one, so a test checks it only against
    // the latest root object.
    std::unique_ptr<AppState> appWithBridge(std::optional<UITestBridgeConfiguration> configuration)
    {
        // A flag of its own for each bridge, so one built later in the same test can still start.
        bridge = std::make_shared<UITestBridgeCoordinator>(std::move(configuration), OnceFlag::make());
        return std::make_unique<AppState>(
            AppState::Collaborators {
                .engineProcess = std::make_shared<EngineProcessManager>(),
                .engineService = engine,
                .canvasBridge = std::make_shared<CanvasBridge>(),
                .dialogPresenter = dialogs,
                .preferencesStore = std::make_shared<UserDefaultsPreferencesStore>(
                    JsonPreferencesFile(temp.filePath("preferences.json"))),
                .launchAutomationCoordinator = std::make_shared<LaunchAutomationCoordinator>(
                    std::nullopt, std::nullopt, LaunchAutomationCoordinator::OnceFlags::fresh()),
                .uiTestBridgeCoordinator = bridge,
                .environment = Environment {},
            },
            std::make_shared<FakeURLOpener>(), FileSnippetLoader {std::make_shared<DiskFileLoader>()},
            std::chrono::milliseconds(2000));
    }

    void TearDown() override
    {
        appState.reset();
        bridge.reset();
        runPendingEvents();
    }

    void writeRequest(const std::string& text, mode_t mode)
    {
        // The request is written under another name, given its mode and only then renamed. The
        // bridge watches the final path, so it finds either no file or a complete one with its
        // final permissions, never one read between the write and the chmod.
        const auto partial = requestPath + ".partial";
        writeFileAtomically(partial, text);
        ::chmod(partial.c_str(), mode);
        ::rename(partial.c_str(), requestPath.c_str());
    }

    std::optional<UITestBridgeResponseEnvelope> response() const
    {
        // Reads the file afresh on each call and gives std::nullopt until a first answer exists,
        // so it can serve as a condition to wait on.
        const auto text = readTextFileIfPresent(responsePath);
        return text ? std::optional(decodeJsonText<UITestBridgeResponseEnvelope>(*text)) : std::nullopt;
    }

    std::string requestPath = temp.filePath("bridge/request.json");
    std::string responsePath = temp.filePath("bridge/response.json");
    std::shared_ptr<UITestBridgeCoordinator> bridge;
};

TEST_F(UITestBridgeFilesTest, TheBridgeRunsOnlyWhenBothFilesAreConfigured)
{
    appState = appWithBridge(std::nullopt);
    appState->startConfiguredLaunchIfNeeded();
    EXPECT_FALSE(bridge->isRunning());
    EXPECT_FALSE(UITestBridgeConfiguration::fromEnvironment(Environment {{"PLIVAR_UI_TEST_BRIDGE_REQUEST", "/r"}}));
    // A path made only of blanks counts as not set, so a half-filled environment leaves the bridge
    // off.
    EXPECT_FALSE(UITestBridgeConfiguration::fromEnvironment(
        Environment {{"PLIVAR_UI_TEST_BRIDGE_REQUEST", "/r"}, {"PLIVAR_UI_TEST_BRIDGE_RESPONSE", "  "}}));

    appState = appWithBridge(UITestBridgeConfiguration {requestPath, responsePath});
    appState->startConfiguredLaunchIfNeeded();
    EXPECT_TRUE(bridge->isRunning());
}

TEST_F(UITestBridgeFilesTest, AnswersThroughOwnerOnlyFilesAndRefusesRequestsOthersCanWrite)
{
    appState = appWithBridge(UITestBridgeConfiguration {requestPath, responsePath});
    appState->setCanvasWebView(nullptr, page);
    appState->startUITestBridgeIfConfigured();
    runPendingEvents();

    writeRequest(R"({"id":"f1","type":"snapshot"})", 0600);
    // Waits for the id and not for the file: the answer to an earlier command stays in the same
    // place until the next one replaces it.
    runUntil([&] { return response() && response()->id == "f1"; }, clock);
    EXPECT_EQ(response(), (UITestBridgeResponseEnvelope {.id = "f1", .ok = true, .snapshot = shown}));
    // The answer can hold page contents, so its file is as restricted as the request has to be.
    // The request itself is removed once it has been taken.
    EXPECT_EQ(permissions(responsePath), 0600u);
    EXPECT_FALSE(std::filesystem::exists(requestPath));

    // Mode 0666 lets others write the file. The request is still answered under its id, so the
    // sender learns the reason, but no command event is logged and the page is left alone.
    writeRequest(R"({"id":"f2","type":"select","labels":["Save"]})", 0666);
    runUntil([&] { return response() && response()->id == "f2"; }, clock);
    EXPECT_FALSE(response()->ok);
    EXPECT_THAT(response()->error.value_or(""), HasSubstr("owner-only (0600)"));
    EXPECT_TRUE(eventsFor("ui-test.bridge.command", "f2").empty()) << "a refused request is not executed";
}

TEST_F(UITestBridgeFilesTest, ACommandWaitingWhenTheRootObjectGoesAnswersThatItIsGone)
{
    appState = appWithBridge(UITestBridgeConfiguration {requestPath, responsePath});
    openedProject();
    appState->setCanvasWebView(nullptr, page);
    appState->startUITestBridgeIfConfigured();
    runPendingEvents();

    writeRequest(R"({"id":"f4","type":"navigate","path":"/never","timeoutSeconds":60})", 0600);
    // The command's event is logged when execution begins, so from here on the navigation is under
    // way. The page still shows "/", which keeps it waiting for its 60 seconds.
    runUntil([&] { return !eventsFor("ui-test.bridge.command", "f4").empty(); }, clock);
    clock.advance(1s);
    runPendingEvents();
    ASSERT_FALSE(response() && response()->id == "f4") << "still waiting for the route";

    appState.reset();
    // The answer has to be written after the root object's end. The bridge is still there to do so
    // because the fixture holds it too.
    runUntil([&] { return response() && response()->id == "f4"; }, clock);
    EXPECT_EQ(response(), (UITestBridgeResponseEnvelope {.id = "f4", .ok = false,
                                                         .error = "UI test bridge lost its app state"}));
    EXPECT_FALSE(bridge->isRunning());
}

TEST_F(UITestBridgeFilesTest, AnUnreadableRequestIsLoggedWithoutItsText)
{
    appState = appWithBridge(UITestBridgeConfiguration {requestPath, responsePath});
    appState->startUITestBridgeIfConfigured();
    runPendingEvents();
    // The size before the request separates its log lines from those written while the bridge
    // started.
    const auto before = diagnosticLogText().size();
    // A request caught half-written.
    writeRequest(R"({"id":"f3","type":"login","email":"a@b.test","password":"Sesame-42)", 0600);
    // Such a request has no readable id to answer to, so the test waits for the log to grow and
    // not for a response.
    runUntil([&] { return diagnosticLogText().size() > before; }, clock);
    const auto logged = diagnosticLogText().substr(before);
    EXPECT_THAT(logged, HasSubstr("ui-test.bridge.failed"));
    EXPECT_THAT(logged, Not(HasSubstr("Sesame")));
    // Clears away the request in case it is still there; remove() returns false, and does not
    // throw, when the file is already gone.
    std::filesystem::remove(requestPath);
}

} // namespace
} // namespace plivar
