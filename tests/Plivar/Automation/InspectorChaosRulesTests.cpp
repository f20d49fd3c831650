/*
 * Checks the rules by which a seeded run picks a class, text, icon or image change for an element,
 * judges the rendered result and ranks possible targets. A test builds a context, hands it with a
 * SeededGenerator to a maker, and gets back a change holding a label, a kind, the new class string
 * and a check to run on the computed style. Trying many seeds turns a random pick into the set of
 * values on offer. Generator states are compared too, because one draw more or less shifts the
 * later choices of the same seed.
 */
#include "Plivar/Automation/InspectorChaosRules.hpp"

#include "Plivar/Stores/Inspector/ReplaceClass.hpp"

#include <gtest/gtest.h>

#include <set>

namespace plivar {
namespace {

using Route = LaunchAutomationConfig::ProjectNavigatorRouteStep;
using Profile = LaunchAutomationConfig::RouteBudgetProfile;
using Tokens = std::vector<std::string>;
using Snapshot = CanvasComputedStyleSnapshot;

// A plain element of a component file with the given classes, its class
// string as the engine wrote it and nothing rendered.
InspectorChaosContext contextWith(Tokens tokens, std::string tag = "div")
{
    // Joined with single spaces, so {"p-4", "opacity-50"} gives "p-4 opacity-50" and no tokens
    // give an empty string, which some rules treat as having no classes of its own.
    std::string className;
    for (const auto& token : tokens)
        className += (className.empty() ? "" : " ") + token;
    InspectorChaosContext context { .routeStep = Route("/dashboard", "/dashboard") };
    context.node = DomTreeNode { .domId = "d1", .oid = "o1", .tag = std::move(tag), .file = "src/components/a.tsx",
        .line = 30, .col = 5 };
    context.sourceFile = "src/components/a.tsx";
    // The tag argument reaches only the node; tagName stays "div" whatever is passed, so a test
    // that varies the tag varies node.tag alone.
    context.selectedElement = SelectedElementInfo { .domId = "d1", .oid = "o1", .tagName = "div",
        .className = className, .file = "src/components/a.tsx", .line = 30, .col = 5 };
    // Only the raw list is filled. Parsed fields such as opacity, font size or border colour stay
    // unset, and a test that needs one sets it by hand.
    context.parsedClasses.raw = std::move(tokens);
    // No literal is given here, which makes the rules take the rendered classes as the ones
    // written in the source.
    context.classEditTarget = ClassEditTarget { .editable = true };
    return context;
}

// Takes the context by value, so a caller's own context is not changed when it is passed as an
// lvalue.
InspectorChaosContext withStyle(InspectorChaosContext context, Snapshot style)
{
    context.computedStyle = std::move(style);
    return context;
}

using Maker = std::optional<InspectorChaosClassChange> (*)(const InspectorChaosContext&, SeededGenerator&);

// Every value a maker picks over many seeds (its label after " -> "), and
// the class string it builds for each.
std::map<std::string, std::string> picks(Maker maker, const InspectorChaosContext& context)
{
    // An empty map means that the maker refused for all 60 seeds. A value that no seed happened to
    // draw would look as if it were not offered, so the number of seeds has to stay well above the
    // number of candidates.
    std::map<std::string, std::string> found;
    for (std::uint64_t seed = 1; seed <= 60; ++seed) {
        SeededGenerator generator(seed);
        if (const auto change = maker(context, generator))
            found[change->label.substr(change->label.find(" -> ") + 4)] = change->newClassName;
    }
    return found;
}

std::set<std::string> keys(const std::map<std::string, std::string>& map)
{
    std::set<std::string> result;
    for (const auto& [key, value] : map)
        result.insert(key);
    return result;
}

// Folds both results of a check into one string. The "passed: " prefix keeps a success apart from
// an error text, and an exception of another type is not caught, so it still fails the test.
std::string failureOf(const InspectorChaosStyleCheck& check, const std::optional<Snapshot>& baseline,
    const Snapshot& current)
{
    try {
        return "passed: " + check(baseline, current);
    } catch (const Phase3AutomationError& error) {
        return error.what();
    }
}

TEST(InspectorChaosRules, OpacityReplacesOnlyTheBareUtilityAndProvesTheRenderedValue)
{
    auto parsed = contextWith({ "p-4", "opacity-50" });
    // The current value is given in the parsed field here and left to the raw token in the next
    // case; 50 drops out of the candidates either way.
    parsed.parsedClasses.visibility.opacity = "50";
    const auto fromParsed = picks(inspectorChaosOpacityChange, parsed);
    EXPECT_EQ(keys(fromParsed), (std::set<std::string> { "25", "35", "75" }));
    // The old utility is taken out and the new one goes to the end of the string, an order that
    // the later expectations also rely on.
    EXPECT_EQ(fromParsed.at("35"), "p-4 opacity-35");

    const auto variant = picks(inspectorChaosOpacityChange, contextWith({ "opacity-50", "hover:opacity-75" }));
    EXPECT_EQ(keys(variant), (std::set<std::string> { "25", "35", "75" })) << "opacity-50 is the current value";
    EXPECT_EQ(variant.at("25"), "hover:opacity-75 opacity-25");
    EXPECT_EQ(keys(picks(inspectorChaosOpacityChange, contextWith({ "p-4" }))),
        (std::set<std::string> { "25", "35", "50", "75" }));

    // A background makes an element fit for an opacity change, while rounding and padding alone do
    // not.
    EXPECT_TRUE(inspectorChaosSupportsOpacityMutation(contextWith({ "bg-red-500" })));
    EXPECT_FALSE(inspectorChaosSupportsOpacityMutation(contextWith({ "rounded-lg", "p-4" })));

    // Searches for a seed that picks 35, since the check returned with a change belongs to the
    // value picked. The loop has no upper bound and the result is dereferenced unchecked, so it
    // needs a context for which a change is offered and 35 is a candidate.
    const auto thirtyFive = [] {
        for (std::uint64_t seed = 1;; ++seed) {
            SeededGenerator generator(seed);
            auto change = inspectorChaosOpacityChange(contextWith({ "p-4" }), generator);
            if (change->label == "opacity -> 35")
                return *change;
        }
    }();
    // The comparison has a tolerance: 0.30 is 0.05 away from 0.35 and passes, 0.25 is 0.10 away
    // and fails. A missing value is reported as n/a and fails as well.
    EXPECT_EQ(failureOf(thirtyFive.verify, std::nullopt, Snapshot { .opacity = 0.30 }), "passed: opacity=0.30");
    EXPECT_EQ(failureOf(thirtyFive.verify, std::nullopt, Snapshot { .opacity = 0.25 }), "Opacity mutation rendered 0.25 instead of ~35%");
    EXPECT_EQ(failureOf(thirtyFive.verify, std::nullopt, Snapshot {}), "Opacity mutation rendered n/a instead of ~35%");
}

TEST(InspectorChaosRules, FontSizeMovesAwayFromTheRenderedSizeWhenNoClassSaysIt)
{
    // A middling size offers one smaller and two larger steps, 12px only larger ones and 24px only
    // smaller ones, so the change is big enough to show. "1.5rem" gets the same set as a missing
    // style, not the 24px set, because it is not converted to pixels.
    const struct {
        std::optional<std::string> rendered;
        std::set<std::string> candidates;
    } cases[] = {
        { "16px", { "xs", "2xl", "3xl" } },
        { "12px", { "xl", "2xl", "3xl" } },
        { "24px", { "xs", "sm", "base" } },
        { "1.5rem", { "xs", "2xl", "3xl" } },
        { std::nullopt, { "xs", "2xl", "3xl" } },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.rendered.value_or("no style"));
        EXPECT_EQ(keys(picks(inspectorChaosFontSizeChange, withStyle(contextWith({ "p-2" }, "p"), { .fontSize = testCase.rendered }))),
            testCase.candidates);
    }

