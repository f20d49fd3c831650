#pragma once

// Replacing a file only while it holds what a change was built from, with
// its path never empty.
//
// The engine (Node.js, which has no call for it) runs this through the
// plivar-swap-in program. A development server that reads a source file in
// the instant it is absent answers "not found" for its page, Next.js's dev
// server sometimes until the next change; and another program's save that
// lands while the file is replaced must be kept, never overwritten.

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace plivar {

enum class SwapInOutcome {
    // `target` now names the new file; `incoming` names the file it held (the caller removes it).
    swappedIn,
    // `target` holds something else (another program's save), which stays;
    // nothing of ours is in its place, and `incoming` may be gone.
    heldOther,
    // Nobody wanted the swap any more when it was due, or once it was done
    // (then the file it replaced went back): nothing was changed.
    abandoned,
};

// Something other than a regular file (a FIFO, a link, a folder …) is at
// the target, or came out of it: it is never read, swapped in or replaced.
class NotARegularFile : public std::runtime_error {
public:
    explicit NotARegularFile(const std::string& path) : std::runtime_error(path + " is not a regular file") {}
};

// The moments between the steps of swapInIfHolding, where a test saves
// another program's file.
enum class SwapInMoment { beforeSwap, afterSwap, beforeSwapBack, afterSwapBack };

// Puts the file `incoming` at `target` while `target` holds `expected`: the
// two names are swapped in one step (renameat2 with RENAME_EXCHANGE), so
// `target` names a whole file at every instant; then what came out is
// checked, and a save another program made in between is swapped back in,
// or, when a still newer save has replaced ours by then, left to it.
// `wanted`, when given, is asked right before the swap, the one step that
// changes the target, and again once it is done: false abandons it, and
// after the swap puts back what it replaced (unless a save replaced ours). Throws NotARegularFile for
// anything but a regular file at `target` (links are not followed), and
// std::system_error: ENOENT when `target` is gone, EINVAL, ENOSYS,
// EOPNOTSUPP and the like where the file system cannot swap names, EXDEV
// when the two names are on different mounts (both names then as they
// were).
SwapInOutcome swapInIfHolding(const std::string& incoming, const std::string& target, std::string_view expected,
                              const std::function<void(SwapInMoment)>& moment = {},
                              const std::function<bool()>& wanted = {});

} // namespace plivar
