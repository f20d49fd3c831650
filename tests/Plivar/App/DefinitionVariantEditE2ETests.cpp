// A component with variants, with the real engine: a copy of the fixture
// gets a Button made the common way (class-variance-authority for its
// variants, cn() = tailwind-merge over clsx, from the real packages) and a
// page with a default-size "Get Started" and a small "Toggle". Selected,
// switched to Definition scope and given a bottom padding, the default
// button shows the padding at once; after the development server's update
// the canvas shows each button exactly as a plain web view loading the same
// page afresh shows it, the padding where the source now renders it, and the
// inspector says which buttons the edit changed. The component and its
// helper sit beside the fixture's own: its pages import those, and a page
// that fails to build holds back every hot update of the development server.
#include "InspectorE2ESupport.hpp"

#include "Plivar/Models/DurableEditScope.hpp"
#include "Plivar/Platform/WebViewTestSupport.hpp"
#include "Support/AtomicFile.hpp"

#include <filesystem>

namespace plivar {
namespace {

using app_e2e::iterateFor;
using namespace inspector_e2e;
using namespace std::chrono_literals;

const std::string kButtonFile = "src/components/shadcn/button.tsx";
const std::string kPageFile = "src/app/variants/page.tsx";
const std::string kDefaultSize = R"(default: "h-10 px-4 py-2",)";

const std::string kUtils = R"(import { clsx, type ClassValue } from "clsx";
import { twMerge } from "tailwind-merge";

export function cn(...inputs: ClassValue[]) {
  return twMerge(clsx(inputs));
}
)";

const std::string kButton = R"(import * as React from "react";
import { cva, type VariantProps } from "class-variance-authority";
import { cn } from "@/lib/utils";

const buttonVariants = cva(
  "inline-flex items-center justify-center rounded-md text-sm font-medium",
  {
    variants: {
      variant: {
        default: "bg-slate-900 text-white",
        outline: "border border-slate-300 bg-white",
      },
      size: {
        default: "h-10 px-4 py-2",
        sm: "h-9 rounded-md px-3",
      },
    },
    defaultVariants: { variant: "default", size: "default" },
  }
);

export function Button({
  className,
  variant,
  size,
  ...props
}: React.ButtonHTMLAttributes<HTMLButtonElement> & VariantProps<typeof buttonVariants>) {
  return <button className={cn(buttonVariants({ variant, size, className }))} {...props} />;
}
)";

const std::string kPage = R"(import { Button } from "@/components/shadcn/button";

export default function VariantsPage() {
  return (
    <main className="flex items-start gap-4 p-8">
      <Button>Get Started</Button>
      <Button variant="outline" size="sm">Toggle</Button>
    </main>
  );
}
)";

// The computed padding-bottom of each instrumented <button> on the page, in
// document order.
const std::string kPaddings = "(() => Array.from(document.querySelectorAll('button[data-oid]'))"
                              ".map(b => b.textContent + ' ' + getComputedStyle(b).paddingBottom).join(', '))()";

// How each instrumented <button> is drawn, in document order: its classes,
// its own style attribute, its padding and its box. A page showing only its
// own render reads exactly as a fresh load of it does. The page's stylesheet
// comes in an update of its own, which can land after React's render (on a
// busy machine it was seen not to come at all); until then the rules the
// editor compiled for the new class stand in for it, and they style only the
// classes an element has, so they are not compared.
const std::string kRender = R"((() => Array.from(document.querySelectorAll('button[data-oid]')).map(b => {
  const box = b.getBoundingClientRect(), style = getComputedStyle(b);
  return `${b.textContent}: class="${b.getAttribute('class')}" style=${JSON.stringify(b.getAttribute('style'))}`
    + ` padding=${style.paddingTop}/${style.paddingBottom} size=${box.width}x${box.height}`;
}).join('\n'))())";

std::optional<std::string> pageText(WebKitWebView* webView, const std::string& script)
{
    auto evaluator = std::make_shared<WebKitScriptEvaluator>(webView);
    auto answer = std::make_shared<std::optional<CanvasScriptResult>>();
    evaluator->evaluateJavaScript(script, [evaluator, answer](const CanvasScriptResult& result) { *answer = result; });
    if (!iterateFor([&] { return answer->has_value(); }, 90s) || (*answer)->failed() || !(*answer)->value
        || !(*answer)->value->is_string())
        return std::nullopt;
    return (*answer)->value->get<std::string>();
}

