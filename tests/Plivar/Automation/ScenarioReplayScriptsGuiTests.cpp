// The scenario replay's page scripts in a real WebKit page: which element a
// label finds, what a click answers, and that typed text and a sign-in reach
// a page the way a person's typing would.
#include "Plivar/Automation/UITestPageScripts.hpp"

#include "Plivar/Platform/WebKitScriptEvaluator.hpp"
#include "Plivar/Platform/WebViewTestSupport.hpp"

#include <gtest/gtest.h>

namespace plivar {
namespace {

using json = nlohmann::json;

// Serves both as the address the test page is opened under and as the origin a sign-in is allowed
// for, so the two have to stay the same text.
constexpr const char* kOrigin = "http://127.0.0.1:3000";

// The order and the attributes are part of the tests. "Save changes" stands before "Save" so that
// taking the first partial match would be caught, and the button with the id "save" has another
// text so that selector and label lookups give different results. Handlers only write to window
// properties, which the tests read back. The submit handler prevents the default action; otherwise
// the form would navigate and those properties would be lost.
constexpr const char* kPage = R"(<!doctype html><html><head><title>Replay</title></head><body>
  <button onclick="window.clicked = 'partial'">Save changes</button>
  <button onclick="window.clicked = 'exact'">Save</button>
  <button aria-hidden="true" onclick="window.clicked = 'hidden'">Hidden action</button>
  <button disabled onclick="window.clicked = 'disabled'">Disabled action</button>
  <span id="archive-label">Archive order</span>
  <button aria-labelledby="archive-label" onclick="window.clicked = 'archive'">X</button>
  <a href="/reports?tab=2" onclick="window.clicked = 'link'">Reports</a>
  <button id="save" onclick="window.clicked = 'selector'">By selector</button>
  <div id="gone" style="display:none">Gone</div>
  <label>Coupon code <input type="text"></label>
  <input aria-label="Full name" id="controlled">
  <div contenteditable="true" aria-label="Notes"></div>
  <button aria-haspopup="listbox" onclick="document.getElementById('plans').hidden = false">Plan</button>
  <div id="plans" hidden>
    <div role="option" onclick="window.chosen = 'Pro'">Pro</div>
    <div role="option" onclick="window.chosen = 'Team'">Team</div>
  </div>
  <form id="login">
    <input type="email"><input type="password">
    <button type="submit" name="via" value="sign-in-button">Sign in</button>
  </form>
  <script>
    // A controlled input as React keeps it: the instance's own value
    // property shadows the element's, so only the native setter and an
    // input event tell the framework about new text.
    const controlled = document.getElementById('controlled');
    let tracked = '';
    Object.defineProperty(controlled, 'value', { get() { return tracked; }, set(v) { tracked = v; }, configurable: true });
    controlled.addEventListener('input', () => {
      window.typed = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').get.call(controlled);
    });
    document.querySelector('[contenteditable]').addEventListener('input', (event) => {
      window.edited = event.inputType + ':' + event.data;
    });
    document.getElementById('login').addEventListener('submit', (event) => {
      event.preventDefault();
      window.submittedBy = event.submitter ? event.submitter.value : null;
      window.credentials = document.querySelector('[type=email]').value + '/' + document.querySelector('[type=password]').value;
    });
  </script>
</body></html>)";

// Opens the page afresh for each test, so window properties and field text from one test cannot
// leak into the next.
class ScenarioReplayScriptsGuiTest : public webview_test::PageScriptTest {
protected:
    // A fatal assertion inside a helper only returns from that helper. The wrapper makes setup
    // stop too when the page could not be opened.
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(openPage(kPage, std::string(kOrigin) + "/orders")); }
};

