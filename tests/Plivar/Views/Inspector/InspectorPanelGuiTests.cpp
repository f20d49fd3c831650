#include "Plivar/Views/Inspector/InspectorPanel.hpp"

#include "Fakes/FakeEngineService.hpp"
#include "Fakes/FakeInspectorEditing.hpp"
#include "Plivar/Stores/Inspector/ReplaceClass.hpp"
#include "Plivar/Stores/SelectionStore.hpp"
#include "Plivar/Views/EditorCapabilityNotice.hpp"
#include "Plivar/Views/Inspector/EditPromotionSection.hpp"
#include "Plivar/Views/Inspector/InspectorHeader.hpp"
#include "Plivar/Views/Inspector/InspectorOptionPicker.hpp"
#include "Plivar/Views/Inspector/InspectorValueField.hpp"
#include "Plivar/Views/Inspector/LayoutSection.hpp"
#include "Plivar/Views/Inspector/SelectionScopeBar.hpp"
#include "Plivar/Views/ViewTestSupport.hpp"
#include "Plivar/Views/XdotoolSupport.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace plivar {
namespace {

using namespace view_test;

// Stand-ins for the class sections, built from the shared building blocks:
// a menu that writes the shadow utility and a field that writes the gap.
class FakeEffectsSection final : public InspectorClassSection {
public:
    explicit FakeEffectsSection(InspectorSectionEnvironment environment)
        : InspectorClassSection("Effects", std::move(environment))
    {
        std::vector<InspectorOptionChoice> choices { notSetInspectorChoice() };
        for (auto& choice : inspectorChoices({ "sm", "DEFAULT", "md", "lg" }, InspectorOptionLabelStyle::sizeScale))
            choices.push_back(choice);
        shadow = Gtk::make_managed<InspectorOptionPicker>(choices);
        shadow->signalValueChosen().connect([this](const std::string& value) {
            this->environment().onEdit(replaceUtility(context_.raw(), "shadow", context_.classes.effects.shadow, value));
        });
        appendRow(*inspectorRow("Shadow", *shadow));
    }

    void update(const InspectorSectionContext& context) override
    {
        context_ = context;
        ++updates;
        shadow->showValue(context.classes.effects.shadow);
    }

    InspectorOptionPicker* shadow = nullptr;
    int updates = 0;

private:
    InspectorSectionContext context_;
};

class FakeLayoutSection final : public InspectorClassSection {
public:
    explicit FakeLayoutSection(InspectorSectionEnvironment environment)
        : InspectorClassSection("Layout", std::move(environment))
    {
        gap = Gtk::make_managed<InspectorValueField>("gap", "0");
        gap->signalTokensSubmitted().connect([this](const std::vector<std::string>& tokens) { this->environment().onEdit(tokens); });
        auto* row = inspectorRow("Gap", *gap);
        gap->set_halign(Gtk::Align::FILL);
        appendRow(*row);
        appendRow(gap->reasonLabel());
    }

    void update(const InspectorSectionContext& context) override
    {
        gap->seed(context.oid, context.classes.layout.gap, context.raw());
    }

    InspectorValueField* gap = nullptr;
};

TemplateDefinition localDefinition()
{
    TemplateDefinition definition;
    definition.kind = "local";
    definition.symbolName = "StatCard";
    definition.file = "src/components/dashboard/StatCard.tsx";
    definition.line = 8;
    definition.col = 5;
    definition.rootOid = "statcard-root";
    return definition;
}

TemplateContext repeatedContext(const std::string& oid)
{
    TemplateContext context;
    context.oid = oid;
    context.templateSite = { oid, "src/app/analytics/page.tsx", 42, 9, "AnalyticsPage" };
    context.scope.kind = "repeated";
    context.scope.repeatedExpressionSummary = "stats.map(...)";
    context.definition = localDefinition();
    return context;
}

ParsedTailwindClasses heroClasses()
{
    ParsedTailwindClasses classes;
    classes.raw = { "flex", "gap-4", "rounded-xl", "shadow-md", "p-6" };
    classes.layout.display = "flex";
    classes.layout.gap = "4";
    classes.effects.shadow = "md";
    classes.borders.radius = "xl";
    return classes;
}

class InspectorPanelGuiTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(initDarkGtk()) << "no display; run under scripts/with-xvfb";
        engine.classEditTargetReplies.answer(ClassEditTarget { true, "flex gap-4", std::nullopt });
        engine.resolveTemplateContextReplies.answer(std::nullopt);
        engine.resolveTemplateContextReplies.answerFor("stat", repeatedContext("stat"));
        engine.parseClassesReplies.answer(heroClasses());
        engine.promotionContextReplies.answer(std::nullopt);
        engine.imageEditTargetReplies.answer(ImageEditTarget {});
        engine.iconEditTargetReplies.answer(IconEditTarget {});

