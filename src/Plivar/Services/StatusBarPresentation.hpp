#pragma once
// The two indicators of the status bar: a dot and a text for the engine
// connection and for the development server.
//
// The engine dot follows the client's connection; the text adds the port when
// the process manager knows it. A client that is still connected after the
// port was cleared (the engine is stopping) reads "Engine: connected" beside
// its green dot, so the dot and the text never disagree.

#include <optional>
#include <string>

namespace plivar::StatusBarPresentation {

struct Indicator {
    bool isGreen = false; // green when up, red when down
    std::string text;

    bool operator==(const Indicator&) const = default;
};

// Green "Engine: connected (24242)" (plain digits), green "Engine: connected"
// without a known port, red "Engine: disconnected".
Indicator engineIndicator(bool isConnected, const std::optional<int>& enginePort);

// Green "Dev server: running" or red "Dev server: stopped".
Indicator devServerIndicator(bool isRunning);

} // namespace plivar::StatusBarPresentation
