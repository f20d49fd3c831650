/*
 * Records each script evaluation and picks its answer at the moment of the call, then hands that
 * answer over later. The completion form and the two awaited forms all go through record() for the
 * result and deliver() for the timing. The awaited forms add a Completion that carries the result,
 * or its error, into the caller's task.
 */
#include "Fakes/FakeCanvasScriptEvaluator.hpp"

#include <utility>

namespace plivar {

void FakeCanvasScriptEvaluator::answer(const std::string& script, CanvasScriptResult result)
{
    answers_[script] = std::move(result);
}

void FakeCanvasScriptEvaluator::answerValue(const std::string& script, nlohmann::json value)
{
    answer(script, CanvasScriptResult::success(std::move(value)));
}

void FakeCanvasScriptEvaluator::answerError(const std::string& script, std::string message)
{
    answer(script, CanvasScriptResult::failure(std::move(message)));
}

std::size_t FakeCanvasScriptEvaluator::releaseHeldAnswers()
{
    // Taking the list out first lets a delivery start new evaluations: with holdAnswers still set,
    // these join the fresh held_ and wait for the next release, without disturbing this loop.
    auto held = std::exchange(held_, {});
    for (auto& deliver : held)
        deliver();
    return held.size();
}

std::vector<std::string> FakeCanvasScriptEvaluator::scripts() const
{
    std::vector<std::string> result;
    for (const auto& evaluation : evaluations_)
        result.push_back(evaluation.script);
    return result;
}

std::vector<std::string> FakeCanvasScriptEvaluator::scripts(Kind kind) const
{
    std::vector<std::string> result;
    for (const auto& evaluation : evaluations_) {
        if (evaluation.kind == kind)
            result.push_back(evaluation.script);
    }
    return result;
}

CanvasScriptResult FakeCanvasScriptEvaluator::resultFor(const Evaluation& evaluation) const
{
    if (auto found = answers_.find(evaluation.script); found != answers_.end())
        return found->second;
    if (responder)
        return responder(evaluation);
    return defaultResult;
}

CanvasScriptResult FakeCanvasScriptEvaluator::record(Kind kind, const std::string& script)
{
    evaluations_.push_back({kind, script});
    return resultFor(evaluations_.back());
}

void FakeCanvasScriptEvaluator::deliver(std::function<void()> delivery)
{
    if (holdAnswers)
        held_.push_back(std::move(delivery));
    else
        postToMainContext(std::move(delivery));
}

void FakeCanvasScriptEvaluator::evaluateJavaScript(const std::string& script, CanvasScriptCompletion completion)
{
    if (!completion) {
        // The result is dropped, but a responder is still consulted when the script has no
        // registered answer.
        record(Kind::fireAndForget, script);
        return;
    }
    // record() runs while the capture is built, so an answer registered after this call does not
    // change one already held.
    deliver([completion = std::move(completion), result = record(Kind::withCompletion, script)] {
        completion(result);
    });
}

Completion<CanvasScriptResult> FakeCanvasScriptEvaluator::awaitedAnswer(Kind kind, const std::string& script)
{
    Completion<CanvasScriptResult> answer;
    // The captured copy and the returned one share their state, so resolving here reaches the
    // awaiting task; mutable lets the result be moved out.
    deliver([answer, result = record(kind, script)]() mutable { answer.resolve(std::move(result)); });
    return answer;
}

Task<CanvasScriptValue> FakeCanvasScriptEvaluator::awaitAnswer(Completion<CanvasScriptResult> answer)
{
    CanvasScriptResult result = co_await answer;
    if (result.error)
        throw CanvasScriptError(*result.error);
    co_return std::move(result.value);
}

Task<CanvasScriptValue> FakeCanvasScriptEvaluator::evaluateJavaScript(std::string script)
{
    // Not a coroutine itself, so the script is recorded even if the returned task is never
    // awaited.
    return awaitAnswer(awaitedAnswer(Kind::awaited, script));
}

Task<CanvasScriptValue> FakeCanvasScriptEvaluator::callAsyncJavaScript(std::string functionBody)
{
    return awaitAnswer(awaitedAnswer(Kind::asyncFunction, functionBody));
}

} // namespace plivar