        InspectorSectionFactories factories;
        factories.makeClassSection = [this](InspectorClassSectionKind kind,
                                         InspectorSectionEnvironment environment) -> InspectorClassSection* {
            ++sectionsCreated;
            creationPasses.push_back(loopPasses);
            if (kind == InspectorClassSectionKind::layout && useLayoutSection) {
                layoutSection = Gtk::make_managed<LayoutSection>(std::move(environment));
                return layoutSection;
            }
            if (kind == InspectorClassSectionKind::layout) {
                layout = Gtk::make_managed<FakeLayoutSection>(std::move(environment));
                return layout;
            }
            if (kind == InspectorClassSectionKind::effects) {
                effects = Gtk::make_managed<FakeEffectsSection>(std::move(environment));
                return effects;
            }
            return nullptr;
        };
        factories.makeIconSection = [](const IconEditTarget&, InspectorEditing&) -> Gtk::Widget* { return nullptr; };
        factories.makeImageSection = [this](const ImageEditTarget& target, const std::optional<std::string>&,
                                         InspectorEditing&) -> Gtk::Widget* {
            ++imageSectionsCreated;
            auto* section = Gtk::make_managed<InspectorSection>("Image");
            auto* value = Gtk::make_managed<Gtk::Label>(target.currentAssetPath.value_or(""));
            section->appendRow(*inspectorRow("Current Asset", *value));
            return section;
        };

        // Counts the main loop's passes at the priority the panel builds its
        // sections at, until it has built them all.
        passCounter = Glib::signal_idle().connect([this] {
            ++loopPasses;
            return sectionsCreated < static_cast<int>(kAllInspectorClassSectionKinds.size());
        }, Glib::PRIORITY_LOW);

        window = std::make_unique<Gtk::Window>();
        window->set_default_size(355, 900);
        panel = Gtk::make_managed<InspectorPanel>(*store, editing, std::move(factories));
        window->set_child(*panel);
        ASSERT_TRUE(presentAndSettle(*window));
    }

    void TearDown() override
    {
        passCounter.disconnect();
        if (window)
            window->destroy();
        window.reset();
        store.reset();
        runPendingEvents();
    }

    void select(const std::string& oid, const std::string& tag = "div")
    {
        store->select("dom-" + oid, oid, tag, "flex gap-4 rounded-xl shadow-md p-6", std::nullopt, std::nullopt,
            IndexEntry { "src/app/analytics/page.tsx", 42, 9, "AnalyticsPage" });
    }

    // A button in the panel whose click selects another element, a "p" with
    // "flex gap-2", as a click on the canvas or the component tree does.
    Gtk::Button* anotherElementButton()
    {
        auto* button = Gtk::make_managed<Gtk::Button>("Another element");
        panel->append(*button);
        button->signal_clicked().connect([this] {
            auto parsed = heroClasses();
            parsed.layout.gap = "2";
            parsed.raw = { "flex", "gap-2" };
            engine.parseClassesReplies.answer(parsed);
            select("para", "p");
        });
        return button;
    }

    // Lets the store tasks and the panel's refresh run, then paints.
    void settle()
    {
        runPendingEvents();
        iterateUntil([&] { return !g_main_context_pending(nullptr); });
        waitForFrames(*window);
    }

    ManualClock clock;
    ScopedClock useManualClock { clock };
    FakeEngineService engine;
    FakeInspectorEditing editing;
    std::unique_ptr<SelectionStore> store = std::make_unique<SelectionStore>(engine);
    std::unique_ptr<Gtk::Window> window;
    InspectorPanel* panel = nullptr;
    FakeLayoutSection* layout = nullptr;
    // Set before the panel is made: the application's own layout section
    // instead of the stand-in.
    bool useLayoutSection = false;
    LayoutSection* layoutSection = nullptr;
    FakeEffectsSection* effects = nullptr;
    int sectionsCreated = 0;
    int loopPasses = 0;
    sigc::connection passCounter;
    std::vector<int> creationPasses;
    int imageSectionsCreated = 0;
};

