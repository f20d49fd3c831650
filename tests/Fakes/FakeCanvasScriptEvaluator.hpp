#pragma once
// A scripted stand-in for the canvas web view's script evaluation.
//
// Every evaluation is recorded in order with how it was made. Its answer is
// the one registered for that exact script with `answer`, else what
// `responder` returns, else `defaultResult` (undefined: no value, no error),
// just like a page without the runtime.
//
// Answers arrive as they would from a page, on a later main-loop turn (run
// the loop, e.g. runPendingEvents() or runUntilComplete()): a completion is
// called, an awaited evaluation resumes its task with the value or throws
// CanvasScriptError.
// With `holdAnswers` set, answers wait until `releaseHeldAnswers()`, so a
// test can act while an evaluation is in flight.

#include "Plivar/Interfaces/CanvasScriptEvaluating.hpp"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace plivar {

class FakeCanvasScriptEvaluator final : public CanvasScriptEvaluating {
public:
    enum class Kind {
        fireAndForget,  // evaluateJavaScript(script, {}) without a completion
        withCompletion, // evaluateJavaScript(script, completion)
        awaited,        // co_await evaluateJavaScript(script)
        asyncFunction,  // co_await callAsyncJavaScript(body)
    };

    struct Evaluation {
        Kind kind = Kind::fireAndForget;
        std::string script;
        bool operator==(const Evaluation&) const = default;
    };

    // The answer to this exact script (or function body), whatever the kind.
    void answer(const std::string& script, CanvasScriptResult result);
    void answerValue(const std::string& script, nlohmann::json value);
    void answerError(const std::string& script, std::string message);

    // Consulted for scripts without a registered answer.
    std::function<CanvasScriptResult(const Evaluation&)> responder;
    CanvasScriptResult defaultResult;

    bool holdAnswers = false;
    // Delivers every held answer, oldest first; returns how many there were.
    std::size_t releaseHeldAnswers();
    std::size_t heldAnswerCount() const { return held_.size(); }

    const std::vector<Evaluation>& evaluations() const { return evaluations_; }
    // The scripts of every evaluation, or of one kind, in order.
    std::vector<std::string> scripts() const;
    std::vector<std::string> scripts(Kind kind) const;
    void clearEvaluations() { evaluations_.clear(); }

    void evaluateJavaScript(const std::string& script, CanvasScriptCompletion completion) override;
    Task<CanvasScriptValue> evaluateJavaScript(std::string script) override;
    Task<CanvasScriptValue> callAsyncJavaScript(std::string functionBody) override;

private:
    CanvasScriptResult resultFor(const Evaluation& evaluation) const;
    CanvasScriptResult record(Kind kind, const std::string& script);
    // On a later loop turn, or when released while answers are held.
    void deliver(std::function<void()> delivery);
    Completion<CanvasScriptResult> awaitedAnswer(Kind kind, const std::string& script);
    static Task<CanvasScriptValue> awaitAnswer(Completion<CanvasScriptResult> answer);

    std::map<std::string, CanvasScriptResult> answers_;
    std::vector<Evaluation> evaluations_;
    std::vector<std::function<void()>> held_;
};

} // namespace plivar
