#pragma once
// Evaluates JavaScript in the canvas page; the canvas web view is the one
// real implementation (Platform/WebKitScriptEvaluator), tests use a fake.
//
// Scripts run in the page's own world, where the canvas runtime installs
// `window.__plivar`. A result crosses as JSON: the page's value converted
// the way JSON.stringify would (numbers, strings, Booleans, null, arrays,
// plain objects); `undefined` arrives as no value. An error carries the
// page's message without the engine's "URL:line:col: " prefix.
//
// - `evaluateJavaScript(script, completion)` starts the evaluation and
//   returns. The completion, when given, runs once on the main loop with the
//   value or the error, always after the call has returned; an empty
//   completion means fire and forget.
// - `evaluateJavaScript(script)` awaits the evaluation: the script's
//   completion value, or a CanvasScriptError. A promise is not awaited; as a
//   result it is an error, like a function or a DOM node.
// - `callAsyncJavaScript(functionBody)` runs the text as the body of an async
//   function and awaits what it returns, so a returned promise is settled
//   first ("return window.__plivar?.warmRoutes(['/'])"); a rejection is a
//   CanvasScriptError.
//
// Evaluations reach the page in the order they were started. All calls are
// made on the main loop; a cancelled awaiting task stops with TaskCancelled.

#include "Support/Async.hpp"

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace plivar {

// The page's answer as JSON; no value for undefined.
using CanvasScriptValue = std::optional<nlohmann::json>;

// What a completion receives: a value, or an error message (then `value` is empty).
struct CanvasScriptResult {
    CanvasScriptValue value;
    std::optional<std::string> error;

    static CanvasScriptResult success(CanvasScriptValue value) { return {std::move(value), std::nullopt}; }
    static CanvasScriptResult failure(std::string message) { return {std::nullopt, std::move(message)}; }

    bool failed() const { return error.has_value(); }
    bool operator==(const CanvasScriptResult&) const = default;
};

using CanvasScriptCompletion = std::function<void(const CanvasScriptResult&)>;

// A script that threw, a promise that rejected, or a page that refused the
// evaluation; what() is the page's message.
class CanvasScriptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class CanvasScriptEvaluating {
public:
    CanvasScriptEvaluating() = default;
    CanvasScriptEvaluating(const CanvasScriptEvaluating&) = delete;
    CanvasScriptEvaluating& operator=(const CanvasScriptEvaluating&) = delete;
    virtual ~CanvasScriptEvaluating() = default;

    virtual void evaluateJavaScript(const std::string& script, CanvasScriptCompletion completion) = 0;
    virtual Task<CanvasScriptValue> evaluateJavaScript(std::string script) = 0;
    virtual Task<CanvasScriptValue> callAsyncJavaScript(std::string functionBody) = 0;
};

} // namespace plivar
