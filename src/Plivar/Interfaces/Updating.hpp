#pragma once
// A software-update framework as the update store sees it: the updater of a
// signed update feed, with its can-check flag, its two automatic-behaviour
// flags and its check-now command (which runs the framework's own check with
// its own dialogs).
//
// Contract for every implementation: whatever is downloaded is fetched over
// HTTPS and its signature is verified against the configured public key
// before anything of it is run or installed; an update that fails
// verification is discarded, never run.
//
// All members are called, and `canCheckForUpdatesChanged` is emitted, on the
// main loop.

#include <sigc++/sigc++.h>

#include <functional>
#include <memory>
#include <string>

namespace plivar {

class Updating {
public:
    Updating() = default;
    Updating(const Updating&) = delete;
    Updating& operator=(const Updating&) = delete;
    // Where updates come from: both values present and non-blank.
    struct FeedSettings {
        std::string feedURL;
        std::string publicKey;
    };

    virtual ~Updating() = default;

    // True while a check may be started now.
    virtual bool canCheckForUpdates() const = 0;
    // Emitted whenever the value of canCheckForUpdates() may have changed.
    virtual sigc::signal<void()>& canCheckForUpdatesChanged() = 0;

    virtual bool automaticallyChecksForUpdates() const = 0;
    virtual void setAutomaticallyChecksForUpdates(bool value) = 0;
    virtual bool automaticallyDownloadsUpdates() const = 0;
    virtual void setAutomaticallyDownloadsUpdates(bool value) = 0;

    // Starts the framework's check now, with its own user interface.
    virtual void checkForUpdates() = 0;
};

// Creates the framework's updater for a configured build; `startingUpdater`
// says whether it starts its schedule at once. May return nullptr when this
// build carries no update framework, which leaves updates unavailable.
using UpdaterFactory =
    std::function<std::unique_ptr<Updating>(const Updating::FeedSettings& settings, bool startingUpdater)>;

} // namespace plivar
