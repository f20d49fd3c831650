// Edit requests (class, icon, image, delete, copy, paste), the banners of
// saved moves and pastes, optimistic moves and the element-tree refresh.

#include "EditingStoreFixture.hpp"

#include "Plivar/Canvas/CanvasCommand.hpp"

#include <stdexcept>

namespace plivar::editing_test {
namespace {

using Tone = OperationFeedback::Tone;

// The new local name is settled by a pure static helper, so it needs no store. A name the user
// chose survives the swap, trimmed of spaces. A blank or missing name, or one that equals the old
// icon's, becomes the new icon's name.
TEST(EditingStoreHelpersTest, LocalNameAfterIconSwap)
{
    struct Case {
        std::optional<std::string> local;
        const char* from;
        const char* to;
        const char* expected;
    };
    // With a swap from star to heart, "  MyStar " differs from "star" once trimmed and is kept as
    // "MyStar". "star" is the old icon's own name and turns into "heart". Three spaces trim to
    // nothing and count as no name, so they end in "heart" just as nullopt does.
    for (const auto& c : {Case {"  MyStar ", "star", "heart", "MyStar"}, Case {"star", "star", "heart", "heart"},
             Case {"   ", "star", "heart", "heart"}, Case {std::nullopt, "star", "heart", "heart"}}) {
        EXPECT_EQ(EditingStore::localNameAfterIconSwap(c.local, c.from, c.to), c.expected);
    }
}

// These static helpers build the words shown in banners. They are checked here without a store, so
// the banner tests further down can rely on the exact sentences.
TEST(EditingStoreHelpersTest, ShortPathAndMessages)
{
    // A path is shortened to its last two components. "app/page.tsx" has just two and is left as
    // it is.
    EXPECT_EQ(EditingStore::shortPath("app/page.tsx"), "app/page.tsx");
    // With a single component there is no directory to show, and the leading slash stays.
    EXPECT_EQ(EditingStore::shortPath("/page.tsx"), "/page.tsx");
    EXPECT_EQ(EditingStore::shortPath("/home/me/app/components/Card.tsx"), "components/Card.tsx");
    // The doubled slash leaves no trace in the result: the last two parts are still app and
    // page.tsx.
    EXPECT_EQ(EditingStore::shortPath("src//app/page.tsx"), "app/page.tsx");

    // A missing list and an empty one mean the same here: the lead sentence stands alone, without
    // an empty "Transferred imports:" after it.
    EXPECT_EQ(EditingStore::transferMessage("Lead.", std::nullopt), "Lead.");
    EXPECT_EQ(EditingStore::transferMessage("Lead.", std::vector<std::string> {}), "Lead.");
    EXPECT_EQ(EditingStore::transferMessage("Lead.", std::vector<std::string> {"Star", "cn"}),
        "Lead. Transferred imports: Star, cn.");

    // Both causes are set, and the unresolved references win. The fallback reason must not show up
    // in the message at all.
    EditResult both;
    both.unresolvedReferences = std::vector<std::string> {"items", "onPick"};
    both.fallbackReason = "Ignored";
    EXPECT_EQ(EditingStore::fallbackMessage(both),
        "Plivar inserted a safe visual fallback because this source depends on local references that cannot move "
        "across files: items, onPick.");
    // An empty list of references counts as none, so the reason is used. It is put in
    // mid-sentence: its first letter is lowered and a full stop added. The leading Ü checks that
    // lowering works beyond ASCII, where changing a single byte would break the UTF-8 character.
    EditResult reason;
    reason.unresolvedReferences = std::vector<std::string> {};
    reason.fallbackReason = "Ünicode spread props are not supported";
    EXPECT_EQ(EditingStore::fallbackMessage(reason),
        "Plivar inserted a safe visual fallback because ünicode spread props are not supported.");
    // With neither references nor a reason, a general sentence is used, so the banner never ends
    // in an unfinished "because".
    EXPECT_EQ(EditingStore::fallbackMessage(EditResult {}),
        "Plivar inserted a safe visual fallback because the original source could not be transferred cleanly.");
}

// Two ids are in play: the page is addressed by the DOM id dom-4, while the queued edit carries
// the oid o4. Swapping them would change nothing on the page or send the engine an id it can't
// place in the source.
TEST_F(EditingStoreTest, AClassEditChangesThePageAtOnceAndQueuesTheDurableOid)
{
    store->applyInspectorEdit("p-4");
    EXPECT_TRUE(store->actionQueue().isEmpty()) << "no selection, no edit";
    selectElement("dom-4", "o4", "p-2");
    // An old error is planted so that the check below proves a new edit clears it.
    store->setEditError("old failure");
    store->applyInspectorEdit("p-4 text-red-500");
    runPendingEvents();
    EXPECT_EQ(store->editError(), std::nullopt);
    EXPECT_EQ(countScript(canvasScript(CanvasCommand::setClassName("dom-4", "p-4 text-red-500"))), 1u)
        << "no rules for the added classes: the class change goes alone";
    EXPECT_EQ(selection.selectedElement()->className, "p-4 text-red-500");
    ASSERT_EQ(store->actionQueue().pending().size(), 1u);
    // The queued edit holds the old class string as well as the new one, here p-2 and "p-4
    // text-red-500".
    EXPECT_EQ(store->actionQueue().pending()[0], classEdit("o4", "p-2", "p-4 text-red-500"));
    EXPECT_EQ(store->sessionHistory().entries()[0].touchedFiles, (std::vector<std::string> {"app/page.tsx"}));
    // The save is scheduled but has not run, since the test clock was not advanced. That is why
    // the edit could still be found in the queue above.
    EXPECT_TRUE(store->isAutoSaveScheduled());
}

// A typed value the project refused after its field moved on to another
// element: the banner names the element it was typed for, as the history
// would, and nothing is written to either element.
TEST_F(EditingStoreTest, AnEditNotAppliedToAnElementLeftSinceIsReportedByItsName)
{
    // The tree supplies the name for the banner: dom-4 is a div, yet it is reported by its
    // component, StatCard. It must be filled in before the report, because by then the selection
    // no longer describes that element.
    tree.updateDomTree(std::vector<DomTreeNode> {
        DomTreeNode {.domId = "dom-4", .oid = "o4", .tag = "div", .component = "StatCard"},
        DomTreeNode {.domId = "dom-5", .oid = "o5", .tag = "p"}});
    selectElement("dom-4", "o4", "flex gap-2");
    // The subject is taken while dom-4 is selected and keeps pointing at it after the selection
    // moves to dom-5. Reading the selection at report time would name the wrong element.
    const auto subject = selection.classEditSubject();
    ASSERT_TRUE(subject);
    selectElement("dom-5", "o5", "text-sm");
    // Scripts sent up to here are dropped, so the empty list checked below speaks for the report
    // alone.
    page->clearEvaluations();

    store->reportInspectorEditNotApplied(*subject, "gap-8 is no class of this project.");
    runPendingEvents();
    ASSERT_TRUE(window.operationFeedback());
    EXPECT_EQ(window.operationFeedback()->title, "Value Not Applied");
    EXPECT_EQ(window.operationFeedback()->message, "Nothing was written to StatCard. gap-8 is no class of this project.");
    EXPECT_EQ(window.operationFeedback()->tone, Tone::warning);
    EXPECT_TRUE(store->actionQueue().isEmpty());
    EXPECT_TRUE(page->scripts().empty()) << "the page was changed for an edit applied nowhere";
    EXPECT_EQ(selection.selectedElement()->className, "text-sm");
}

TEST_F(EditingStoreTest, AddedClassesAreStyledFromTheEnginesCompileUntilThePageStylesheetCatchesUp)
{
    selectElement("dom-4", "o4", "p-2 text-sm");
    // The reply is keyed by the added classes joined with commas, in the order of the merged class
    // string and not of the typed one. The old "p-2 text-sm" becomes "p-8 text-sm bg-pink-500":
    // p-8 takes the place of p-2, text-sm was there already, and bg-pink-500 goes to the end.
    engine.fake.compileClassesReplies.answerFor("p-8,bg-pink-500", std::string(".bg-pink-500{}.p-8{}"));
    store->applyInspectorEdit("text-sm bg-pink-500 p-8");
    EXPECT_TRUE(page->scripts().empty()) << "the class change waits for its rules";
    runPendingEvents();
    EXPECT_EQ(engine.fake.callsTo("compileClasses").back().arguments, std::vector<std::string> {"p-8,bg-pink-500"});
    // An answer within the wait reaches the page with the class change, in one evaluation.
    EXPECT_EQ(page->scripts(),
        std::vector<std::string> {canvasScript(CanvasCommand::setClassName("dom-4", "p-8 text-sm bg-pink-500")) + "; "
            + canvasScript(CanvasCommand::applyProvisionalStyles(".bg-pink-500{}.p-8{}"))});

    // A slower one: the class change goes alone once the wait is over, its rules when they come.
    engine.fake.compileClassesReplies.answerFor("p-9", std::string(".p-9{}"), CanvasBridge::kStylesWait + 40ms);
    // Cleared so that the later checks, including the count of style scripts at the end of the
    // test, start from the slow compile.
    page->clearEvaluations();
    store->applyInspectorEdit("text-sm bg-pink-500 p-9");
    runPendingEvents();
    EXPECT_TRUE(page->scripts().empty());
    // Exactly the wait is advanced, not more, so the compile has not answered yet when the class
    // change is checked.
    clock.advance(CanvasBridge::kStylesWait);
    runPendingEvents();
    EXPECT_EQ(page->scripts(),
        std::vector<std::string> {canvasScript(CanvasCommand::setClassName("dom-4", "p-9 text-sm bg-pink-500"))});
    clock.advance(40ms);
    runPendingEvents();
    EXPECT_EQ(countScript(canvasScript(CanvasCommand::applyProvisionalStyles(".p-9{}"))), 1u);

    // Only removals: nothing to compile. A project without the fast path
    // answers none, and a failed compile is no edit failure.
    const auto asked = engine.fake.callCount("compileClasses");
    // Going from "p-9 text-sm bg-pink-500" to "bg-pink-500" drops two classes and adds none.
    store->applyInspectorEdit("bg-pink-500");
    runPendingEvents();
    EXPECT_EQ(engine.fake.callCount("compileClasses"), asked);
    // m-2 gets an answer without rules and m-3 gets an exception. Both were asked for, but neither
    // may produce a style script or an edit error.
    engine.fake.compileClassesReplies.answerFor("m-2", std::nullopt);
    engine.fake.compileClassesReplies.failFor("m-3", std::runtime_error("engine gone"));
    store->applyInspectorEdit("bg-pink-500 m-2");
    runPendingEvents();
    store->applyInspectorEdit("bg-pink-500 m-3");
    runPendingEvents();
    EXPECT_EQ(engine.fake.callCount("compileClasses"), asked + 2);
    EXPECT_EQ(store->editError(), std::nullopt);
    // Since the scripts were last cleared, the rules for p-9 are the one style script. The
    // removal, the empty answer and the failed compile add none, so the total stays at 1.
    std::size_t provisional = 0;
    for (const auto& script : page->scripts())
        provisional += script.find("applyProvisionalStyles") != std::string::npos;
    EXPECT_EQ(provisional, 1u);
    EXPECT_EQ(countScript(canvasScript(CanvasCommand::setClassName("dom-4", "bg-pink-500 m-3"))), 1u)
        << "a failed compile sends the class change alone";
}

TEST_F(EditingStoreTest, AnInstanceEditChangesOnlyTheLiteralWrittenForIt)
{
    // A component instance: the page renders the component's classes with the
    // caller's "text-lg rounded-full", which is all the source literal holds.
    const std::string rendered = "inline-flex items-center px-3 text-sm text-lg rounded-full";
    // The selection holds the whole rendered string, while the edit target set next holds the
    // shorter source literal. The store has to work out the difference on the first and apply it
    // to the second.
    selectElement("dom-4", "o4", rendered);
    auto& inspector = selection.inspectorStore();
    inspector.setClassEditTarget(ClassEditTarget {true, "text-lg rounded-full", std::nullopt});

    // The compile answers without rules for whatever it is asked, so the page scripts in this test
    // carry class names alone.
    engine.fake.compileClassesReplies.answer(std::nullopt);
    // The inspector hands over the full rendered list plus pt-4. Compared with what the page
    // shows, pt-4 is the one change, so it is added to the literal and the component's own tokens
    // stay out of the source.
    store->applyInspectorEdit(rendered + " pt-4");
    runPendingEvents();
    EXPECT_EQ(engine.fake.callsTo("compileClasses").back().arguments, std::vector<std::string> {"pt-4"})
        << "only the class the page did not have is styled ahead";
    ASSERT_EQ(store->actionQueue().pending().size(), 1u);
    EXPECT_EQ(store->actionQueue().pending()[0], classEdit("o4", "text-lg rounded-full", "text-lg rounded-full pt-4"));
    EXPECT_EQ(selection.selectedElement()->className, rendered + " pt-4");
    EXPECT_EQ(inspector.snapshot().classEditTargetState.resolvedValue()->value, "text-lg rounded-full pt-4")
        << "the next edit starts from the new literal";

    // A token the component renders cannot leave the instance: nothing is
    // queued, the page keeps it, and the banner says why.
    store->applyInspectorEdit("inline-flex items-center text-sm text-lg rounded-full pt-4");
    runPendingEvents();
    EXPECT_EQ(store->actionQueue().pending().size(), 1u);
    EXPECT_EQ(engine.fake.callCount("compileClasses"), 1u);
    ASSERT_TRUE(window.operationFeedback());
    EXPECT_EQ(window.operationFeedback()->title, "Kept by the Component");
    EXPECT_EQ(window.operationFeedback()->message,
        "px-3 comes from Page\u2019s own classes, not from this element\u2019s class list, so it stays. "
        "Edit the component\u2019s definition to change it.");
    // The selection goes back to, or stays at, the real classes, px-3 included. Otherwise the
    // inspector would show a removal that was never written.
    EXPECT_EQ(selection.selectedElement()->className, rendered + " pt-4");

    // Replacing one of its own tokens and one of the component's: only its own changes.
    store->applyInspectorEdit("inline-flex items-center px-6 text-sm text-xl rounded-full pt-4");
    runPendingEvents();
    // The order again follows the merged string, where text-xl stands before the appended px-6,
    // though px-6 was typed first.
    EXPECT_EQ(engine.fake.callsTo("compileClasses").back().arguments, std::vector<std::string> {"text-xl,px-6"});
    ASSERT_EQ(store->actionQueue().pending().size(), 2u);
    // The old value is the literal left by the previous edit, with pt-4 in it, not the one set at
    // the start. Each queued edit must begin where the one before it ended.
    EXPECT_EQ(store->actionQueue().pending()[1],
        classEdit("o4", "text-lg rounded-full pt-4", "text-xl rounded-full pt-4 px-6"));
    // px-3 and px-6 stand side by side: the first comes from the component, the second from the
    // instance.
    const std::string shown = "inline-flex items-center px-3 text-sm text-xl rounded-full pt-4 px-6";
    EXPECT_EQ(selection.selectedElement()->className, shown);
    EXPECT_EQ(countScript(canvasScript(CanvasCommand::setClassName("dom-4", shown))), 1u)
        << "the page keeps the component's token the source keeps";

    // Undo puts the literal back for the next edit.
    answerPageHistory(CanvasCommand::undo(), true, "classEdit");
    store->undo();
    settle();
    // The last edit had made the literal "text-xl rounded-full pt-4 px-6". If that stayed after
    // the undo, the next edit would name an old value that is no longer in the source.
    EXPECT_EQ(inspector.snapshot().classEditTargetState.resolvedValue()->value, "text-lg rounded-full pt-4");
}

// A Definition edit of a property the selected instance sets itself: the
// definition's class for it is replaced (one weight, one right margin), the
// instance keeps its own value on the page and in the inspector, and the
// banner says so and offers the Instance scope.
TEST_F(EditingStoreTest, ADefinitionEditOfAPropertyTheInstanceSetsLeavesTheInstanceShowingItsOwn)
{
    // The two strings differ in two ways: the instance turns font-medium into font-bold and adds
    // mr-3. Those are the two properties edited below.
    const std::string definition = "inline-flex h-9 text-sm font-medium";
    const std::string rendered = "inline-flex h-9 text-sm font-bold mr-3";
    selectElement("dom-4", "instance", rendered);
    engine.fake.compileClassesReplies.answer(std::nullopt);
    // The subject keeps the selected instance apart from the element to be written. The page is
    // addressed through dom-4, but the edit is queued for definition-root and compared with the
    // definition's own class string.
    const ClassEditSubject subject {"dom-4", "instance", "definition-root", rendered, definition};

    // The typed list swaps font-bold for font-semibold. font-bold is not in the definition, so the
    // store looks for the class there that sets the same property, finds font-medium and replaces
    // it. mr-3 belongs to the instance and must not leak into the definition.
    store->applyInspectorEdit(subject, "inline-flex h-9 text-sm font-semibold mr-3");
    runPendingEvents();
    ASSERT_EQ(store->actionQueue().pending().size(), 1u);
    EXPECT_EQ(store->actionQueue().pending()[0],
        classEdit("definition-root", definition, "inline-flex h-9 text-sm font-semibold"))
        << "the definition's weight is replaced, not joined by a second one";
    EXPECT_EQ(selection.selectedElement()->className, rendered) << "the instance's own font-bold still wins here";
    // The page is sent the same string it already had, because the instance's font-bold overrides
    // the new weight.
    EXPECT_EQ(countScript(canvasScript(CanvasCommand::setClassName("dom-4", rendered))), 1u);
    ASSERT_TRUE(window.operationFeedback());
    EXPECT_EQ(window.operationFeedback()->title, "Kept by This Instance");
    EXPECT_EQ(window.operationFeedback()->message,
        "font-bold is set on this Page itself, so it keeps its value here. The definition changes only the Pages "
        "that don\u2019t set their own. Switch to Instance scope to change this one.");
    // The banner's button carries a typed action, not just a label, so the test compares both.
    EXPECT_EQ(window.operationFeedback()->action,
        (OperationFeedback::Action {"Edit This Instance", OperationFeedback::Action::SwitchToInstanceScope {}}));

    // A right margin the definition lacks joins it; this instance shows its mr-3.
    window.dismissOperationFeedback();
    // The definition as the first edit left it. The second subject must start from this text,
    // since its old value has to match what the first edit wrote.
    const std::string written = "inline-flex h-9 text-sm font-semibold";
    // mr-3 becomes mr-4. The definition has no right margin to replace, so mr-4 is appended to it,
    // while the rendered string keeps mr-3.
    store->applyInspectorEdit(ClassEditSubject {"dom-4", "instance", "definition-root", rendered, written},
        "inline-flex h-9 text-sm font-bold mr-4");
    runPendingEvents();
    EXPECT_EQ(store->actionQueue().pending().back(), classEdit("definition-root", written, written + " mr-4"));
    EXPECT_EQ(selection.selectedElement()->className, rendered);
    ASSERT_TRUE(window.operationFeedback());
    EXPECT_EQ(window.operationFeedback()->title, "Kept by This Instance");
}

// A definition edit of a component whose classes a merge joins: the engine
// wrote the class into the variant that sets its property, and the user is
// told which elements that changes. Once every edit is saved, the page is
// asked to take its own render back for the elements an edit set classes
// on (a merge can render the same string as before, which React never
// writes); a save that leaves an edit waiting does not ask, nor does one
// without class edits.
TEST_F(EditingStoreTest, ASavedClassEditSaysWhereTheEngineWroteItAndThePageFollowsItsRender)
{
    // The script is built once and then counted after each save. The counts add up until the
    // recorded scripts are cleared.
    const std::string follow = canvasScript(CanvasCommand::followSavedClassNames());
    EditResult written = okResult();
    written.note = "pb-4 was written in the size \"default\" variant of buttonVariants, because py-2 there "
                   "overrides the shared classes: it changes the elements with size \"default\" only.";
    // The note is in one queued answer alone, so the second edit below gets an answer without it.
    engine.fake.applyEditReplies.answerNext(written);
    // The save works on a real file, so o1 needs a location and the file has to exist before the
    // debounce fires.
    writeProjectFile("app/page.tsx", "x\n");
    place("o1", "app/page.tsx");
    selectElement("dom-1", "o1", "inline-flex h-10 px-4 py-2");
    selection.inspectorStore().setClassEditTarget(ClassEditTarget {true, "inline-flex h-10 px-4 py-2", std::nullopt});
    store->applyInspectorEdit("inline-flex h-10 px-4 py-2 pb-4");
    // Firing the debounce runs the save to its end. Before that, the edit is merely queued and
    // there is neither a note nor a reason to follow the page's render.
    fireDebounce();
    ASSERT_TRUE(store->actionQueue().isEmpty());
    ASSERT_TRUE(window.operationFeedback());
    EXPECT_EQ(window.operationFeedback()->title, "Written Where It Takes Effect");
    EXPECT_EQ(window.operationFeedback()->message, *written.note);
    EXPECT_EQ(countScript(follow), 1u);
    window.dismissOperationFeedback();

    // An answer without a note says nothing.
    store->applyInspectorEdit("inline-flex h-10 px-4 py-2 pb-6");
    fireDebounce();
    EXPECT_FALSE(window.operationFeedback());
    EXPECT_EQ(countScript(follow), 2u);

    // The first of two saves, the second held up: nothing to follow yet.
    page->clearEvaluations();
    // The next answer is held back until resolve is called, which keeps the save in flight while
    // another edit is made.
    auto held = engine.fake.applyEditReplies.holdNext();
    store->applyInspectorEdit("inline-flex h-10 px-4 py-2 pb-8");
    fireDebounceWithoutSettling();
    // Wait until the save has really started. If the second edit came earlier, both would be
    // waiting in the queue and the case of an edit arriving during a save would not be tested.
    runUntil([&] { return store->isBusy(); });
    store->applyInspectorEdit("inline-flex h-10 px-4 py-3 pb-8");
    runPendingEvents();
    EXPECT_EQ(countScript(follow), 0u);
    // The first save ends here with the second edit still waiting, and the debounce after it saves
    // that one. One follow request in all shows that the first save sent none.
    held.resolve(okResult());
    fireDebounce();
    EXPECT_EQ(countScript(follow), 1u) << "followed once both are saved";

    // Saves without a class edit leave the page alone.
    page->clearEvaluations();
    // A text edit sets no classes, so the page has no class names of its own making to give up.
    enqueue(EditAction::TextEdit {"o1", "Old", "New"});
    fireDebounce();
    EXPECT_TRUE(store->actionQueue().isEmpty());
    EXPECT_EQ(countScript(follow), 0u);
}

// A saved class another class beats on the selected element as it renders
// (a variant of the element's own that holds there) is no change there: the
// banner says so, and says where the engine wrote it, instead of telling the
// user it took effect.
TEST_F(EditingStoreTest, ASavedClassThatAnotherClassBeatsOnTheSelectionIsReportedAsNotShown)
{
    EditResult written = okResult();
    written.note = "pl-2 was written in the size \"lg\" variant of buttonVariants, because px-6 there overrides "
                   "the shared classes: it changes the elements with size \"lg\" only.";
    // The engine's answer alone would lead to the banner of the test before. What changes the
    // outcome here is the parse reply set up next.
    engine.fake.applyEditReplies.answerNext(written);
    ParsedTailwindClasses parsed;
    // The parser reports pl-2 as overridden and names the winner. The banner takes both class
    // names from this entry.
    parsed.overridden = {OverriddenClass {"pl-2", {"has-[>svg]:px-4"}}};
    engine.fake.parseClassesReplies.answer(parsed);
    writeProjectFile("app/page.tsx", "x\n");
    place("o1", "app/page.tsx");
    const std::string large = "inline-flex h-10 px-6 has-[>svg]:px-4";
    selectElement("dom-1", "o1", large);
    // The has-[>svg]: variant is listed as holding on this element. Its px-4 therefore applies
    // here, which is what lets it beat pl-2.
    selection.inspectorStore().setCanvasConditions(CanvasConditions {1280, false, {"has-[>svg]:"}});
    selection.inspectorStore().setClassEditTarget(ClassEditTarget {true, large, std::nullopt});
    store->applyInspectorEdit(large + " pl-2");
    fireDebounce();
    ASSERT_TRUE(store->actionQueue().isEmpty());
    // The parser has to be asked about the class string as it is after the edit. Asked about the
    // old one, it could not say anything about pl-2.
    const auto asked = engine.fake.callsTo("parseClasses");
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back().arguments.front(), large + " pl-2");
    ASSERT_TRUE(window.operationFeedback());
    EXPECT_EQ(window.operationFeedback()->title, "Saved, Not Shown Here");
    // The message keeps the engine's note whole and adds the reason after it, so the user learns
    // both where the class went and why nothing changed.
    EXPECT_EQ(window.operationFeedback()->message,
        *written.note + " pl-2 shows no change on this element: has-[>svg]:px-4 sets the same property here and "
                        "wins over it.");
    EXPECT_EQ(window.operationFeedback()->tone, OperationFeedback::Tone::warning);

