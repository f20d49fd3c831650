// The inspector as a designer uses it, with the real engine: on a copy of the
// fixture project shown in the real main window with the application's
// inspector column, a paragraph of /analytics selected through the canvas
// gets a type size and a shadow picked from the inspector's own drop-downs.
// Both classes land in the source file and on the element in the page, and
// undoing both edits puts the file back byte for byte.
//
// Along the way the inspector is saved as PNGs under build/test-screenshots/
// for a person to look at: the selected paragraph, the edited paragraph, and
// the insensitive form while the engine has not answered for a new
// selection (its answers are held back by a wrapper around the real engine
// client until the picture is taken).
#include "InspectorE2ESupport.hpp"

#include "Plivar/Engine/EngineClient.hpp"
#include "Plivar/Platform/SoupHttpTransport.hpp"
#include "Plivar/Platform/SoupWebSocketTaskFactory.hpp"
#include "Plivar/Platform/WebKitScriptEvaluator.hpp"
#include "Plivar/Views/Inspector/InspectorHeader.hpp"
#include "Plivar/Views/Inspector/InspectorOptionPicker.hpp"
#include "Plivar/Views/Inspector/InspectorPanel.hpp"
#include "Support/AtomicFile.hpp"

#include <algorithm>
#include <filesystem>
#include <sstream>

namespace plivar {
namespace {

using app_e2e::iterateFor;
using namespace inspector_e2e;
using namespace std::chrono_literals;

// The real engine client, behind a wrapper that can hold back the answers
// the inspector waits for when a selection begins (class-edit target,
// template context, parsed classes) until the test releases them.
class HeldEngine final : public EngineServing {
public:
    HeldEngine()
        : transport_(std::make_shared<SoupHttpTransport>())
        , client_(std::make_shared<EngineClient>(transport_, std::make_shared<SoupWebSocketTaskFactory>(*transport_)))
    {
    }

    std::shared_ptr<EngineClient> client() const { return client_; }

    // From now on those answers wait for `release()`.
    void hold() { holding_ = true; }
    // Lets every held answer through and holds no more.
    void release()
    {
        holding_ = false;
        for (auto& gate : gates_)
            gate.resolve();
        gates_.clear();
    }
    std::size_t heldCount() const { return gates_.size(); }

    sigc::signal<void(const EngineReadyEvent&)>& engineReady() override { return client_->engineReady(); }
    sigc::signal<void(const EngineErrorEvent&)>& engineError() override { return client_->engineError(); }
    sigc::signal<void(const EngineNoticeEvent&)>& engineNotice() override { return client_->engineNotice(); }
    sigc::signal<void(const FileChangedEvent&)>& fileChanged() override { return client_->fileChanged(); }
    sigc::signal<void(const IndexUpdatedEvent&)>& indexUpdated() override { return client_->indexUpdated(); }
    sigc::signal<void(const PerfTraceEvent&)>& perfTrace() override { return client_->perfTrace(); }
    sigc::signal<void(const RouteRecoveredEvent&)>& routeRecovered() override { return client_->routeRecovered(); }
    Task<void> connect(int port, std::string secret) override { return client_->connect(port, std::move(secret)); }
    void disconnect() override { client_->disconnect(); }
    Task<void> restartDevServer() override { return client_->restartDevServer(); }

