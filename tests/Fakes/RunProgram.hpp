#pragma once
// Runs a helper program (xdotool, ImageMagick) from a test and waits for it.

#include <functional>
#include <string>
#include <vector>

namespace plivar::testing_support {

// Runs `args` (the program looked up on PATH unless it is a path) and waits
// for it, keeping what it printed in `output` when one is given. False, with
// the reason in `why`, when it cannot be started or does not exit
// successfully.
bool runProgram(std::vector<std::string> args, std::string& why, std::string* output = nullptr);

// Runs `args` as runProgram does, while the default main context goes on
// handling its events, as it does for a person's hand: what the program sends
// (xdotool's presses, moves and wheel notches) reaches the application when it
// is sent, not in one batch after. `eachTurn` runs after every turn of the
// loop.
bool runProgramWhileLoopTurns(std::vector<std::string> args, std::string& why,
                              const std::function<void()>& eachTurn = {});

} // namespace plivar::testing_support