bool contains(const std::vector<std::string>& texts, const std::string& text)
{
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

TEST_F(InspectorPanelGuiTest, ShowsTheEmptyStateWithoutASelection)
{
    EXPECT_TRUE(panel->emptyState().get_mapped());
    EXPECT_EQ(std::string(panel->emptyState().get_name()), "plivar.inspector.empty");
    EXPECT_EQ(shownLabelTexts(*panel), std::vector<std::string> { "Select an element to inspect" });
    savePng(*window, view_test::screenshotPath("inspector-panel-empty"));
}

TEST_F(InspectorPanelGuiTest, RendersASelectedElement)
{
    engine.promotionContextReplies.answerFor("stat",
        EnginePromotionContext { "stat", EngineDefinitionPromotionOpportunity { "StatCard", std::nullopt, "statcard-root",
                                     std::nullopt, 6 },
            {}, {} });
    engine.imageEditTargetReplies.answerFor("stat",
        ImageEditTarget { ImageEditTargetKind::supportedImport, true, "public/charts/revenue.png", "revenue", std::nullopt });
    DomTreeNode node;
    node.domId = "dom-stat";
    node.oid = "stat";
    node.tag = "div";
    node.instanceCount = 4;
    panel->setSelectedNode(node);
    select("stat");
    settle();

    ASSERT_TRUE(panel->form().get_mapped());
    EXPECT_TRUE(panel->isFormEnabled());
    EXPECT_EQ(std::string(panel->form().get_name()), "plivar.inspector.panel");
    ASSERT_NE(panel->header(), nullptr);
    EXPECT_EQ(panel->header()->elementValue().get_text(), "Container");
    EXPECT_EQ(panel->header()->scopeValue().get_text(), "Shared on Route");
    EXPECT_EQ(panel->header()->tagValue().get_text(), "div");
    EXPECT_EQ(panel->header()->sourceValue().get_text(), "analytics/page.tsx:42");
    EXPECT_EQ(panel->header()->sourceValue().get_tooltip_text(), "analytics/page.tsx:42");
    EXPECT_EQ(std::string(panel->header()->sourceValue().get_name()), "plivar.inspector.selection.source");
    ASSERT_NE(panel->scopeBar(), nullptr);
    EXPECT_TRUE(panel->scopeBar()->get_mapped());
    EXPECT_TRUE(panel->scopeBar()->picker().segment("template")->get_active());
    ASSERT_NE(panel->promotionSection(), nullptr);
    EXPECT_EQ(imageSectionsCreated, 1);
    ASSERT_NE(effects, nullptr);
    EXPECT_EQ(effects->shadow->shownValue(), "md");
    EXPECT_EQ(layout->gap->get_text(), "4");

    panel->promotionSection()->disclosure().set_expanded(true);
    settle();
    const auto texts = shownLabelTexts(*panel);
    EXPECT_TRUE(contains(texts, "Shared on Route"));
    EXPECT_TRUE(contains(texts, "Shared Definition"));
    EXPECT_TRUE(contains(texts, "Definition source: dashboard/StatCard.tsx"));
    EXPECT_TRUE(contains(shownButtonLabels(*panel), "Review"));
    EXPECT_TRUE(savePng(*window, view_test::screenshotPath("inspector-panel-selected")));
    EXPECT_TRUE(editing.calls.empty()) << "rendering and seeding never write";
}

TEST_F(InspectorPanelGuiTest, ShowsTheNewElementDisabledWhileItLoads)
{
    select("stat");
    settle();
    const int created = sectionsCreated;
    auto heldTarget = engine.classEditTargetReplies.holdNextFor("para");
    panel->loadingDimDelayMs = 0;
    select("para", "p");
    settle();
    iterateUntil([&] { return panel->isLoadingDimmed(); });

    EXPECT_FALSE(panel->isFormEnabled());
    EXPECT_EQ(panel->header()->elementValue().get_text(), "Paragraph");
    EXPECT_EQ(panel->header()->tagValue().get_text(), "p");
    EXPECT_TRUE(savePng(*window, view_test::screenshotPath("inspector-panel-loading")));

    heldTarget.resolve(ClassEditTarget { true, "text-lg", std::nullopt });
    settle();
    EXPECT_TRUE(panel->isFormEnabled());
    EXPECT_FALSE(panel->isLoadingDimmed());
    EXPECT_EQ(panel->header()->elementValue().get_text(), "Paragraph");
    EXPECT_EQ(panel->header()->tagValue().get_text(), "p");
    // The sections stay and are fed the new element.
    EXPECT_EQ(sectionsCreated, created);
    EXPECT_TRUE(editing.calls.empty());
}

// A row below the scope bar, the promotion card and the image section
// stands where it will stay from the new selection's first paint: a click
// aimed at it before the answers come lands on it.
TEST_F(InspectorPanelGuiTest, ARowBelowTheSectionsTheTreeForetellsDoesNotMoveWhenTheAnswersCome)
{
    struct Case {
        const char* what;
        std::string oid;
        std::string tag;
        std::optional<std::string> component;
    };
    const Case cases[] = {
        { "a component instance: scope bar and promotion card", "stat", "section", "StatCard" },
        { "an img: image section", "photo", "img", std::nullopt },
    };
    engine.imageEditTargetReplies.answerFor("photo",
        ImageEditTarget { ImageEditTargetKind::literalSource, true, "/team.png", std::nullopt, std::nullopt });
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        select("hero");
        settle();
        ASSERT_NE(layout, nullptr);
        auto heldTarget = engine.classEditTargetReplies.holdNextFor(test.oid);
        DomTreeNode node;
        node.domId = "dom-" + test.oid;
        node.oid = test.oid;
        node.tag = test.tag;
        node.component = test.component;
        panel->setSelectedNode(node);
        select(test.oid, test.tag);
        settle();
        ASSERT_FALSE(panel->isFormEnabled());
        double x = 0, before = 0, after = 0;
        ASSERT_TRUE(layout->gap->translate_coordinates(*panel, 0, 0, x, before));

        heldTarget.resolve(ClassEditTarget { true, "flex gap-4", std::nullopt });
        settle();
        ASSERT_TRUE(panel->isFormEnabled());
        ASSERT_TRUE(layout->gap->translate_coordinates(*panel, 0, 0, x, after));
        EXPECT_EQ(after, before);
    }
    EXPECT_EQ(imageSectionsCreated, 2) << "the image section stood in place, then took the answer";
}