    // A class that shows keeps the engine's word alone.
    window.dismissOperationFeedback();
    // The note is the same as before, but this time the parser reports nothing as overridden. That
    // alone turns the warning back into the usual title.
    engine.fake.applyEditReplies.answerNext(written);
    engine.fake.parseClassesReplies.answer(ParsedTailwindClasses {});
    store->applyInspectorEdit(large + " pl-2 pb-4");
    fireDebounce();
    ASSERT_TRUE(window.operationFeedback());
    EXPECT_EQ(window.operationFeedback()->title, "Written Where It Takes Effect");
}

// A local undo or redo changes the page first; the page reports the colours
// it now draws (the link's white, once the paragraph's own colour is gone)
// before the store reads the class string back, which keeps them.
TEST_F(EditingStoreTest, ALocalUndoOrRedoKeepsTheColoursThePageReportedForTheClassesItDraws)
{
    selectElement("dom-1", "o1", "p-2 text-red-500");
    store->applyInspectorEdit("p-2");
    runPendingEvents();
    ASSERT_EQ(store->actionQueue().pending().size(), 1u);
    // Plays the page's own report of the colours it draws. The background stays fully transparent,
    // and just the text colour varies from call to call.
    const auto pageReports = [this](const char* text) { selection.updateComputedColors("rgba(0, 0, 0, 0)", text); };
    // After text-red-500 is gone the text is white. This is the colour the undo has to replace and
    // the redo has to bring back.
    pageReports("rgb(255, 255, 255)");

    answerPageHistory(CanvasCommand::undo(), true, "classEdit");
    // The store reads the class string back from the page after an undo, so the page needs an
    // answer that fits the undone state.
    page->answerValue(canvasScript(CanvasCommand::className("dom-1")), "p-2 text-red-500");
    // The order of the next three steps is the point of the test: the undo starts, the page
    // reports its colours, and only then does settle let the class string arrive. With settle
    // first, the report would come last and would win in any case.
    store->undo();
    pageReports("rgb(239, 68, 68)");
    settle();
    EXPECT_EQ(selection.selectedElement()->className, "p-2 text-red-500");
    // The class string read back must not wipe or recompute the colour that came in just before
    // it.
    EXPECT_EQ(selection.selectedElement()->computedTextColor, "rgb(239, 68, 68)");

    // The same order in the other direction. Here the colour cannot be derived from the classes,
    // since p-2 says nothing about text: losing the report would lose the white.
    answerPageHistory(CanvasCommand::redo(), true, "classEdit");
    page->answerValue(canvasScript(CanvasCommand::className("dom-1")), "p-2");
    store->redo();
    pageReports("rgb(255, 255, 255)");
    settle();
    EXPECT_EQ(selection.selectedElement()->className, "p-2");
    EXPECT_EQ(selection.selectedElement()->computedTextColor, "rgb(255, 255, 255)") << "the colour it inherits";
}

TEST_F(EditingStoreTest, IconAndImageSwapsQueueOnlyRealChanges)
{
    // Both targets are set on the same element, so one selection serves the icon and the image
    // swap.
    selectElement("dom-4", "o4", "");
    auto& inspector = selection.inspectorStore();
    inspector.setIconEditTarget(IconEditTarget {IconEditTargetKind::supportedImport, true, IconProvider::lucideReact,
        "star", "Star", std::nullopt});
    inspector.setImageEditTarget(
        ImageEditTarget {ImageEditTargetKind::supportedImport, true, "public/a.png", "hero", std::nullopt});
    // The chosen icon and path equal the current ones. Queuing them would write a source change
    // that changes nothing.
    store->swapSelectedIcon("star");
    store->swapSelectedImage("public/a.png");
    EXPECT_TRUE(store->actionQueue().isEmpty());

    store->swapSelectedIcon("heart");
    store->swapSelectedImage("public/b.png");
    // Each swap records the old and the new value under the oid, and the queue keeps the order in
    // which they were made.
    EXPECT_EQ(store->actionQueue().pending(),
        (std::vector<EditAction> {EditAction::IconSwap {"o4", IconProvider::lucideReact, "star", "heart"},
            EditAction::ImageSwap {"o4", "public/a.png", "public/b.png"}}));
    // Neither swap may be sent to the page as a class change.
    EXPECT_TRUE(page->scripts().empty() || countScript(canvasScript(CanvasCommand::setClassName("dom-4", ""))) == 0);

    // The same target without a provider. The queued swap has to name one, so the request is
    // dropped and the count stays at two.
    inspector.setIconEditTarget(IconEditTarget {IconEditTargetKind::supportedImport, true, std::nullopt, "star",
        "Star", std::nullopt});
    store->swapSelectedIcon("moon");
    EXPECT_EQ(store->actionQueue().pending().size(), 2u) << "no provider, no swap";
}

TEST_F(EditingStoreTest, DeleteNamesTheSelectedElementAndClearsTheSelection)
{
    struct Case {
        const char* component;
        const char* label;
    };
    // The two names sit on either side of the limit. The one with 25 letters is cut to 21 plus
    // three dots, 24 characters in all. The one with exactly 24 is kept whole.
    for (const auto& c : {Case {"ABCDEFGHIJKLMNOPQRSTUVWXY", "Delete ABCDEFGHIJKLMNOPQRSTU..."},
             Case {"ABCDEFGHIJKLMNOPQRSTUVWX", "Delete ABCDEFGHIJKLMNOPQRSTUVWX"}}) {
        // Queue and history are emptied before each case, so each finds exactly one entry of its
        // own.
        store->clearForClosedProject();
        selection.select("dom-7", "o7", "div", std::nullopt, std::nullopt, std::nullopt,
            IndexEntry {"app/page.tsx", 3, 5, c.component});
        runPendingEvents();
        store->deleteSelectedElement();
        // Both ids must go. If either stayed, the inspector could go on editing an element that is
        // no longer there.
        EXPECT_EQ(selection.selectedOid(), std::nullopt);
        EXPECT_EQ(selection.selectedDomId(), std::nullopt);
        ASSERT_EQ(store->sessionHistory().entries().size(), 1u);
        EXPECT_EQ(store->sessionHistory().entries()[0].label, c.label);
        // The detail holds the full name, so nothing is lost by cutting the label.
        EXPECT_EQ(store->sessionHistory().entries()[0].detail, std::string("Removed ") + c.component);
        EXPECT_EQ(store->actionQueue().pending(), (std::vector<EditAction> {EditAction::Delete {"o7"}}));
    }
    // Resetting the store leaves the scripts recorded for the page, so the deletions of both cases
    // are counted together.
    EXPECT_EQ(countScript(canvasScript(CanvasCommand::deleteElement("dom-7"))), 2u);
}

TEST_F(EditingStoreTest, CopyThenPasteQueuesACopyAndItsPlaceholderLeavesWhenTheTreeArrives)
{
    selectElement("dom-1", "src", "rounded p-2", "app/card.tsx");
    // The page answers a copy with a JSON text, not with an object, so the store has to parse it.
    // The class name and text are empty on purpose: in the queued paste below they become nullopt.
    page->answerValue(awaitedJson(CanvasCommand::copyElement("dom-1")),
        nlohmann::json(std::string(R"({"tag":"button","className":"","textContent":""})")));
    // Pasting before the copy must do nothing at all, not queue a paste with an empty source.
    store->pasteElement();
    EXPECT_TRUE(store->actionQueue().isEmpty()) << "nothing to paste yet";
    store->copySelectedElement();
    settle();
    ASSERT_TRUE(store->clipboard());
    EXPECT_EQ(store->clipboard()->sourceOid, "src");
    EXPECT_EQ(store->clipboard()->sourceFile, "app/card.tsx");
    EXPECT_EQ(store->clipboard()->tag, "button");

    store->pasteElement();
    store->pasteElement();
    // The copied element is still selected, so its oid stands both for the source and for the
    // place to paste into.
    const EditAction paste = EditAction::CopyPaste {"src", "src", std::nullopt, "button", std::nullopt, std::nullopt};
    EXPECT_EQ(store->actionQueue().pending(), (std::vector<EditAction> {paste, paste}));
    ASSERT_TRUE(store->clipboard()) << "a paste keeps the clipboard";

    // Each placeholder carries its own request id.
    std::vector<std::string> inserts;
    for (const auto& script : fireAndForgetScripts())
        if (script.find("insertElement(") != std::string::npos)
            inserts.push_back(script);
    ASSERT_EQ(inserts.size(), 2u);
    // The two pastes are equal in everything else, so different scripts mean different request
    // ids. Sharing one id would make it impossible to remove one placeholder without the other.
    EXPECT_NE(inserts[0], inserts[1]);

    writeProjectFile("app/page.tsx", "x\n");
    place("src", "app/page.tsx");
    EditResult copied = okResult();
    copied.copyMode = "source";
    copied.file = "app/page.tsx";
    copied.sourceFile = "app/card.tsx";
    copied.transferredImports = std::vector<std::string> {"Star"};
    // This reply serves each paste that follows, so both queued copies save with the same result.
    engine.fake.copyPasteElementReplies.answer(copied);
    fireDebounce();
    ASSERT_TRUE(window.operationFeedback());
    EXPECT_EQ(window.operationFeedback()->title, "Copied from Source");
    EXPECT_EQ(window.operationFeedback()->message,
        "Plivar copied the source JSX into app/page.tsx. Transferred imports: Star.");
    EXPECT_EQ(window.operationFeedback()->tone, Tone::success);

    std::size_t removals = 0;
    for (const auto& script : page->scripts())
        removals += script.find("removeInsertedPlaceholders(") != std::string::npos;
    // Taking the placeholders away right after the save would leave a gap until the page renders
    // the new source.
    EXPECT_EQ(removals, 0u) << "placeholders stay until the re-rendered tree arrives";
    // Even an empty tree will do: its arrival is the signal, not what it contains.
    store->handleDomTreeMessage(BridgeMessage {.type = "domTree", .tree = std::vector<DomTreeNode> {}});
    for (const auto& script : page->scripts())
        removals += script.find("removeInsertedPlaceholders('") != std::string::npos;
    // The count was 0 before the tree came, so both removals are due to it, one for each paste.
    EXPECT_EQ(removals, 2u);
}

TEST_F(EditingStoreTest, APasteWhoseSaveFailsLosesItsPlaceholder)
{
    selectElement("dom-1", "parent", "");
    page->answerValue(awaitedJson(CanvasCommand::copyElement("dom-1")),
        nlohmann::json(std::string(R"({"tag":"p","className":"m-1","textContent":"Hi"})")));
    store->copySelectedElement();
    settle();
    store->pasteElement();
    // This time the page gave a class name and a text, and both travel with the paste, unlike the
    // empty ones in the test before.
    EXPECT_EQ(store->actionQueue().pending()[0],
        EditAction(EditAction::CopyPaste {"parent", "parent", std::nullopt, "p", "m-1", "Hi"}));
    place("parent", "app/page.tsx");
    writeProjectFile("app/page.tsx", "x\n");
    // The failure comes from the engine while saving, after the placeholder is already on the
    // page.
    engine.fake.copyPasteElementReplies.failNext(EngineError::apiError("Copy-paste failed (HTTP 422)"));
    fireDebounce();
    std::size_t removals = 0;
    for (const auto& script : page->scripts())
        removals += script.find("removeInsertedPlaceholders('") != std::string::npos;
    // No tree is sent in this test. After a failed save no render with the new element will come,
    // so the placeholder has to go at once.
    EXPECT_EQ(removals, 1u);
    // The engine's message is kept word for word behind a prefix that says which step failed.
    EXPECT_EQ(store->editError(), "Auto-save failed: Copy-paste failed (HTTP 422)");
}

TEST_F(EditingStoreTest, CopyPasteBanners)
{
    // One row sets what the engine answers and which title is expected; a title of nullopt means
    // that no banner may appear.
    struct Case {
        const char* name;
        std::optional<std::string> mode;
        std::optional<std::string> file;
        std::optional<std::string> sourceFile;
        std::optional<std::vector<std::string>> imports;
        std::optional<std::string> title;
    };
    // A fallback is announced even without a source file. A source copy is announced when it
    // crosses files or brings imports along: within app/page.tsx an empty list stays silent, while
    // the import X is reported. A target outside the project, an unknown mode and a missing mode
    // stay silent too.
    const std::vector<Case> cases {
        {"no mode", std::nullopt, "app/page.tsx", "app/a.tsx", std::nullopt, std::nullopt},
        {"fallback", "fallback", "app/page.tsx", std::nullopt, std::nullopt, "Copied with Fallback"},
        {"same file", "source", "app/page.tsx", "app/page.tsx", std::vector<std::string> {}, std::nullopt},
        {"import", "source", "app/page.tsx", "app/page.tsx", std::vector<std::string> {"X"}, "Copied from Source"},
        {"across", "source", "app/page.tsx", "app/card.tsx", std::nullopt, "Copied from Source"},
        {"outside", "source", "../elsewhere/page.tsx", "app/card.tsx", std::nullopt, std::nullopt},
        {"unknown mode", "other", "app/page.tsx", "app/a.tsx", std::nullopt, std::nullopt},
    };
    writeProjectFile("app/page.tsx", "x\n");
    place("p", "app/page.tsx");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A banner left from the row before would make a silent case look like a failure, or hide
        // a missing banner.
        window.dismissOperationFeedback();
        EditResult result = okResult();
        result.copyMode = c.mode;
        result.file = c.file;
        result.sourceFile = c.sourceFile;
        result.transferredImports = c.imports;
        engine.fake.copyPasteElementReplies.answerNext(result);
        enqueue(EditAction::CopyPaste {"s", "p", std::nullopt, "div", std::nullopt, std::nullopt});
        fireDebounce();
        EXPECT_EQ(window.operationFeedback() ? std::optional<std::string>(window.operationFeedback()->title)
                                             : std::nullopt,
            c.title);
    }
}

