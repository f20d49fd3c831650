/*
 * Checks the texts and on/off flags that the status bar shows for the engine and the dev server.
 * Both are computed straight from the arguments, so the tests compare whole Indicator values and
 * need no setup.
 */
#include "Plivar/Services/StatusBarPresentation.hpp"

#include <gtest/gtest.h>

namespace plivar {
namespace {

using Indicator = StatusBarPresentation::Indicator;

TEST(StatusBarPresentationTest, EngineDotAndTextAgreeForEveryConnectionAndPort)
{
    struct Case {
        const char* name;
        bool isConnected;
        std::optional<int> port;
        Indicator expected;
    };
    // The connection flag decides the state and the port only adds detail: 24242 shows up as
    // "(24242)" while connected, but is ignored once the flag is false.
    const Case cases[] = {
        { "connected with a port: plain digits", true, 24242, { true, "Engine: connected (24242)" } },
        { "large port: no grouping", true, 65535, { true, "Engine: connected (65535)" } },
        // The engine is stopping: the port is gone, the socket not yet.
        { "connected without a port", true, std::nullopt, { true, "Engine: connected" } },
        { "disconnected with a port", false, 24242, { false, "Engine: disconnected" } },
        { "nothing open", false, std::nullopt, { false, "Engine: disconnected" } },
    };
    for (const auto& testCase : cases) {
        // Adds the case name to a failure, since the loop reports the same line for all cases.
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(StatusBarPresentation::engineIndicator(testCase.isConnected, testCase.port), testCase.expected);
    }
}

TEST(StatusBarPresentationTest, DevServerFollowsTheEngineProcess)
{
    EXPECT_EQ(StatusBarPresentation::devServerIndicator(true), (Indicator { true, "Dev server: running" }));
    EXPECT_EQ(StatusBarPresentation::devServerIndicator(false), (Indicator { false, "Dev server: stopped" }));
}

} // namespace
} // namespace plivar
