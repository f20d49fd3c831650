// The laboratory's edit steps (background, ring, token promotion) against a
// page that answers with the cards' class strings and an engine that writes
// what it is asked to: which card each step picks, which class string or
// token value it hands the application, and the error it gives when its card
// is not what it expects.
#include "EditingRunnerTestHarness.hpp"

#include "Fakes/FakeCanvasScriptEvaluator.hpp"
#include "Plivar/Automation/EditingScenarioPlans.hpp"
#include "Plivar/Canvas/CanvasCommand.hpp"
#include "Plivar/Stores/Inspector/ReplaceClass.hpp"
#include "Plivar/Stores/NavigationStore.hpp"

#include <functional>

namespace plivar::app_state_test {
namespace {

constexpr const char* kLaboratory = editing_fixture::laboratory;
constexpr const char* kStylesheet = editing_fixture::stylesheet;

// The label only becomes the paragraph text in the written source. The classes matter more:
// joined, they are both the page's answer for the card and the key under which the engine's parse
// reply is filed.
struct Card {
    const char* label;
    std::vector<std::string> classes;
};

// The laboratory's articles in source order, as the fixture writes them: the
// n-th is the n-th "article" the engine lists for the file.
const Card kCards[] = {
    { "Tile", { "rounded-lg", "border", "border-border", "bg-card", "p-2", "shadow-xs" } },
    { "Named utility background", { "rounded-xl", "border", "border-border", "bg-card", "p-5", "shadow-sm" } },
    { "Arbitrary OKLCH background", { "rounded-xl", "bg-[oklch(62%_0.18_264)]", "p-5", "text-white", "shadow-sm" } },
    { "Tailwind gradient background",
        { "rounded-xl", "bg-gradient-to-r", "from-blue-500", "to-cyan-400", "p-5", "text-white", "shadow-sm" } },
    { "Image background", { "rounded-xl", "border", "border-border", "bg-[url('/laboratory-grid.svg')]", "p-5" } },
    { "Editable named ring", { "rounded-xl", "bg-card", "p-5", "shadow-sm", "ring-2", "ring-blue-500" } },
    { "Editable arbitrary ring",
        { "rounded-xl", "bg-card", "p-5", "shadow-sm", "ring-4", "ring-[oklch(62%_0.18_264)]" } },
    { "Read-only ring utilities",
        { "rounded-xl", "bg-card", "p-5", "shadow-sm", "ring-[3px]", "ring-emerald-500", "ring-inset",
            "ring-offset-2" } },
};

// The oid goes into the engine's article list and the page's tree alike, "art-5" for card 5, and
// stays the same over a remount. Only the DOM id changes, so the oid is what ties an old element
// to its successor.
std::string oidOf(std::size_t card) { return "art-" + std::to_string(card); }
std::string domIdOf(std::size_t card) { return "dom-art-" + std::to_string(card); }
// The card's id once the page has remounted: every element comes back new.
std::string remountedIdOf(std::size_t card) { return domIdOf(card) + "-remounted"; }
std::int64_t lineOf(std::size_t card) { return 17 + 4 * static_cast<std::int64_t>(card); }

// What the engine parses out of each card, as far as the steps read it.
ParsedTailwindClasses parsedCard(std::size_t card)
{
    // The raw classes are set for every card; the switch adds only the parsed fields on top. A new
    // card in the table needs a look here too, since its index picks the case.
    ParsedTailwindClasses parsed { .raw = kCards[card].classes };
    auto& background = parsed.colors.backgroundInfo;
    switch (card) {
    case 0:
    // The tile carries the same border and bg-card as the named background card. A step that
    // settled for the first match would read art-0 instead of art-1, and the checks on cardsRead
    // would catch it.
    case 1:
        parsed.borders.color = "border";
        background = { .kind = BackgroundKind::namedSolid, .value = "card", .fullClass = "bg-card", .editable = true };
        break;
    case 2:
        background = { .kind = BackgroundKind::arbitrarySolid, .value = "[oklch(62%_0.18_264)]",
            .fullClass = "bg-[oklch(62%_0.18_264)]", .editable = true };
        break;
    case 3:
        background = { .kind = BackgroundKind::gradient, .editable = true,
            .gradient = ParsedGradientInfo { .direction = "to-r", .directionClass = "bg-gradient-to-r",
                .stops = {
                    { .role = GradientStopRole::from, .value = "blue-500", .fullClass = "from-blue-500",
                        .editable = true },
                    { .role = GradientStopRole::to, .value = "cyan-400", .fullClass = "to-cyan-400",
                        .editable = true },
                } } };
        break;
    // The image leaves editable unset and gives a reason instead, which is the state the image
    // check expects. A case below sets the flag to show that the check then refuses.
    case 4:
        background = { .kind = BackgroundKind::image, .value = "[url('/laboratory-grid.svg')]",
            .fullClass = "bg-[url('/laboratory-grid.svg')]",
            .reason = "Background images are edited in the source." };
        break;
    // The ring cards 5 to 7 differ from each other only in raw here; no ring field is filled in,
    // so their ring utilities reach the steps as class strings alone.
    default:
        background = { .kind = BackgroundKind::namedSolid, .value = "card", .fullClass = "bg-card", .editable = true };
        break;
    }
    return parsed;
}

// The runner on a page showing the laboratory's cards. The page answers each
// card's class string and a computed style whose background and border turn
// once a token was written; the engine writes each saved class edit into the
// laboratory file and each token update into the stylesheet and its manifest.
class LaboratoryCanaryTest : public EditingRunnerTest {
protected:
    LaboratoryCanaryTest()
    {
        // The directories have to be there before laboratory() writes the source and the
        // stylesheet into them.
        g_mkdir_with_parents(project.filePath("src/components").c_str(), 0755);
        g_mkdir_with_parents(project.filePath("src/app").c_str(), 0755);
        std::vector<ElementInfo> articles;
        for (std::size_t card = 0; card < std::size(kCards); ++card)
            articles.push_back(
                { .oid = oidOf(card), .file = kLaboratory, .line = lineOf(card), .component = "article" });
        resetCards();
        engine->elementsReplies.answerFor(kLaboratory, articles);
        // The reply names only the file that was written. The new value reaches the manifest and
        // the stylesheet through engineWrites, once the edit is committed.
        engine->updateDesignTokenReplies.answer(DesignTokenUpdateResult { .file = kStylesheet });
        // The answer is worked out when the question comes, from the cards as they are then, so a
        // saved class shows in the next read without registering anything again.
        page->responder = [this](const FakeCanvasScriptEvaluator::Evaluation& evaluation) {
            return pageAnswer(evaluation.script);
        };
    }