TEST_F(EditingStoreTest, OptimisticMovesSettleOnTheNextTracedTree)
{
    // Parent p with the children a and b. The first move below can be carried out in this tree,
    // the second names a parent that is not in it.
    DomTreeNode parent {.domId = "dom-1", .oid = "p", .tag = "div"};
    parent.children = {DomTreeNode {.domId = "dom-2", .oid = "a", .tag = "p"},
        DomTreeNode {.domId = "dom-3", .oid = "b", .tag = "span"}};
    tree.updateDomTree(std::vector<DomTreeNode> {parent});

    // Dragged in the page: no clone is asked for.
    EXPECT_TRUE(store->beginOptimisticMove({"dom-3", "b"}, {"dom-1", "p"}, RuntimeNodeRef {"dom-2", "a"}, "t1", true));
    EXPECT_EQ(countScript(canvasScript(CanvasCommand::startOptimisticMove("dom-3", "dom-1", "dom-2", "t1"))), 0u);
    // Into a parent the tree does not know: still queued.
    EXPECT_FALSE(store->beginOptimisticMove({"dom-2", "a"}, {"dom-99", "zz"}, std::nullopt, "t2", false));
    EXPECT_EQ(countScript(canvasScript(CanvasCommand::startOptimisticMove("dom-2", "dom-99", std::nullopt, "t2"))), 1u);
    EXPECT_EQ(store->actionQueue().pending().size(), 2u);
    // Two moves are queued for saving, but just t1 changed the tree, so one is pending there.
    EXPECT_EQ(tree.pendingMoveCount(), 1u);

    // Fallback scheduled twice: one timer, 1.5 s after the second.
    store->scheduleTracedDomTreeFallback("t1");
    clock.advance(1000ms);
    store->scheduleTracedDomTreeFallback("t1");
    clock.advance(1000ms);
    EXPECT_EQ(countScript(canvasScript(CanvasCommand::getDomTree("t1"))), 0u);
    clock.advance(500ms);
    EXPECT_EQ(countScript(canvasScript(CanvasCommand::getDomTree("t1"))), 1u);
    // A timer that has fired is forgotten, so the same trace can be scheduled again, as happens
    // below.
    EXPECT_FALSE(store->hasTracedDomTreeFallback("t1"));

    // An untraced tree while a move is pending changes nothing.
    const auto before = tree.domTree();
    // This tree is empty and would wipe out the moved elements if it were taken over.
    store->handleDomTreeMessage(BridgeMessage {.type = "domTree", .tree = std::vector<DomTreeNode> {}});
    EXPECT_EQ(tree.domTree(), before);
    EXPECT_EQ(countScript(canvasScript(CanvasCommand::clearUndoHistory())), 0u);

    // Scheduled anew so that there is a timer for the traced tree to cancel.
    store->scheduleTracedDomTreeFallback("t1");
    // The tree carries the trace t2, while the move pending in the tree is t1. It settles t1 all
    // the same and drops its latency trace and its fallback timer.
    store->handleDomTreeMessage(BridgeMessage {.type = "domTree", .tree = std::vector<DomTreeNode> {parent},
        .traceId = "t2"});
    EXPECT_EQ(tree.pendingMoveCount(), 0u);
    EXPECT_FALSE(store->moveLatencyStore().hasTrace("t1"));
    EXPECT_FALSE(store->hasTracedDomTreeFallback("t1"));
    EXPECT_EQ(countScript(canvasScript(CanvasCommand::clearUndoHistory())), 0u) << "moves are still queued";
}