    Task<std::optional<IndexEntry>> resolve(std::string oid) override { return client_->resolve(std::move(oid)); }
    Task<std::optional<TemplateContext>> resolveTemplateContext(std::string oid) override
    {
        return heldUntilReleased(client_->resolveTemplateContext(std::move(oid)));
    }
    Task<std::optional<EnginePromotionContext>> promotionContext(
        std::string oid, std::optional<std::string> renderedClassName) override
    {
        return client_->promotionContext(std::move(oid), std::move(renderedClassName));
    }
    Task<std::vector<TemplateScopeSummary>> resolveTemplateScopes(std::vector<std::string> oids) override
    {
        return client_->resolveTemplateScopes(std::move(oids));
    }
    Task<std::vector<ElementInfo>> elements(std::string forFile) override
    {
        return client_->elements(std::move(forFile));
    }
    Task<ParsedTailwindClasses> parseClasses(std::string className,
        std::optional<CanvasConditions> conditions = std::nullopt) override
    {
        return heldUntilReleased(client_->parseClasses(std::move(className), conditions));
    }
    Task<std::optional<std::string>> compileClasses(std::vector<std::string> classes) override
    {
        return client_->compileClasses(std::move(classes));
    }
    Task<std::optional<std::vector<std::string>>> knownClasses(std::vector<std::string> classes) override
    {
        return client_->knownClasses(std::move(classes));
    }
    Task<ProjectNavigatorManifest> projectNavigator() override { return client_->projectNavigator(); }
    Task<ScenarioCatalogManifest> scenarioCatalog() override { return client_->scenarioCatalog(); }
    Task<DesignSystemManifest> designSystemManifest() override { return client_->designSystemManifest(); }
    Task<GoogleFontCatalog> googleFontCatalog(std::string tokenID) override
    {
        return client_->googleFontCatalog(std::move(tokenID));
    }
    Task<std::vector<SyntaxIssue>> syntaxIssues() override { return client_->syntaxIssues(); }
    Task<ClassEditTarget> classEditTarget(std::string oid, std::optional<std::string> renderedClassName) override
    {
        return heldUntilReleased(client_->classEditTarget(std::move(oid), std::move(renderedClassName)));
    }
    Task<TextEditTarget> textEditTarget(std::string oid, std::optional<std::string> route = std::nullopt) override
    {
        return client_->textEditTarget(std::move(oid), std::move(route));
    }
    Task<ImageEditTarget> imageEditTarget(std::string oid) override
    {
        return client_->imageEditTarget(std::move(oid));
    }
    Task<IconEditTarget> iconEditTarget(std::string oid) override { return client_->iconEditTarget(std::move(oid)); }
    Task<IconCatalog> iconCatalog(IconProvider provider) override { return client_->iconCatalog(provider); }

    Task<DesignTokenUpdateResult> updateDesignToken(std::string tokenID, std::string value) override
    {
        return client_->updateDesignToken(std::move(tokenID), std::move(value));
    }
    Task<EditResult> moveElement(std::string oid, std::string targetParentOid,
                                 std::optional<std::string> insertBeforeOid, std::optional<std::string> traceId,
                                 std::vector<RuntimeNodeRef> origins) override
    {
        return client_->moveElement(std::move(oid), std::move(targetParentOid), std::move(insertBeforeOid),
                                    std::move(traceId), std::move(origins));
    }
    Task<MovePreflightResult> preflightMoveElement(std::string oid, std::string targetParentOid,
                                                   std::optional<std::string> insertBeforeOid,
                                                   std::vector<RuntimeNodeRef> origins) override
    {
        return client_->preflightMoveElement(std::move(oid), std::move(targetParentOid), std::move(insertBeforeOid),
                                             std::move(origins));
    }
    Task<EditResult> applyEdit(
        std::string oid, std::string className, std::optional<std::string> renderedClassName) override
    {
        return client_->applyEdit(std::move(oid), std::move(className), std::move(renderedClassName));
    }
    Task<EditResult> applyTextEdit(std::string oid, std::string text) override
    {
        return client_->applyTextEdit(std::move(oid), std::move(text));
    }
    Task<EditResult> swapImage(std::string oid, std::string projectAssetPath) override
    {
        return client_->swapImage(std::move(oid), std::move(projectAssetPath));
    }
    Task<EditResult> swapIcon(std::string oid, std::string iconName) override
    {
        return client_->swapIcon(std::move(oid), std::move(iconName));
    }
    Task<EditResult> deleteElement(std::string oid) override { return client_->deleteElement(std::move(oid)); }
    Task<EditResult> insertElement(std::string tagName, std::string targetParentOid,
                                   std::optional<std::string> insertBeforeOid,
                                   std::optional<std::string> className) override
    {
        return client_->insertElement(std::move(tagName), std::move(targetParentOid), std::move(insertBeforeOid),
                                      std::move(className));
    }
    Task<EditResult> copyPasteElement(std::string sourceOid, std::string targetParentOid,
                                      std::optional<std::string> insertBeforeOid, std::string fallbackTagName,
                                      std::optional<std::string> fallbackClassName,
                                      std::optional<std::string> fallbackTextContent) override
    {
        return client_->copyPasteElement(std::move(sourceOid), std::move(targetParentOid), std::move(insertBeforeOid),
                                         std::move(fallbackTagName), std::move(fallbackClassName),
                                         std::move(fallbackTextContent));
    }
    Task<EditResult> restoreFiles(std::vector<RestoreFile> files, std::optional<std::string> traceId) override
    {
        return client_->restoreFiles(std::move(files), std::move(traceId));
    }

private:
    // The request itself is sent only once the gate opens.
    template <class T>
    Task<T> heldUntilReleased(Task<T> answer)
    {
        if (holding_) {
            Completion<void> gate;
            gates_.push_back(gate);
            co_await gate;
        }
        auto value = co_await std::move(answer);
        co_return value;
    }

