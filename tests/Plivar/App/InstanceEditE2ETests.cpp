// An inspector edit of a component instance with the real engine: the
// fixture's PillButton renders its base, tone and size classes merged with
// the caller's "text-lg rounded-full". A section's change (one token added)
// lands in the literal of the chosen scope only: in instance scope the
// page's literal, in definition scope the literal of the component's root.
// Every other byte of both files stays.
#include "AppStateTestHarness.hpp"

#include "Support/AtomicFile.hpp"

namespace plivar {
namespace {

using app_e2e::iterateFor;
using app_e2e::replacedOnce;

const DomTreeNode* firstComponentElement(const std::vector<DomTreeNode>& nodes, const std::string& component)
{
    for (const auto& node : nodes) {
        if (node.component == component)
            return &node;
        if (const auto* found = firstComponentElement(node.children, component))
            return found;
    }
    return nullptr;
}

TEST(InstanceEditE2E, InstanceAndDefinitionEditsChangeOnlyTheChosenTokens)
{
    app_e2e::LiveEditor editor;
    if (const auto reason = editor.unavailableReason(); !reason.empty())
        GTEST_SKIP() << reason;
    ASSERT_TRUE(editor.openProject());
    ASSERT_TRUE(editor.navigate("/customers"));
    auto& appState = editor.appState;
    auto& selection = appState->selectionStore();
    auto& editing = appState->editingStore();
    const auto pageFile = editor.project + "/src/app/(dashboard-pages)/customers/page.tsx";
    const auto componentFile = editor.project + "/src/components/ui/pill-button.tsx";
    const auto page = app_e2e::projectFileText(pageFile);
    const auto component = app_e2e::projectFileText(componentFile);

    const auto* button = firstComponentElement(*appState->treeState().domTree(), "PillButton");
    ASSERT_TRUE(button);
    ASSERT_TRUE(editor.selectInCanvas(button->domId));
    const auto buttonOid = button->oid;
    const auto literal = [&] {
        const auto* target = selection.inspectorStore().snapshot().classEditTargetState.resolvedValue();
        return target ? target->value.value_or("") : std::string("<none>");
    };
    ASSERT_EQ(literal(), "text-lg rounded-full");
    const auto rendered = selection.selectedElement()->className.value_or("");
    ASSERT_NE(rendered.find("inline-flex"), std::string::npos) << "the page renders the component's classes: " << rendered;

    // Instance scope: the section adds one token to everything it shows.
    appState->applyInspectorEdit(rendered + " pt-4");
    const auto editedPage = replacedOnce(page, "className=\"text-lg rounded-full\"", "className=\"text-lg rounded-full pt-4\"");
    ASSERT_TRUE(iterateFor([&] { return editing.actionQueue().isEmpty() && app_e2e::projectFileText(pageFile) == editedPage; },
                           std::chrono::seconds(90)))
        << "edit error: " << editing.editError().value_or("none") << "\n" << app_e2e::projectFileText(pageFile);
    EXPECT_EQ(app_e2e::projectFileText(componentFile), component);

    // Definition scope: the same kind of change lands in the root's literal.
    // The switch is offered only once the element's template context has
    // named its definition; on a busy engine that answer can come after the
    // edit above was saved, and a switch asked before it is (rightly) refused.
    ASSERT_TRUE(iterateFor(
        [&] {
            editor.keepSelected(buttonOid);
            const auto definition = selection.definitionSourceTarget();
            return selection.selectedOid() == buttonOid && definition && definition->oid;
        },
        std::chrono::seconds(90)))
        << "the component's definition was never named; its template context is "
        << (selection.inspectorStore().snapshot().templateContextState.isResolving() ? "still being looked up"
                                                                                      : "known, without a local definition");
    selection.setEditScope(DurableEditScope::definition);
    ASSERT_EQ(selection.activeEditScope(), DurableEditScope::definition);
    ASSERT_TRUE(iterateFor(
        [&] { return literal() == "inline-flex rounded-full border border-border p-0.5"; }, std::chrono::seconds(90)))
        << "the definition's literal never arrived: " << literal();
    ASSERT_TRUE(selection.selectedElement());
    const auto shown = selection.selectedElement()->className.value_or("");
    appState->applyInspectorEdit(shown + " shadow-lg");
    const auto editedComponent = replacedOnce(component, "\"inline-flex rounded-full border border-border p-0.5\"",
                                              "\"inline-flex rounded-full border border-border p-0.5 shadow-lg\"");
    ASSERT_TRUE(iterateFor(
        [&] { return editing.actionQueue().isEmpty() && app_e2e::projectFileText(componentFile) == editedComponent; },
        std::chrono::seconds(90)))
        << "edit error: " << editing.editError().value_or("none") << "\n" << app_e2e::projectFileText(componentFile);
    EXPECT_EQ(app_e2e::projectFileText(pageFile), editedPage);

    editor.close();
}

} // namespace
} // namespace plivar
