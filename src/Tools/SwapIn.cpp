// plivar-swap-in INCOMING TARGET
//
// Puts the file INCOMING at TARGET while TARGET holds exactly the bytes
// given on standard input, with TARGET's path never empty (swapInIfHolding).
// The engine replaces a project's source files through it: Node.js has no
// call to swap two names.
//
// Exits 0 when swapped in (INCOMING then names the file TARGET held, for the
// caller to remove); 250 when TARGET holds something else, which stays
// (INCOMING may be gone); else with the error number as its status (ENOENT:
// TARGET is gone; EINVAL, ENOSYS, EOPNOTSUPP …: the file system cannot swap
// names, nothing was changed) and the reason on standard error. 255 is a
// wrong call.

#include "Support/SwapInFile.hpp"

#include <cstdio>
#include <iostream>
#include <iterator>
#include <system_error>

int main(int argc, char** argv)
{
    constexpr int heldOther = 250;
    if (argc != 3) {
        std::fprintf(stderr, "usage: plivar-swap-in INCOMING TARGET < what TARGET must hold\n");
        return 255;
    }
    std::ios::sync_with_stdio(false);
    const std::string expected {std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    if (std::cin.bad()) {
        std::fprintf(stderr, "plivar-swap-in: could not read standard input\n");
        return 255;
    }
    try {
        return plivar::swapInIfHolding(argv[1], argv[2], expected) == plivar::SwapInOutcome::swappedIn ? 0 : heldOther;
    } catch (const std::system_error& e) {
        std::fprintf(stderr, "plivar-swap-in: %s\n", e.what());
        const int error = e.code().value();
        return error > 0 && error < heldOther ? error : 254;
    }
}