    // Both tokens set a size, but only the named one is replaced; the bracketed one stays in the
    // string.
    auto named = contextWith({ "text-[14px]", "text-lg" }, "p");
    named.parsedClasses.typography.fontSize = "lg";
    EXPECT_EQ(picks(inspectorChaosFontSizeChange, named).at("xs"), "text-[14px] text-xs") << "named sizes win";
    EXPECT_EQ(picks(inspectorChaosFontSizeChange, contextWith({ "text-[#333]", "text-[color:var(--x)]" }, "p")).at("xs"),
        "text-[#333] text-[color:var(--x)] text-xs")
        << "colours in brackets are no sizes";

    auto input = contextWith({ "p-2" }, "input");
    EXPECT_FALSE(inspectorChaosSupportsFontSizeMutation(input, {}));
    auto repeated = contextWith({ "text-sm" }, "p");
    // An element rendered three times is refused for size and weight alike. The next check refuses
    // one for the repeated-line flag, which arrives in the second argument and not in the context.
    repeated.node.instanceCount = 3;
    EXPECT_FALSE(inspectorChaosSupportsFontSizeMutation(repeated, {}));
    EXPECT_FALSE(inspectorChaosSupportsFontWeightMutation(repeated, {}));
    EXPECT_FALSE(inspectorChaosSupportsFontSizeMutation(contextWith({ "text-sm" }, "p"), { .ambiguousRepeatedLine = true }));
    EXPECT_TRUE(inspectorChaosSupportsFontSizeMutation(contextWith({ "text-sm" }, "p"), {}));
}

TEST(InspectorChaosRules, FontWeightReadsTheRenderedWeightAndSparesSmallCapitals)
{
    // The rendered 700 is matched to "bold", which then drops out. The 300 below matches none of
    // the four candidates, so all of them remain.
    EXPECT_EQ(keys(picks(inspectorChaosFontWeightChange, withStyle(contextWith({}, "p"), { .fontWeight = "700" }))),
        (std::set<std::string> { "medium", "semibold", "extrabold" }));
    EXPECT_EQ(keys(picks(inspectorChaosFontWeightChange, withStyle(contextWith({}, "p"), { .fontWeight = "300" }))),
        (std::set<std::string> { "medium", "semibold", "bold", "extrabold" }));

    EXPECT_FALSE(inspectorChaosSupportsFontWeightMutation(contextWith({}, "small"), {}));
    // The two classes together mark small capitals, and the rendered size then decides: 12px or no
    // size refuses the change, 14px allows it.
    const Tokens capitals { "uppercase", "tracking-wide" };
    EXPECT_FALSE(inspectorChaosSupportsFontWeightMutation(withStyle(contextWith(capitals, "span"), { .fontSize = "12px" }), {}));
    EXPECT_FALSE(inspectorChaosSupportsFontWeightMutation(contextWith(capitals, "span"), {})) << "no size reads as small";
    EXPECT_TRUE(inspectorChaosSupportsFontWeightMutation(withStyle(contextWith(capitals, "span"), { .fontSize = "14px" }), {}));
}

TEST(InspectorChaosRules, ShadowAndRadiusDropEveryWholeUtilityAndKeepTheRest)
{
    // The bracketed shadow stays in the string, unlike the bracketed radius further down, which is
    // removed.
    const auto shadow = picks(inspectorChaosShadowChange, contextWith({ "shadow-md", "p-4", "shadow-[0_0_0_1px_red]" }));
    EXPECT_EQ(keys(shadow), (std::set<std::string> { "sm", "lg", "xl", "2xl" }));
    EXPECT_EQ(shadow.at("lg"), "p-4 shadow-[0_0_0_1px_red] shadow-lg");
    // Both the bare utility and the sized one go. Removing just the first match would leave
    // "shadow-lg" beside the new "shadow-md".
    EXPECT_EQ(picks(inspectorChaosShadowChange, contextWith({ "shadow", "shadow-lg" })).at("md"), "shadow-md");
    EXPECT_EQ(keys(picks(inspectorChaosShadowChange, contextWith({ "shadow" }))),
        (std::set<std::string> { "sm", "md", "lg", "xl", "2xl" }))
        << "a bare shadow is DEFAULT, no size";
    // With no shadow class the rendered shadow decides. This large one offers only the smaller
    // sizes, while the next case, with no style at all, offers only the larger ones.
    EXPECT_EQ(keys(picks(inspectorChaosShadowChange,
                  withStyle(contextWith({ "border" }), { .boxShadow = "rgba(0, 0, 0, 0.25) 0px 25px 50px -12px" }))),
        (std::set<std::string> { "sm", "md", "lg" }));
    EXPECT_EQ(keys(picks(inspectorChaosShadowChange, contextWith({ "border" }))), (std::set<std::string> { "lg", "xl", "2xl" }));
    EXPECT_FALSE(inspectorChaosSupportsShadowMutation(contextWith({ "border" }, "button")));
    EXPECT_FALSE(inspectorChaosSupportsShadowMutation(contextWith({ "border" }, "select")));
    // The component name lifts the refusal that a bare button tag gets, even though this context
    // has no classes.
    auto button = contextWith({}, "button");
    button.node.component = "Button";
    EXPECT_TRUE(inspectorChaosSupportsShadowMutation(button));

    // Both whole-corner utilities are dropped, but "rounded-t-xl" sets only the top corners and is
    // kept. "lg" is missing from the candidates because it is the current named size.
    const auto radius = picks(inspectorChaosRadiusChange, contextWith({ "rounded-lg", "rounded-[6px]", "rounded-t-xl" }));
    EXPECT_EQ(keys(radius), (std::set<std::string> { "none", "xl", "2xl", "4xl", "full" }));
    EXPECT_EQ(radius.at("full"), "rounded-t-xl rounded-full");
    const struct {
        const char* rendered;
        // The rendered radius rules out its own likeness: 9999px leaves out "full" and 0px leaves
        // out "none", so a pick should be visible.
        std::set<std::string> candidates;
    } rendered[] = {
        { "9999px", { "none", "2xl", "lg" } },
        { "0px", { "full", "2xl", "xl" } },
        { "12px", { "none", "full", "2xl" } },
    };
    for (const auto& testCase : rendered) {
        SCOPED_TRACE(testCase.rendered);
        EXPECT_EQ(keys(picks(inspectorChaosRadiusChange, withStyle(contextWith({ "border" }), { .borderRadius = testCase.rendered }))),
            testCase.candidates);
    }
}

TEST(InspectorChaosRules, GapAndDirectionOnlyForTheLayoutsTheyChange)
{
    const Snapshot flex { .display = "flex" };
    const Snapshot grid { .display = "grid" };
    const Snapshot block { .display = "block" };
    // One generator serves all the calls in this block. That is fine here because only the
    // presence of a change is asserted, not which value was drawn.
    SeededGenerator generator(1);
    EXPECT_TRUE(inspectorChaosGapChange(withStyle(contextWith({ "grid" }), grid), generator));
    EXPECT_FALSE(inspectorChaosDirectionChange(withStyle(contextWith({ "grid" }), grid), generator));
    EXPECT_FALSE(inspectorChaosGapChange(withStyle(contextWith({ "block" }), block), generator));
    EXPECT_FALSE(inspectorChaosDirectionChange(withStyle(contextWith({ "block" }), block), generator));
    // The computed display says flex, but with an empty token list there is no layout class to
    // edit, so both makers refuse.
    auto classless = withStyle(contextWith({}), flex);
    EXPECT_FALSE(inspectorChaosGapChange(classless, generator)) << "a rendered flex with no class string of its own";
    EXPECT_FALSE(inspectorChaosDirectionChange(classless, generator));

    // "gap-[10px]" is replaced as a whole gap and "gap-x-4" is kept as a single-axis one, which is
    // also why 4 remains a candidate.
    const auto gap = picks(inspectorChaosGapChange, withStyle(contextWith({ "flex", "gap-x-4", "gap-[10px]" }), flex));
    EXPECT_EQ(keys(gap), (std::set<std::string> { "2", "4", "6", "8", "10" })) << "10px is not 10";
    EXPECT_EQ(gap.at("6"), "flex gap-x-4 gap-6");

    // A direction set at a breakpoint refuses the target altogether, so the map is empty for all
    // seeds.
    EXPECT_TRUE(picks(inspectorChaosDirectionChange, withStyle(contextWith({ "flex", "md:flex-col" }), flex)).empty());
    // "flex-col" leaves the string while "flex" stays, although one is a prefix of the other;
    // tokens have to be compared whole.
    const auto direction = picks(inspectorChaosDirectionChange, withStyle(contextWith({ "flex-col", "flex" }), flex));
    EXPECT_EQ(keys(direction), (std::set<std::string> { "row", "row-reverse", "col-reverse" }));
    EXPECT_EQ(direction.at("row-reverse"), "flex flex-row-reverse");

    // Looks for a seed that picks "col", as the expected texts below name that value. Only the
    // break ends the loop, so "col" must stay among the candidates for a plain flex row.
    for (std::uint64_t seed = 1;; ++seed) {
        SeededGenerator draws(seed);
        const auto change = inspectorChaosDirectionChange(withStyle(contextWith({ "flex" }), flex), draws);
        if (change->label != "direction -> col")
            continue;
        EXPECT_EQ(failureOf(change->verify, Snapshot { .flexDirection = "row" }, Snapshot { .flexDirection = "column" }),
            "passed: flexDirection=column");
        // Reaching the wanted value is not enough: it must also differ from the baseline, or a
        // change that did nothing would count as proof. That is why the message names column
        // twice.
        EXPECT_EQ(failureOf(change->verify, Snapshot { .flexDirection = "column" }, Snapshot { .flexDirection = "column" }),
            "Direction mutation rendered column instead of column")
            << "unchanged from the baseline";
        EXPECT_EQ(failureOf(change->verify, std::nullopt, Snapshot {}), "Direction mutation rendered nil instead of column");
        break;
    }
}

TEST(InspectorChaosRules, RingWidthAddsAColourOnlyWhenTheRingHasNone)
{
    EXPECT_TRUE(picks(inspectorChaosRingWidthChange, contextWith({ "ring", "ring-offset-2" })).empty())
        << "a read-only ring utility";
    // The current width 2 is left out. The new ring needs a colour to be seen, and with none known
    // the fallback "ring-ring/50" is added.
    const auto plain = picks(inspectorChaosRingWidthChange, contextWith({ "border", "ring-2" }));
    EXPECT_EQ(keys(plain), (std::set<std::string> { "1", "4", "8" }));
    EXPECT_EQ(plain.at("4"), "border ring-4 ring-ring/50");
    auto bordered = contextWith({ "border", "ring-2" });
    // A known border colour is preferred to the fallback and reused for the ring.
    bordered.parsedClasses.borders.color = "slate-200";
    EXPECT_EQ(picks(inspectorChaosRingWidthChange, bordered).at("4"), "border ring-4 ring-slate-200");
    // The ring has its own colour here, so just the width token is exchanged and no second colour
    // is appended.
    EXPECT_EQ(picks(inspectorChaosRingWidthChange, contextWith({ "ring-2", "ring-blue-500", "border" })).at("8"),
        "ring-blue-500 border ring-8");

    // A ring alone does not qualify, while a background does. "hidden" refuses an element that its
    // border would otherwise let through.
    EXPECT_FALSE(inspectorChaosSupportsRingWidthMutation(contextWith({ "ring-2" })));
    EXPECT_FALSE(inspectorChaosSupportsRingWidthMutation(contextWith({ "border", "hidden" })));
    EXPECT_TRUE(inspectorChaosSupportsRingWidthMutation(contextWith({ "bg-white" })));
}

TEST(InspectorChaosRules, BackgroundOnlyForAnEditableSolidColour)
{
    auto named = contextWith({ "p-2", "bg-red-500" });
    // Background changes depend on this parsed record, not on the raw token alone; kind and
    // editable open the gate, and fullClass names the token to take out.
    named.parsedClasses.colors.backgroundInfo = { .kind = BackgroundKind::namedSolid, .value = "red-500",
        .fullClass = "bg-red-500", .editable = true };
    const auto changes = picks(inspectorChaosBackgroundChange, named);
    EXPECT_EQ(keys(changes), (std::set<std::string> { "bg-blue-500", "bg-green-500", "bg-amber-500", "bg-violet-500" }));
    EXPECT_EQ(changes.at("bg-amber-500"), "p-2 bg-amber-500");

    auto gradient = named;
    gradient.parsedClasses.colors.backgroundInfo.kind = BackgroundKind::gradient;
    SeededGenerator generator(5);
    EXPECT_FALSE(inspectorChaosBackgroundChange(gradient, generator));
    EXPECT_EQ(generator, SeededGenerator(5)) << "a gate before the shuffle draws nothing";
    SeededGenerator shuffling(5);
    ASSERT_TRUE(inspectorChaosBackgroundChange(named, shuffling));
    // Dropping the current red leaves four colours, and a swap shuffle of four items takes three
    // draws. Another number would mean that the shuffle or the candidate list had changed, and
    // with it what each seed produces.
    SeededGenerator threeDraws(5);
    threeDraws.next();
    threeDraws.next();
    threeDraws.next();
    EXPECT_EQ(shuffling, threeDraws);
}

TEST(InspectorChaosRules, TheChangeCheckComparesNormalisedValues)
{
    SeededGenerator generator(1);
    const auto change = inspectorChaosFontWeightChange(contextWith({ "font-bold" }, "p"), generator);
    ASSERT_TRUE(change);
    // Without a baseline a rendered weight is enough to pass, but a missing one still fails.
    EXPECT_EQ(failureOf(change->verify, std::nullopt, Snapshot { .fontWeight = "600" }), "passed: fontWeight=600");
    EXPECT_EQ(failureOf(change->verify, std::nullopt, Snapshot {}),
        "Font weight mutation did not change rendered font-weight");
    // Case and surrounding blanks are removed before comparing, so " Bold" and "bold\n" are the
    // same value and count as no change. A value made only of blanks normalises to none.
    EXPECT_EQ(failureOf(change->verify, Snapshot { .fontWeight = " Bold" }, Snapshot { .fontWeight = "bold\n" }),
        "Font weight mutation did not change rendered font-weight");
    EXPECT_EQ(normalizedStyleValue(std::string(" \n")), std::nullopt);
}

TEST(InspectorChaosRules, TheGenericGateAndTheClassifiers)
{
    auto component = contextWith({ "p-2" });
    // "MetricCard" is refused and "Card" is accepted, so the component's name matters and not just
    // its presence.
    component.node.component = "MetricCard";
    EXPECT_FALSE(inspectorChaosSupportsGenericClassMutations(component, {}));
    component.node.component = "Card";
    EXPECT_TRUE(inspectorChaosSupportsGenericClassMutations(component, {}));
    component.selectedElement.component = "Card";
    // A single blank counts as no classes. The refusal also needs the component set on the
    // selected element, which the two checks above left empty.
    component.selectedElement.className = " ";
    EXPECT_FALSE(inspectorChaosSupportsGenericClassMutations(component, {})) << "an instance without classes of its own";
    EXPECT_FALSE(inspectorChaosSupportsGenericClassMutations(contextWith({ "h-4" }, "svg"), {}));
    EXPECT_FALSE(inspectorChaosSupportsGenericClassMutations(contextWith({ "p-2" }), { .lowSignalLayoutWrapper = true }));

    // Varies the three things the rule weighs: classes, line and file. The calls below start from
    // a case that qualifies and change one of them at a time, so each refusal has one cause.
    const auto wrapper = [](Tokens tokens, std::int64_t line, std::string file) {
        auto context = contextWith(std::move(tokens));
        context.node.line = line;
        context.sourceFile = std::move(file);
        return inspectorChaosIsLowSignalLayoutWrapper(context);
    };
    const std::string page = "src/app/(dashboard-pages)/customers/page.tsx";
    EXPECT_TRUE(wrapper({ "flex", "gap-4" }, 10, page));
    EXPECT_FALSE(wrapper({ "flex", "gap-4", "border" }, 10, page));
    EXPECT_FALSE(wrapper({ "flex", "gap-4", "shadow" }, 10, page));
    EXPECT_FALSE(wrapper({ "flex", "gap-4", "bg-white" }, 10, page));
    EXPECT_FALSE(wrapper({ "flex", "gap-4" }, 25, page));
    EXPECT_FALSE(wrapper({ "flex", "gap-4" }, 10, "src/components/a.tsx"));
    // The component name and the early line in a page file are enough here, although the tag is a
    // span and the classes hold no flex or gap.
    auto container = contextWith({ "p-6" }, "span");
    container.node.component = "Container";
    container.node.line = 3;
    container.sourceFile = page;
    EXPECT_TRUE(inspectorChaosIsLowSignalLayoutWrapper(container));

    const DomTreeNode item { .domId = "a", .oid = "li", .tag = "li", .file = "f.tsx", .line = 4, .col = 9 };
    // The copy has the same file, line and column and differs only in domId, which is how one
    // source element rendered twice looks in the tree.
    DomTreeNode sibling = item;
    sibling.domId = "b";
    int reads = 0;
    // Wraps the text in a callable that counts its calls, so the test can tell whether the source
    // was read at all. The text is copied into the callable, which therefore outlives the
    // temporary it came from.
    const auto source = [&](std::optional<std::string> text) {
        return [&reads, text] {
            ++reads;
            return text;
        };
    };
    EXPECT_TRUE(inspectorChaosHasRepeatedSourceLine(item, { &item, &sibling }, source("x")));
    EXPECT_EQ(reads, 0) << "the tree showed the repeat";
    EXPECT_FALSE(inspectorChaosHasRepeatedSourceLine(item, { &item }, source("a\nb\nc\n  <li>x</li>\n")));
    DomTreeNode fifth = item;
    fifth.line = 5;
    EXPECT_TRUE(inspectorChaosHasRepeatedSourceLine(fifth, { &fifth }, source("<li>x</li>\r\nb\r\n  <li>x</li>\n")))
        << "a CR LF counts as two breaks: line 5 is the repeat";
    EXPECT_FALSE(inspectorChaosHasRepeatedSourceLine(item, { &item }, source("a\nb")));
    EXPECT_FALSE(inspectorChaosHasRepeatedSourceLine(item, { &item }, source(std::nullopt)));
}

// The kinds `inspectorChaosClassChanges` offers a target over many seeds, and
// the tokens each offered change takes out of the rendered classes.
std::pair<std::set<std::string>, std::set<std::string>> offeredKindsAndRemovals(const InspectorChaosContext& context)
{
    // Both sets are unions over 40 seeds, so a removal that only a few picks cause still shows up.
    std::set<std::string> kinds;
    std::set<std::string> removed;
    for (std::uint64_t seed = 1; seed <= 40; ++seed) {
        SeededGenerator generator(seed);
        for (const auto& change : inspectorChaosClassChanges(context, {}, generator, [](const auto&) {})) {
            kinds.insert(change.kind);
            // The blanks at both ends make the search match whole tokens: "flex" is not found
            // inside " flex-col gap-4 ", so its removal is noticed.
            const std::string after = " " + change.newClassName + " ";
            for (const auto& token : context.parsedClasses.raw) {
                if (after.find(" " + token + " ") == std::string::npos)
                    removed.insert(token);
            }
        }
    }
    return { kinds, removed };
}

TEST(InspectorChaosRules, NoChangeTakesOutAUtilityTheSourceLiteralDoesNotHold)
{
    // A component library merges its own classes with the call site's
    // `className`; only the call site's literal is saved, so a component's
    // own utility taken out of the rendered list would stay rendered.
    const Tokens card { "flex", "flex-col", "gap-5", "rounded-xl", "border", "bg-card", "p-6", "shadow-sm" };
    const Tokens title { "text-sm", "font-semibold", "leading-none", "text-2xl", "tabular-nums" };
    const auto target = [](const Tokens& tokens, std::optional<std::string> literal) {
        // This flag hides the token list of the same name inside the lambda. It tells the two
        // fixtures apart by their first token, so the list must not be empty and the card has to
        // keep "flex" in front.
        const bool card = tokens.front() == "flex";
        auto context = withStyle(contextWith(tokens, card ? "div" : "h3"),
            { .fontSize = "24px", .fontWeight = "600", .display = card ? "flex" : "block" });
        if (card)
            context.parsedClasses.colors.backgroundInfo = { .kind = BackgroundKind::namedSolid, .value = "card",
                .fullClass = "bg-card", .editable = true };
        // An empty literal and no literal are different inputs: "" says that the call site wrote
        // no classes, nullopt says that nothing is known and the rendered list stands in.
        context.classEditTarget = ClassEditTarget { .editable = true, .value = std::move(literal) };
        return context;
    };
    const struct {
        const char* name;
        InspectorChaosContext context;
        // With an empty literal only opacity and ring-width remain, because the card has no such
        // utility and both can be added without taking anything out. The other kinds would have to
        // replace a class that the call site does not hold.
        std::set<std::string> offered;
    } cases[] = {
        { "a classless call site of a card: only additions", target(card, ""), { "opacity", "ring-width" } },
        { "the same classes written at the call site", target(card, joinedClassName(card)),
            { "opacity", "shadow", "radius", "gap", "direction", "background", "ring-width" } },
        { "no literal from the engine: the rendered classes are taken for it", target(card, std::nullopt),
            { "opacity", "shadow", "radius", "gap", "direction", "background", "ring-width" } },
        // Its size utility written again would only move it: nothing to save.
        { "a title whose size and weight come from its component", target(title, "text-2xl tabular-nums"), {} },
        { "a title whose size and weight are its own", target(title, joinedClassName(title)),
            { "font-size", "font-weight" } },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const auto [kinds, removed] = offeredKindsAndRemovals(testCase.context);
        EXPECT_EQ(kinds, testCase.offered);
        // Uses the same fallback as the rule under test, so in the nullopt case this loop holds by
        // construction and the offered kinds are the real check.
        const auto literal = testCase.context.classEditTarget->value.value_or(joinedClassName(testCase.context.parsedClasses.raw));
        for (const auto& token : removed)
            EXPECT_NE((" " + literal + " ").find(" " + token + " "), std::string::npos) << token << " is not in the literal";
    }
}

TEST(InspectorChaosRules, PickRankingAndItsFallbackNote)
{
    using Rank = InspectorChaosCandidateRank;
    // The wanted count is 3 for 4 and 1 for 1, and it then serves as the bar below: 3 fresh kinds
    // meet it and 2 do not. A target used before is refused even with 5.
    EXPECT_EQ(inspectorChaosWantedFreshCount(4), 3u);
    EXPECT_EQ(inspectorChaosWantedFreshCount(1), 1u);
    EXPECT_TRUE(inspectorChaosCandidateAcceptable(Rank { .freshCount = 3 }, 3));
    EXPECT_FALSE(inspectorChaosCandidateAcceptable(Rank { .freshCount = 2 }, 3));
    EXPECT_FALSE(inspectorChaosCandidateAcceptable(Rank { .freshCount = 5, .previouslyTargeted = true }, 3));

    // The flags outrank the count: a targeted candidate with 9 fresh kinds loses to an untargeted
    // one with 1, and a repeated line weighs more than having been targeted. Counts decide only
    // between equals, and a tie keeps the held one, so the result depends on the order of the
    // candidates.
    const struct {
        const char* name;
        Rank candidate;
        std::optional<Rank> held;
        bool replaces;
    } cases[] = {
        { "nothing held", { .freshCount = 1 }, std::nullopt, true },
        { "no fresh kind", { .freshCount = 0 }, std::nullopt, false },
        { "fresh over targeted", { .freshCount = 1 }, Rank { .freshCount = 5, .previouslyTargeted = true }, true },
        { "no wrapper over a wrapper", { .freshCount = 1 }, Rank { .freshCount = 5, .lowSignalLayoutWrapper = true }, true },
        { "unambiguous over ambiguous, targeted or not",
            { .freshCount = 1, .previouslyTargeted = true }, Rank { .freshCount = 5, .ambiguousRepeatedLine = true }, true },
        { "more fresh kinds", { .freshCount = 3 }, Rank { .freshCount = 2 }, true },
        { "equals keep the earlier", { .freshCount = 2 }, Rank { .freshCount = 2 }, false },
        { "targeted does not beat fresh", { .freshCount = 9, .previouslyTargeted = true }, Rank { .freshCount = 1 }, false },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(inspectorChaosCandidateReplacesFallback(testCase.candidate, testCase.held), testCase.replaces);
    }

    EXPECT_EQ(inspectorChaosFallbackNote("/settings", DomTreeNode { .oid = "o7", .tag = "h2" },
                  Rank { .freshCount = 2, .previouslyTargeted = true }),
        "Inspector chaos fell back to a lower-capacity target on /settings: node=" + DomTreeNode::friendlyName("h2")
            + " oid=o7 mutations=2 ambiguousRepeatedLine=false lowSignalLayoutWrapper=false previouslyTargeted=true");

    auto context = contextWith({});
    // A line of 0 appears as L1 in the key, so an unset line does not produce a key of its own.
    context.selectedElement.line = 0;
    context.selectedElement.component = "Card";
    EXPECT_EQ(inspectorChaosTargetKey(context), "src/components/a.tsx#L1:Card");
}

TEST(InspectorChaosRules, ChoosingAKindSkipsTheUsedOnesAndDrawsOnlyWhenOneIsLeft)
{
    const std::vector<std::string> kinds { "opacity", "gap", "text" };
    SeededGenerator generator(9);
    // The second and third arguments both exclude kinds; together they cover the whole list here,
    // so nothing is chosen and the generator stays where it was.
    EXPECT_EQ(chooseInspectorChaosMutation(kinds, { "opacity", "gap" }, { "text" }, generator), std::nullopt);
    EXPECT_EQ(generator, SeededGenerator(9));
    // The result is an index into the full list, not into what is left of it: "gap" is the only
    // kind remaining and its position is still 1.
    EXPECT_EQ(chooseInspectorChaosMutation(kinds, { "opacity" }, { "text" }, generator), 1u);
    EXPECT_NE(generator, SeededGenerator(9)) << "a draw below 1 still advances";
}

TEST(InspectorChaosRules, ContentMakers)
{
    auto span = contextWith({}, "span");
    span.textTarget = TextEditTarget { .editable = true, .value = "  word  " };
    SeededGenerator generator(4);
    // A twin generator with the same seed predicts the text, which also shows that the maker's
    // first draw is drawBelow(10000).
    SeededGenerator expected(4);
    const auto text = inspectorChaosNewText(span, generator);
    EXPECT_EQ(text, "Chaos " + std::to_string(expected.drawBelow(10000)));

    auto blank = span;
    // Blank text is refused before the draw, whereas the clash with the current text below is
    // noticed only after it. The generator comparisons keep these two orders apart.
    blank.textTarget->value = " \n";
    SeededGenerator untouched(4);
    EXPECT_FALSE(inspectorChaosNewText(blank, untouched));
    EXPECT_EQ(untouched, SeededGenerator(4));
    auto same = span;
    same.textTarget->value = *text;
    SeededGenerator repeating(4);
    EXPECT_FALSE(inspectorChaosNewText(same, repeating)) << "the draw gave the current text";
    EXPECT_NE(repeating, SeededGenerator(4));
    EXPECT_FALSE(inspectorChaosNewText(contextWith({}, "div"), generator)) << "not text";

    auto icon = contextWith({}, "svg");
    icon.iconTarget = IconEditTarget { .editable = true, .provider = IconProvider::lucideReact, .currentIconName = "Bell" };
    std::set<std::string> icons;
    for (std::uint64_t seed = 1; seed <= 30; ++seed) {
        SeededGenerator draws(seed);
        // The result is dereferenced unchecked, so this relies on a name other than the current
        // "Bell" being offered for each seed. "Zap" is listed twice to cover duplicates in the
        // input.
        icons.insert(*inspectorChaosNewIcon(icon, { "Zap", "Bell", "Activity", "Zap" }, draws));
    }
    EXPECT_EQ(icons, (std::set<std::string> { "Activity", "Zap" }));
    SeededGenerator onlyCurrent(2);
    EXPECT_FALSE(inspectorChaosNewIcon(icon, { "Bell" }, onlyCurrent));
    EXPECT_EQ(onlyCurrent, SeededGenerator(2));
    // Without a current name there is nothing to tell a new icon from, so an otherwise editable
    // target is not offered.
    icon.iconTarget->currentIconName.reset();
    EXPECT_FALSE(inspectorChaosOffersIcon(icon));

    auto image = contextWith({}, "img");
    image.imageTarget = ImageEditTarget { .editable = true,
        .currentAssetPath = "src/components/assets/dashboard-preview-primary.svg" };
    SeededGenerator drawing(6);
    // Only the file name is exchanged and the folder is kept. A draw is spent although a single
    // other image exists, as the next line shows.
    EXPECT_EQ(inspectorChaosNewImage(image, drawing), "src/components/assets/dashboard-preview-secondary.svg");
    EXPECT_NE(drawing, SeededGenerator(6));
    // A path that contains both preview file names yields no change.
    image.imageTarget->currentAssetPath = "./dashboard-preview-primary.svg?dashboard-preview-secondary.svg";
    EXPECT_FALSE(inspectorChaosNewImage(image, drawing));
}

TEST(InspectorChaosRules, BudgetsWindowsAndTheIdleTimeoutText)
{
    // The profiles add fixed amounts to the standard warning limit, 600 for the large fixture and
    // 150 after it: shadow goes from 2050 to 2650 and 2200. The failure limit depends on the kind
    // alone.
    const struct {
        const char* kind;
        double standard, large, after, failure;
    } budgets[] = {
        { "opacity", 1800, 2400, 1950, 3200 },
        { "gap", 1800, 2400, 1950, 3200 },
        { "shadow", 2050, 2650, 2200, 3200 },
        { "text", 1900, 2500, 2050, 3400 },
        { "icon", 2100, 2700, 2250, 3800 },
        { "image", 2100, 2700, 2250, 3800 },
    };
    for (const auto& budget : budgets) {
        SCOPED_TRACE(budget.kind);
        EXPECT_EQ(inspectorChaosWarningThreshold(budget.kind, Profile::standard), budget.standard);
        EXPECT_EQ(inspectorChaosWarningThreshold(budget.kind, Profile::largeFixture), budget.large);
        EXPECT_EQ(inspectorChaosWarningThreshold(budget.kind, Profile::postLargeFixture), budget.after);
        EXPECT_EQ(inspectorChaosFailureThreshold(budget.kind), budget.failure);
    }
    EXPECT_EQ(inspectorChaosVerificationWindowSeconds(Profile::standard), 4);
    EXPECT_EQ(inspectorChaosVerificationWindowSeconds(Profile::largeFixture), 8);
    EXPECT_EQ(inspectorChaosVerificationWindowSeconds(Profile::postLargeFixture), 6);

    EXPECT_EQ(inspectorChaosIdleTimeoutText("gap mutation", { "Update Classes", "Edit Text" }, true, std::nullopt),
        "Timed out waiting for interaction idle during gap mutation. pendingActions=2 [Update Classes, Edit Text] "
        "pendingMoves=true editError=nil");
    // With no pending actions the brackets are still printed, so the text keeps one shape, and an
    // error is added as it stands.
    EXPECT_EQ(inspectorChaosIdleTimeoutText("text mutation", {}, false, std::string("Auto-save failed: gone")),
        "Timed out waiting for interaction idle during text mutation. pendingActions=0 [] pendingMoves=false "
        "editError=Auto-save failed: gone");
}

// The kinds a run would choose over a fixed list of targets: every class
// maker and the text and image makers draw in their order, then the choice.
std::vector<std::string> chosenKinds(std::uint64_t seed, const std::vector<InspectorChaosContext>& targets)
{
    // One generator runs through all the targets, so the draws made for one target influence the
    // choices for those after it.
    SeededGenerator generator(seed);
    std::vector<std::string> chosen;
    std::set<std::string> used;
    for (const auto& target : targets) {
        std::vector<std::string> kinds;
        for (const auto& change : inspectorChaosClassChanges(target, {}, generator, [](const auto&) {}))
            kinds.push_back(change.kind);
        if (inspectorChaosNewText(target, generator))
            kinds.emplace_back("text");
        if (inspectorChaosNewImage(target, generator))
            kinds.emplace_back("image");
        // A target whose kinds are all used adds nothing, so the result can be shorter than the
        // list of targets.
        if (const auto index = chooseInspectorChaosMutation(kinds, used, {}, generator)) {
            chosen.push_back(kinds[*index]);
            used.insert(kinds[*index]);
        }
    }
    return chosen;
}

TEST(InspectorChaosRules, OneSeedGivesOneSequenceOfKinds)
{
    auto card = withStyle(contextWith({ "rounded-xl", "border", "bg-white", "p-6", "shadow-sm" }), { .display = "block" });
    card.parsedClasses.colors.backgroundInfo = { .kind = BackgroundKind::namedSolid, .value = "white",
        .fullClass = "bg-white", .editable = true };
    auto heading = withStyle(contextWith({ "text-lg", "font-semibold" }, "h2"), { .fontSize = "18px", .fontWeight = "600" });
    heading.parsedClasses.typography = { .fontSize = "lg", .fontWeight = "semibold" };
    heading.textTarget = TextEditTarget { .editable = true, .value = "Revenue" };
    auto row = withStyle(contextWith({ "flex", "items-center", "gap-2", "border" }), { .display = "flex" });
    auto image = contextWith({ "rounded-lg", "border" }, "img");
    image.imageTarget = ImageEditTarget { .editable = true,
        .currentAssetPath = "src/components/assets/dashboard-preview-primary.svg" };
    // Three targets come twice, and on the second visit they must yield a kind not chosen before.
    // The size check below therefore requires an unused kind for each of the seven places.
    const std::vector<InspectorChaosContext> targets { card, heading, row, image, card, row, heading };

    const auto first = chosenKinds(1337, targets);
    EXPECT_EQ(first.size(), targets.size());
    EXPECT_EQ(chosenKinds(1337, targets), first);
    // A seed of 0 behaves exactly like the constant kGoldenGamma, so the two must not be counted
    // as different runs.
    EXPECT_EQ(chosenKinds(0, targets), chosenKinds(SeededGenerator::kGoldenGamma, targets));
    // The set drops equal sequences, so a size above 1 needs only two of the eight seeds to
    // differ, which leaves room for chance matches.
    std::set<std::vector<std::string>> sequences;
    for (std::uint64_t seed = 1; seed <= 8; ++seed)
        sequences.insert(chosenKinds(seed, targets));
    EXPECT_GT(sequences.size(), 1u) << "the seed decides";
}

} // namespace
} // namespace plivar
