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
#include <string>
#include <string_view>

namespace plivar {

enum class SwapInOutcome {
    // `target` now names the new file; `incoming` names the file it held (the caller removes it).
    swappedIn,
    // `target` holds something else (another program's save), which stays;
    // nothing of ours is in its place, and `incoming` may be gone.
    heldOther,
};

// The moments between the steps of swapInIfHolding, where a test saves
// another program's file.
enum class SwapInMoment { beforeSwap, afterSwap, beforeSwapBack, afterSwapBack };

// Puts the file `incoming` at `target` while `target` holds `expected`: the
// two names are swapped in one step (renameat2 with RENAME_EXCHANGE), so
// `target` names a whole file at every instant; then what came out is
// checked, and a save another program made in between is swapped back in,
// or, when a still newer save has replaced ours by then, left to it. Throws
// std::system_error: ENOENT when `target` is gone, EINVAL, ENOSYS,
// EOPNOTSUPP and the like where the file system cannot swap names (both
// names then as they were).
SwapInOutcome swapInIfHolding(const std::string& incoming, const std::string& target, std::string_view expected,
                              const std::function<void(SwapInMoment)>& moment = {});

} // namespace plivar