TEST_F(ScenarioReplayScriptsGuiTest, LabelClicksFindWhatAPersonWouldClick)
{
    // The answer is true for a click, false when nothing suitable was found, and the full address
    // for a link. The last field is what the page itself noticed, which guards against a script
    // that answers true without clicking.
    struct Case {
        std::vector<std::string> labels;
        CanvasScriptValue answer;
        json clicked;
    };
    const std::vector<Case> cases {
        // An exact label later in the page beats an earlier partial match.
        {{"save"}, json(true), json("exact")},
        {{"  SAVE  "}, json(true), json("exact")},
        // Hidden from assistive technology or disabled: never clicked.
        {{"Hidden action"}, json(false), json(nullptr)},
        {{"Disabled action"}, json(false), json(nullptr)},
        {{"Archive order"}, json(true), json("archive")},
        // A link answers its address and is not followed.
        {{"Reports"}, json(std::string(kOrigin) + "/reports?tab=2"), json(nullptr)},
        {{"Nothing like it"}, json(false), json(nullptr)},
    };
    for (const auto& testCase : cases) {
        // Clears the trace of the previous row. Null is used because a JavaScript null arrives as
        // a JSON null, which is what the rows without a click expect.
        evaluate("window.clicked = null");
        EXPECT_EQ(evaluate(UITestPageScripts::clickElementOrLink(testCase.labels)), testCase.answer)
            << testCase.labels.front();
        EXPECT_EQ(evaluate("window.clicked"), testCase.clicked) << testCase.labels.front();
    }
    // Checked after the whole table, so it also covers the "Reports" row: the link's handler did
    // not run and the page did not move to /reports.
    EXPECT_EQ(evaluate("location.pathname"), json("/orders"));

    // The selector finds the button labelled "By selector", not the one whose label is "Save".
    EXPECT_EQ(evaluate(UITestPageScripts::clickSelectorOrLink("#save")), json(true));
    EXPECT_EQ(evaluate("window.clicked"), json("selector"));
    EXPECT_EQ(evaluate(UITestPageScripts::clickSelectorOrLink("#gone")), json(false));
    // "##" is not a valid CSS selector. The page's error must come out as an exception and not
    // look like an element that was not found.
    EXPECT_THROW(evaluate(UITestPageScripts::clickSelectorOrLink("##")), CanvasScriptError);
    EXPECT_EQ(evaluate(UITestPageScripts::elementIsVisible("#save")), json(true));
    EXPECT_EQ(evaluate(UITestPageScripts::elementIsVisible("#gone")), json(false));
    // Presence counts hidden controls too.
    EXPECT_EQ(evaluate(UITestPageScripts::labelsArePresent({"Hidden action"})), json(true));
    EXPECT_EQ(evaluate(UITestPageScripts::labelsArePresent({"Nowhere"})), json(false));
}

// Three kinds of field are named in three ways: by aria-label on an input, by aria-label on an
// editable region, and by the text of a surrounding label.
TEST_F(ScenarioReplayScriptsGuiTest, TypedTextReachesControlledInputsAndEditableRegions)
{
    // The double quotes check that the text is escaped when it is placed in the script. A broken
    // literal would fail to parse.
    EXPECT_EQ(evaluate(UITestPageScripts::matched(UITestPageScripts::setTextValue({"Full name"}, "Ada \"L\""))),
              json(true));
    // The page reads the native value inside its input listener. Plain assignment would reach only
    // the shadowing property, and without an event this would stay undefined, so both halves of
    // typing are proved.
    EXPECT_EQ(evaluate("window.typed"), json("Ada \"L\""));
    EXPECT_EQ(evaluate(UITestPageScripts::matched(UITestPageScripts::setTextValue({"Notes"}, "Ring twice"))),
              json(true));
    // An editable region has no value property, so the event has to carry the kind of edit and the
    // inserted text.
    EXPECT_EQ(evaluate("window.edited"), json("insertText:Ring twice"));
    EXPECT_EQ(evaluate(UITestPageScripts::matched(UITestPageScripts::setTextValue({"Coupon code"}, "SPRING"))),
              json(true));
    EXPECT_EQ(evaluate("document.querySelector('label input').value"), json("SPRING"));
    EXPECT_EQ(evaluate(UITestPageScripts::matched(UITestPageScripts::setTextValue({"No such field"}, "x"))),
              json(false));
}