TEST(DefinitionVariantEditE2E, APaddingAVariantSetsLandsInThatVariantAndTheCanvasShowsWhatAFreshLoadShows)
{
    app_e2e::LiveEditor editor;
    if (const auto reason = editor.unavailableReason(); !reason.empty())
        GTEST_SKIP() << reason;
    const std::string packages = std::string(PLIVAR_SOURCE_DIR) + "/packages/engine/test/fixtures/variants/node_modules";
    if (!std::filesystem::exists(packages + "/tailwind-merge/package.json"))
        GTEST_SKIP() << testing_support::missingEnvironment("the variants fixture is not installed (scripts/setup)");
    editor.prepareProject = [&](const std::string& project) {
        for (const char* name : {"class-variance-authority", "clsx", "tailwind-merge"})
            std::filesystem::copy(packages + "/" + name, project + "/node_modules/" + name,
                std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
        std::filesystem::create_directories(project + "/src/components/shadcn");
        std::filesystem::create_directories(project + "/src/app/variants");
        writeFileAtomically(project + "/src/lib/utils.ts", kUtils);
        writeFileAtomically(project + "/" + kButtonFile, kButton);
        writeFileAtomically(project + "/" + kPageFile, kPage);
    };
    ASSERT_TRUE(editor.openProject());
    InstalledInspector inspector(editor);
    auto& appState = editor.appState;
    auto& selection = appState->selectionStore();
    auto& editing = appState->editingStore();
    WebKitWebView* webView = appState->canvasWebView();

    ASSERT_TRUE(editor.navigate("/variants"));
    const auto* button = app_e2e::firstElementIn(*appState->treeState().domTree(), "button", kPageFile);
    ASSERT_TRUE(button) << "the page's Button is not in the element tree";
    const auto oid = button->oid;
    std::optional<std::string> before;
    ASSERT_TRUE(iterateFor([&] { return (before = pageText(webView, kPaddings)).has_value(); }, 60s));
    ASSERT_EQ(*before, "Get Started 8px, Toggle 0px") << "the fixture's buttons render otherwise";

    ASSERT_TRUE(editor.selectInCanvas(button->domId));
    ASSERT_TRUE(iterateFor(
        [&] {
            const auto* context = selection.inspectorStore().snapshot().templateContextState.resolvedValue();
            return context && *context && (*context)->definition && (*context)->definition->rootOid;
        },
        90s))
        << "the Button's definition never resolved";
    selection.setEditScope(DurableEditScope::definition);
    ASSERT_EQ(selection.activeEditScope(), DurableEditScope::definition);
    ASSERT_TRUE(iterateFor(
        [&] {
            const auto* target = selection.inspectorStore().snapshot().classEditTargetState.resolvedValue();
            return !selection.inspectorStore().snapshot().isScopeTargetLoading && target && target->editable
                && target->value && target->value->find("inline-flex") != std::string::npos;
        },
        90s))
        << "the definition's classes never became editable";

    const std::string shown = selection.selectedElement()->className.value_or("");
    editing.applyInspectorEdit(shown + " pb-4");
    ASSERT_TRUE(iterateFor([&] { return pageText(webView, kPaddings) == "Get Started 16px, Toggle 0px"; }, 30s))
        << "the canvas shows " << pageText(webView, kPaddings).value_or("(none)") << " right after the edit";

    const auto buttonPath = editor.project + "/" + kButtonFile;
    ASSERT_TRUE(iterateFor(
        [&] {
            editor.keepSelected(oid);
            return editing.actionQueue().isEmpty() && !editing.isBusy()
                && app_e2e::projectFileText(buttonPath) != kButton;
        },
        90s))
        << "the edit never reached the source; edit error: " << editing.editError().value_or("none");
    EXPECT_FALSE(editing.editError()) << *editing.editError();
    const auto written = app_e2e::projectFileText(buttonPath);
    EXPECT_NE(written.find(R"(default: "h-10 px-4 py-2 pb-4",)"), std::string::npos)
        << "the padding went elsewhere than the size that sets it:\n"
        << written;
    const auto& feedback = appState->windowUIStore().operationFeedback();
    ASSERT_TRUE(feedback) << "the user was not told which buttons changed";
    EXPECT_EQ(feedback->title, "Written Where It Takes Effect");
    EXPECT_NE(feedback->message.find("size \"default\""), std::string::npos) << feedback->message;

    // After the update the page's own render is on screen: the saved classes
    // are React's, and no edit is waiting to be shown.
    std::optional<std::string> rendered;
    ASSERT_TRUE(iterateFor(
        [&] {
            rendered = renderedClassName(webView, oid);
            return rendered && hasToken(tokensOf(*rendered), "pb-4") && editing.actionQueue().isEmpty() && !editing.isBusy();
        },
        90s))
        << "the page never rendered the saved classes: " << rendered.value_or("(none)");
    ASSERT_TRUE(iterateFor([&] { return canvasClassName(webView, oid) == rendered; }, 30s))
        << "the canvas shows " << canvasClassName(webView, oid).value_or("(none)") << " where the page renders "
        << *rendered;
    EXPECT_TRUE(saveScreenshot(*editor.mainWindow, "definition-variant-edit"));

    // A visitor's browser loading the same page afresh: a plain web view,
    // without the editor's runtime.
    GtkWindow* plainWindow = nullptr;
    WebKitWebView* plain = webview_test::presentWebViewWindow(plainWindow);
    const auto url = appState->projectSessionStore().previewURL("/variants");
    ASSERT_TRUE(url);
    ASSERT_TRUE(webview_test::loadURIAndWait(plain, *url)) << "a plain web view never loaded " << *url;
    std::optional<std::string> fresh;
    ASSERT_TRUE(iterateFor([&] { return (fresh = pageText(plain, kRender)).has_value() && !fresh->empty(); }, 60s));
    EXPECT_EQ(pageText(plain, kPaddings), "Get Started 16px, Toggle 0px") << *fresh;
    EXPECT_EQ(pageText(webView, kRender), fresh)
        << "the canvas after the update differs from a fresh load of the same page";
    gtk_window_destroy(plainWindow);

    inspector.disconnect();
    editor.close();
}

} // namespace
} // namespace plivar
