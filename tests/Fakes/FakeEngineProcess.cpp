/*
 * Links the fake engine's port file to manual time: one helper writes it from the shell, one reads
 * it, and the last uses it to decide when the clock may move.
 */
#include "Fakes/FakeEngineProcess.hpp"

#include "Support/AtomicFile.hpp"

#include <thread>

namespace plivar::testing_support {

std::string publishEnginePortCommand(const std::string& port)
{
    // The shell still expands port inside double quotes, so with n=2 the text $((4000+n)) is
    // written as 4002. $$ is the shell's process id, and both names share a directory, so mv is a
    // plain rename.
    return "mkdir -p \"$2/.plivar/engine\"; echo \" " + port + "\" > \"$2/.plivar/engine/engine.port.$$\"\n"
           "mv \"$2/.plivar/engine/engine.port.$$\" \"$2/.plivar/engine/engine.port\"\n";
}

std::optional<int> publishedEnginePort(const std::string& projectDir)
{
    try {
        if (const auto text = readTextFileIfPresent(projectDir + "/.plivar/engine/engine.port"))
            return EngineProcessManager::parsePort(*text);
    } catch (const std::exception&) {
    }
    // A failed read or parse also ends here, so callers see it as no port yet.
    return std::nullopt;
}

bool driveEngineStartOnManualClock(ManualClock& clock, const EngineProcessManager& manager,
                                   const std::string& projectDir, const std::function<bool()>& finished,
                                   std::chrono::seconds limit)
{
    while (!finished()) {
        // Measured in real time and renewed for each step, because the script runs as a real
        // process.
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            runPendingEvents();
            if (finished() || manager.unexpectedExit() || publishedEnginePort(projectDir))
                break;
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        clock.advance(EngineProcessManager::portPollInterval);
        runPendingEvents();
    }
    return true;
}

} // namespace plivar::testing_support