    std::shared_ptr<SoupHttpTransport> transport_;
    std::shared_ptr<EngineClient> client_;
    bool holding_ = false;
    std::vector<Completion<void>> gates_;
};

// The application as `makeLiveAppState` builds it, over `engine`.
std::unique_ptr<AppState> makeAppStateOver(const TempDirectory& temp, const std::shared_ptr<HeldEngine>& engine)
{
    return app_e2e::makeLiveAppState(temp, engine, std::chrono::milliseconds(500), engine->client());
}

TEST(InspectorEditE2E, SizeAndShadowPickedInTheInspectorReachSourceAndCanvasAndUndoRestoresTheFile)
{
    app_e2e::LiveEditor editor;
    if (const auto reason = editor.unavailableReason(); !reason.empty())
        GTEST_SKIP() << reason;
    auto engine = std::make_shared<HeldEngine>();
    editor.appStateFactory = [engine](const TempDirectory& temp) { return makeAppStateOver(temp, engine); };
    ASSERT_TRUE(editor.openProject());
    // A taller window shows more of the inspector in each picture.
    gtk_window_set_default_size(editor.window, 1400, 1000);
    InstalledInspector inspector(editor);
    InspectorPanel& panel = *inspector.panel;
    auto& appState = editor.appState;
    auto& selection = appState->selectionStore();
    auto& editing = appState->editingStore();

    ASSERT_TRUE(editor.navigate("/analytics"));
    const std::string relativeFile = "src/app/(dashboard-pages)/analytics/page.tsx";
    const auto pageFile = editor.project + "/" + relativeFile;
    const auto original = app_e2e::projectFileText(pageFile);
    const std::string paragraphText = "A richer reporting page";
    ASSERT_NE(lineWith(original, paragraphText).find("className=\"max-w-2xl text-sm text-muted-foreground\""),
              std::string::npos)
        << "the fixture's paragraph changed";

    const auto* paragraph = app_e2e::firstElementIn(*appState->treeState().domTree(), "p", relativeFile);
    ASSERT_TRUE(paragraph) << "no paragraph of " << relativeFile << " in the element tree";
    const auto* heading = app_e2e::firstElementIn(*appState->treeState().domTree(), "h1", relativeFile);
    ASSERT_TRUE(heading);
    const auto paragraphDomId = paragraph->domId;
    const auto headingOid = heading->oid;
    // The value a picker shows; a picker off the screen fails the check that
    // reads it rather than the whole run.
    const auto pickerValue = [&](const char* identifier) {
        const auto* picker = shownPicker(*editor.mainWindow, identifier);
        return picker ? picker->shownValue() : std::string(identifier) + " not shown";
    };
    // What a wait for a selection with held answers saw, for its failure.
    const auto heldSelection = [&](const std::string& domId) {
        const auto* node = appState->treeState().nodeForDomId(domId);
        return "selected " + selection.selectedDomId().value_or("nothing") + ", held answers "
            + std::to_string(engine->heldCount()) + ", form " + (panel.shown().formDisabled ? "disabled" : "enabled")
            + ", the tree holds " + domId + " as " + (node ? node->oid : "nothing") + "; " + editor.previewEvents();
    };

    // Select the paragraph through the page; the inspector shows its form.
    ASSERT_TRUE(editor.selectInCanvas(paragraphDomId));
    const auto oid = selection.selectedOid().value_or("");
    ASSERT_FALSE(oid.empty());
    ASSERT_TRUE(iterateFor(
        [&] {
            return !panel.shown().formDisabled && hasToken(shownClasses(panel), "text-sm")
                && shownPicker(*editor.mainWindow, "plivar.inspector.typography.size")
                && shownPicker(*editor.mainWindow, "plivar.inspector.effects.shadow");
        },
        90s))
        << "the inspector never showed the paragraph's typography and effects";
    ASSERT_TRUE(view_test::waitForFrames(panel, 4));
    EXPECT_TRUE(panel.isFormEnabled());
    const auto paragraphTag = selection.selectedElement()->tagName;
    EXPECT_EQ(shownTag(panel), paragraphTag);
    EXPECT_EQ(pickerValue("plivar.inspector.typography.size"), "sm");
    EXPECT_EQ(pickerValue("plivar.inspector.effects.shadow"), "");
    EXPECT_TRUE(saveScreenshot(panel, "inspector-selected-paragraph"));

    // Size: "LG" from the typography section's menu replaces text-sm.
    auto* sizePicker = shownPicker(*editor.mainWindow, "plivar.inspector.typography.size");
    ASSERT_TRUE(sizePicker);
    ASSERT_NO_FATAL_FAILURE(pickFromDropDown(*sizePicker, "LG", "inspector-typography-size-list"));
    ASSERT_TRUE(iterateFor(
        [&] {
            editor.keepSelected(oid);
            const auto line = lineWith(app_e2e::projectFileText(pageFile), paragraphText);
            return editing.actionQueue().isEmpty() && line.find("text-lg") != std::string::npos
                && !panel.shown().formDisabled && hasToken(shownClasses(panel), "text-lg");
        },
        90s))
        << "the size never reached the source and the inspector; edit error: " << editing.editError().value_or("none");
    EXPECT_FALSE(hasToken(shownClasses(panel), "text-sm"));
    EXPECT_EQ(pickerValue("plivar.inspector.typography.size"), "lg");

    // Shadow: "MD" from the effects section's menu, written over the new list.
    auto* shadowPicker = shownPicker(*editor.mainWindow, "plivar.inspector.effects.shadow");
    ASSERT_TRUE(shadowPicker) << "selected " << selection.selectedDomId().value_or("nothing");
    ASSERT_NO_FATAL_FAILURE(pickFromDropDown(*shadowPicker, "MD"));
    ASSERT_TRUE(iterateFor(
        [&] {
            editor.keepSelected(oid);
            const auto line = lineWith(app_e2e::projectFileText(pageFile), paragraphText);
            return editing.actionQueue().isEmpty() && line.find("shadow-md") != std::string::npos
                && !panel.shown().formDisabled && hasToken(shownClasses(panel), "shadow-md");
        },
        90s))
        << "the shadow never reached the source and the inspector; edit error: "
        << editing.editError().value_or("none");
    EXPECT_FALSE(editing.editError());
    EXPECT_EQ(editor.feedbackOtherThanSlowOpen(), std::nullopt);

    const auto edited = app_e2e::projectFileText(pageFile);
    const auto editedLine = lineWith(edited, paragraphText);
    EXPECT_NE(editedLine.find("className=\"max-w-2xl text-lg text-muted-foreground shadow-md\""), std::string::npos)
        << editedLine;
    // Nothing else in the file moved.
    const auto originalLine = lineWith(original, paragraphText);
    EXPECT_EQ(edited.substr(0, edited.find(editedLine)), original.substr(0, original.find(originalLine)));
    EXPECT_EQ(edited.substr(edited.find(editedLine) + editedLine.size()),
              original.substr(original.find(originalLine) + originalLine.size()));

    // The page shows the element with both classes once the development
    // server's update of the second save has rendered: not just the canvas's
    // own change of the class attribute, which an update built from the first
    // save alone (still compiling when the second was written) overwrites
    // until the next one. The paragraph is selected again below, and a
    // selection takes the classes the page shows at that moment.
    std::optional<std::string> pageClasses;
    std::optional<std::string> renderedClasses;
    const auto showsBoth = [](const std::optional<std::string>& className) {
        const auto tokens = tokensOf(className.value_or(""));
        return hasToken(tokens, "text-lg") && hasToken(tokens, "shadow-md") && !hasToken(tokens, "text-sm");
    };
    ASSERT_TRUE(iterateFor(
        [&] {
            renderedClasses = renderedClassName(appState->canvasWebView(), oid);
            pageClasses = canvasClassName(appState->canvasWebView(), oid);
            return showsBoth(renderedClasses) && showsBoth(pageClasses);
        },
        90s))
        << "the canvas element's classes: " << pageClasses.value_or("(none)")
        << "; as last rendered: " << renderedClasses.value_or("(none)");

    ASSERT_TRUE(iterateFor(
        [&] {
            editor.keepSelected(oid);
            return selection.selectedOid() == oid && !panel.shown().formDisabled && shownPicker(*editor.mainWindow, "plivar.inspector.typography.size")
                && shownPicker(*editor.mainWindow, "plivar.inspector.effects.shadow");
        },
        90s))
        << "the inspector no longer showed the paragraph's typography and effects; selected "
        << selection.selectedDomId().value_or("nothing");
    ASSERT_TRUE(view_test::waitForFrames(panel, 4));
    EXPECT_EQ(pickerValue("plivar.inspector.typography.size"), "lg");
    EXPECT_EQ(pickerValue("plivar.inspector.effects.shadow"), "md");
    EXPECT_TRUE(saveScreenshot(panel, "inspector-edited-paragraph"));

    // A new selection while the engine has not answered: the new element
    // shows at once with the form insensitive, never the paragraph before it.
    // (The soft deadline is stretched so the picture shows this state, not
    // the one after it.)
    auto& inspectorStore = selection.inspectorStore();
    const auto softDeadline = inspectorStore.primaryBundleSoftDeadlineNanos;
    inspectorStore.primaryBundleSoftDeadlineNanos = 600'000'000'000;
    const auto headingDomId = editor.domIdNow(headingOid);
    engine->hold();
    editing.selectElementInCanvas(headingDomId);
    ASSERT_TRUE(iterateFor(
        [&] {
            return selection.selectedDomId() == headingDomId && engine->heldCount() >= 1
                && panel.shown().formDisabled && !panel.isFormEnabled();
        },
        90s))
        << "the inspector never showed the loading state: " << heldSelection(headingDomId);
    ASSERT_TRUE(view_test::waitForFrames(panel, 4));
    EXPECT_NE(shownTag(panel), paragraphTag) << "the paragraph stayed on screen for the new selection";
    EXPECT_TRUE(saveScreenshot(panel, "inspector-loading-new-selection"));
    engine->release();
    inspectorStore.primaryBundleSoftDeadlineNanos = softDeadline;
    ASSERT_TRUE(iterateFor(
        [&] {
            return !panel.shown().formDisabled && panel.isFormEnabled() && shownTag(panel) != paragraphTag
                && hasToken(shownClasses(panel), "text-2xl");
        },
        90s))
        << "the heading never replaced the paragraph in the inspector";

    // Past the soft deadline the new element's header shows, still
    // insensitive, until the engine answers.
    const auto paragraphDomIdNow = editor.domIdNow(oid);
    engine->hold();
    editing.selectElementInCanvas(paragraphDomIdNow);
    ASSERT_TRUE(iterateFor(
        [&] {
            return selection.selectedDomId() == paragraphDomIdNow && engine->heldCount() >= 1
                && shownTag(panel) == paragraphTag && !panel.isFormEnabled();
        },
        90s))
        << "the inspector never showed the new selection while it loads: " << heldSelection(paragraphDomIdNow);
    ASSERT_TRUE(view_test::waitForFrames(panel, 4));
    EXPECT_TRUE(panel.shown().formDisabled);
    EXPECT_TRUE(saveScreenshot(panel, "inspector-loading-past-soft-deadline"));
    engine->release();
    ASSERT_TRUE(iterateFor(
        [&] { return !panel.shown().formDisabled && hasToken(shownClasses(panel), "shadow-md"); }, 90s));

    // Undo both edits: the file is the fixture's again, byte for byte.
    ASSERT_TRUE(appState->canUndo());
    appState->undo();
    ASSERT_TRUE(iterateFor(
        [&] { return !editing.isHistoryOperationInProgress() && editing.actionQueue().isEmpty()
                  && lineWith(app_e2e::projectFileText(pageFile), paragraphText).find("shadow-md") == std::string::npos; },
        90s))
        << "undo did not take the shadow back";
    ASSERT_TRUE(appState->canUndo());
    appState->undo();
    ASSERT_TRUE(iterateFor(
        [&] { return !editing.isHistoryOperationInProgress() && app_e2e::projectFileText(pageFile) == original; }, 90s))
        << "undo did not restore the file";
    EXPECT_TRUE(appState->canRedo());

    inspector.disconnect();
    editor.close();
}

} // namespace
} // namespace plivar
