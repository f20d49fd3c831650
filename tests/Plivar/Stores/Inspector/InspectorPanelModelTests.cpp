/*
 * Drives the inspector's panel model over a real selection store and a scripted engine. A
 * selection goes to the store, which asks the engine about the element; the answers travel through
 * pending events, and a refresh turns the store's state into one presentation. Events therefore
 * have to run before a refresh can show an answer. While an answer is held back, the model lays
 * the panel out from the tree node, the class string read locally and what it learned from earlier
 * selections, with the form disabled. The last tests check static rules that need no store.
 */
#include "Plivar/Stores/Inspector/InspectorPanelModel.hpp"

#include "Fakes/FakeEngineService.hpp"
#include "Plivar/Stores/Inspector/SelectionScopeBarPresentation.hpp"
#include "Plivar/Stores/SelectionStore.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace plivar {
namespace {

// A definition with all that editing needs: the local kind, a file, a line and a column. Tests
// reset or change one field to see which rule it breaks.
TemplateDefinition localDefinition()
{
    TemplateDefinition definition;
    definition.kind = "local";
    definition.symbolName = "Card";
    definition.file = "src/components/ui/Card.tsx";
    definition.line = 3;
    definition.col = 10;
    definition.rootOid = "card-root";
    return definition;
}

// The template site repeats the element's id. The default kind, "single", keeps the scope row at
// Local, so a test sees a shared scope only if it asks for one.
TemplateContext contextWith(std::string oid, std::optional<TemplateDefinition> definition, std::string kind = "single")
{
    TemplateContext context;
    context.oid = oid;
    context.templateSite = { oid, "src/app/page.tsx", 12, 5, "Page" };
    context.scope.kind = std::move(kind);
    context.definition = std::move(definition);
    return context;
}

// Fills the raw tokens only. Fields such as layout.display keep their defaults, even when flex is
// among the tokens, so a test that needs them sets them itself.
ParsedTailwindClasses parsed(std::vector<std::string> raw)
{
    ParsedTailwindClasses classes;
    classes.raw = std::move(raw);
    return classes;
}

// A real selection store over a scripted engine that answers at once, on
// manual time so the inspector's soft deadline never fires by itself.
class InspectorPanelModelTest : public testing::Test {
protected:
    // Gives each query a default answer, so a test scripts just the ones it is about. The defaults
    // describe a plain editable element: no template context, no promotion, and neither an icon
    // nor an image. A test overrides them by answering for one id or by holding a reply.
    InspectorPanelModelTest()
    {
        engine.classEditTargetReplies.answer(ClassEditTarget { true, "p-4", std::nullopt });
        engine.resolveTemplateContextReplies.answer(std::nullopt);
        engine.parseClassesReplies.answer(parsed({ "p-4", "flex" }));
        engine.promotionContextReplies.answer(std::nullopt);
        engine.imageEditTargetReplies.answer(ImageEditTarget {});
        engine.iconEditTargetReplies.answer(IconEditTarget {});
    }

    // The store goes first and the queue is drained after it, so events it left behind still run
    // while the engine and the clock exist.
    void TearDown() override
    {
        store.reset();
        runPendingEvents();
    }

    // The class string matches the default parse answer, so the local reading and the engine's
    // agree unless a test makes them differ. The tree node is not set here: a test that wants the
    // panel foretold calls setSelectedNode first.
    void select(const std::string& name, const std::string& tag = "div")
    {
        store->select("dom-" + name, name, tag, "p-4 flex", std::nullopt, std::nullopt,
            IndexEntry { "src/app/" + name + ".tsx", 7, 3, "Page" });
    }

    // Delivers the answers that are ready and then reads the result. Held answers stay held, so
    // this is also the way to look at a panel that is still loading.
    InspectorPanelPresentation settle()
    {
        runPendingEvents();
        return model.refresh();
    }

