/*
 * Runs scripts in a weakly held web view and turns WebKit's answer into JSON or an error. The
 * completion form hands a heap copy of the callback to WebKit and gets it back in onEvaluated; the
 * two coroutine forms await the same kind of GIO operation and throw on failure. These paths meet
 * in finishEvaluation, which reads the result, strips the location from script errors and converts
 * the value. Awaited calls can also start a watch that reports a slow answer.
 */
#include "Plivar/Platform/WebKitScriptEvaluator.hpp"

#include <cctype>
#include <memory>
#include <utility>

namespace plivar {
namespace {

constexpr const char* kWebViewGone = "The canvas web view is gone";
constexpr std::size_t kReportedScriptHead = 120;

// g_weak_ref_get returns a strong reference and the finish functions return an owned value; these
// wrappers release them on each way out, exceptions included.
struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using WebViewRef = std::unique_ptr<WebKitWebView, ObjectUnref>;
using ValueRef = std::unique_ptr<JSCValue, ObjectUnref>;

using FinishFunction = JSCValue* (*)(WebKitWebView*, GAsyncResult*, GError**);

CanvasScriptValue toScriptValue(JSCValue* value)
{
    // Undefined becomes an empty optional, while a JavaScript null goes on as the JSON text "null"
    // and comes back as a value that holds null.
    if (!value || jsc_value_is_undefined(value))
        return std::nullopt;
    char* text = jsc_value_to_json(value, 0);
    if (!text) {
        // A failed conversion can leave an exception pending on the page's context; it is cleared
        // so that it does not linger after this evaluation.
        if (JSCContext* context = jsc_value_get_context(value))
            jsc_context_clear_exception(context);
        throw CanvasScriptError("The script's result cannot be represented as JSON");
    }
    // Owned before parsing, so the text is freed even when the parser throws.
    std::unique_ptr<char, decltype(&g_free)> owned(text, &g_free);
    try {
        return nlohmann::json::parse(owned.get());
    } catch (const nlohmann::json::exception&) {
        throw CanvasScriptError("The script's result cannot be represented as JSON");
    }
}

// The outcome of one evaluation; throws CanvasScriptError, or GioError for a
// cancelled one (which the awaiting task reports as TaskCancelled).
CanvasScriptValue finishEvaluation(FinishFunction finish, WebKitWebView* webView, GAsyncResult* result)
{
    GError* error = nullptr;
    ValueRef value(finish(webView, result, &error));
    if (error) {
        if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
            throwIfError(error);
        // The message is copied because g_error_free releases the original before the throw.
        std::string message = error->message ? error->message : "";
        const bool thrownByScript = error->domain == WEBKIT_JAVASCRIPT_ERROR;
        g_error_free(error);
        throw CanvasScriptError(thrownByScript ? WebKitScriptEvaluator::stripErrorLocation(message) : message);
    }
    return toScriptValue(value.get());
}

// The completion form needs a result in place of an exception, which must not unwind through the
// GLib code that calls onEvaluated.
CanvasScriptResult resultOf(FinishFunction finish, WebKitWebView* webView, GAsyncResult* result)
{
    try {
        return CanvasScriptResult::success(finishEvaluation(finish, webView, result));
    } catch (const std::exception& error) {
        return CanvasScriptResult::failure(error.what());
    }
}

void onEvaluated(GObject* source, GAsyncResult* result, gpointer data)
{
    // Takes back the copy allocated in evaluateJavaScript, which is freed when this callback
    // returns.
    std::unique_ptr<CanvasScriptCompletion> completion(static_cast<CanvasScriptCompletion*>(data));
    (*completion)(resultOf(webkit_web_view_evaluate_javascript_finish, WEBKIT_WEB_VIEW(source), result));
}

bool isDigit(char character)
{
    // std::isdigit is undefined for negative values, which a plain char can hold for non-ASCII
    // bytes.
    return std::isdigit(static_cast<unsigned char>(character)) != 0;
}

// Length of ":<digits>:<digits>: " at `position`, or 0.
std::size_t locationSuffixLength(std::string_view text, std::size_t position)
{
    // For ":1:15: " the two rounds consume ":1" and ":15", then ": " must follow, which gives 7. A
    // number without digits or a missing final space gives 0.
    std::size_t index = position;
    for (int number = 0; number < 2; ++number) {
        if (index >= text.size() || text[index] != ':')
            return 0;
        ++index;
        const std::size_t digitsStart = index;
        while (index < text.size() && isDigit(text[index]))
            ++index;
        if (index == digitsStart)
            return 0;
    }
    if (text.substr(index, 2) != ": ")
        return 0;
    return index + 2 - position;
}

// The report is a copy: the evaluator may be gone by the time it is due.
Task<void> reportWhenUnanswered(std::chrono::milliseconds after, WebKitScriptEvaluator::SlowAnswerReport report,
                                std::string scriptHead)
{
    co_await sleepFor(after);
    report(scriptHead);
}

} // namespace

WebKitScriptEvaluator::WebKitScriptEvaluator(WebKitWebView* webView)
{
    g_weak_ref_init(&webView_, webView);
}

WebKitScriptEvaluator::~WebKitScriptEvaluator()
{
    g_weak_ref_clear(&webView_);
}

WebKitWebView* WebKitScriptEvaluator::webView() const
{
    WebViewRef view(static_cast<WebKitWebView*>(g_weak_ref_get(&webView_)));
    return view.get();
}

std::string WebKitScriptEvaluator::stripErrorLocation(std::string_view message)
{
    // The URL may itself hold colons and digits ("http://localhost:3000/"),
    // so the prefix ends at the first ":line:col: ".
    for (std::size_t position = message.find(':'); position != std::string_view::npos;
         position = message.find(':', position + 1)) {
        if (const std::size_t length = locationSuffixLength(message, position))
            return std::string(message.substr(position + length));
    }
    return std::string(message);
}

void WebKitScriptEvaluator::reportSlowAnswers(std::chrono::milliseconds after, SlowAnswerReport report)
{
    slowAnswerAfter_ = after;
    slowAnswerReport_ = std::move(report);
}

TaskHandle WebKitScriptEvaluator::watchForAnswer(const std::string& script) const
{
    // Without a report function the handle stays empty and nothing is timed.
    TaskHandle watch;
    if (slowAnswerReport_)
        watch.start(reportWhenUnanswered(slowAnswerAfter_, slowAnswerReport_, script.substr(0, kReportedScriptHead)));
    return watch;
}

void WebKitScriptEvaluator::evaluateJavaScript(const std::string& script, CanvasScriptCompletion completion)
{
    WebViewRef view(static_cast<WebKitWebView*>(g_weak_ref_get(&webView_)));
    if (!view) {
        if (completion)
            postToMainContext([completion = std::move(completion)] {
                completion(CanvasScriptResult::failure(kWebViewGone));
            });
        return;
    }
    // Without a completion no callback is passed, so the result and any script error are
    // discarded.
    if (!completion) {
        webkit_web_view_evaluate_javascript(view.get(), script.data(), static_cast<gssize>(script.size()), nullptr,
            nullptr, nullptr, nullptr, nullptr);
        return;
    }
    // WebKit's callback carries a single pointer, so the completion moves to the heap and
    // onEvaluated becomes its owner.
    webkit_web_view_evaluate_javascript(view.get(), script.data(), static_cast<gssize>(script.size()), nullptr,
        nullptr, nullptr, &onEvaluated, new CanvasScriptCompletion(std::move(completion)));
}

Task<CanvasScriptValue> WebKitScriptEvaluator::evaluateJavaScript(std::string script)
{
    // The reference keeps the view alive until WebKit answers.
    WebViewRef view(static_cast<WebKitWebView*>(g_weak_ref_get(&webView_)));
    if (!view)
        throw CanvasScriptError(kWebViewGone);
    WebKitWebView* target = view.get();
    // The watch lives in this coroutine's frame, so an answer, an error or a cancellation ends it
    // before it can report.
    const auto watch = watchForAnswer(script);
    // Awaiting a named operation: GCC 12 can destroy a temporary awaiter twice.
    auto operation = awaitGio(
        [target, &script](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
            // The script is captured by reference; that holds because it is a by-value parameter,
            // kept in the coroutine frame until the operation is done.
            webkit_web_view_evaluate_javascript(target, script.data(), static_cast<gssize>(script.size()), nullptr,
                nullptr, cancellable, callback, data);
        },
        [target](GAsyncResult* result) {
            return finishEvaluation(webkit_web_view_evaluate_javascript_finish, target, result);
        });
    co_return co_await std::move(operation);
}

Task<CanvasScriptValue> WebKitScriptEvaluator::callAsyncJavaScript(std::string functionBody)
{
    WebViewRef view(static_cast<WebKitWebView*>(g_weak_ref_get(&webView_)));
    if (!view)
        throw CanvasScriptError(kWebViewGone);
    WebKitWebView* target = view.get();
    const auto watch = watchForAnswer(functionBody);
    // Awaiting a named operation: GCC 12 can destroy a temporary awaiter twice.
    auto operation = awaitGio(
        [target, &functionBody](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
            // The text is a function body, so it has to use "return" to yield a value. The three
            // nulls stand for no arguments, the main world and no source address.
            webkit_web_view_call_async_javascript_function(target, functionBody.data(),
                static_cast<gssize>(functionBody.size()), nullptr, nullptr, nullptr, cancellable, callback, data);
        },
        [target](GAsyncResult* result) {
            return finishEvaluation(webkit_web_view_call_async_javascript_function_finish, target, result);
        });
    co_return co_await std::move(operation);
}

} // namespace plivar