    // The slot is a lambda holding this, which sigc does not track, so the connection must be cut
    // before the fixture's members go.
    ~LaboratoryCanaryTest() override { writing.disconnect(); }

    // A new application and runner on the fixture's cards; nothing recorded.
    void startOver()
    {
        // The test framework calls TearDown once more when the test ends, so it has to bear
        // repeated runs. The records are cleared after it, which also drops whatever the old
        // application asks for while it closes. The manifest and the engine's replies are not
        // reset here; a test that changes them sets them again itself.
        TearDown();
        engine->clearCalls();
        page->clearEvaluations();
        resetCards();
    }

    // The cards as the fixture writes them and the engine parses them.
    void resetCards()
    {
        // cards and parsed are parallel: the same index means the same card in both, and in
        // kCards.
        cards.clear();
        parsed.clear();
        for (std::size_t card = 0; card < std::size(kCards); ++card) {
            cards.push_back(kCards[card].classes);
            parsed.push_back(parsedCard(card));
        }
    }

    // Opens the laboratory: the cards as written and parsed now, the manifest
    // loaded, the page's element tree shown.
    Runner& laboratory()
    {
        // The parse replies are filed under the class strings as they stand at this moment. A case
        // that alters a card must do so before calling laboratory(), or the engine would answer
        // for the old string.
        for (std::size_t card = 0; card < cards.size(); ++card)
            engine->parseClassesReplies.answerFor(joinedClassName(cards[card]), parsed[card]);
        // The manifest reply must be in place before the reload below asks for it.
        engine->designSystemManifestReplies.answer(manifest);
        app().setCanvasWebView(nullptr, page);
        auto& laboratoryRunner = runner();
        writeLaboratory();
        // The stylesheet starts with no token declared; a committed token update replaces the
        // whole file.
        writeFileAtomically(project.filePath(kStylesheet), ":root {}\n");
        run(app().reloadDesignSystemManifest());
        BridgeMessage tree;
        tree.type = "domTree";
        // The tree needs a vector of its own before nodes can be pushed through it, so that even a
        // page without cards sends an empty tree.
        tree.tree = std::vector<DomTreeNode> {};
        for (std::size_t card = 0; card < cards.size(); ++card)
            tree.tree->push_back({ .domId = domIdOf(card), .oid = oidOf(card), .tag = "article", .file = kLaboratory,
                .line = lineOf(card), .col = 11 });
        app().handleBridgeMessage(tree);
        runPendingEvents();
        // The old connection goes first, so that a second call on the same application does not
        // run engineWrites twice per change. Connecting last keeps the setup above from triggering
        // it.
        writing.disconnect();
        writing = app().editingStore().sessionHistory().changed.connect([this] { engineWrites(); });
        return laboratoryRunner;
    }