TEST_F(InspectorPanelGuiTest, AClickDuringALoadIsNotLostAndTheFormDimsOnlyWhenTheLoadLasts)
{
    select("stat");
    settle();
    ASSERT_NE(effects, nullptr);
    // The menu in view, as the user sees it.
    effects->shadow->grab_focus();
    settle();
    ASSERT_TRUE(waitForFrames(*window));
    ASSERT_TRUE(showsWithin(*effects->shadow, *window));
    // The answers come before the dimming is due, however slow this run is.
    panel->loadingDimDelayMs = 3'600'000;
    auto heldTarget = engine.classEditTargetReplies.holdNextFor("para");
    select("para", "p");
    settle();

    EXPECT_FALSE(panel->isFormEnabled());
    EXPECT_FALSE(panel->isLoadingDimmed());
    // Undimmed, the loading element's menu opens at the user's click...
    clickOn(*effects->shadow);
    const auto menuOpen = [&] {
        for (auto* popover : descendants<Gtk::Popover>(*effects->shadow))
            if (popover->get_visible())
                return true;
        return false;
    };
    EXPECT_TRUE(iterateUntil(menuOpen)) << "a click during the load was lost";
    EXPECT_TRUE(editing.calls.empty());

    // ... and stays open for the choice once the answers are in; the choice
    // is the new element's.
    heldTarget.resolve(ClassEditTarget { true, "text-lg", std::nullopt });
    settle();
    EXPECT_TRUE(panel->isFormEnabled());
    EXPECT_FALSE(panel->isLoadingDimmed());
    EXPECT_TRUE(menuOpen());
    effects->shadow->choose("lg");
    EXPECT_EQ(editing.appliedClassNames, std::vector<std::string> { "flex gap-4 rounded-xl shadow-lg p-6" });
    // Closed, as a pick closes it, so its grab of the pointer ends.
    for (auto* popover : descendants<Gtk::Popover>(*effects->shadow))
        popover->popdown();
    ASSERT_TRUE(iterateUntil([&] { return !menuOpen(); }));

    // A later slow load dims after its own delay, not a leftover of this one.
    panel->loadingDimDelayMs = 0;
    auto heldAgain = engine.classEditTargetReplies.holdNextFor("stat");
    select("stat");
    settle();
    iterateUntil([&] { return panel->isLoadingDimmed(); });
    heldAgain.resolve(ClassEditTarget { true, "flex gap-4 rounded-xl shadow-md p-6", std::nullopt });
    settle();
    EXPECT_FALSE(panel->isLoadingDimmed());
}

TEST_F(InspectorPanelGuiTest, AStoreChangeIsRenderedBeforeTheNextFrameIsDrawn)
{
    select("stat");
    settle();
    auto heldTarget = engine.classEditTargetReplies.holdNextFor("para");
    int renders = 0;
    sigc::connection counting = panel->rendered.connect([&](const InspectorPanelPresentation&) { ++renders; });
    select("para", "p");

    // GTK lays out and draws a frame at this priority: the panel must have
    // caught up with the store by then, or that frame shows the old state.
    std::optional<int> rendersWhenDrawing;
    Glib::signal_idle().connect_once([&] { rendersWhenDrawing = renders; }, GDK_PRIORITY_REDRAW);
    iterateUntil([&] { return rendersWhenDrawing.has_value(); });

    counting.disconnect();
    EXPECT_EQ(rendersWhenDrawing, 1);
    EXPECT_FALSE(panel->isFormEnabled());
    heldTarget.resolve(ClassEditTarget { true, "text-lg", std::nullopt });
    settle();
}

