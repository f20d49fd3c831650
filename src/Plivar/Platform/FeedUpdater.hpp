#pragma once
// The update framework on Linux, behind Updating: it reads the build's update
// feed (Models/UpdateFeed.hpp) over HTTP, offers the newest release after
// this build's version in its own dialog (Download / Skip This Version /
// Remind Me Later), downloads the package, keeps it only when its Ed25519
// signature verifies against the build's public key, saves it in the user's
// download folder and, when the user asks, hands it to the desktop's
// installer (the default application for its file type). Nothing downloaded
// is ever run by Plivar itself, and a file that is a program rather than a
// package is never opened.
//
// Feed and packages come over HTTPS; plain HTTP is accepted only from this
// computer's loopback addresses (a local feed for testing). The updater
// follows redirects itself, holding every address on the way to the same
// rule, and bounds what it reads: the feed's size and the time it may take,
// the release notes it shows, and a package's size (the feed's "length",
// else a ceiling).
//
// Only a Debian package is handed to the installer; any other file the
// feed lists is saved, verified, and shown in the file manager.
//
// Automatic checks (off until the user switches them on): one when the
// updater starts, or when the switch is turned on, then one every
// `checkInterval` while it runs. An automatic check stays silent unless it
// finds a release the user has not skipped; with automatic downloads on, it
// fetches and verifies the package first and says where it was saved. A
// check the user asked for reports every outcome, also "up to date" and
// failures, and offers a skipped release again.
//
// While a check runs (including its dialogs) canCheckForUpdates() is false.
// The two switches and the skipped version are kept in the preferences file
// under "automaticallyChecksForUpdates", "automaticallyDownloadsUpdates" and
// "skippedUpdateVersion".
//
// Main loop only. Destroying the updater cancels its check and closes its
// dialogs.

#include "Plivar/Interfaces/Updating.hpp"
#include "Plivar/Interfaces/UpdatePresenting.hpp"
#include "Plivar/Services/JsonPreferencesFile.hpp"
#include "Support/Async.hpp"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace plivar {

class ExternalURLOpening;
class HttpTransporting;
struct UpdateFeedItem;

// A check or download that failed; the message is for the user.
class UpdateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class FeedUpdater final : public Updating {
public:
    static constexpr std::chrono::hours checkInterval {24};
    // Bounds how long the feed or a download may go without any data.
    static constexpr std::chrono::seconds requestTimeout {60};
    // Bound the whole of reading the feed and of downloading a package, so a
    // server that trickles cannot keep a check open.
    static constexpr std::chrono::seconds feedDeadline {60};
    static constexpr std::chrono::seconds packageDeadline {30 * 60};
    static constexpr std::size_t maxFeedSize = 4 * 1024 * 1024;
    // For a release whose size the feed does not state.
    static constexpr std::size_t maxPackageSize = std::size_t {1} << 30;
    // Notes longer than a dialog can usefully show are cut, ending in "…".
    static constexpr std::size_t maxNotesSize = 20'000;
    static constexpr int maxRedirects = 5;
    // The content type of the packages the build is published as.
    static constexpr std::string_view packageContentType = "application/vnd.debian.binary-package";

    struct Dependencies {
        std::shared_ptr<HttpTransporting> http;
        std::shared_ptr<UpdatePresenting> presenter;
        std::shared_ptr<ExternalURLOpening> opener;
        JsonPreferencesFile preferences;
        std::string downloadsDirectory;
        std::string currentVersion;
        // Shows a saved file selected in a file-manager window.
        std::function<void(const std::string& path)> revealInFileManager;
        std::chrono::seconds feedDeadline = FeedUpdater::feedDeadline;
    };

    FeedUpdater(Updating::FeedSettings settings, bool startingUpdater, Dependencies dependencies);
    ~FeedUpdater() override;

    // The application's updater: libsoup, GTK dialogs, the desktop's
    // default handlers, the user's preferences file and download folder.
    static UpdaterFactory factory(std::string currentVersion);

    // The user's download folder (XDG), else ~/Downloads.
    static std::string defaultDownloadsDirectory();

    // `notes` cut to maxNotesSize bytes at a character boundary, with "…".
    static std::string shortenedNotes(std::string notes);

    bool canCheckForUpdates() const override { return !checking_; }
    sigc::signal<void()>& canCheckForUpdatesChanged() override { return canCheckForUpdatesChanged_; }
    bool automaticallyChecksForUpdates() const override { return automaticallyChecks_; }
    void setAutomaticallyChecksForUpdates(bool value) override;
    bool automaticallyDownloadsUpdates() const override { return automaticallyDownloads_; }
    void setAutomaticallyDownloadsUpdates(bool value) override;
    void checkForUpdates() override;

    // Starts the automatic schedule when it is switched on; the constructor
    // does this when `startingUpdater` is set.
    void start();

private:
    Task<void> runSchedule();
    void beginCheck(bool userInitiated);
    Task<void> performCheck(bool userInitiated);
    Task<void> offerAndDeliver(UpdateFeedItem item, bool userInitiated);
    struct FetchLimits {
        std::chrono::seconds deadline;
        std::size_t maxSize;
    };
    Task<std::string> fetch(std::string url, std::string what, FetchLimits limits);
    Task<std::string> downloadVerified(const UpdateFeedItem& item);
    std::string savePackage(const UpdateFeedItem& item, const std::string& bytes);
    std::optional<std::string> openPackage(const std::string& path);
    void setChecking(bool value);

    Updating::FeedSettings settings_;
    Dependencies dependencies_;
    bool automaticallyChecks_ = false;
    bool automaticallyDownloads_ = false;
    bool started_ = false;
    bool checking_ = false;
    sigc::signal<void()> canCheckForUpdatesChanged_;
    TaskHandle schedule_;
    TaskHandle check_;
};

} // namespace plivar