    // The page remounted, as a save's update may remount it: the same cards
    // under new ids.
    void remount()
    {
        BridgeMessage tree;
        tree.type = "domTree";
        tree.tree = std::vector<DomTreeNode> {};
        // Only the cards still in the list come back, so a test can make one vanish by shrinking
        // cards first. Pending events are not run here; the caller decides when the application
        // catches up.
        for (std::size_t card = 0; card < cards.size(); ++card)
            tree.tree->push_back({ .domId = remountedIdOf(card), .oid = oidOf(card), .tag = "article",
                .file = kLaboratory, .line = lineOf(card), .col = 11 });
        app().handleBridgeMessage(tree);
    }

    // Runs `step` while the test acts between its turns: `meanwhile` once
    // `when` holds, then the step to its end; its outcome as outcomeOf says it.
    std::string outcomeWith(Task<Phase3StepOutcome> step, const std::function<bool()>& when,
        const std::function<void()>& meanwhile)
    {
        std::string outcome;
        TaskHandle running;
        // The lambda captures nothing and takes the step as a parameter on purpose: parameters
        // live in the coroutine's frame, while captures would die with the temporary lambda at the
        // end of this statement and leave the suspended coroutine reading freed memory.
        running.start([](Task<Phase3StepOutcome> step, std::string& outcome) -> Task<void> {
            try {
                outcome = (co_await std::move(step)).detail;
            } catch (const Phase3AutomationError& error) {
                outcome = std::string("failed: ") + error.what();
            }
        }(std::move(step), outcome));
        runUntil(when, clock);
        meanwhile();
        // The coroutine writes through a reference to the local outcome, so this function must not
        // return before the task has ended.
        runUntil([&] { return !running.isRunning(); }, clock);
        return outcome;
    }

    // The cards whose class string the steps asked the page for, in order.
    std::vector<std::string> cardsRead() const
    {
        std::vector<std::string> read;
        for (const auto& script : page->scripts()) {
            for (std::size_t card = 0; card < cards.size(); ++card) {
                // Only the ids of the first mount count; a read under a remounted id is not
                // listed. A card asked for twice appears twice, so comparing with a single oid
                // also proves that it was read just once.
                if (script == CanvasCommand::className(domIdOf(card)).script())
                    read.push_back(oidOf(card));
            }
        }
        return read;
    }

