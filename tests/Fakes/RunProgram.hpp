#pragma once
// Runs a helper program (xdotool, ImageMagick) from a test and waits for it.

#include <string>
#include <vector>

namespace plivar::testing_support {

// Runs `args` (the program looked up on PATH unless it is a path) and waits
// for it, keeping what it printed in `output` when one is given. False, with
// the reason in `why`, when it cannot be started or does not exit
// successfully.
bool runProgram(std::vector<std::string> args, std::string& why, std::string* output = nullptr);

} // namespace plivar::testing_support
