/*
 * Parks the client's callbacks until a test releases them: the one given to start waits for open,
 * the one given to receive waits for a delivered message or a failure. Each is used up by one
 * call, so a client that wants another message has to call receive again. Calls out of turn are
 * reported as failures of the running test.
 */
#include "Fakes/FakeWebSocket.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace plivar {

void FakeWebSocketTask::start(std::function<void()> didOpen)
{
    started = true;
    didOpen_ = std::move(didOpen);
}

void FakeWebSocketTask::close(std::uint16_t code, std::optional<std::string>)
{
    closeCodes.push_back(code);
}

void FakeWebSocketTask::receive(std::function<void(WebSocketReceiveResult)> callback)
{
    if (pendingReceive_)
        ADD_FAILURE() << "receive asked twice without an answer in between on " << url;
    pendingReceive_ = std::move(callback);
}

void FakeWebSocketTask::open()
{
    if (!didOpen_) {
        ADD_FAILURE() << "open() on a socket that was not started: " << url;
        return;
    }
    // The slot is emptied before the call, so a second open without a new start is reported.
    std::exchange(didOpen_, nullptr)();
}

void FakeWebSocketTask::deliverText(std::string text)
{
    deliver(WebSocketMessage { WebSocketMessage::Kind::text, std::move(text) });
}

void FakeWebSocketTask::deliverBinary(std::string bytes)
{
    deliver(WebSocketMessage { WebSocketMessage::Kind::binary, std::move(bytes) });
}

void FakeWebSocketTask::fail(std::string message)
{
    deliver(std::make_exception_ptr(std::runtime_error(message)));
}

void FakeWebSocketTask::deliver(WebSocketReceiveResult result)
{
    if (!pendingReceive_) {
        ADD_FAILURE() << "nothing is waiting for a message on " << url;
        return;
    }
    // Emptied before the call because the callback may ask for the next message from inside
    // itself; clearing afterwards would lose that new request.
    std::exchange(pendingReceive_, nullptr)(std::move(result));
}

std::shared_ptr<WebSocketTasking> FakeWebSocketFactory::makeWebSocketTask(
    const std::string& url, const std::vector<std::pair<std::string, std::string>>& headers)
{
    tasks.push_back(std::make_shared<FakeWebSocketTask>(url, headers));
    return tasks.back();
}

} // namespace plivar
