#include "PlivarAutomationSupport/UITestBridgeCoordinator.hpp"

#include "Support/AtomicFile.hpp"
#include "Support/Json.hpp"

#include <glib.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace plivar {

namespace {

struct BridgeFiles {
    std::string request;
    // Where a request sits while it is being executed.
    std::string claimed;
    std::string response;
};

// Relative paths are taken relative to the current directory, once, when the loop starts.
std::string absolutePath(const std::string& path)
{
    std::error_code error;
    auto absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.string();
}

void createParentDirectory(const std::string& path)
{
    const auto parent = std::filesystem::path(path).parent_path();
    if (!parent.empty())
        g_mkdir_with_parents(parent.c_str(), 0700); // a failure shows up when the files are used
}

// What a request file holds. `id` is set whenever the text is a JSON object
// with a string "id", even when the command itself does not decode.
struct ParsedRequest {
    std::optional<std::string> id;
    std::optional<UITestBridgeCommandEnvelope> command;
    std::string error;
};

// The parser quotes the text it last read, which may be part of a password.
std::string withoutQuotedInput(std::string message)
{
    const auto quote = message.find("; last read:");
    if (quote != std::string::npos)
        message.erase(quote);
    return message;
}

ParsedRequest parseRequest(const std::string& text)
{
    ParsedRequest result;
    Json json;
    try {
        json = parseJsonText(text);
    } catch (const std::exception& error) {
        result.error = withoutQuotedInput(error.what());
        return result;
    }
    if (json.is_object()) {
        const auto id = json.find("id");
        if (id != json.end() && id->is_string())
            result.id = id->get<std::string>();
    }
    try {
        result.command = decodeJson<UITestBridgeCommandEnvelope>(json);
    } catch (const std::exception& error) {
        result.error = error.what();
    }
    return result;
}

// Moves the request aside so the driver's next request cannot be mistaken
// for it or deleted with it. False when the request has vanished.
bool claimRequest(const BridgeFiles& files)
{
    if (::rename(files.request.c_str(), files.claimed.c_str()) == 0)
        return true;
    if (errno == ENOENT)
        return false;
    throw std::system_error(errno, std::generic_category(), "Could not claim " + files.request);
}

// A request may carry a password and drives the application: it is taken
// only from a regular file of this user that nobody else can write, and is
// made owner-only while it waits for its answer.
std::optional<std::string> refusalOfClaimedRequest(const BridgeFiles& files)
{
    struct stat status {};
    if (::lstat(files.claimed.c_str(), &status) != 0)
        return std::nullopt; // the read that follows reports it
    if (!S_ISREG(status.st_mode) || status.st_uid != ::geteuid() || (status.st_mode & 0022) != 0)
        return "Refusing a bridge request that other users can write: make the request file owner-only (0600)";
    ::chmod(files.claimed.c_str(), 0600);
    return std::nullopt;
}

// Puts a claimed request back for a later pass, unless a newer request has
// taken its place; then the claimed one is superseded and dropped.
void restoreRequest(const BridgeFiles& files)
{
    if (::link(files.claimed.c_str(), files.request.c_str()) == 0 || errno == EEXIST) {
        ::unlink(files.claimed.c_str());
        return;
    }
    // No hard links on this file system: the check and the rename are not
    // one step, but the driver writes only after it has seen an answer.
    struct stat existing {};
    if (::lstat(files.request.c_str(), &existing) != 0 && errno == ENOENT)
        ::rename(files.claimed.c_str(), files.request.c_str());
    else
        ::unlink(files.claimed.c_str());
}

// Atomic and owner-only whatever was there before: the answer may quote the
// page the test signed in to (the atomic write keeps the mode of the file it
// replaces). Not flushed to the disk: only the driver reads it, at once, and
// a flush on the main thread would stall the very frames a bench measures.
void writeResponse(const std::string& path, const UITestBridgeResponseEnvelope& response)
{
    const std::string text = toJson(response).dump(-1, ' ', false, Json::error_handler_t::replace);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::system_error(errno, std::generic_category(), "Could not open the bridge response " + path);
    const int changed = ::fchmod(fd, 0600);
    const int changeError = errno;
    ::close(fd);
    if (changed != 0)
        throw std::system_error(changeError, std::generic_category(), "Could not restrict the bridge response " + path);
    writeFileAtomically(path, text, WriteDurability::runningSystem);
}

UITestBridgeResponseEnvelope failedResponse(const std::string& id, std::string error)
{
    return UITestBridgeResponseEnvelope { .id = id, .ok = false, .error = std::move(error) };
}

// The executor must not fail; if it does anyway (a cancelled await is the
// likely case), the driver still gets an answer.
Task<UITestBridgeResponseEnvelope> executeCommand(
    const UITestBridgeCommandExecutor& executor, UITestBridgeCommandEnvelope command)
{
    std::optional<std::string> failure;
    try {
        co_return co_await executor(command);
    } catch (const std::exception& error) {
        failure = error.what();
    } catch (...) {
        failure = "Unknown error";
    }
    co_return failedResponse(command.id, std::move(*failure));
}

Task<void> runBridgeLoop(UITestBridgeConfiguration configuration, UITestBridgeCommandExecutor executor,
    ChaosDiagnosticsLogger& logger)
{
    BridgeFiles files;
    files.request = absolutePath(configuration.requestPath);
    files.claimed = files.request + ".claimed";
    files.response = absolutePath(configuration.responsePath);
    createParentDirectory(files.request);
    createParentDirectory(files.response);

    std::optional<std::string> lastHandledId;
    for (;;) {
        try {
            co_await checkCancellation();
        } catch (const TaskCancelled&) {
            co_return;
        }

        std::optional<std::string> failure;
        try {
            const auto text = readTextFileIfPresent(files.request);
            if (!text) {
                co_await sleepFor(UITestBridgeCoordinator::kPollInterval);
                continue;
            }
            auto request = parseRequest(*text);
            if (!request.id)
                throw std::runtime_error(request.error);
            if (request.id == lastHandledId) {
                co_await sleepFor(UITestBridgeCoordinator::kPollInterval);
                continue;
            }

            if (!claimRequest(files))
                continue;
            std::string claimedText;
            try {
                claimedText = readTextFile(files.claimed);
            } catch (...) {
                restoreRequest(files);
                throw;
            }
            if (claimedText != *text) {
                // The driver replaced the request between our look and the claim.
                request = parseRequest(claimedText);
                if (!request.id || request.id == lastHandledId) {
                    restoreRequest(files);
                    if (!request.id)
                        throw std::runtime_error(request.error);
                    continue;
                }
            }

            UITestBridgeResponseEnvelope response;
            if (const auto refusal = refusalOfClaimedRequest(files)) {
                logger.record("ui-test.bridge.failed", *refusal);
                response = failedResponse(*request.id, *refusal);
            } else if (request.command) {
                response = co_await executeCommand(executor, std::move(*request.command));
            } else {
                logger.record("ui-test.bridge.failed", request.error);
                response = failedResponse(*request.id, request.error);
            }
            try {
                writeResponse(files.response, response);
            } catch (...) {
                restoreRequest(files);
                throw;
            }
            ::unlink(files.claimed.c_str());
            lastHandledId = request.id;
            continue;
        } catch (const std::exception& error) {
            failure = error.what();
        }

        // Reached only after a failure (a cut-short poll wait counts as one).
        logger.record("ui-test.bridge.failed", *failure);
        try {
            co_await sleepFor(UITestBridgeCoordinator::kRetryDelay);
        } catch (const TaskCancelled&) {
        }
    }
}

} // namespace