TEST_F(EditingStoreTest, ATreeAfterEverythingIsSavedClearsThePagesUndoList)
{
    // Nothing is queued, so the page's undo steps refer to edits already in the source, and the
    // list can be cleared. A message without a tree also empties the stored one.
    store->handleDomTreeMessage(BridgeMessage {.type = "domTree", .tree = std::nullopt});
    EXPECT_EQ(countScript(canvasScript(CanvasCommand::clearUndoHistory())), 1u);
    EXPECT_EQ(tree.domTree(), std::nullopt);
    // With an unsaved edit the page's undo list is still needed, so the second tree leaves the
    // count at 1.
    enqueue(EditAction::Delete {"x"});
    store->handleDomTreeMessage(BridgeMessage {.type = "domTree", .tree = std::nullopt});
    EXPECT_EQ(countScript(canvasScript(CanvasCommand::clearUndoHistory())), 1u);
}

TEST_F(EditingStoreTest, OnceEverythingIsSavedTheSelectionFollowsTheClassesThePageRenders)
{
    // A hot reload renders the selected element with the classes an edit
    // outside the application wrote; the engine reads that literal now.
    engine.fake.classEditTargetReplies.answer(ClassEditTarget {true, "p-2 text-blue-500", std::nullopt});
    engine.fake.parseClassesReplies.answer(ParsedTailwindClasses {});
    engine.fake.resolveTemplateContextReplies.answer(std::nullopt);
    engine.fake.promotionContextReplies.answer(std::nullopt);
    engine.fake.imageEditTargetReplies.answer(ImageEditTarget {});
    engine.fake.iconEditTargetReplies.answer(IconEditTarget {});
    selectElement("dom-1", "o1", "p-2 text-red-500");
    settle();
    page->answerValue(canvasScript(CanvasCommand::className("dom-1")), "p-2 text-blue-500");
    const BridgeMessage treeMessage {.type = "domTree", .tree = std::vector<DomTreeNode> {}};
    const auto className = [this] { return selection.selectedElement()->className.value_or("(none)"); };
    // o9 is another element with a file of its own to save to. Its edits serve to make the store
    // busy without touching the selected element's classes.
    writeProjectFile("app/page.tsx", "a\n");
    place("o9", "app/page.tsx");

    // While an edit waits for its save the page may show an older render.
    enqueue(classEdit("o9", "m-1", "m-2"));
    store->handleDomTreeMessage(treeMessage);
    runPendingEvents();
    EXPECT_EQ(className(), "p-2 text-red-500");
    fireDebounce();
    ASSERT_FALSE(store->sessionHistory().hasPendingEntries());

    // Nor does an answer count that comes after an edit was queued.
    page->holdAnswers = true;
    store->handleDomTreeMessage(treeMessage);
    runPendingEvents();
    enqueue(classEdit("o9", "m-2", "m-3"));
    page->holdAnswers = false;
    page->releaseHeldAnswers();
    runPendingEvents();
    EXPECT_EQ(className(), "p-2 text-red-500");
    fireDebounce();
    ASSERT_FALSE(store->sessionHistory().hasPendingEntries());

    // A render from an earlier save, built after the literal changed again,
    // lacks a token the literal holds: the selection waits for the next one.
    page->answerValue(canvasScript(CanvasCommand::className("dom-1")), "p-2 text-green-500");
    store->handleDomTreeMessage(treeMessage);
    settle();
    EXPECT_EQ(className(), "p-2 text-red-500");

    page->answerValue(canvasScript(CanvasCommand::className("dom-1")), "p-2 text-blue-500");
    // The calls are cleared first, so the parse checked below belongs to this update and not to
    // the selection made at the start.
    engine.fake.clearCalls();
    store->handleDomTreeMessage(treeMessage);
    settle();
    EXPECT_EQ(className(), "p-2 text-blue-500");
    const auto parses = engine.fake.callsTo("parseClasses");
    ASSERT_FALSE(parses.empty());
    // The inspector parses the new string at once. Without that it would go on showing the values
    // of the red class.
    EXPECT_EQ(parses.back().arguments, (std::vector<std::string> {"p-2 text-blue-500", "(none)"}));
    const auto* literal = selection.inspectorStore().snapshot().classEditTargetState.resolvedValue();
    ASSERT_NE(literal, nullptr);
    // The edit target is refreshed along with the rendered classes, so the next edit starts from
    // what the source holds now.
    EXPECT_EQ(literal->value, "p-2 text-blue-500");

    // The same classes again are no news.
    engine.fake.clearCalls();
    store->handleDomTreeMessage(treeMessage);
    settle();
    // Trees can arrive often, so an unchanged class string must not cost the engine another parse
    // or another read of the literal.
    EXPECT_EQ(engine.fake.callCount("parseClasses") + engine.fake.callCount("classEditTarget"), 0u);
}

