/*
 * Builds the app only when answerWithoutWindow yields no exit status.
 */
#include "Plivar/App/PlivarApp.hpp"

int main(int argc, char** argv)
{
    if (const auto status = plivar::PlivarApp::answerWithoutWindow(argc, argv))
        return *status;
    plivar::PlivarApp app;
    return app.run(argc, argv);
}
