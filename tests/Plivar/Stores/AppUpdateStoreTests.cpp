/*
 * Checks a store that puts an updater's state in front of the user interface. The store asks a
 * factory for the updater only when both a feed address and a key are present, copies the
 * updater's state at the start, writes switches back to it and follows its signal through work
 * posted to the event loop. The fake updater keeps everything in a shared record, which lets tests
 * change its state and inspect calls from outside. Tests must run the pending events before they
 * can see the effect of a signal.
 */
#include "Plivar/Stores/AppUpdateStore.hpp"

#include "Support/Async.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace plivar {
namespace {

// The updater's state and the calls it received; shared with the test so it
// stays readable after the store owns the updater.
struct UpdaterRecord {
    bool canCheck = true;
    // Lets a test tell whether posted work reached the updater, even when the value read did not
    // change.
    mutable int canCheckReads = 0;
    bool automaticallyChecks = true;
    bool automaticallyDownloads = false;
    // Both switches log here in call order, so an unwanted write-back or a wrong order shows up.
    std::vector<std::string> writes;
    int checks = 0;
    // Lives in the record and not in the updater, so it can still be emitted and checked for
    // leftover connections after the store is gone.
    sigc::signal<void()> canCheckChanged;
};

// Holds no state of its own: each call reads or changes the shared record.
class FakeUpdater final : public Updating {
public:
    explicit FakeUpdater(std::shared_ptr<UpdaterRecord> record) : record_(std::move(record)) {}

    bool canCheckForUpdates() const override
    {
        ++record_->canCheckReads;
        return record_->canCheck;
    }
    sigc::signal<void()>& canCheckForUpdatesChanged() override { return record_->canCheckChanged; }
    bool automaticallyChecksForUpdates() const override { return record_->automaticallyChecks; }
    void setAutomaticallyChecksForUpdates(bool value) override
    {
        record_->automaticallyChecks = value;
        record_->writes.push_back(std::string("checks=") + (value ? "on" : "off"));
    }
    bool automaticallyDownloadsUpdates() const override { return record_->automaticallyDownloads; }
    void setAutomaticallyDownloadsUpdates(bool value) override
    {
        record_->automaticallyDownloads = value;
        record_->writes.push_back(std::string("downloads=") + (value ? "on" : "off"));
    }
    void checkForUpdates() override { ++record_->checks; }

private:
    std::shared_ptr<UpdaterRecord> record_;
};

class AppUpdateStoreTest : public testing::Test {
protected:
    // Runs work that a test left queued while the fixture still exists, so it cannot spill over
    // into the next test.
    void TearDown() override { runPendingEvents(); }

    UpdaterFactory factory()
    {
        // Captures the fixture, so a store may call it only while the test is running. Each
        // request is noted before the updater is made, which shows both the cleaned-up settings
        // and the starting flag.
        return [this](const Updating::FeedSettings& settings, bool startingUpdater) -> std::unique_ptr<Updating> {
            requests.push_back({settings.feedURL, settings.publicKey, startingUpdater});
            return std::make_unique<FakeUpdater>(record);
        };
    }

    struct Request {
        std::string feedURL;
        std::string publicKey;
        bool startingUpdater;
        // Needed to compare recorded requests with expected ones inside ElementsAre.
        bool operator==(const Request&) const = default;
    };

