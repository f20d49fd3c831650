#pragma once
// Between the settings window and the software-update framework. At
// construction it decides, once for the whole run, whether this build can
// update itself: only when it carries both an update feed address and the
// public key that signs updates (each non-blank after trimming) AND an
// update framework is available to create an updater (on Linux, FeedUpdater). Then it mirrors the
// updater's flags and writes the user's switch changes back; otherwise
// everything stays off and the status reads "Automatic updates are
// unavailable in this build." (a build configured without a feed and a key,
// the default, never checks).
//
// `changed` is emitted after a mutation that changed a value. After
// construction only `canCheckForUpdates` changes on its own, following the
// updater's flag on a later main-loop turn; the two automatic flags change
// only through their setters.
//
// Main loop only.

#include "Plivar/Interfaces/Updating.hpp"
#include "PlivarAutomationSupport/Environment.hpp"

#include <sigc++/sigc++.h>

#include <memory>
#include <optional>
#include <string>

namespace plivar {

class AppUpdateStore {
public:
    // What the application's build says about itself. Absent means unset.
    struct BundleInfo {
        std::optional<std::string> shortVersion;
        std::optional<std::string> updateFeedURL;
        std::optional<std::string> updatePublicKey;

        // This build's values: the version when the build defines
        // PLIVAR_VERSION, and the feed address and public key given to the
        // configure step (PLIVAR_UPDATE_FEED_URL, PLIVAR_UPDATE_PUBLIC_KEY;
        // empty by default). A variable of the same name in `environment`
        // that is not blank replaces the build's value, so tests can point
        // a build at a feed of their own.
        static BundleInfo main(const Environment& environment = processEnvironment());
    };

    // `makeUpdater` stands for the update framework; empty (the default)
    // means this build has none. It is called only for a configured bundle,
    // and a null result leaves the store unconfigured.
    AppUpdateStore(const BundleInfo& bundle, bool startingUpdater, UpdaterFactory makeUpdater = {});
    AppUpdateStore(const AppUpdateStore&) = delete;
    AppUpdateStore& operator=(const AppUpdateStore&) = delete;
    ~AppUpdateStore();

    // The short version, "Unknown" when the build has none.
    const std::string& currentVersion() const { return currentVersion_; }
    bool isConfigured() const { return isConfigured_; }
    bool canCheckForUpdates() const { return canCheckForUpdates_; }
    bool automaticallyChecksForUpdates() const { return automaticallyChecksForUpdates_; }
    bool automaticallyDownloadsUpdates() const { return automaticallyDownloadsUpdates_; }
    const std::string& statusMessage() const { return statusMessage_; }

    // The settings window's switches: store the value and, when configured,
    // hand it to the updater. Unconfigured, only the store's value changes.
    void setAutomaticallyChecksForUpdates(bool value);
    void setAutomaticallyDownloadsUpdates(bool value);

    // "Check for Updates…": runs the framework's check; nothing when
    // unconfigured.
    void checkForUpdates();

    sigc::signal<void()> changed;

private:
    void synchronizeState(Updating& updater);
    void followCanCheckForUpdates();
    void assign(bool& field, bool value);

    std::string currentVersion_;
    bool isConfigured_ = false;
    bool canCheckForUpdates_ = false;
    bool automaticallyChecksForUpdates_ = false;
    bool automaticallyDownloadsUpdates_ = false;
    std::string statusMessage_;

    std::unique_ptr<Updating> updaterController_;
    sigc::connection observation_;
    bool isSynchronizingState_ = false;
    // Posted updates check it, so none touches a destroyed store.
    std::shared_ptr<char> lifetime_ = std::make_shared<char>();
};

} // namespace plivar