    std::vector<std::vector<std::string>> classEditsSaved() const
    {
        std::vector<std::vector<std::string>> saved;
        // Each entry holds the arguments of one applyEdit call, the card's oid and then the full
        // class string.
        for (const auto& call : engine->callsTo("applyEdit"))
            saved.push_back(call.arguments);
        return saved;
    }

    std::string outcomeOf(Task<Phase3StepOutcome> step)
    {
        try {
            return run(std::move(step)).detail;
        } catch (const Phase3AutomationError& error) {
            // The prefix lets a refusal be compared like any other outcome. An exception of
            // another type is not caught and fails the test.
            return std::string("failed: ") + error.what();
        }
    }

    // One class-edit step on one card: the card it must read, the class
    // string it must save (none when it must leave the card alone) and how
    // its outcome begins ("failed: " and the error for a refusal).
    struct ClassEditCase {
        const char* name;
        std::function<Task<Phase3StepOutcome>(Runner&)> step;
        // Index into the cards: it picks the card that differs changes, the one that must be read
        // and the one a save must name.
        std::size_t card;
        // How this card differs from the fixture's, as written and parsed.
        std::function<void(std::vector<std::string>& classes, ParsedTailwindClasses& parsed)> differs;
        std::string savedClass;
        // Compared as a prefix, so the text after "in " or a longer timeout message may vary.
        std::string outcome;
    };

    void expectClassEdits(const std::vector<ClassEditCase>& cases)
    {
        for (const auto& testCase : cases) {
            SCOPED_TRACE(testCase.name);
            startOver();
            // This has to come after startOver, which restores the cards, and before laboratory(),
            // which files the parse replies under their class strings.
            if (testCase.differs)
                testCase.differs(cards[testCase.card], parsed[testCase.card]);
            auto& steps = laboratory();

            const auto outcome = outcomeOf(testCase.step(steps));
            // rfind with position 0 can match only at the start, so this asks whether the outcome
            // begins with the expected text.
            EXPECT_EQ(outcome.rfind(testCase.outcome, 0), 0u) << outcome;
            EXPECT_EQ(cardsRead(), std::vector<std::string> { oidOf(testCase.card) });
            if (testCase.savedClass.empty()) {
                EXPECT_TRUE(classEditsSaved().empty());
                continue;
            }
            EXPECT_EQ(classEditsSaved(),
                (std::vector<std::vector<std::string>> { { oidOf(testCase.card), testCase.savedClass } }));
        }
    }

    // The page's current truth: engineWrites changes it on a save, and it must not grow longer
    // than kCards, whose labels are read by the same index.
    std::vector<std::vector<std::string>> cards;
    std::vector<ParsedTailwindClasses> parsed;
    // What the engine reports as the design system. It stays empty in the class-edit tests and
    // survives startOver.
    DesignSystemManifest manifest;
    std::shared_ptr<FakeCanvasScriptEvaluator> page = std::make_shared<FakeCanvasScriptEvaluator>();

private:
    CanvasScriptResult pageAnswer(const std::string& script) const
    {
        for (std::size_t card = 0; card < cards.size(); ++card) {
            // Both the first and the remounted id are answered at any time, so the page itself
            // does not reveal which one is current; the application's selection has to.
            if (script == CanvasCommand::className(domIdOf(card)).script()
                || script == CanvasCommand::className(remountedIdOf(card)).script())
                return CanvasScriptResult::success(joinedClassName(cards[card]));
            // The style script is recognised by its opening line and its mention of
            // backgroundColor, not by its full text. The quoted oid with the closing semicolon
            // keeps one card's script from matching another's.
            const auto styleOf = "(() => {\n  const oid = " + CanvasCommand::stringLiteral(oidOf(card)) + ";";
            if (script.starts_with(styleOf) && script.find("backgroundColor") != std::string::npos) {
                // Any recorded token update turns both colours on every card, whichever token was
                // written. Clearing the engine's calls in startOver turns them back for the next
                // case.
                const bool promoted = engine->callCount("updateDesignToken") > 0;
                return CanvasScriptResult::success(nlohmann::json({
                    { "backgroundColor", promoted ? "rgb(43, 127, 255)" : "rgb(255, 255, 255)" },
                    { "borderColor", promoted ? "rgb(255, 185, 0)" : "rgb(229, 229, 229)" },
                }).dump());
            }
        }
        // Any other script gets a default-constructed result.
        return {};
    }