    std::shared_ptr<UpdaterRecord> record = std::make_shared<UpdaterRecord>();
    std::vector<Request> requests;
};

// The state a store must show when it has no updater. The record has automatic checks on by
// default, so the false here also shows that the store did not take its values from there.
void expectUnconfigured(const AppUpdateStore& store)
{
    EXPECT_FALSE(store.isConfigured());
    EXPECT_FALSE(store.canCheckForUpdates());
    EXPECT_FALSE(store.automaticallyChecksForUpdates());
    EXPECT_FALSE(store.automaticallyDownloadsUpdates());
    EXPECT_EQ(store.statusMessage(), "Automatic updates are unavailable in this build.");
}

TEST_F(AppUpdateStoreTest, ConfiguredBuildMirrorsTheUpdaterWithoutWritingBack)
{
    AppUpdateStore store({"1.4.2", "  https://updates.example.com/appcast.xml\n", " key== "}, true, factory());

    // Surrounding spaces and the line break are gone from both settings before the factory sees
    // them, and the starting flag is passed on unchanged.
    EXPECT_THAT(requests, testing::ElementsAre(Request{"https://updates.example.com/appcast.xml", "key==", true}));
    EXPECT_TRUE(store.isConfigured());
    EXPECT_EQ(store.currentVersion(), "1.4.2");
    EXPECT_EQ(store.statusMessage(), "Updates come from https://updates.example.com/appcast.xml.");
    EXPECT_TRUE(store.canCheckForUpdates());
    EXPECT_TRUE(store.automaticallyChecksForUpdates());
    EXPECT_FALSE(store.automaticallyDownloadsUpdates());
    // Copying the initial state must not go through the write-back path, or opening the store
    // would save settings the user never touched.
    EXPECT_TRUE(record->writes.empty());

    store.checkForUpdates();
    EXPECT_EQ(record->checks, 1);
}

TEST_F(AppUpdateStoreTest, SwitchesWriteBackIndependently)
{
    AppUpdateStore store({"1.0", "https://feed", "key"}, false, factory());
    int notifications = 0;
    store.changed.connect([&] { ++notifications; });

    // The record starts with checks on and downloads off, so both calls here are real changes, and
    // each brings one notification and one write.
    store.setAutomaticallyDownloadsUpdates(true);
    EXPECT_TRUE(store.automaticallyDownloadsUpdates());
    EXPECT_EQ(notifications, 1);
    store.setAutomaticallyChecksForUpdates(false);
    EXPECT_EQ(notifications, 2);
    EXPECT_THAT(record->writes, testing::ElementsAre("downloads=on", "checks=off"));
    EXPECT_FALSE(record->automaticallyChecks);
    EXPECT_TRUE(record->automaticallyDownloads);

    // Setting the current value again notifies nobody.
    store.setAutomaticallyDownloadsUpdates(true);
    EXPECT_EQ(notifications, 2);
}

TEST_F(AppUpdateStoreTest, CanCheckFollowsTheUpdaterOnALaterTurn)
{
    AppUpdateStore store({"1.0", "https://feed", "key"}, true, factory());
    // Clears anything the construction may have queued, so that the counter connected below starts
    // clean.
    runPendingEvents();
    int notifications = 0;
    store.changed.connect([&] { ++notifications; });

    record->canCheck = false;
    record->canCheckChanged.emit();
    // The signal only posts the update, so the store still shows the old value until the events
    // run.
    EXPECT_TRUE(store.canCheckForUpdates());
    runPendingEvents();
    EXPECT_FALSE(store.canCheckForUpdates());
    EXPECT_EQ(notifications, 1);

    // The value read when the posted work runs wins, not the one at the signal.
    record->canCheckChanged.emit();
    record->canCheck = true;
    record->canCheckChanged.emit();
    // The store goes from false to true once, so the count rises from 1 to 2 although the signal
    // was emitted twice.
    runPendingEvents();
    EXPECT_TRUE(store.canCheckForUpdates());
    EXPECT_EQ(notifications, 2);
}

TEST_F(AppUpdateStoreTest, PendingUpdateOfADestroyedStoreIsDropped)
{
    // Held by pointer so that the test can destroy the store while an update is still queued.
    auto store = std::make_unique<AppUpdateStore>(AppUpdateStore::BundleInfo{"1.0", "https://feed", "key"}, true,
                                                  factory());
    record->canCheckChanged.emit();
    // Taken after the signal, so any later read could only come from the posted update.
    const int readsBefore = record->canCheckReads;
    store.reset();
    runPendingEvents();
    EXPECT_EQ(record->canCheckReads, readsBefore) << "the posted update ran for a store that is gone";
    EXPECT_TRUE(record->canCheckChanged.empty()) << "the store's observation outlived it";
}

TEST_F(AppUpdateStoreTest, MissingOrBlankSettingsLeaveUpdatesUnavailable)
{
    // A missing value and one of only white space count the same, and either setting alone is not
    // enough.
    const std::vector<AppUpdateStore::BundleInfo> bundles{
        {"1.0", "https://feed", std::nullopt},
        {"1.0", "https://feed", " \t\n"},
        {"1.0", std::nullopt, "key"},
        {"1.0", "  ", "key"},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& bundle : bundles) {
        AppUpdateStore store(bundle, true, factory());
        expectUnconfigured(store);
    }
    // The factory must not even be asked when a setting is missing.
    EXPECT_TRUE(requests.empty());
}

TEST_F(AppUpdateStoreTest, UnconfiguredSwitchesChangeOnlyTheStore)
{
    AppUpdateStore store({std::nullopt, std::nullopt, std::nullopt}, true, factory());
    EXPECT_EQ(store.currentVersion(), "Unknown");

    // Without an updater the switches still hold their values in the store, but nothing is written
    // to the record and a check request does nothing.
    store.setAutomaticallyChecksForUpdates(true);
    store.setAutomaticallyDownloadsUpdates(true);
    store.checkForUpdates();
    EXPECT_TRUE(store.automaticallyChecksForUpdates());
    EXPECT_TRUE(store.automaticallyDownloadsUpdates());
    EXPECT_FALSE(store.canCheckForUpdates());
    EXPECT_TRUE(record->writes.empty());
    EXPECT_EQ(record->checks, 0);
}

TEST_F(AppUpdateStoreTest, ConfiguredSettingsWithoutAnUpdateFrameworkStayUnavailable)
{
    // This build's default: no framework to create an updater.
    AppUpdateStore withoutFramework({"1.0", "https://feed", "key"}, true);
    expectUnconfigured(withoutFramework);

    // A factory may also return null, and the store must then behave as if it had none, although
    // both settings are present.
    AppUpdateStore nullFramework({"1.0", "https://feed", "key"}, true,
                                 [](const Updating::FeedSettings&, bool) { return std::unique_ptr<Updating>(); });
    expectUnconfigured(nullFramework);

    // No factory is passed, so this holds whatever feed and key the bundle information contains.
    AppUpdateStore thisBuild(AppUpdateStore::BundleInfo::main(), true);
    expectUnconfigured(thisBuild);
}

TEST_F(AppUpdateStoreTest, TheEnvironmentPointsABuildAtAFeed)
{
    // A default build carries no feed and no key.
    const auto plain = AppUpdateStore::BundleInfo::main({});
    // The version comes from the build and is there even with an empty environment.
    EXPECT_EQ(plain.shortVersion, std::optional<std::string>(PLIVAR_VERSION));
    AppUpdateStore defaultBuild(plain, true, factory());
    expectUnconfigured(defaultBuild);

    const auto overridden = AppUpdateStore::BundleInfo::main(
        {{"PLIVAR_UPDATE_FEED_URL", " http://127.0.0.1:8000/feed.json\n"}, {"PLIVAR_UPDATE_PUBLIC_KEY", "key=="}});
    AppUpdateStore configured(overridden, true, factory());
    EXPECT_TRUE(configured.isConfigured());
    // Exactly one request: the default build above never reached the factory. The spaces and the
    // line break around the address are gone here too.
    EXPECT_THAT(requests, testing::ElementsAre(Request {"http://127.0.0.1:8000/feed.json", "key==", true}));

    // A blank variable is no value: the build's own (none) stays.
    AppUpdateStore blank(AppUpdateStore::BundleInfo::main({{"PLIVAR_UPDATE_FEED_URL", "https://feed"},
                                                           {"PLIVAR_UPDATE_PUBLIC_KEY", " "}}),
                         true, factory());
    expectUnconfigured(blank);
}

} // namespace
} // namespace plivar