TEST_F(InspectorPanelGuiTest, ClassEditsLeaveAsOneClassStringAndUnchangedListsAreNotSent)
{
    select("stat");
    settle();
    ASSERT_NE(effects, nullptr);

    effects->shadow->choose("lg");
    EXPECT_EQ(editing.appliedClassNames, std::vector<std::string> { "flex gap-4 rounded-xl shadow-lg p-6" });
    // The same choice again reports nothing.
    effects->shadow->choose("lg");
    EXPECT_EQ(editing.appliedClassNames.size(), 1u);
    // "Not Set" only removes.
    effects->shadow->choose("");
    EXPECT_EQ(editing.appliedClassNames.back(), "flex gap-4 rounded-xl p-6");

    // A field submitting its own value, or a refused text, sends nothing.
    layout->gap->submit();
    layout->gap->set_text("4 bg-red-500");
    layout->gap->submit();
    EXPECT_TRUE(layout->gap->has_css_class("refused"));
    // The reason shows with the mark, and both go as soon as the text changes.
    EXPECT_TRUE(layout->gap->reasonLabel().get_visible());
    EXPECT_EQ(layout->gap->reasonLabel().get_text(), InspectorFreeTextValue::kRefusalReason);
    EXPECT_EQ(editing.appliedClassNames.size(), 2u);
    layout->gap->set_text(" 8 ");
    EXPECT_FALSE(layout->gap->has_css_class("refused"));
    EXPECT_FALSE(layout->gap->reasonLabel().get_visible());
    layout->gap->submit();
    ASSERT_TRUE(view_test::iterateUntil([&] { return !layout->gap->isChecking(); }));
    EXPECT_EQ(editing.appliedClassNames.back(), "flex gap-8 rounded-xl shadow-md p-6");
    settle();
}

// An edit the element does not take leaves its classes as they were: an
// instance's own class keeps its value at Definition scope, a class the
// component renders stays. The control that made it then shows the value in
// effect again, not the one picked; an edit the element takes shows its
// value.
TEST_F(InspectorPanelGuiTest, AControlShowsTheValueInEffectAfterAnEditTheElementDoesNotTake)
{
    select("stat");
    settle();
    ASSERT_NE(effects, nullptr);

    effects->shadow->choose("lg");
    settle();
    EXPECT_EQ(editing.appliedClassNames, std::vector<std::string> { "flex gap-4 rounded-xl shadow-lg p-6" });
    EXPECT_EQ(effects->shadow->shownValue(), "md");
    layout->gap->set_text("8");
    layout->gap->submit();
    ASSERT_TRUE(iterateUntil([&] { return !layout->gap->isChecking(); }));
    settle();
    EXPECT_EQ(editing.appliedClassNames.size(), 2u);
    EXPECT_EQ(layout->gap->get_text(), "4");

    // Taken, as an edit the root object applies: the pick stays, and the
    // element's new classes say the same.
    editing.onApply = [&](const std::string& className) {
        auto parsed = heroClasses();
        parsed.effects.shadow = "lg";
        parsed.raw = { "flex", "gap-4", "rounded-xl", "shadow-lg", "p-6" };
        engine.parseClassesReplies.answer(parsed);
        store->updateSelectedClassName(className);
        store->inspectorStore().requestParsedClasses("dom-stat", "stat", className);
    };
    effects->shadow->choose("lg");
    EXPECT_EQ(effects->shadow->shownValue(), "lg");
    settle();
    EXPECT_EQ(editing.appliedClassNames.size(), 3u);
    EXPECT_EQ(effects->shadow->shownValue(), "lg");
}

TEST_F(InspectorPanelGuiTest, AFieldDraftIsReseededForAnotherElement)
{
    select("stat");
    settle();
    layout->gap->set_text("12");
    // An unrelated redraw keeps the typing.
    panel->setProjectDir("/work/site");
    settle();
    EXPECT_EQ(layout->gap->get_text(), "12");

    auto parsed = heroClasses();
    parsed.layout.gap = "2";
    parsed.raw = { "flex", "gap-2" };
    engine.parseClassesReplies.answer(parsed);
    select("para", "p");
    settle();
    EXPECT_EQ(layout->gap->get_text(), "2");
    EXPECT_TRUE(editing.calls.empty()) << "seeding never writes";
}