    void writeLaboratory()
    {
        std::string source;
        for (std::size_t card = 0; card < cards.size(); ++card)
            source += "<article className=\"" + joinedClassName(cards[card]) + "\">\n  <p>" + kCards[card].label
                + "</p>\n</article>\n";
        writeFileAtomically(project.filePath(kLaboratory), source);
    }

    void engineWrites()
    {
        // The history signals every change, so only a last entry that is committed counts; entries
        // in another phase write nothing. If the signal comes again for the same entry, the same
        // content is written again.
        const auto& entries = app().editingStore().sessionHistory().entries();
        if (entries.empty() || entries.back().phase != SessionHistory::EntryPhase::committed)
            return;
        // The saved string becomes the card's only entry, such as "rounded-xl border border-border
        // bg-blue-500 p-5 shadow-sm" for card 1. Joining one entry gives the same string back, so
        // the page and the source both show it.
        if (const auto* edit = entries.back().action.getIf<EditAction::ClassEdit>()) {
            for (std::size_t card = 0; card < cards.size(); ++card) {
                if (edit->elementOid == oidOf(card))
                    cards[card] = { edit->newClassName };
            }
            writeLaboratory();
        }
        if (const auto* update = entries.back().action.getIf<EditAction::DesignTokenUpdate>()) {
            // The value is the second argument of the latest call, after the token id. This relies
            // on the engine having been called before the entry is committed.
            const auto value = engine->callsTo("updateDesignToken").back().arguments.at(1);
            for (auto& group : manifest.groups) {
                for (auto& token : group.tokens) {
                    // The id decides, not the name: the light and the dark card token share the
                    // name "card", and only one of them may change.
                    if (token.id == update->tokenID)
                        token.value = value;
                }
            }
            // The changed manifest is handed in again so that a reload after the update finds the
            // new value.
            engine->designSystemManifestReplies.answer(manifest);
            writeFileAtomically(
                project.filePath(kStylesheet), ":root {\n  --" + update->tokenName + ": " + value + ";\n}\n");
        }
    }