TEST_F(EditingStoreTest, AMoveAcrossFilesShowsItsBanner)
{
    writeProjectFile("app/page.tsx", "x\n");
    place("a", "app/page.tsx");
    place("p", "app/page.tsx");
    // The banner depends on the two files in the answer being different. The import is named after
    // the lead sentence, as in the helper test at the top.
    EditResult moved = okResult();
    moved.sourceFile = "app/page.tsx";
    moved.file = "components/Card.tsx";
    moved.transferredImports = std::vector<std::string> {"Star"};
    engine.fake.moveElementReplies.answerNext(moved);
    store->handleElementMoved("a", "p", std::nullopt, std::nullopt);
    fireDebounce();
    ASSERT_TRUE(window.operationFeedback());
    EXPECT_EQ(window.operationFeedback()->title, "Moved Across Files");
    EXPECT_EQ(window.operationFeedback()->message,
        "Plivar moved the element from app/page.tsx to components/Card.tsx. Transferred imports: Star.");
}

// A move the engine writes is one history step, taken from the files its
// drop named, even where the page's oids name nothing in the file any more;
// a move that leaves the file as it was (a drop where the element stood)
// is nothing to undo and leaves no step.
TEST_F(EditingStoreTest, OnlyAMoveThatChangedAFileBecomesAHistoryStep)
{
    writeProjectFile("app/page.tsx", "<main>\n  <a />\n  <b />\n</main>\n");
    // Both references carry their file, and neither oid is given a location in this test. The
    // history must therefore take the file from the references.
    const RuntimeNodeRef parent {.domId = "dom-1", .oid = "p", .file = "app/page.tsx", .version = "v1"};
    const RuntimeNodeRef element {.domId = "dom-2", .oid = "a", .file = "app/page.tsx", .version = "v1"};

    // The engine reports success but leaves the file alone. The step is judged by the file's
    // content before and after, not by the answer, so no entry appears.
    engine.fake.moveElementReplies.answerNext(okResult());
    store->beginOptimisticMove(element, parent, std::nullopt, "t-still", true);
    fireDebounce();
    EXPECT_TRUE(store->actionQueue().isEmpty());
    EXPECT_TRUE(store->sessionHistory().entries().empty());

    // This effect rewrites the file when the engine is asked to move, swapping the two children.
    // It is set after the first move, so that one really changed nothing.
    engine.effects["moveElement"] = [this] { writeProjectFile("app/page.tsx", "<main>\n  <b />\n  <a />\n</main>\n"); };
    engine.fake.moveElementReplies.answerNext(okResult());
    store->beginOptimisticMove(element, parent, std::nullopt, "t-moved", true);
    fireDebounce();
    ASSERT_EQ(engine.fake.moveElementOrigins.size(), 2u);
    // The engine is given the references as the drop named them, file and version included, the
    // moved element first and its parent second.
    EXPECT_EQ(engine.fake.moveElementOrigins.back(), (std::vector<RuntimeNodeRef> {element, parent}));
    ASSERT_EQ(store->sessionHistory().entries().size(), 1u);
    EXPECT_TRUE(store->sessionHistory().entries().front().isRestorable());
}