// A value typed and left without Return, by a click on another element:
// the click takes the focus at the press and selects at the release, as the
// canvas and the component tree do. The value goes to the element it was
// typed for, never to the one selected next.
TEST_F(InspectorPanelGuiTest, AFieldLeftForAnotherElementAppliesItsValueToItsOwnElement)
{
    auto* otherElement = anotherElementButton();
    select("stat");
    settle();

    view_test::clickOn(*layout->gap);
    ASSERT_TRUE(view_test::iterateUntil([&] {
        auto* focus = window->get_focus();
        return focus && (focus == layout->gap || focus->is_ancestor(*layout->gap));
    }));
    view_test::xdotool(*window, { "key", "ctrl+a", "type", "--delay", "60", "12px" });
    ASSERT_TRUE(view_test::iterateUntil([&] { return std::string(layout->gap->get_text()) == "12px"; }));
    EXPECT_TRUE(editing.appliedClassNames.empty()) << "typing alone writes nothing";

    view_test::clickOn(*otherElement);
    ASSERT_TRUE(view_test::iterateUntil([&] { return store->selectedOid() == std::optional<std::string>("para"); }));
    settle();
    ASSERT_TRUE(view_test::iterateUntil([&] { return std::string(layout->gap->get_text()) == "2"; }));
    EXPECT_EQ(editing.appliedClassNames, std::vector<std::string> { "flex gap-[12px] rounded-xl shadow-md p-6" });
}

// The same, with a scale step the project's class check must confirm, and
// the other element selected before the check answers: the answer applies
// the value to the element it was typed for, never to the one selected; a
// class the project does not know is applied nowhere, and the user is told
// which value did not reach which element.
class InspectorPanelLayoutGuiTest : public InspectorPanelGuiTest {
protected:
    void SetUp() override
    {
        useLayoutSection = true;
        InspectorPanelGuiTest::SetUp();
    }

    // Types "8" into the stat card's gap field with real keys and clicks
    // another element before `answer` comes; the field then shows that
    // element's gap.
    InspectorValueField& typeGapThenSelectAnotherElement(const Completion<std::optional<bool>>& answer)
    {
        editing.classCheckAnswer = answer;
        auto* otherElement = anotherElementButton();
        select("stat");
        settle();
        EXPECT_NE(layoutSection, nullptr);
        auto& gap = layoutSection->gapField();

        view_test::clickOn(gap);
        EXPECT_TRUE(view_test::iterateUntil([&] {
            auto* focus = window->get_focus();
            return focus && (focus == &gap || focus->is_ancestor(gap));
        }));
        view_test::xdotool(*window, { "key", "ctrl+a", "type", "--delay", "60", "8" });
        EXPECT_TRUE(view_test::iterateUntil([&] { return std::string(gap.get_text()) == "8"; }));

        view_test::clickOn(*otherElement);
        EXPECT_TRUE(view_test::iterateUntil([&] { return store->selectedOid() == std::optional<std::string>("para"); }));
        settle();
        EXPECT_TRUE(view_test::iterateUntil([&] { return std::string(gap.get_text()) == "2"; }));
        EXPECT_TRUE(contains(editing.calls, "projectKnowsClass gap-8")) << "leaving the field asked nothing";
        EXPECT_TRUE(editing.classNamesAppliedTo.empty()) << "written before the project confirmed the class";
        return gap;
    }
};

TEST_F(InspectorPanelLayoutGuiTest, AValueLeftBeforeItsClassCheckAnswersGoesToItsOwnElement)
{
    Completion<std::optional<bool>> answer;
    auto& gap = typeGapThenSelectAnotherElement(answer);
    ASSERT_FALSE(HasFailure());

    answer.resolve(true);
    settle();
    EXPECT_EQ(editing.classNamesAppliedTo, std::vector<std::string> { "stat: flex gap-8 rounded-xl shadow-md p-6" });
    EXPECT_TRUE(editing.appliedClassNames.empty()) << "the value went to the element selected since";
    EXPECT_TRUE(editing.notApplied.empty());
    EXPECT_EQ(std::string(gap.get_text()), "2");
}

TEST_F(InspectorPanelLayoutGuiTest, AValueLeftBeforeItsClassCheckRefusesItIsReportedForItsOwnElement)
{
    Completion<std::optional<bool>> answer;
    auto& gap = typeGapThenSelectAnotherElement(answer);
    ASSERT_FALSE(HasFailure());

    answer.resolve(false);
    settle();
    EXPECT_TRUE(editing.classNamesAppliedTo.empty()) << ::testing::PrintToString(editing.calls);
    EXPECT_TRUE(editing.appliedClassNames.empty()) << "the value went to the element selected since";
    // Told in the words the field uses while it still shows the element.
    EXPECT_EQ(editing.notApplied,
        std::vector<std::string> { "stat: " + InspectorFreeTextValue::unknownClassReason("gap-8") })
        << "a refused value of an element no longer shown was dropped without a word";
    EXPECT_EQ(std::string(gap.get_text()), "2");
    EXPECT_FALSE(gap.has_css_class("refused")) << "the other element's field is marked for a value it never had";
    EXPECT_FALSE(gap.reasonLabel().get_visible());
}