    // The order of these members matters. The manual clock has to be in force before the store is
    // made, the engine must exist before the store that uses it, and the model comes last because
    // it is bound to the store.
    ManualClock clock;
    ScopedClock useManualClock { clock };
    FakeEngineService engine;
    std::unique_ptr<SelectionStore> store = std::make_unique<SelectionStore>(engine);
    InspectorPanelModel model { *store };
};

TEST_F(InspectorPanelModelTest, NothingSelectedShowsTheEmptyState)
{
    const auto shown = model.refresh();
    EXPECT_FALSE(shown.showsForm());
    // The empty state is the default presentation as a whole, so a field left over from earlier
    // would fail here, not just a visible form.
    EXPECT_EQ(shown, InspectorPanelPresentation {});
}

TEST_F(InspectorPanelModelTest, ALoadedSelectionShowsItsSections)
{
    select("hero");
    const auto shown = settle();
    ASSERT_TRUE(shown.showsForm());
    EXPECT_EQ(shown.element->oid, "hero");
    EXPECT_FALSE(shown.formDisabled);
    ASSERT_TRUE(shown.header);
    EXPECT_EQ(shown.header->sourceValue, "app/hero.tsx:7");
    EXPECT_EQ(shown.header->elementValue, "Container");
    // The template context was answered with nullopt, so there is no definition to switch to and
    // nothing to promote.
    EXPECT_FALSE(shown.showsScopeBar);
    EXPECT_EQ(shown.promotion, std::nullopt);
    EXPECT_EQ(shown.classNotice, std::nullopt);
    ASSERT_TRUE(shown.classSections);
    EXPECT_EQ(shown.classSections->oid, "hero");
    EXPECT_EQ(shown.classSections->raw(), (std::vector<std::string> { "p-4", "flex" }));
    EXPECT_EQ(model.displayedElement(), store->selectedElement());
}

// A new selection shows at once, disabled, laid out as its answers will lay
// it out: the previous element's rows would move under the pointer when they
// came (a flex header's Direction row appearing 50 ms later).
TEST_F(InspectorPanelModelTest, ANewSelectionShowsAtOnceDisabledInTheLayoutItsDataWillGive)
{
    select("hero");
    settle();
    // Holds the class target for card alone. The other queries are still answered at once, which
    // shows that one missing answer is enough to keep the form disabled.
    auto heldTarget = engine.classEditTargetReplies.holdNextFor("card");
    // The string is chosen to test the local reading. Of hidden and flex the later one counts,
    // md:grid is passed over because it has a variant, and gap-x-2 does not count as gap, so
    // display is flex and gap is 4.
    store->select("dom-card", "card", "p", "hidden gap-x-2 md:grid flex gap-4 p-4", std::nullopt, std::nullopt,
        IndexEntry { "src/app/card.tsx", 7, 3, "Page" });
    runPendingEvents();
    auto shown = model.refresh();
    ASSERT_TRUE(shown.showsForm());
    EXPECT_EQ(shown.element->oid, "card");
    EXPECT_EQ(shown.header->elementValue, "Paragraph");
    EXPECT_TRUE(shown.formDisabled);
    ASSERT_TRUE(shown.classSections);
    EXPECT_EQ(shown.classSections->oid, "card");
    EXPECT_EQ(shown.classSections->classes.layout.display, "flex") << "the Direction row stands from the first paint";
    EXPECT_EQ(shown.classSections->classes.layout.gap, "4");
    EXPECT_EQ(shown.classSections->raw(),
        (std::vector<std::string> { "hidden", "gap-x-2", "md:grid", "flex", "gap-4", "p-4" }));

    // With the last answer in, the engine's parse of two tokens replaces the six read locally.
    heldTarget.resolve(ClassEditTarget { true, "p-4", std::nullopt });
    shown = settle();
    EXPECT_EQ(shown.element->oid, "card");
    EXPECT_FALSE(shown.formDisabled);
    EXPECT_EQ(shown.classSections->raw(), (std::vector<std::string> { "p-4", "flex" })) << "the engine's answer";
    EXPECT_EQ(model.displayedElement()->oid, "card");
}

// The soft deadline shows an element before its parse: its sections stay,
// over the class string read locally, rather than coming a moment later.
TEST_F(InspectorPanelModelTest, AParseStillAwaitedKeepsTheSectionsInPlace)
{
    // The hold has to be placed before the selection, since it applies to the next request.
    auto heldParse = engine.parseClassesReplies.holdNext();
    select("hero");
    runPendingEvents();
    // Time passes only when a test moves it. This step goes beyond the soft deadline, so the store
    // publishes the element without its parse.
    clock.advance(std::chrono::milliseconds(200));
    auto shown = settle();
    ASSERT_TRUE(shown.showsForm());
    EXPECT_EQ(shown.element->oid, "hero");
    // Passing the deadline makes the element visible but not editable: the form waits for the
    // parse.
    EXPECT_TRUE(shown.formDisabled);
    ASSERT_TRUE(shown.classSections) << "the sections would come with the parse, moving every row below";
    EXPECT_EQ(shown.classSections->classes.layout.display, "flex");

    heldParse.resolve(parsed({ "p-4", "flex" }));
    shown = settle();
    EXPECT_FALSE(shown.formDisabled);
    ASSERT_TRUE(shown.classSections);
}

// The DOM id is built as in select, so the node and the selection refer to the same element. A
// component name marks an element that a component renders; leaving it out makes it one the page
// writes itself.
DomTreeNode treeNode(const std::string& name, std::string tag, std::optional<std::string> component = std::nullopt)
{
    DomTreeNode node;
    node.domId = "dom-" + name;
    node.oid = name;
    node.tag = std::move(tag);
    node.component = std::move(component);
    return node;
}

// What the element tree tells of a new selection stands in the layout from
// the first paint (inert, the answers still awaited), so nothing comes in
// above the rows the user is about to click.
TEST_F(InspectorPanelModelTest, SectionsTheTreeForetellsStandFromTheFirstPaint)
{
    struct Case {
        const char* what;
        DomTreeNode node;
        // Stands for four expectations at once: the scope bar, the editable definition, its
        // pending mark and the promotion card appear together or not at all.
        bool scopeBar;
        std::optional<IconEditTargetKind> icon;
        std::optional<ImageEditTargetKind> image;
    };
    // Tag and component name decide together. A button from a component gets the scope bar, but an
    // svg or img from a component is taken for an imported icon or image and gets none. Without a
    // component name, svg is inline and img has a literal source.
    const Case cases[] = {
        { "an element of the page itself", treeNode("card", "div"), false, std::nullopt, std::nullopt },
        { "a component instance", treeNode("card", "button", "Button"), true, std::nullopt, std::nullopt },
        { "an icon component", treeNode("card", "svg", "Rocket"), false, IconEditTargetKind::supportedImport,
            std::nullopt },
        { "an svg drawn inline", treeNode("card", "svg"), false, IconEditTargetKind::inlineSvg, std::nullopt },
        { "an img", treeNode("card", "img"), false, std::nullopt, ImageEditTargetKind::literalSource },
        { "an image component", treeNode("card", "img", "Image"), false, std::nullopt,
            ImageEditTargetKind::supportedImport },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        // Each case gets a new store and a new model, so nothing learned from an earlier case can
        // influence the next. The fixture's own model is bound to the store replaced here and must
        // not be used in this loop.
        store = std::make_unique<SelectionStore>(engine);
        InspectorPanelModel fresh { *store };
        // Loads another element first, so that card is a change from a filled panel and not the
        // first thing shown.
        select("hero");
        runPendingEvents();
        fresh.refresh();
        // With card's class target held, what is checked below rests on the tree node and not on a
        // finished set of answers.
        auto heldTarget = engine.classEditTargetReplies.holdNextFor("card");
        // The node is set before the store hears of the selection, so it is there for the first
        // refresh.
        fresh.setSelectedNode(test.node);
        store->select("dom-card", "card", test.node.tag, "p-4", std::nullopt, std::nullopt,
            IndexEntry { "src/app/card.tsx", 7, 3, "Page" });
        runPendingEvents();
        const auto shown = fresh.refresh();
        EXPECT_TRUE(shown.formDisabled);
        EXPECT_EQ(shown.showsScopeBar, test.scopeBar);
        EXPECT_EQ(shown.canEditDefinition, test.scopeBar);
        EXPECT_EQ(shown.definitionPending, test.scopeBar);
        EXPECT_EQ(shown.promotion.has_value(), test.scopeBar) << "the card offering the shared definition";
        // Presence is asserted, not just expected, because the kind is read through the optional a
        // few lines below.
        ASSERT_EQ(shown.iconTarget.has_value(), test.icon.has_value());
        EXPECT_EQ(shown.iconTargetPending, test.icon.has_value());
        if (test.icon) {
            EXPECT_EQ(shown.iconTarget->kind, *test.icon);
        }
        ASSERT_EQ(shown.imageTarget.has_value(), test.image.has_value());
        EXPECT_EQ(shown.imageTargetPending, test.image.has_value());
        if (test.image) {
            EXPECT_EQ(shown.imageTarget->kind, *test.image);
        }
        heldTarget.resolve(ClassEditTarget { true, "p-4", std::nullopt });
        runPendingEvents();
        // Tears the store down and drains its events before the next round replaces it, in the
        // same order as TearDown.
        store.reset();
        runPendingEvents();
    }
}

// When the answers come, they take the places the tree kept for them.
TEST_F(InspectorPanelModelTest, TheAnswersTakeThePlacesKeptForThem)
{
    engine.resolveTemplateContextReplies.answerFor("button", contextWith("button", localDefinition()));
    engine.iconEditTargetReplies.answerFor("rocket",
        IconEditTarget { IconEditTargetKind::supportedImport, true, IconProvider::lucideReact, "Rocket", "Rocket",
            std::nullopt });
    // The tree names the component Card, and the answer for this id holds a local definition, so
    // the places kept for the scope bar and the promotion are filled rather than taken away.
    model.setSelectedNode(treeNode("button", "button", "Card"));
    select("button", "button");
    auto shown = settle();
    EXPECT_FALSE(shown.formDisabled);
    EXPECT_TRUE(shown.showsScopeBar);
    EXPECT_TRUE(shown.canEditDefinition);
    // The pending mark is what changes when the answer comes: the bar was foretold and is now
    // confirmed.
    EXPECT_FALSE(shown.definitionPending);
    ASSERT_TRUE(shown.promotion);

    model.setSelectedNode(treeNode("rocket", "svg", "Rocket"));
    // Only the icon query is held. It takes precedence over the answer scripted for rocket above,
    // so the icon section stands on the tree's word alone.
    auto heldIcon = engine.iconEditTargetReplies.holdNextFor("rocket");
    select("rocket", "svg");
    shown = settle();
    ASSERT_TRUE(shown.iconTarget);
    EXPECT_TRUE(shown.iconTargetPending) << "the primary answers came, the icon's not yet";
    // The resolved target replaces the foretold one. The icon's name is checked after this, since
    // it comes with the answer.
    heldIcon.resolve(IconEditTarget { IconEditTargetKind::supportedImport, true, IconProvider::lucideReact, "Rocket",
        "Rocket", std::nullopt });
    shown = settle();
    ASSERT_TRUE(shown.iconTarget);
    EXPECT_FALSE(shown.iconTargetPending);
    EXPECT_EQ(shown.iconTarget->currentIconName, "Rocket");
}

// A component whose answer said its definition cannot be edited here (a
// library's link) is not given a scope bar the next time it is selected.
TEST_F(InspectorPanelModelTest, AComponentAnsweredOnceIsForetoldAsItWas)
{
    TemplateDefinition external;
    external.kind = "external";
    external.symbolName = "Link";
    // Only nav-a gets this answer. The second link has another id, so what the panel shows for it
    // cannot come from an answer of its own.
    engine.resolveTemplateContextReplies.answerFor("nav-a", contextWith("nav-a", external));
    model.setSelectedNode(treeNode("nav-a", "a", "Link"));
    select("nav-a", "a");
    // This refresh also lets the model learn how the Link component was answered, which the second
    // half depends on.
    EXPECT_FALSE(settle().canEditDefinition) << "a library's component";

    // A component instance not met before would be given a scope bar, as the case with the button
    // shows. Its absence for nav-b therefore comes from the earlier answer for the same component
    // name.
    auto heldTarget = engine.classEditTargetReplies.holdNextFor("nav-b");
    model.setSelectedNode(treeNode("nav-b", "a", "Link"));
    select("nav-b", "a");
    const auto shown = settle();
    EXPECT_EQ(shown.element->oid, "nav-b");
    EXPECT_FALSE(shown.showsScopeBar);
    EXPECT_EQ(shown.promotion, std::nullopt);
    heldTarget.resolve(ClassEditTarget { true, "p-4", std::nullopt });
    settle();
}

// An outside edit remounts the selected element under a new id and the page
// selects it again: the same source element keeps the sections it had while
// its answers are asked again, and another element written with the same
// classes shows their parse, notes on the variants in effect included.
TEST_F(InspectorPanelModelTest, TheSameElementOrClassStringKeepsWhatIsShownWhileItLoads)
{
    engine.resolveTemplateContextReplies.answerFor("hero", contextWith("hero", localDefinition()));
    ParsedTailwindClasses responsive = parsed({ "p-4", "flex", "md:grid" });
    // The engine reports grid because md:grid is in effect, while the local reading passes over
    // variants and would give flex. Seeing grid later thus proves that the parse was reused.
    responsive.layout.display = "grid";
    responsive.inEffectVariants = { InEffectVariant { "md:grid", "md:", "grid", { "layout.display" } } };
    engine.parseClassesReplies.answer(responsive);
    model.setSelectedNode(treeNode("hero", "section", "Hero"));
    store->select("dom-hero", "hero", "section", "p-4 flex md:grid", std::nullopt, std::nullopt,
        IndexEntry { "src/app/hero.tsx", 7, 3, "Page" });
    const auto loaded = settle();
    ASSERT_TRUE(loaded.promotion);

    // Catches the next class target request whatever its id, which is the one for the remounted
    // element.
    auto heldTarget = engine.classEditTargetReplies.holdNext();
    // The source id stays hero and only the DOM id changes, so the two selections can be matched
    // by the source id alone.
    DomTreeNode remounted = treeNode("hero", "section", "Hero");
    remounted.domId = "dom-hero-2";
    model.setSelectedNode(remounted);
    store->select("dom-hero-2", "hero", "section", "p-4 flex md:grid", std::nullopt, std::nullopt,
        IndexEntry { "src/app/hero.tsx", 7, 3, "Page" });
    auto shown = settle();
    EXPECT_EQ(shown.element->domId, "dom-hero-2");
    EXPECT_TRUE(shown.formDisabled);
    EXPECT_EQ(shown.showsScopeBar, loaded.showsScopeBar);
    EXPECT_EQ(shown.promotion, loaded.promotion);
    // The whole parse is compared, so a section quietly rebuilt from the local string would show
    // up as a difference.
    EXPECT_EQ(shown.classSections->classes, loaded.classSections->classes);
    heldTarget.resolve(ClassEditTarget { true, "p-4 flex md:grid", std::nullopt });
    settle();

    heldTarget = engine.classEditTargetReplies.holdNextFor("twin");
    model.setSelectedNode(treeNode("twin", "section"));
    // The doubled space is deliberate: the match with the earlier class string is by tokens, not
    // by exact text. The element has another id and no component, so the class string is all it
    // shares with hero.
    store->select("dom-twin", "twin", "section", "p-4  flex md:grid", std::nullopt, std::nullopt,
        IndexEntry { "src/app/twin.tsx", 7, 3, "Page" });
    shown = settle();
    EXPECT_EQ(shown.element->oid, "twin");
    EXPECT_TRUE(shown.formDisabled);
    EXPECT_EQ(shown.classSections->classes.inEffectVariants, responsive.inEffectVariants);
    EXPECT_EQ(shown.classSections->classes.layout.display, "grid");
    heldTarget.resolve(ClassEditTarget { true, "p-4 flex md:grid", std::nullopt });
    settle();
}

TEST_F(InspectorPanelModelTest, AnEmptySelectionAlwaysShowsTheEmptyState)
{
    // Deselected after loading, and deselected while a new selection loads.
    select("hero");
    settle();
    store->clearSelection();
    EXPECT_FALSE(settle().showsForm());
    // The model must forget its element too, or a caller asking for the displayed one would act on
    // something no longer selected.
    EXPECT_EQ(model.displayedElement(), std::nullopt);

    select("hero");
    settle();
    // Card's answer is held and never given, so the selection is cleared while it is still
    // loading.
    auto heldTarget = engine.classEditTargetReplies.holdNextFor("card");
    select("card", "p");
    runPendingEvents();
    ASSERT_TRUE(model.refresh().showsForm());
    store->clearSelection();
    // The empty state does not wait for card's answer, and the panel does not fall back to hero,
    // the last element that had loaded.
    EXPECT_FALSE(settle().showsForm());

    // A later selection still loading shows itself, never the old element.
    auto heldAgain = engine.classEditTargetReplies.holdNextFor("logo");
    select("logo", "img");
    runPendingEvents();
    const auto loading = model.refresh();
    ASSERT_TRUE(loading.showsForm());
    EXPECT_EQ(loading.element->oid, "logo");
    heldAgain.resolve(ClassEditTarget { true, "p-4", std::nullopt });
    const auto shown = settle();
    ASSERT_TRUE(shown.showsForm());
    EXPECT_EQ(shown.element->oid, "logo");
}

TEST_F(InspectorPanelModelTest, ANotEditableTargetShowsTheNoticeAndTheSectionsReadOnly)
{
    // Target and parse are held separately, so the test can let the refusal arrive before the
    // classes.
    auto heldTarget = engine.classEditTargetReplies.holdNextFor("hero");
    auto heldParse = engine.parseClassesReplies.holdNext();
    select("hero");
    auto shown = settle();
    // Both still resolving: no notice; the sections stand over the class
    // string read locally, disabled.
    EXPECT_EQ(shown.classNotice, std::nullopt);
    ASSERT_TRUE(shown.classSections);
    EXPECT_EQ(shown.classSections->classes.raw, std::vector<std::string>({ "p-4", "flex" }));
    EXPECT_TRUE(shown.formDisabled);

    // Not editable, no reason: the notice shows while the parse still runs.
    heldTarget.resolve(ClassEditTarget { false, std::nullopt, std::nullopt });
    runPendingEvents();
    clock.advance(std::chrono::milliseconds(200)); // the soft deadline publishes what has arrived
    shown = settle();
    ASSERT_TRUE(shown.classNotice);
    EXPECT_EQ(shown.classNotice->title, "Class Name Is Not Editable");
    EXPECT_EQ(shown.classNotice->detail, "This selection's class source is not editable.");
    EXPECT_EQ(shown.classNotice->tone, EditorCapabilityTone::unsupported);
    ASSERT_TRUE(shown.classSections);
    // Read-only is kept apart from disabled. Disabled means answers are still awaited, while
    // read-only is the settled result for a class source that cannot be edited.
    EXPECT_TRUE(shown.classSectionsReadOnly);

    // Once the page's classes are parsed the sections show them, read-only,
    // under the notice: the panel never stands empty with only the reason.
    heldParse.resolve(parsed({ "p-4" }));
    runPendingEvents();
    shown = settle();
    ASSERT_TRUE(shown.classNotice);
    ASSERT_TRUE(shown.classSections);
    // The engine's single token has replaced the two read locally, so the sections follow the
    // parse although nothing in them can be changed.
    EXPECT_EQ(shown.classSections->classes.raw, std::vector<std::string>({ "p-4" }));
    EXPECT_TRUE(shown.classSectionsReadOnly);
}

TEST_F(InspectorPanelModelTest, IconAndImageSectionsSkipTheirNotKinds)
{
    // A default target is of the kind that is no icon, and the model turns it into no section at
    // all. No tree node is set, so the answers alone decide what appears.
    engine.iconEditTargetReplies.answer(IconEditTarget {});
    engine.imageEditTargetReplies.answer(
        ImageEditTarget { ImageEditTargetKind::supportedImport, true, "public/hero.png", "hero", std::nullopt });
    select("hero");
    const auto shown = settle();
    EXPECT_EQ(shown.iconTarget, std::nullopt);
    ASSERT_TRUE(shown.imageTarget);
    EXPECT_EQ(shown.imageTarget->currentAssetPath, "public/hero.png");
}

TEST_F(InspectorPanelModelTest, ScopeBarAndPromotionFollowTheTemplateContext)
{
    engine.resolveTemplateContextReplies.answerFor("hero", contextWith("hero", localDefinition()));
    select("hero");
    auto shown = settle();
    EXPECT_TRUE(shown.showsScopeBar);
    EXPECT_TRUE(shown.canEditDefinition);
    // The engine's promotion query is still answered with nullopt, so the card shown here is
    // derived from the template context.
    ASSERT_TRUE(shown.promotion);
    EXPECT_EQ(shown.promotion->opportunities.size(), 1u);
    // A local definition does not make the scope shared: the context's kind is "single", and
    // editing starts on the instance.
    EXPECT_EQ(shown.header->scopeValue, "Local");

    store->setEditScope(DurableEditScope::definition);
    shown = settle();
    EXPECT_EQ(shown.activeEditScope, DurableEditScope::definition);
    EXPECT_EQ(model.displayedActiveEditScope(), DurableEditScope::definition);
    EXPECT_EQ(shown.header->scopeValue, "Definition");
    EXPECT_EQ(shown.header->sourceValue, "ui/Card.tsx:3");
    EXPECT_EQ(shown.promotion->currentLayer, EditSystemLayer::definition);
}

TEST(InspectorPanelRulesTest, CanEditDefinitionNeedsALocalDefinitionWithAPosition)
{
    // The variants differ from the editable definition in one respect each, so a failure points at
    // one rule: a missing line, an external kind, or no definition at all.
    TemplateDefinition noLine = localDefinition();
    noLine.line.reset();
    TemplateDefinition external = localDefinition();
    external.kind = "external";
    const TemplateContext local = contextWith("a", localDefinition());
    const TemplateContext withoutLine = contextWith("a", noLine);
    const TemplateContext outside = contextWith("a", external);
    const TemplateContext none = contextWith("a", std::nullopt);
    EXPECT_TRUE(InspectorPanelModel::canEditDefinition(&local));
    EXPECT_FALSE(InspectorPanelModel::canEditDefinition(&withoutLine));
    EXPECT_FALSE(InspectorPanelModel::canEditDefinition(&outside));
    EXPECT_FALSE(InspectorPanelModel::canEditDefinition(&none));
    // Having no context is allowed as an argument and means not editable, so callers may ask
    // before an answer exists.
    EXPECT_FALSE(InspectorPanelModel::canEditDefinition(nullptr));
    // The bar draws only what `canEditDefinition` allows.
    EXPECT_FALSE(SelectionScopeBarPresentation::isShown(false));
    EXPECT_TRUE(SelectionScopeBarPresentation::isShown(true));
}

TEST(InspectorPanelRulesTest, SourceTargetFallsBackToTheElement)
{
    SelectedElementInfo element;
    element.oid = "hero";
    element.file = "src/app/page.tsx";
    element.line = 12;
    element.col = 4;
    element.component = "Page";
    TemplateDefinition noColumn = localDefinition();
    noColumn.col.reset();
    const TemplateContext local = contextWith("hero", localDefinition());
    const TemplateContext withoutColumn = contextWith("hero", noColumn);
    using M = InspectorPanelModel;

    // In the definition scope the target's id is the definition's root, card-root, and not the id
    // of the selected element.
    EXPECT_EQ(M::currentSourceTarget(element, &local, DurableEditScope::definition),
        (SourceLocationTarget { "card-root", "src/components/ui/Card.tsx", 3, 10, "Card" }));
    const SourceLocationTarget own { "hero", "src/app/page.tsx", 12, 4, "Page" };
    // A definition without a column is not used in part. The target falls back to the element as a
    // whole, so a file is never combined with another file's line.
    EXPECT_EQ(M::currentSourceTarget(element, &withoutColumn, DurableEditScope::definition), own);
    EXPECT_EQ(M::currentSourceTarget(element, &local, DurableEditScope::template_), own);
    element.line = 0;
    EXPECT_EQ(M::currentSourceTarget(element, nullptr, DurableEditScope::template_), std::nullopt);
}

TEST(SelectionScopeBarPresentationTest, SegmentsAreInstanceThenDefinition)
{
    const auto segments = SelectionScopeBarPresentation::segments();
    ASSERT_EQ(segments.size(), 2u);
    // The stored value and the label differ here: "template" is what identifies the scope and
    // "Instance" is what the user reads.
    EXPECT_EQ(segments[0], (InspectorOptionChoice { "template", "Instance" }));
    EXPECT_EQ(segments[1], (InspectorOptionChoice { "definition", "Definition" }));
    // Each segment's value is turned into a scope and back. The dereference requires scope to know
    // both values, so a new segment needs its counterpart there.
    for (const auto& segment : segments)
        EXPECT_EQ(SelectionScopeBarPresentation::segmentValue(*SelectionScopeBarPresentation::scope(segment.value)),
            segment.value);
    // Labels are not accepted as values, so text taken from the screen cannot select a scope.
    EXPECT_EQ(SelectionScopeBarPresentation::scope("Instance"), std::nullopt);
}

} // namespace
} // namespace plivar
