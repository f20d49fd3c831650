#pragma once
// Script evaluation in a WebKitWebView, for the canvas bridge and whatever
// else talks to the canvas page.
//
// The canvas view owns the web view and this evaluator (through a shared_ptr
// that it hands to the bridge, which keeps only a weak one). The evaluator
// itself holds the web view weakly: once the view is gone an awaited
// evaluation fails with CanvasScriptError, a completion receives that error,
// and a fire-and-forget evaluation is dropped.
//
// Plain scripts go through webkit_web_view_evaluate_javascript; function
// bodies whose returned promise must settle go through
// webkit_web_view_call_async_javascript_function. Both run in the page's
// main world. Results are converted with jsc_value_to_json; undefined is no
// value. WebKit itself refuses results it cannot carry over (a promise, a
// function, a DOM node) with "Unsupported result type". Error messages lose
// WebKit's "URL:line:col: " prefix.
//
// An answer that never comes holds whoever awaits it for good. With
// `reportSlowAnswers`, an awaited evaluation that has not answered after the
// given time is reported once with the head of its script, so a run that
// waits on it says which.

#include "Plivar/Interfaces/CanvasScriptEvaluating.hpp"

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include <webkit/webkit.h>

namespace plivar {

class WebKitScriptEvaluator final : public CanvasScriptEvaluating {
public:
    explicit WebKitScriptEvaluator(WebKitWebView* webView);
    ~WebKitScriptEvaluator() override;

    // The web view while it exists, else null; no reference is added.
    WebKitWebView* webView() const;

    void evaluateJavaScript(const std::string& script, CanvasScriptCompletion completion) override;
    Task<CanvasScriptValue> evaluateJavaScript(std::string script) override;
    Task<CanvasScriptValue> callAsyncJavaScript(std::string functionBody) override;

    using SlowAnswerReport = std::function<void(const std::string& scriptHead)>;
    void reportSlowAnswers(std::chrono::milliseconds after, SlowAnswerReport report);

    // "http://localhost:3000/:1:15: TypeError: x" -> "TypeError: x"; a message
    // without such a prefix comes back unchanged.
    static std::string stripErrorLocation(std::string_view message);

private:
    // Watches one awaited evaluation; the watch ends with the handle.
    TaskHandle watchForAnswer(const std::string& script) const;

    mutable GWeakRef webView_;
    std::chrono::milliseconds slowAnswerAfter_ {0};
    SlowAnswerReport slowAnswerReport_;
};

} // namespace plivar