TEST_F(ScenarioReplayScriptsGuiTest, ATriggerOpensTheOptionsAndTheSignInFormIsSubmittedWithItsButton)
{
    // One script is evaluated twice, so only the page's state can explain the two different
    // answers.
    const auto option = UITestPageScripts::matched(UITestPageScripts::chooseOption({"Team"}));
    // The options exist in the document but their container is still hidden, and a hidden option
    // must not be chosen.
    EXPECT_EQ(evaluate(option), json(false));
    EXPECT_EQ(evaluate(UITestPageScripts::clickElementOrLink({"Plan"})), json(true));
    // Clicking the trigger has unhidden the list. "Team" comes second, so picking simply the first
    // option would show up as "Pro" in the next check.
    EXPECT_EQ(evaluate(option), json(true));
    EXPECT_EQ(evaluate("window.chosen"), json("Team"));

    // The origin given differs from the page's, so the script refuses.
    EXPECT_EQ(evaluate(UITestPageScripts::submitPasswordLogin("a@b.c", "pa'ss", "http://other.example")),
              json(false));
    // The property was never assigned, and JavaScript undefined arrives as an empty optional,
    // unlike null. This proves that no submit event reached the page.
    EXPECT_EQ(evaluate("window.credentials"), std::nullopt);
    // The apostrophe in the password has to survive quoting, as the credentials check below
    // confirms.
    EXPECT_EQ(evaluate(UITestPageScripts::submitPasswordLogin("a@b.c", "pa'ss", kOrigin)), json(true));
    // The submitter is known only when the form is submitted through its button. Calling the
    // form's submit method would fire no submit event at all, and a server that looks at the
    // button's value would miss it.
    EXPECT_EQ(evaluate("window.submittedBy"), json("sign-in-button"));
    EXPECT_EQ(evaluate("window.credentials"), json("a@b.c/pa'ss"));
}

TEST_F(ScenarioReplayScriptsGuiTest, ASignInReachesAPageThatTakesOverItsFormWhileItIsTyped)
{
    // A page still hydrating takes a field over on the first event it hears
    // there and, as React does, tracks the text the field held then: an
    // event for that same text is no change to it. An earlier attempt, made
    // before the page took over, may also have left the text in the fields.
    for (const bool typedBefore : {false, true}) {
        // Each pass needs a new document, because listeners and field text from the first pass
        // would otherwise change what the second one sees.
        ASSERT_NO_FATAL_FAILURE(openPage(kPage, std::string(kOrigin) + "/orders"));
        evaluate(std::string(R"((() => {
  const form = document.getElementById('login');
  const state = {};
  for (const field of form.querySelectorAll('input')) {
    if ()") + (typedBefore ? "true" : "false") + R"() field.value = field.type === 'email' ? 'a@b.c' : "pa'ss";
    let seen;
    field.addEventListener('input', () => {
      if (seen === undefined) { seen = field.value; return; }
      if (field.value !== seen) { seen = field.value; state[field.type] = field.value; }
    });
  }
  form.addEventListener('submit', () => {
    window.frameworkCredentials = (state.email || '') + '/' + (state.password || '');
  });
})())");
        EXPECT_EQ(evaluate(UITestPageScripts::submitPasswordLogin("a@b.c", "pa'ss", kOrigin)), json(true));
        // This reads what the simulated framework tracked, not the field values, which would look
        // right even if the framework had missed the typing.
        EXPECT_EQ(evaluate("window.frameworkCredentials"), json("a@b.c/pa'ss")) << "typed before: " << typedBefore;
    }
}

} // namespace
} // namespace plivar