    sigc::connection writing;
};

// The arguments 0, 1 and 2 must lead to cards 1, 2 and 3. The refusals change only what the engine
// parsed, never the class string, so it is the parse that stops the step: each still reads its
// card once and saves nothing. Taking the last stop off the gradient leaves only its start,
// blue-500.
TEST_F(LaboratoryCanaryTest, TheBackgroundStepsPickTheirCardAndWriteTheInspectorsClass)
{
    // A new utility takes the place of the one it replaces; the arbitrary
    // colour (0.25, 0.45, 0.82) keeps the card's OKLCH notation.
    expectClassEdits({
        { "named", [](Runner& runner) { return runner.canvasBackgroundEdit(0); }, 1, {},
            "rounded-xl border border-border bg-blue-500 p-5 shadow-sm", "edited named utility background in " },
        { "arbitrary", [](Runner& runner) { return runner.canvasBackgroundEdit(1); }, 2, {},
            "rounded-xl bg-[oklch(57%_0.156_261)] p-5 text-white shadow-sm", "edited arbitrary OKLCH background in " },
        { "gradient", [](Runner& runner) { return runner.canvasBackgroundEdit(2); }, 3, {},
            "rounded-xl bg-gradient-to-r from-green-500 to-violet-500 p-5 text-white shadow-sm",
            "edited gradient background stops in " },
        { "image, reported and left alone", [](Runner& runner) { return runner.canvasBackgroundImageCheck(); }, 4, {},
            "", "reported image background as unsupported without opening an edit path" },
        { "named card not editable", [](Runner& runner) { return runner.canvasBackgroundEdit(0); }, 1,
            [](auto&, ParsedTailwindClasses& parsed) { parsed.colors.backgroundInfo.editable = false; }, "",
            "failed: Timed out waiting for named background parsed classes" },
        { "gradient without its end stop", [](Runner& runner) { return runner.canvasBackgroundEdit(2); }, 3,
            [](auto&, ParsedTailwindClasses& parsed) { parsed.colors.backgroundInfo.gradient->stops.pop_back(); }, "",
            "failed: Missing editable gradient metadata for gradient canary" },
        { "image that claims to be editable", [](Runner& runner) { return runner.canvasBackgroundImageCheck(); }, 4,
            [](auto&, ParsedTailwindClasses& parsed) { parsed.colors.backgroundInfo.editable = true; }, "",
            "failed: Image background was not reported as unsupported" },
    });
}

// Width goes from ring-2 to ring-4 on card 5 with its colour kept; on card 6 the colour changes
// and ring-4 stays. The refusals show that a step also checks the starting value: ring-1 or
// ring-sky-500 on the right card is not accepted.
TEST_F(LaboratoryCanaryTest, TheRingStepsPickTheirCardAndWriteTheInspectorsClass)
{
    // The class list and the raw parse change together, because the page answers from the first
    // and the timeout message quotes both. The list is captured by value, as the returned function
    // outlives this call.
    const auto writtenAs = [](std::vector<std::string> instead) {
        return [instead](std::vector<std::string>& classes, ParsedTailwindClasses& parsed) {
            classes = instead;
            parsed.raw = instead;
        };
    };
    expectClassEdits({
        { "width", [](Runner& runner) { return runner.canvasRingEdit(0); }, 5, {},
            "rounded-xl bg-card p-5 shadow-sm ring-4 ring-blue-500", "edited ring width in " },
        { "arbitrary colour", [](Runner& runner) { return runner.canvasRingEdit(1); }, 6, {},
            "rounded-xl bg-card p-5 shadow-sm ring-4 ring-[oklch(57%_0.156_261)]", "edited arbitrary ring color in " },
        { "offset and inset, reported and left alone", [](Runner& runner) { return runner.canvasRingReadOnlyCheck(); },
            7, {}, "", "reported ring offset/inset utilities as read-only without opening an edit path" },
        { "width card already at another width", [](Runner& runner) { return runner.canvasRingEdit(0); }, 5,
            writtenAs({ "rounded-xl", "ring-1", "ring-blue-500" }), "",
            "failed: Timed out waiting for ring width target loaded; the inspector shows dom-art-5 (art-5) with class "
            "\"rounded-xl ring-1 ring-blue-500\", parsed as \"rounded-xl ring-1 ring-blue-500\", editable" },
        { "arbitrary card with a palette colour", [](Runner& runner) { return runner.canvasRingEdit(1); }, 6,
            writtenAs({ "rounded-xl", "ring-4", "ring-sky-500" }), "",
            "failed: Timed out waiting for arbitrary ring target loaded" },
    });
}

TEST_F(LaboratoryCanaryTest, ACardThePageRemountsWhileAStepSelectsItIsSelectedAgainUnderItsNewId)
{
    // The read-only check saves nothing, so only the selection is at stake here. It is also the
    // last card, which lets the final scenario drop it alone.
    constexpr std::size_t readOnlyRing = 7;
    // It asks the application afresh on each call, so it stays valid after startOver has replaced
    // it.
    const auto selected = [this] { return app().selectionStore().selectedDomId().value_or("nothing"); };
    const std::string done = "reported ring offset/inset utilities as read-only";
    {
        SCOPED_TRACE("while the page reads the card's class string for the click");
        startOver();
        auto& steps = laboratory();
        // Answers are held only after the laboratory is open, so the setup itself is not stalled
        // and the first held one belongs to the step.
        page->holdAnswers = true;
        const auto outcome = outcomeWith(
            steps.canvasRingReadOnlyCheck(), [&] { return page->heldAnswerCount() > 0; },
            [&] {
                remount();
                // Holding ends before the release, so the step's next question, about the new id,
                // is answered at once. The held answer then arrives for an element that is already
                // gone.
                page->holdAnswers = false;
                page->releaseHeldAnswers();
            });
        EXPECT_EQ(outcome.rfind(done, 0), 0u) << outcome;
        EXPECT_EQ(selected(), remountedIdOf(readOnlyRing));
        EXPECT_EQ(app().selectionStore().selectedElement()->className, joinedClassName(cards[readOnlyRing]));
    }
    // Once the card is selected and while the engine parses its classes, the
    // page remounts, with the cards as `meanwhile` leaves them.
    const auto remountedOnceSelected = [&](const std::function<void()>& meanwhile) {
        startOver();
        auto& steps = laboratory();
        // The hold is set after laboratory() has filed the ordinary reply, and while the card
        // still exists, since its class string is the key.
        auto parsing = engine->parseClassesReplies.holdNextFor(joinedClassName(cards[readOnlyRing]));
        return outcomeWith(
            steps.canvasRingReadOnlyCheck(), [&] { return selected() == domIdOf(readOnlyRing); },
            [&] {
                // This runs before the remount, because the new tree is built from the cards that
                // are left.
                meanwhile();
                remount();
                runPendingEvents();
                EXPECT_EQ(selected(), "nothing") << "the application lets the old element's selection go";
                // The late parse belongs to the element that was let go; the step must not take it
                // for the new one. parsed keeps all eight entries even when cards has been shrunk,
                // so the index holds.
                parsing.resolve(parsed[readOnlyRing]);
            });
    };
    {
        SCOPED_TRACE("once selected, while the engine parses the card's classes");
        const auto outcome = remountedOnceSelected([] {});
        EXPECT_EQ(outcome.rfind(done, 0), 0u) << outcome;
        EXPECT_EQ(selected(), remountedIdOf(readOnlyRing));
    }
    {
        SCOPED_TRACE("a card that does not come back");
        // Shrinking to 7 entries leaves cards 0 to 6, so art-7 is absent from the new tree and the
        // page no longer answers for it.
        const auto outcome = remountedOnceSelected([&] { cards.resize(readOnlyRing); });
        EXPECT_EQ(outcome, "failed: Timed out waiting for unsupported ring target loaded; the inspector shows "
                           "nothing, nothing is selected");
    }
}

TEST_F(LaboratoryCanaryTest, APromotionWritesThePaletteColourToTheTokenTheInspectorOffersInItsNotation)
{
    // Two tokens may share a name and differ in id and scope, as the light and dark card tokens
    // do, so the expected updates are stated by id.
    const auto token = [](const char* id, const char* name, const char* value, const char* scope) {
        return DesignToken { .id = id, .name = name, .value = value, .sourceFile = kStylesheet, .scopeTitle = scope,
            .kind = DesignTokenKind::color, .editable = true };
    };
    const DesignSystemManifest tokens { .system = "tailwind", .supportStatus = "supported",
        .groups = { { .id = "colors", .title = "Colors",
            .tokens = { token("card-light", "card", "#ffffff", "Light"), token("card-dark", "card", "#0a0a0a", "Dark"),
                token("border-light", "border", "oklch(0.922 0 0)", "Light"),
                token("surface", "surface", "#f5f5f5", "Light") } } } };
    // The engine's index binds the card's background to another token than
    // its name says, and its border to the dark card: only the property the
    // step asks about may choose.
    const EnginePromotionContext indexed { .oid = oidOf(1),
        .tokenOpportunities = {
            { .property = "border", .tokenId = "card-dark", .tokenName = "card", .matchedTokenName = "card" },
            { .property = "background", .tokenId = "surface", .tokenName = "surface", .matchedTokenName = "card" },
        } };
    const struct {
        const char* name;
        // 0 promotes the background, 1 the border; both work on the named background card.
        std::size_t member;
        // Without a context the token follows from the utility's name, bg-card leading to
        // card-light. With one, the engine's binding wins and the same background leads to
        // surface.
        std::optional<EnginePromotionContext> context;
        std::function<void(ParsedTailwindClasses&, DesignSystemManifest&)> differs;
        std::vector<std::string> update; // token id and value; empty: nothing is written
        std::string outcome;
    } cases[] = {
        // Blue 500 and amber 400 of the palette, each in its token's notation.
        { "background to the card token, in hex", 0, std::nullopt, {}, { "card-light", "#3b82f6" },
            "updated shared card token in " },
        { "border to the border token, in OKLCH", 1, std::nullopt, {}, { "border-light", "oklch(0.829 0.165 83)" },
            "updated shared border token in " },
        { "background to the token the engine indexed", 0, indexed, {}, { "surface", "#3b82f6" },
            "updated shared surface token in " },
        { "background no longer the card utility", 0, std::nullopt,
            [](ParsedTailwindClasses& classes, DesignSystemManifest&) {
                // The card's class string still says bg-card; only the parse differs, and that is
                // what the step goes by.
                classes.colors.backgroundInfo.fullClass = "bg-blue-500";
                classes.colors.backgroundInfo.value = "blue-500";
            },
            {}, "failed: Timed out waiting for background promotion target" },
        { "no border token", 1, std::nullopt,
            [](ParsedTailwindClasses&, DesignSystemManifest& manifest) {
                auto& colors = manifest.groups[0].tokens;
                // Index 2 is border-light, after the two card tokens. Reordering the tokens above
                // would remove the wrong one.
                colors.erase(colors.begin() + 2);
            },
            {}, "failed: Timed out waiting for border promotion target" },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        startOver();
        // A promotion writes its value into manifest, and startOver leaves it there; without this
        // line the second case would start with card-light at "#3b82f6". The case's own change
        // then touches only this copy.
        manifest = tokens;
        if (testCase.differs)
            testCase.differs(parsed[1], manifest);
        // Replies survive startOver, so the previous case's context has to be dropped before this
        // one's is set.
        engine->promotionContextReplies.reset();
        engine->promotionContextReplies.answer(testCase.context);
        auto& steps = laboratory();

        const auto outcome = outcomeOf(steps.promoteCanaryColor(testCase.member));
        EXPECT_EQ(outcome.rfind(testCase.outcome, 0), 0u) << outcome;
        EXPECT_EQ(cardsRead(), std::vector<std::string> { oidOf(1) }) << "the named background card";
        EXPECT_TRUE(classEditsSaved().empty()) << "the card's own class stays";
        std::vector<std::vector<std::string>> updates;
        for (const auto& call : engine->callsTo("updateDesignToken"))
            updates.push_back(call.arguments);
        if (testCase.update.empty()) {
            EXPECT_TRUE(updates.empty());
            continue;
        }
        // Exactly one update, with id and value. The notation follows the token's old value:
        // "#ffffff" gives "#3b82f6", while "oklch(0.922 0 0)" gives "oklch(0.829 0.165 83)".
        EXPECT_EQ(updates, std::vector<std::vector<std::string>> { testCase.update });
    }
}

} // namespace
} // namespace plivar::app_state_test