std::shared_ptr<OnceFlag> UITestBridgeCoordinator::processStartFlag()
{
    static const auto flag = OnceFlag::make();
    return flag;
}

UITestBridgeCoordinator::UITestBridgeCoordinator(std::optional<UITestBridgeConfiguration> configuration,
    std::shared_ptr<OnceFlag> startFlag, ChaosDiagnosticsLogger& logger)
    : configuration_(std::move(configuration))
    , startFlag_(startFlag ? std::move(startFlag) : OnceFlag::make())
    , logger_(logger)
{
}

bool UITestBridgeCoordinator::startIfConfigured(UITestBridgeCommandExecutor executeCommand)
{
    if (isRunning() || !configuration_ || !startFlag_->claim())
        return false;
    logger_.record("ui-test.bridge.started", "Starting UI test bridge",
        { { "requestPath", configuration_->requestPath }, { "responsePath", configuration_->responsePath } });
    bridgeTask_.start(runBridgeLoop(*configuration_, std::move(executeCommand), logger_));
    return true;
}

void UITestBridgeCoordinator::cancel()
{
    bridgeTask_.cancel();
}

UITestBridgeResponseEnvelope UITestBridgeCoordinator::lostAppStateResponse(const UITestBridgeCommandEnvelope& command)
{
    return failedResponse(command.id, "UI test bridge lost its app state");
}

} // namespace plivar
