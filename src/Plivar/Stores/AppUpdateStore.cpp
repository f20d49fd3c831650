/*
 * Turns build settings into an optional updater and mirrors that updater's flags for the settings
 * window. BundleInfo::main gathers version, feed and key; the constructor trims the last two and
 * asks the factory for an updater, whose flags synchronizeState then copies in. Later switch
 * changes go out through the setters, while the can-check flag comes back through work posted to
 * the main loop.
 */
#include "Plivar/Stores/AppUpdateStore.hpp"

#include "PlivarAutomationSupport/Environment.hpp"
#include "Support/Async.hpp"

namespace plivar {

namespace {

// Returns the trimmed text rather than the original, so surrounding spaces do not reach the
// updater.
std::optional<std::string> nonBlank(const std::optional<std::string>& value)
{
    if (!value)
        return std::nullopt;
    auto trimmed = trimWhitespaceAndNewlines(*value);
    if (trimmed.empty())
        return std::nullopt;
    return trimmed;
}

} // namespace

AppUpdateStore::BundleInfo AppUpdateStore::BundleInfo::main(const Environment& environment)
{
#include "Plivar/Stores/UpdateBuildSettings.inc"
    BundleInfo info;
#ifdef PLIVAR_VERSION
    info.shortVersion = PLIVAR_VERSION;
#endif
    info.updateFeedURL = trimmedEnvironmentValue(environment, "PLIVAR_UPDATE_FEED_URL").value_or(buildUpdateFeedURL);
    info.updatePublicKey =
        trimmedEnvironmentValue(environment, "PLIVAR_UPDATE_PUBLIC_KEY").value_or(buildUpdatePublicKey);
    return info;
}

AppUpdateStore::AppUpdateStore(const BundleInfo& bundle, bool startingUpdater, UpdaterFactory makeUpdater)
    : currentVersion_(bundle.shortVersion.value_or("Unknown"))
{
    const auto feed = nonBlank(bundle.updateFeedURL);
    const auto key = nonBlank(bundle.updatePublicKey);
    // With feed, key or factory absent the pointer stays null, and the lines below read that as
    // unconfigured.
    if (feed && key && makeUpdater)
        updaterController_ = makeUpdater(Updating::FeedSettings{*feed, *key}, startingUpdater);

    isConfigured_ = updaterController_ != nullptr;
    canCheckForUpdates_ = isConfigured_;
    statusMessage_ = isConfigured_ ? "Updates come from " + *feed + "."
                                   : "Automatic updates are unavailable in this build.";
    if (!updaterController_)
        return;

    synchronizeState(*updaterController_);
    observation_ = updaterController_->canCheckForUpdatesChanged().connect([this] { followCanCheckForUpdates(); });
    // The flag is delivered once at once, like every later change.
    followCanCheckForUpdates();
}

AppUpdateStore::~AppUpdateStore()
{
    // The slot captures this, so the connection must not outlive the store.
    observation_.disconnect();
}

void AppUpdateStore::setAutomaticallyChecksForUpdates(bool value)
{
    assign(automaticallyChecksForUpdates_, value);
    // While synchronizeState runs, the value has just come from the updater and is not written
    // back to it.
    if (!isConfigured_ || isSynchronizingState_ || !updaterController_)
        return;
    updaterController_->setAutomaticallyChecksForUpdates(automaticallyChecksForUpdates_);
}

void AppUpdateStore::setAutomaticallyDownloadsUpdates(bool value)
{
    assign(automaticallyDownloadsUpdates_, value);
    if (!isConfigured_ || isSynchronizingState_ || !updaterController_)
        return;
    updaterController_->setAutomaticallyDownloadsUpdates(automaticallyDownloadsUpdates_);
}

void AppUpdateStore::checkForUpdates()
{
    if (updaterController_)
        updaterController_->checkForUpdates();
}

void AppUpdateStore::synchronizeState(Updating& updater)
{
    isSynchronizingState_ = true;
    setAutomaticallyChecksForUpdates(updater.automaticallyChecksForUpdates());
    setAutomaticallyDownloadsUpdates(updater.automaticallyDownloadsUpdates());
    assign(canCheckForUpdates_, updater.canCheckForUpdates());
    isSynchronizingState_ = false;
}

// Reads the flag when the posted work runs, not when it was posted, so a
// burst of notifications settles on the latest value.
void AppUpdateStore::followCanCheckForUpdates()
{
    // The weak pointer is tested before a member is touched, since the posted work can run after
    // the store has gone.
    postToMainContext([this, alive = std::weak_ptr<char>(lifetime_)] {
        if (alive.expired() || !updaterController_)
            return;
        assign(canCheckForUpdates_, updaterController_->canCheckForUpdates());
    });
}

// Signals only a real change, so mirroring an equal flag wakes no listener.
void AppUpdateStore::assign(bool& field, bool value)
{
    if (field == value)
        return;
    field = value;
    changed.emit();
}

} // namespace plivar