TEST_F(InspectorPanelGuiTest, TheScopeBarAndPromotionSwitchTheSelectionStore)
{
    select("stat");
    settle();
    ASSERT_NE(panel->scopeBar(), nullptr);
    Gtk::ToggleButton* definition = panel->scopeBar()->picker().segment("definition");
    ASSERT_NE(definition, nullptr);
    definition->set_active(true);
    EXPECT_EQ(store->activeEditScope(), DurableEditScope::definition);
    settle();
    EXPECT_EQ(panel->header()->scopeValue().get_text(), "Definition");
    EXPECT_EQ(panel->header()->sourceValue().get_text(), "dashboard/StatCard.tsx:8");
    EXPECT_TRUE(panel->scopeBar()->picker().segment("definition")->get_active());

    panel->scopeBar()->picker().segment("template")->set_active(true);
    settle();
    EXPECT_EQ(store->activeEditScope(), DurableEditScope::template_);

    // Review, then confirm: one switch to the definition.
    panel->promotionSection()->disclosure().set_expanded(true);
    settle();
    Gtk::Button* review = shownButton(*panel, "Review");
    ASSERT_NE(review, nullptr);
    click(*review);
    settle();
    Gtk::Button* confirm = shownButton(*panel, "Edit Definition");
    ASSERT_NE(confirm, nullptr);
    EXPECT_NE(shownButton(*panel, "Cancel"), nullptr);
    click(*confirm);
    settle();
    EXPECT_EQ(store->activeEditScope(), DurableEditScope::definition);
    EXPECT_TRUE(editing.calls.empty());
}

TEST_F(InspectorPanelGuiTest, ACardThePageRendersThreeTimesIsSharedBeforeAnyEdit)
{
    // The engine's answer says nothing of repetition (a shape it cannot
    // follow); the page shows three cards from one source line.
    TemplateContext single;
    single.oid = "card";
    single.templateSite = { "card", "src/app/page.tsx", 12, 8, "Page" };
    single.scope.kind = "singular";
    engine.resolveTemplateContextReplies.answerFor("card", single);
    DomTreeNode node;
    node.domId = "dom-card";
    node.oid = "card";
    node.tag = "div";
    node.instanceIndex = 2;
    node.instanceCount = 3;
    panel->setSelectedNode(node);
    select("card");
    settle();
    ASSERT_NE(panel->header(), nullptr);
    EXPECT_EQ(panel->header()->scopeValue().get_text(), "Shared on Route");
    ASSERT_NE(panel->promotionSection(), nullptr);
    panel->promotionSection()->disclosure().set_expanded(true);
    settle();
    EXPECT_TRUE(contains(shownLabelTexts(*panel), "Current route: 3 rendered instances already share this template."));
    EXPECT_TRUE(editing.calls.empty());
}

TEST_F(InspectorPanelGuiTest, ARefusedScopeLeavesInstanceChosen)
{
    // No template context: the bar is absent. With a context whose
    // definition has no root oid the store refuses definition scope.
    TemplateContext context = repeatedContext("card");
    context.definition->rootOid.reset();
    engine.resolveTemplateContextReplies.answerFor("card", context);
    select("card");
    settle();
    ASSERT_NE(panel->scopeBar(), nullptr);
    panel->scopeBar()->picker().segment("definition")->set_active(true);
    settle();
    EXPECT_EQ(store->activeEditScope(), DurableEditScope::template_);
    EXPECT_TRUE(panel->scopeBar()->picker().segment("template")->get_active());
    EXPECT_FALSE(panel->scopeBar()->picker().segment("definition")->get_active());
}

TEST_F(InspectorPanelGuiTest, ANotEditableClassSourceShowsTheNoticeAboveReadOnlySections)
{
    engine.classEditTargetReplies.answerFor("para", ClassEditTarget { false, std::nullopt, "Class comes from clsx()." });
    select("para", "p");
    settle();
    ASSERT_NE(effects, nullptr) << "built ahead";
    // The element's values are shown, from its classes on the page, and
    // cannot be changed.
    EXPECT_TRUE(effects->get_mapped());
    EXPECT_EQ(effects->shadow->shownValue(), "md");
    EXPECT_EQ(layout->gap->get_text(), "4");
    EXPECT_FALSE(effects->is_sensitive());
    effects->shadow->choose("lg");
    settle();
    EXPECT_TRUE(editing.calls.empty()) << "a read-only section writes nothing";
    const auto notices = descendants<EditorCapabilityNotice>(*panel);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices.front()->message().title, "Class Name Is Not Editable");
    EXPECT_EQ(notices.front()->message().detail, "Class comes from clsx().");
    EXPECT_EQ(panel->scopeBar(), nullptr);
    EXPECT_EQ(panel->promotionSection(), nullptr);
    EXPECT_TRUE(savePng(*window, view_test::screenshotPath("inspector-panel-not-editable")));
}