TEST_F(EditingStoreTest, InteractiveModeClearsTheSelection)
{
    selectElement("dom-1", "o1", "x");
    // The argument is true for interactive mode, which is the opposite of the window's edit mode
    // flag.
    store->setMode(true);
    EXPECT_FALSE(window.isEditMode());
    EXPECT_EQ(selection.selectedOid(), std::nullopt);
    EXPECT_EQ(countScript(canvasScript(CanvasCommand::setMode(true))), 1u);
    store->setMode(false);
    EXPECT_TRUE(window.isEditMode());
    // Going back to edit mode does not bring the old selection back.
    EXPECT_EQ(selection.selectedOid(), std::nullopt);
}

TEST_F(EditingStoreTest, InsertingAnElementQueuesItLastAndShowsOnePlaceholderWhileThereIsAPage)
{
    const RuntimeNodeRef section {.domId = "dom-3", .oid = "s1"};
    const EditAction insert = EditAction::Insert {"div", "s1", std::nullopt, std::nullopt};
    // The two rounds differ just in whether the bridge has a page. Queue and history must come out
    // the same, since the edit goes to the engine and does not depend on the page.
    for (const bool withPage : {true, false}) {
        store->clearForClosedProject();
        page->clearEvaluations();
        // An empty weak pointer leaves the bridge without a page to send scripts to.
        bridge.attach(withPage ? std::weak_ptr<CanvasScriptEvaluating>(page) : std::weak_ptr<CanvasScriptEvaluating>());
        // An earlier edit is queued so that the order shows: the insertion has to come after it,
        // as the engine applies the edits to the source the earlier ones leave.
        enqueue(classEdit("o1", "a", "b"));
        store->insertElement("div", section);

        EXPECT_EQ(store->actionQueue().pending(), (std::vector<EditAction> {classEdit("o1", "a", "b"), insert}));
        const auto& entries = store->sessionHistory().entries();
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries.back().action, insert);
        EXPECT_TRUE(entries.back().isPending());
        EXPECT_EQ(entries.back().label, "Insert <div>");

        // The page gets the parent's DOM id, the engine its oid.
        std::vector<std::string> placeholders;
        // The script is matched up to its last argument, which is left open because its value is
        // made up for each insertion.
        for (const auto& script : fireAndForgetScripts())
            if (script.starts_with("window.__plivar?.insertElement('div', 'dom-3', null, undefined, '"))
                placeholders.push_back(script);
        EXPECT_EQ(placeholders.size(), withPage ? 1u : 0u);
    }
}

} // namespace
} // namespace plivar::editing_test
