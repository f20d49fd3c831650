#pragma once
// Something that may happen only once, such as the configured launch at
// start-up or the start of the UI-test bridge. The coordinators hold their
// flags as shared objects so that "once" can mean "once per process": by
// default they use process-wide flags, which a second root object in the same
// process finds already set; tests hand in fresh flags instead.

#include <atomic>
#include <memory>

namespace plivar {

class OnceFlag {
public:
    // True for the first call only; the flag stays set for good.
    bool claim() noexcept { return !set_.exchange(true); }
    bool isSet() const noexcept { return set_.load(); }

    static std::shared_ptr<OnceFlag> make() { return std::make_shared<OnceFlag>(); }

private:
    std::atomic<bool> set_ { false };
};

} // namespace plivar