TEST_F(InspectorPanelGuiTest, TheClassSectionsAreBuiltOnceBeforeTheFirstSelectionAndKept)
{
    settle();
    const int all = static_cast<int>(kAllInspectorClassSectionKinds.size());
    EXPECT_EQ(sectionsCreated, all) << "built while nothing is selected";
    // Each in a pass of its own: no one pass holds the main loop for all.
    EXPECT_EQ(std::set<int>(creationPasses.begin(), creationPasses.end()).size(), creationPasses.size())
        << testing::PrintToString(creationPasses);
    ASSERT_NE(layout, nullptr);
    EXPECT_TRUE(layout->get_realized()) << "mapped once ahead, so the first selection does not realize it";
    EXPECT_FALSE(layout->get_mapped());
    EXPECT_TRUE(panel->emptyState().get_mapped());
    EXPECT_FALSE(panel->form().get_mapped());

    select("stat");
    settle();
    EXPECT_TRUE(layout->get_mapped());
    store->clearSelection();
    settle();
    EXPECT_TRUE(panel->emptyState().get_mapped());
    engine.classEditTargetReplies.answerFor("para", ClassEditTarget { false, std::nullopt, "Class comes from clsx()." });
    select("para", "p");
    settle();
    EXPECT_TRUE(layout->get_mapped()) << "shown read-only";
    EXPECT_FALSE(layout->is_sensitive());
    select("stat");
    settle();
    EXPECT_TRUE(layout->get_mapped());
    EXPECT_TRUE(layout->is_sensitive());
    EXPECT_EQ(sectionsCreated, all) << "kept through an empty selection and a read-only one";
}

TEST_F(InspectorPanelGuiTest, RendersTheApplicationSections)
{
    ParsedTailwindClasses classes = heroClasses();
    classes.typography.fontSize = "lg";
    classes.typography.fontWeight = "semibold";
    classes.visibility.opacity = "90";
    classes.spacing.padding = { "6", "6", "6", "6" };
    classes.raw = { "flex", "gap-4", "rounded-xl", "shadow-md", "p-6", "text-lg", "font-semibold", "opacity-90" };
    engine.parseClassesReplies.answer(classes);
    engine.iconEditTargetReplies.answerFor("stat",
        IconEditTarget { IconEditTargetKind::supportedImport, true, IconProvider::lucideReact, "trending-up",
            "TrendingUp", std::nullopt });
    auto appWindow = std::make_unique<Gtk::Window>();
    appWindow->set_default_size(355, 1000);
    auto* appPanel = Gtk::make_managed<InspectorPanel>(*store, editing);
    appWindow->set_child(*appPanel);
    ASSERT_TRUE(presentAndSettle(*appWindow));
    select("stat");
    runPendingEvents();
    iterateUntil([&] { return !g_main_context_pending(nullptr); });
    waitForFrames(*appWindow);

    for (auto kind : kAllInspectorClassSectionKinds)
        EXPECT_NE(appPanel->classSection(kind), nullptr) << static_cast<int>(kind);
    EXPECT_TRUE(savePng(*appWindow, view_test::screenshotPath("inspector-panel-app-sections")));
    // The lower half of the stack, scrolled into view.
    auto scrollers = descendants<Gtk::ScrolledWindow>(*appPanel);
    ASSERT_FALSE(scrollers.empty());
    auto adjustment = scrollers.front()->get_vadjustment();
    adjustment->set_value(adjustment->get_upper() - adjustment->get_page_size());
    waitForFrames(*appWindow);
    EXPECT_TRUE(savePng(*appWindow, view_test::screenshotPath("inspector-panel-app-sections-lower")));
    EXPECT_TRUE(editing.calls.empty()) << "rendering and seeding never write";
    appWindow->destroy();
}

TEST_F(InspectorPanelGuiTest, AStoreChangeAfterThePanelIsGoneReachesNothing)
{
    select("stat");
    settle();
    const auto selectionObservers = store->changed.size();
    const auto inspectorObservers = store->inspectorStore().changed.size();
    const int sectionsBefore = sectionsCreated;
    // A refresh is pending when the panel goes.
    store->clearSelection();
    window->unset_child();
    panel = nullptr;
    settle();
    // The panel's observations went with it; nothing built or wrote for it later.
    EXPECT_EQ(store->changed.size(), selectionObservers - 1);
    EXPECT_EQ(store->inspectorStore().changed.size(), inspectorObservers - 1);
    select("stat");
    settle();
    EXPECT_EQ(sectionsCreated, sectionsBefore);
    EXPECT_TRUE(editing.calls.empty());
}

} // namespace
} // namespace plivar
