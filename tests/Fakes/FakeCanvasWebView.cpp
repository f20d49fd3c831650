/*
 * Appends each load, history step and trusted origin to its public list, and passes scripts on to
 * the evaluator member.
 */
#include "Fakes/FakeCanvasWebView.hpp"

namespace plivar {

std::vector<std::string> FakeCanvasWebView::loadedURLs() const
{
    std::vector<std::string> urls;
    for (const auto& load : loads)
        urls.push_back(load.url);
    return urls;
}

std::optional<CanvasNavigationHandle> FakeCanvasWebView::load(const std::string& url, std::chrono::seconds timeout)
{
    // Loads and history steps draw from one counter: a first load gets 100, and a step after it
    // gets 101.
    const CanvasNavigationHandle handle = nextHandle++;
    loads.push_back({ url, timeout, handle });
    return handle;
}

std::optional<CanvasNavigationHandle> FakeCanvasWebView::step(const char* direction)
{
    historySteps.emplace_back(direction);
    std::optional<CanvasNavigationHandle> handle;
    if (historyStepsReturnHandle)
        handle = nextHandle++;
    // Stored even when empty, so historyHandles[i] belongs to historySteps[i]; a step without a
    // handle uses up no number.
    historyHandles.push_back(handle);
    return handle;
}

std::optional<CanvasNavigationHandle> FakeCanvasWebView::goBack()
{
    return step("back");
}

std::optional<CanvasNavigationHandle> FakeCanvasWebView::goForward()
{
    return step("forward");
}

void FakeCanvasWebView::evaluateJavaScript(const std::string& script, CanvasScriptCompletion completion)
{
    evaluator.evaluateJavaScript(script, std::move(completion));
}

void FakeCanvasWebView::setTrustedOrigin(const std::optional<std::string>& origin)
{
    trustedOrigins.push_back(origin);
}

} // namespace plivar
