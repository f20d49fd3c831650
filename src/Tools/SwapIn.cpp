// plivar-swap-in INCOMING TARGET
//
// Puts the file INCOMING at TARGET while TARGET holds exactly the bytes
// given on standard input, with TARGET's path never empty (swapInIfHolding).
// The engine replaces a project's source files through it: Node.js has no
// call to swap two names.
//
// An engine killed while the tool runs has told the app that its edit was
// not saved, so the edit must not stay on the disk. Right before the swap
// (the one step that changes TARGET) and once it is done, the tool makes
// sure its engine still waits for it: it writes a line to its standard
// output, a pipe only the engine reads, and that write fails once the
// engine is gone. Gone before the swap, nothing is changed; gone during it,
// the file TARGET held goes back. (The tool is not killed with its engine:
// that could stop it between the swap and putting the file back.)
//
// Exits 0 when swapped in (INCOMING then names the file TARGET held, for the
// caller to remove); 250 when TARGET holds something else, which stays
// (INCOMING may be gone); 249 when TARGET is not a regular file (a FIFO, a
// link, a folder …), which is left alone; 248 when the engine had gone,
// nothing changed; else with the error number as its
// status (ENOENT: TARGET is gone; EXDEV: the two names are on different
// mounts; EINVAL, ENOSYS, EOPNOTSUPP …: the file system cannot swap names;
// nothing was changed) and the reason on standard error. 255 is a wrong
// call.

#include "Support/SwapInFile.hpp"

#include <csignal>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <system_error>
#include <unistd.h>

int main(int argc, char** argv)
{
    constexpr int engineGone = 248;
    constexpr int notARegularFile = 249;
    constexpr int heldOther = 250;
    if (argc != 3) {
        std::fprintf(stderr, "usage: plivar-swap-in INCOMING TARGET < what TARGET must hold\n");
        return 255;
    }
    const pid_t engine = ::getppid();
    std::signal(SIGPIPE, SIG_IGN);
    const auto engineWaits = [engine] {
        static constexpr char line[] = "swapping\n";
        return ::getppid() == engine && ::write(STDOUT_FILENO, line, sizeof line - 1) == sizeof line - 1;
    };

    std::ios::sync_with_stdio(false);
    const std::string expected {std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    if (std::cin.bad()) {
        std::fprintf(stderr, "plivar-swap-in: could not read standard input\n");
        return 255;
    }
    try {
        switch (plivar::swapInIfHolding(argv[1], argv[2], expected, {}, engineWaits)) {
        case plivar::SwapInOutcome::swappedIn:
            return 0;
        case plivar::SwapInOutcome::heldOther:
            return heldOther;
        case plivar::SwapInOutcome::abandoned:
            return engineGone;
        }
        return 254;
    } catch (const plivar::NotARegularFile& e) {
        std::fprintf(stderr, "plivar-swap-in: %s\n", e.what());
        return notARegularFile;
    } catch (const std::system_error& e) {
        std::fprintf(stderr, "plivar-swap-in: %s\n", e.what());
        const int error = e.code().value();
        return error > 0 && error < engineGone ? error : 254;
    }
}
