/*
 * Builds the dot state and text of each status bar indicator purely from its arguments.
 */
#include "Plivar/Services/StatusBarPresentation.hpp"

namespace plivar::StatusBarPresentation {

Indicator engineIndicator(bool isConnected, const std::optional<int>& enginePort)
{
    // Tested before the port, so a port that is still known is not shown for a disconnected
    // engine.
    if (!isConnected)
        return { false, "Engine: disconnected" };
    if (!enginePort)
        return { true, "Engine: connected" };
    // std::to_string never groups digits, whatever the locale.
    return { true, "Engine: connected (" + std::to_string(*enginePort) + ")" };
}

Indicator devServerIndicator(bool isRunning)
{
    if (isRunning)
        return { true, "Dev server: running" };
    return { false, "Dev server: stopped" };
}

} // namespace plivar::StatusBarPresentation
