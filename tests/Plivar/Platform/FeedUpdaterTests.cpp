// The Linux updater end to end: a feed and its packages served by a libsoup
// server on 127.0.0.1 in this process, signed with a test key pair, fetched
// over the real HTTP transport; the dialogs answer from a script.

#include "Plivar/Platform/FeedUpdater.hpp"

#include "Fakes/FakeURLOpener.hpp"
#include "Plivar/Platform/SoupHttpTransport.hpp"
#include "Plivar/Platform/UpdateSignature.hpp"
#include "Plivar/Stores/AppUpdateStore.hpp"
#include "Plivar/Views/PageServer.hpp"
#include "Plivar/Views/ViewTestSupport.hpp"
#include "Support/AtomicFile.hpp"
#include "Support/TempDirectory.hpp"

#include <glib.h>
#include <glib/gstdio.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <nettle/eddsa.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::HasSubstr;

namespace plivar {
namespace {

// Encodes by pointer and size, so zero bytes inside keys and signatures are kept. The GLib buffer
// is copied into the string before it is freed.
std::string base64(const std::string& bytes)
{
    gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    std::string text(encoded);
    g_free(encoded);
    return text;
}

// A fixed Ed25519 key pair standing in for the publisher's.
struct TestKey {
    // Fills the private key with one repeated byte, which makes the pair the same on every run,
    // and derives the public key from it. Both strings get their full size first because nettle
    // writes straight into the buffer.
    explicit TestKey(char seed) : privateKey(ED25519_KEY_SIZE, seed), publicKey(ED25519_KEY_SIZE, '\0')
    {
        ed25519_sha512_public_key(bytes(publicKey), bytes(privateKey));
    }

    std::string publicKeyBase64() const { return base64(publicKey); }

    // Signs the exact bytes and returns the signature as base64. The signature has 64 bytes, which
    // makes 88 characters, the last two being "=" padding.
    std::string sign(const std::string& message) const
    {
        std::string signature(ED25519_SIGNATURE_SIZE, '\0');
        ed25519_sha512_sign(bytes(publicKey), bytes(privateKey), message.size(), bytes(message), bytes(signature));
        return base64(signature);
    }

    // Two overloads, because nettle needs a writable pointer for its output and a const one for
    // its input. In sign(), a const method, the keys use the const overload and the new signature
    // uses this one.
    static uint8_t* bytes(std::string& text) { return reinterpret_cast<uint8_t*>(text.data()); }
    static const uint8_t* bytes(const std::string& text) { return reinterpret_cast<const uint8_t*>(text.data()); }

    std::string privateKey;
    std::string publicKey;
};

// The pair whose public key the updaters under test are given. It lives as long as the program, so
// a Release can point to it by default.
const TestKey publisher('p');
// A second valid pair. Its signatures are well formed and fail only because they belong to another
// key.
const TestKey stranger('s');

TEST(UpdateSignatureTest, AcceptsOnlyThePublishersSignatureOfTheExactBytes)
{
    const std::string package = "!<arch>\npackage bytes";
    const auto key = publisher.publicKeyBase64();
    // Checked ahead of the table: once the good signature passes, a refusal below comes from the
    // one thing that row changes.
    EXPECT_EQ(checkUpdateSignature(key, package, publisher.sign(package)), UpdateSignatureCheck::valid);

    struct Case {
        const char* label;
        std::string key;
        std::string bytes;
        std::string signature;
        UpdateSignatureCheck expected;
    };
    const auto good = publisher.sign(package);
    // Separates input that cannot be read from a signature that can be read but does not match.
    // Cutting to 44 characters still leaves valid base64, 11 groups of 4 or 33 bytes, so only the
    // length is wrong. The row with "_" has the right length of 88 characters, so only its
    // alphabet is wrong. base64("short") decodes to 5 bytes, too few for a key.
    const Case cases[] = {
        {"another key's signature", key, package, stranger.sign(package), UpdateSignatureCheck::mismatch},
        {"one byte changed", key, package + "!", good, UpdateSignatureCheck::mismatch},
        {"checked with another key", stranger.publicKeyBase64(), package, good, UpdateSignatureCheck::mismatch},
        {"signature cut short", key, package, good.substr(0, 44), UpdateSignatureCheck::malformedSignature},
        {"signature with stray text", key, package, good + "AAAA", UpdateSignatureCheck::malformedSignature},
        {"signature not base64", key, package, std::string(88, '*'), UpdateSignatureCheck::malformedSignature},
        {"url-safe alphabet", key, package, std::string(86, '_') + "==", UpdateSignatureCheck::malformedSignature},
        {"key of the wrong size", base64("short"), package, good, UpdateSignatureCheck::malformedPublicKey},
        {"key blank", "", package, good, UpdateSignatureCheck::malformedPublicKey},
    };
    for (const auto& c : cases)
        EXPECT_EQ(checkUpdateSignature(c.key, c.bytes, c.signature), c.expected) << c.label;
}

// Answers the updater's dialogs from a script and records what they showed.
class ScriptedDialogs final : public UpdatePresenting {
public:
    // Records the offer and then answers with whatever choice holds at that moment, so a test can
    // change the answer between two checks of the same updater.
    Task<Choice> offerUpdate(Offer offer) override
    {
        offers.push_back(offer);
        co_return choice;
    }
    Task<bool> presentDownloaded(std::string version, std::string path) override
    {
        // Version and path are joined into one text, so a test can compare both with a single
        // matcher.
        downloads.push_back(version + " at " + path);
        co_return openDownloaded;
    }
    Task<void> presentUpToDate(std::string currentVersion) override
    {
        upToDate.push_back(currentVersion);
        co_return;
    }
    Task<void> presentUpdateError(std::string message) override
    {
        errors.push_back(message);
        co_return;
    }

    // By default an offer is put off, so a test has to ask for a download explicitly.
    Choice choice = Choice::remindMeLater;
    bool openDownloaded = false;
    std::vector<Offer> offers;
    std::vector<std::string> downloads;
    std::vector<std::string> upToDate;
    std::vector<std::string> errors;
};

// One entry for publish(), filled by position: version, package bytes, then optionally the notes
// and the signing key.
struct Release {
    std::string version;
    std::string package; // served at /packages/plivar_<version>.deb
    std::string notes = "";
    // A pointer, so that a test can name the stranger's key and get a feed whose signature is well
    // formed but does not match.
    const TestKey* signer = &publisher;
};

class FeedUpdaterTest : public testing::Test {
protected:
    std::string feedURL() const { return server.url("/feed.json"); }

    // Serves the packages and a feed that lists them. The whole feed is replaced, so a release
    // left out of the next call is no longer offered, though its package page stays on the server.
    // Signatures cover the bytes given here; changing a page afterwards makes its signature wrong.
    void publish(const std::vector<Release>& releases)
    {
        Json updates = Json::array();
        for (const auto& release : releases) {
            const auto path = "/packages/plivar_" + release.version + ".deb";
            server.pages[path] = release.package;
            updates.push_back({{"version", release.version},
                               {"notes", release.notes},
                               {"url", server.url(path)},
                               {"signature", release.signer->sign(release.package)}});
        }
        server.pages["/feed.json"] = Json {{"updates", updates}}.dump();
    }

    // Builds a new transport for every updater but shares the dialogs, the opener, the preferences
    // file and the download folder. Settings written by one updater are therefore seen by the
    // next, and the records of several updaters add up until a test clears them.
    FeedUpdater::Dependencies dependencies(std::string currentVersion = "0.2.0")
    {
        return {.http = std::make_shared<SoupHttpTransport>(),
                .presenter = dialogs,
                .opener = opener,
                .preferences = JsonPreferencesFile(config.filePath("preferences.json")),
                .downloadsDirectory = downloads.filePath("Downloads"),
                .currentVersion = std::move(currentVersion),
                .revealInFileManager = [this](const std::string& path) { revealed.push_back(path); }};
    }

    // Makes an updater for this fixture's feed and the publisher's key. It calls back into the
    // fixture through revealInFileManager, so it must not outlive the test.
    std::unique_ptr<FeedUpdater> makeUpdater(bool startingUpdater = false, std::string currentVersion = "0.2.0")
    {
        return std::make_unique<FeedUpdater>(Updating::FeedSettings {feedURL(), publisher.publicKeyBase64()},
                                             startingUpdater, dependencies(std::move(currentVersion)));
    }

    // Runs the user's check to its end.
    void check(FeedUpdater& updater)
    {
        updater.checkForUpdates();
        // The updater has to be busy as soon as the call returns. Without this, the wait below
        // could succeed although no check had begun.
        ASSERT_FALSE(updater.canCheckForUpdates());
        ASSERT_TRUE(view_test::iterateUntil([&] { return updater.canCheckForUpdates(); }));
    }

    // The versions offered so far, in order and with repeats, across all updaters that share the
    // dialogs.
    std::vector<std::string> offeredVersions() const
    {
        std::vector<std::string> versions;
        for (const auto& offer : dialogs->offers)
            versions.push_back(offer.version);
        return versions;
    }

    // Where a download of this name ends up. "Downloads" lies inside the temporary directory and
    // is not created by the fixture, so its absence shows that nothing was saved.
    std::string savedPath(const std::string& name) const { return downloads.filePath("Downloads/" + name); }

    view_test::PageServer server;
    TempDirectory config;
    TempDirectory downloads;
    std::shared_ptr<ScriptedDialogs> dialogs = std::make_shared<ScriptedDialogs>();
    std::shared_ptr<FakeURLOpener> opener = std::make_shared<FakeURLOpener>();
    std::vector<std::string> revealed;
};

TEST_F(FeedUpdaterTest, OffersOnlyAReleaseNewerThanThisBuild)
{
    struct Case {
        const char* current;
        std::vector<std::string> offered;
    };
    // The newest release is neither first nor last, and 0.10.0 sorts below 0.9.1 as text, so both
    // taking an end of the list and comparing text would be noticed.
    publish({{"0.2.0", "same"}, {"0.10.0", "newest", "Ten is more than two."}, {"0.9.1", "older"}});
    const Case cases[] = {
        {"0.2.0", {"0.10.0"}},
        {"0.9.1", {"0.10.0"}},
        {"0.10.0", {}}, // the same version
        {"0.11.0", {}}, // newer than anything listed
    };
    for (const auto& [current, offered] : cases) {
        SCOPED_TRACE(current);
        // The updaters of all rows record into the same dialogs, so the records are emptied for
        // each row.
        dialogs->offers.clear();
        dialogs->upToDate.clear();
        auto updater = makeUpdater(false, current);
        check(*updater);
        EXPECT_EQ(offeredVersions(), offered);
        // A check ends in exactly one of the two dialogs: an offer or the message that the build
        // is up to date.
        EXPECT_EQ(dialogs->upToDate.size(), offered.empty() ? 1u : 0u);
        EXPECT_THAT(dialogs->errors, ElementsAre());
    }
    // The last row offered nothing, so the counting below starts from zero.
    EXPECT_EQ(dialogs->offers.size(), 0u);

    auto updater = makeUpdater(false, "0.2.0");
    check(*updater);
    ASSERT_EQ(dialogs->offers.size(), 1u);
    // The fields are the offered version, the running version, the notes and the path of a package
    // downloaded beforehand, which is empty here.
    EXPECT_EQ(dialogs->offers[0], (UpdatePresenting::Offer {"0.10.0", "0.2.0", "Ten is more than two.", std::nullopt}));
    // Remind Me Later: nothing downloaded, and the next check offers it again.
    EXPECT_FALSE(g_file_test(downloads.filePath("Downloads").c_str(), G_FILE_TEST_EXISTS));
    check(*updater);
    EXPECT_THAT(offeredVersions(), ElementsAre("0.10.0", "0.10.0"));
}

TEST_F(FeedUpdaterTest, DownloadSavesTheVerifiedPackageAndOpensItOnlyWhenAsked)
{
    // The zero byte is added as a single char, since a C string would end at it. Reading the file
    // back then shows that a package is kept as bytes and not cut like text.
    const std::string package = std::string("!<arch>\ndebian-binary   ") + '\0' + "\x01\x02 binary";
    publish({{"0.3.0", package}});
    dialogs->choice = UpdatePresenting::Choice::download;
    auto updater = makeUpdater();

    check(*updater);
    const auto path = savedPath("plivar_0.3.0.deb");
    // The presenter is told of the download once it has a path, and the file there must hold the
    // same bytes.
    EXPECT_THAT(dialogs->downloads, ElementsAre("0.3.0 at " + path));
    EXPECT_EQ(readTextFile(path), package);
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // 0111 covers the execute bits of owner, group and others; none may be set.
    EXPECT_EQ(info.st_mode & 0111, 0u) << "a downloaded package is never made executable";
    // openDownloaded is still false, so saving alone must not hand the file to the desktop.
    EXPECT_TRUE(opener->opened.empty());
    EXPECT_THAT(dialogs->errors, ElementsAre());

    // Again, now opening it: the same file is kept, not saved twice, and
    // goes to the desktop's handler for its type.
    dialogs->openDownloaded = true;
    check(*updater);
    EXPECT_THAT(opener->opened, ElementsAre("file://" + path));
    // The second check found a file with the same bytes under the plain name, so no numbered copy
    // may appear.
    EXPECT_FALSE(g_file_test(savedPath("plivar_0.3.0 (2).deb").c_str(), G_FILE_TEST_EXISTS));

    // A file of the user's under that name is never replaced, nor a link of theirs, even one leading nowhere.
    writeFileAtomically(path, "the user's own file");
    check(*updater);
    // The name is now taken by different bytes. The user's file stays as it is and the package
    // goes to the next free name, "plivar_0.3.0 (2).deb".
    EXPECT_EQ(readTextFile(path), "the user's own file");
    EXPECT_EQ(readTextFile(savedPath("plivar_0.3.0 (2).deb")), package);

    const auto link = savedPath("plivar_0.3.0 (2).deb");
    g_unlink(link.c_str());
    // The target does not exist. A test that follows links would call this name free, so the
    // updater has to notice the link itself.
    ASSERT_EQ(symlink("nowhere", link.c_str()), 0);
    check(*updater);
    char target[32] = {};
    // readlink() does not end its result with a zero byte. The buffer starts zeroed and one byte
    // is held back, so the text is terminated.
    ASSERT_GT(readlink(link.c_str(), target, sizeof target - 1), 0) << "the link was replaced";
    EXPECT_STREQ(target, "nowhere");
    // The plain name holds the user's file and "(2)" holds the link, so the package is saved as
    // "(3)".
    EXPECT_EQ(readTextFile(savedPath("plivar_0.3.0 (3).deb")), package);
}

TEST_F(FeedUpdaterTest, RefusesAPackageWhoseSignatureDoesNotVerify)
{
    // The release is signed with the stranger's key, while makeUpdater() gives the updater the
    // publisher's public key.
    publish({{"0.3.0", "package", "", &stranger}});
    dialogs->choice = UpdatePresenting::Choice::download;
    auto updater = makeUpdater();

    check(*updater);
    // The success dialog must not appear for a refused package, and the checks below make sure
    // that no file was left behind either.
    EXPECT_TRUE(dialogs->downloads.empty());
    ASSERT_EQ(dialogs->errors.size(), 1u);
    EXPECT_EQ(dialogs->errors[0], "Version 0.3.0 was refused and not saved: its signature does not match this "
                                  "build's public key, so it may not come from Plivar's publisher.");
    EXPECT_FALSE(g_file_test(savedPath("plivar_0.3.0.deb").c_str(), G_FILE_TEST_EXISTS));
    EXPECT_TRUE(opener->opened.empty());

    // A package changed after signing is refused the same way.
    publish({{"0.3.0", "package"}});
    // Replaces the served bytes after publish() has signed the original ones, so the feed's
    // signature is genuine but belongs to other content.
    server.pages["/packages/plivar_0.3.0.deb"] = "package, changed";
    check(*updater);
    // Two in total: the records are not cleared between the two checks.
    ASSERT_EQ(dialogs->errors.size(), 2u);
    EXPECT_THAT(dialogs->errors[1], HasSubstr("its signature does not match this build's public key"));
    EXPECT_FALSE(g_file_test(savedPath("plivar_0.3.0.deb").c_str(), G_FILE_TEST_EXISTS));
}

// A port of 127.0.0.1 that refuses every connection for the life of the
// object: bound, so that no other process (another test's server) can take
// it, and never listening.
class RefusingPort {
public:
    // Binds to port 0, which lets the system choose a free port, and reads the chosen number back
    // with getsockname(). As listen() is not called, connections to it are refused.
    RefusingPort()
    {
        socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // The chain stops at the first failing call, so bind() is not tried on a failed socket.
        // The failure is recorded with ADD_FAILURE because the ASSERT macros return from the
        // function, which a constructor does not allow.
        if (socket_ < 0 || ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
            || ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            ADD_FAILURE() << "no port to refuse connections on";
        // The port comes back in network byte order.
        port_ = ntohs(address.sin_port);
    }
    ~RefusingPort()
    {
        // A failed socket() leaves -1, which is not a descriptor to close.
        if (socket_ >= 0)
            ::close(socket_);
    }
    // Not copyable, because two objects would close the same descriptor.
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;

    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

private:
    int socket_ = -1;
    int port_ = 0;
};

TEST_F(FeedUpdaterTest, AnUnreachableFeedIsReportedWithoutHoldingTheLoop)
{
    // Lives for the whole test, so the port stays taken until the check has ended.
    const RefusingPort refusing;
    const auto unreachable = refusing.url("/feed.json");
    FeedUpdater updater({unreachable, publisher.publicKeyBase64()}, false, dependencies());
    // Counts the changes of canCheckForUpdates(). One check causes two: it turns false at the
    // start and true at the end.
    int changes = 0;
    bool loopTurned = false;
    std::optional<bool> loopTurnedBeforeTheEnd;
    // At the second change, the end of the check, this keeps a copy of the flag. Reading the flag
    // after the wait would not tell whether the other work ran during the check or after it.
    updater.canCheckForUpdatesChanged().connect([&] {
        if (++changes == 2)
            loopTurnedBeforeTheEnd = loopTurned;
    });

    // Other work waiting on the loop runs while the check is under way. At
    // the priority of the check's own I/O: an idle-priority source runs only
    // when the loop has nothing else to do, which a connection refused at
    // once may never leave it before the check ends.
    g_idle_add_full(
        G_PRIORITY_DEFAULT, [](gpointer flag) { *static_cast<bool*>(flag) = true; return G_SOURCE_REMOVE; },
        &loopTurned, nullptr);
    // The check returns at once.
    updater.checkForUpdates();
    // The call has returned without the loop having turned, and the updater already reports itself
    // busy, with one change signalled.
    EXPECT_FALSE(updater.canCheckForUpdates());
    EXPECT_EQ(changes, 1);
    updater.checkForUpdates(); // a second press while one runs does nothing
    ASSERT_TRUE(view_test::iterateUntil([&] { return updater.canCheckForUpdates(); }));
    EXPECT_EQ(loopTurnedBeforeTheEnd, std::optional(true));
    // Still one start and one end, so the second press neither started another check nor queued
    // one for later.
    EXPECT_EQ(changes, 2);
    ASSERT_EQ(dialogs->errors.size(), 1u);
    // Matches only the beginning, since the text after the colon is the transport's own reason.
    EXPECT_THAT(dialogs->errors[0], HasSubstr("Plivar could not reach the update feed at " + unreachable + ": "));
}

TEST_F(FeedUpdaterTest, ReportsAFeedItCannotUse)
{
    struct Case {
        const char* label;
        std::string url;
        std::optional<std::string> body; // served at the address; none: not served (404)
        std::string message;
    };
    const Case cases[] = {
        {"not found", server.url("/missing.json"), std::nullopt,
         "Plivar could not fetch the update feed: " + server.url("/missing.json")
             + " answered with HTTP status 404."},
        {"not JSON", server.url("/feed.json"), "<rss/>",
         "The update feed at " + server.url("/feed.json") + " is not valid: "},
        {"a release without a signature", server.url("/feed.json"),
         R"({"updates": [{"version": "1.0", "url": "https://example.org/p.deb"}]})",
         "The update feed at " + server.url("/feed.json") + " is not valid: updates[0].signature: "},
        {"plain HTTP from elsewhere", "http://updates.example.org/feed.json", std::nullopt,
         "Plivar fetches the update feed only over HTTPS, and \"http://updates.example.org/feed.json\" is not an "
         "https:// address."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        dialogs->errors.clear();
        // Removes the feed of the previous row, so a row without a body cannot find an old one.
        server.pages.erase("/feed.json");
        if (c.body)
            server.pages["/feed.json"] = *c.body;
        FeedUpdater updater({c.url, publisher.publicKeyBase64()}, false, dependencies());
        check(updater);
        ASSERT_EQ(dialogs->errors.size(), 1u);
        // Compares the start only, because some messages go on with details from the JSON decoder.
        EXPECT_THAT(dialogs->errors[0], testing::StartsWith(c.message));
        EXPECT_TRUE(dialogs->offers.empty());
    }
}

TEST_F(FeedUpdaterTest, AutomaticChecksRunAtStartAndDailyAndRespectASkippedVersion)
{
    publish({{"0.3.0", "package three"}});
    ManualClock clock;
    // Puts the manual clock in place before any updater exists. Being declared earlier, both clock
    // objects also outlive the updaters, which depend on them for the daily schedule.
    ScopedClock useClock(clock);
    {
        // This updater only writes the switch to the preferences file. It is destroyed at the end
        // of the block, before the loop turns, so the offers below come from the next updater.
        auto updater = makeUpdater();
        updater->setAutomaticallyChecksForUpdates(true);
        EXPECT_TRUE(updater->automaticallyChecksForUpdates());
    }
    // Waits until exactly this many offers were recorded in all.
    const auto offered = [&](std::size_t count) {
        return view_test::iterateUntil([&] { return dialogs->offers.size() == count; });
    };

    // The switch is kept; starting checks at once.
    dialogs->choice = UpdatePresenting::Choice::skipThisVersion;
    // Made as the starting updater, so it reads the stored switch and checks without being asked.
    auto updater = makeUpdater(true);
    EXPECT_TRUE(updater->automaticallyChecksForUpdates());
    ASSERT_TRUE(offered(1));
    // The offer is shown while the check is still running, so its end is awaited before the clock
    // moves on.
    ASSERT_TRUE(view_test::iterateUntil([&] { return updater->canCheckForUpdates(); }));

    // The skipped version is not offered by the next day's check, a newer one is.
    clock.advance(FeedUpdater::checkInterval);
    // Waits for the start first. The updater is idle right after the clock moves, so waiting only
    // for idle would succeed before the daily check had begun.
    ASSERT_TRUE(view_test::iterateUntil([&] { return !updater->canCheckForUpdates(); }));
    ASSERT_TRUE(view_test::iterateUntil([&] { return updater->canCheckForUpdates(); }));
    // The check ran, but 0.3.0 was skipped by the user, so the count stays at one.
    EXPECT_EQ(dialogs->offers.size(), 1u);
    publish({{"0.3.0", "package three"}, {"0.4.0", "package four"}});
    clock.advance(FeedUpdater::checkInterval);
    // Skipping 0.3.0 does not hide 0.4.0. The scripted choice is unchanged, so 0.4.0 is skipped as
    // well.
    ASSERT_TRUE(offered(2));
    // Asking explicitly offers a skipped version again.
    ASSERT_TRUE(view_test::iterateUntil([&] { return updater->canCheckForUpdates(); }));
    // Goes back to listing only 0.3.0, the version skipped first. The explicit check must offer it
    // although it was skipped.
    publish({{"0.3.0", "package three"}});
    dialogs->choice = UpdatePresenting::Choice::remindMeLater;
    check(*updater);
    EXPECT_THAT(offeredVersions(), ElementsAre("0.3.0", "0.4.0", "0.3.0"));

    // Switched off, the schedule stops; an automatic check never reports
    // what it could not do.
    updater->setAutomaticallyChecksForUpdates(false);
    // With the feed gone, any check from here on fails, which makes the silence checked at the end
    // mean something.
    server.pages.erase("/feed.json");
    // Three intervals pass while the switch is off. The updater stays idle and no offer is added.
    clock.advance(FeedUpdater::checkInterval * 3);
    runPendingEvents();
    EXPECT_TRUE(updater->canCheckForUpdates());
    EXPECT_EQ(dialogs->offers.size(), 3u);
    // Switching on starts a check without the clock moving, which the wait for the busy state
    // confirms.
    updater->setAutomaticallyChecksForUpdates(true);
    ASSERT_TRUE(view_test::iterateUntil([&] { return !updater->canCheckForUpdates(); }));
    ASSERT_TRUE(view_test::iterateUntil([&] { return updater->canCheckForUpdates(); }));
    // The last check met a feed that is not there and still showed no error, because nobody had
    // asked for it.
    EXPECT_TRUE(dialogs->errors.empty());
}

TEST_F(FeedUpdaterTest, AutomaticDownloadSavesTheVerifiedPackageBeforeOffering)
{
    publish({{"0.3.0", "package three", "Notes."}});
    {
        // Stores both switches through one updater so that the next one starts with them already
        // on.
        auto updater = makeUpdater();
        updater->setAutomaticallyChecksForUpdates(true);
        updater->setAutomaticallyDownloadsUpdates(true);
    }
    dialogs->choice = UpdatePresenting::Choice::download; // "Open with Installer"
    auto updater = makeUpdater(true);
    // Opening is the last step of this path, so once it is seen the offer and the saved file can
    // be examined.
    ASSERT_TRUE(view_test::iterateUntil([&] { return !opener->opened.empty(); }));
    const auto path = savedPath("plivar_0.3.0.deb");
    ASSERT_EQ(dialogs->offers.size(), 1u);
    // The offer already carries the path, so the package had been saved before the question was
    // asked.
    EXPECT_EQ(dialogs->offers[0], (UpdatePresenting::Offer {"0.3.0", "0.2.0", "Notes.", path}));
    EXPECT_EQ(readTextFile(path), "package three");
    EXPECT_THAT(opener->opened, ElementsAre("file://" + path));
    // The package was there before the offer, so accepting leads straight to the opener without
    // the dialog for a finished download.
    EXPECT_TRUE(dialogs->downloads.empty());
    EXPECT_TRUE(dialogs->errors.empty());
}

TEST_F(FeedUpdaterTest, AFailedAutomaticDownloadStillOffersTheReleaseAndNeverOpensAProgram)
{
    // A signature from the stranger's key makes the automatic download fail while the feed itself
    // stays valid.
    publish({{"0.3.0", "package", "", &stranger}});
    {
        auto updater = makeUpdater();
        updater->setAutomaticallyChecksForUpdates(true);
        updater->setAutomaticallyDownloadsUpdates(true);
    }
    dialogs->choice = UpdatePresenting::Choice::download;
    auto updater = makeUpdater(true);
    // With download chosen in the dialog, the refusal is shown as an error even though the check
    // was automatic.
    ASSERT_TRUE(view_test::iterateUntil([&] { return !dialogs->errors.empty(); }));
    ASSERT_EQ(dialogs->offers.size(), 1u);
    // The release is offered without a path, because no package passed the signature check.
    EXPECT_EQ(dialogs->offers[0].downloadedPath, std::nullopt);
    EXPECT_THAT(dialogs->errors[0], HasSubstr("its signature does not match"));
    // The updater must be idle before check() below, as a request made during a running check is
    // ignored.
    ASSERT_TRUE(view_test::iterateUntil([&] { return updater->canCheckForUpdates(); }));

    // A signed file that is a program is saved but never handed to anything.
    dialogs->errors.clear();
    const std::string script = "#!/bin/sh\necho hello\n";
    server.pages["/packages/install.sh"] = script;
    // Built by hand because publish() names its packages "plivar_<version>.deb". The doubled
    // braces matter: the inner pair makes an object from the key and value pairs, the outer one an
    // array with that single release.
    server.pages["/feed.json"] = Json {{"updates", {{{"version", "0.3.0"},
                                                     {"url", server.url("/packages/install.sh")},
                                                     {"signature", publisher.sign(script)}}}}}
                                     .dump();
    dialogs->openDownloaded = true;
    check(*updater);
    EXPECT_EQ(readTextFile(savedPath("install.sh")), script);
    // openDownloaded is true and the signature matches, so it is the kind of file that keeps it
    // from being opened.
    EXPECT_TRUE(opener->opened.empty());
    ASSERT_EQ(dialogs->errors.size(), 1u);
    EXPECT_THAT(dialogs->errors[0], HasSubstr("is not a Debian package, so Plivar does not open it"));
    // The file is shown in the file manager instead, so the user can still find it.
    EXPECT_THAT(revealed, ElementsAre(savedPath("install.sh")));
}

// Only the package type the build is published as goes to the installer:
// anything else the feed lists is saved and shown, never opened. A name
// that cannot be a file name of its own is replaced.
TEST_F(FeedUpdaterTest, OnlyADebianPackageIsOpenedAndOddNamesAreNotUsed)
{
    struct Case {
        const char* label;
        std::string path; // served here, and the url's path
        std::string bytes;
        // The file name expected in the download folder, which differs from the url's when that
        // one cannot be used.
        std::string savedName;
        bool opened;
    };
    // All rows are correctly signed, so the signature never decides the result. "%0A" decodes to a
    // newline, and 300 letters exceed the 255 bytes Linux file systems commonly allow for a name;
    // both fall back to "plivar-0.3.0.deb", made from the version.
    const Case cases[] = {
        {"a Java archive", "/packages/plivar.jar", std::string("PK\x03\x04", 4) + "META-INF/MANIFEST.MF", "plivar.jar",
         false},
        {"a Windows program", "/packages/plivar.exe", "MZ\x90 This program cannot be run in DOS mode.", "plivar.exe",
         false},
        // A name made from the version is a Debian package's: the installer gets it.
        {"a newline in the name", "/packages/plivar%0A.deb", "!<arch>\ndebian-binary   ", "plivar-0.3.0.deb", true},
        {"a name too long to number", "/packages/" + std::string(300, 'p') + ".deb", "!<arch>\ndebian-binary   ",
         "plivar-0.3.0.deb", true},
        {"a Debian package", "/packages/plivar_0.3.0_amd64.deb", "!<arch>\ndebian-binary   ", "plivar_0.3.0_amd64.deb",
         true},
    };
    dialogs->choice = UpdatePresenting::Choice::download;
    dialogs->openDownloaded = true;
    auto updater = makeUpdater();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The server looks pages up by the decoded path.
        char* decodedPath = g_uri_unescape_string(c.path.c_str(), nullptr);
        // For the row with "%0A" the page's key contains a real newline, while the feed below
        // keeps the escaped form in its url.
        server.pages[decodedPath] = c.bytes;
        g_free(decodedPath);
        server.pages["/feed.json"] = Json {{"updates", {{{"version", "0.3.0"},
                                                         {"url", server.url(c.path)},
                                                         {"signature", publisher.sign(c.bytes)}}}}}
                                         .dump();
        // One updater serves all rows, so the records of the previous row are cleared before each
        // check.
        dialogs->errors.clear();
        opener->opened.clear();
        revealed.clear();
        check(*updater);
        const auto path = savedPath(c.savedName);
        // A missing file is most likely explained by an error the updater showed, so those are
        // printed with the failure.
        ASSERT_TRUE(g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) << testing::PrintToString(dialogs->errors);
        EXPECT_EQ(readTextFile(path), c.bytes);
        if (c.opened) {
            EXPECT_THAT(opener->opened, ElementsAre("file://" + path));
            EXPECT_THAT(dialogs->errors, ElementsAre());
        } else {
            EXPECT_TRUE(opener->opened.empty());
            // A file that is not opened must be revealed, with one error that gives the reason.
            EXPECT_THAT(revealed, ElementsAre(path));
            ASSERT_EQ(dialogs->errors.size(), 1u);
            EXPECT_THAT(dialogs->errors[0], HasSubstr("is not a Debian package, so Plivar does not open it"));
        }
        // Two rows save under "plivar-0.3.0.deb". Removing the file means the existence test of
        // the second one proves its own download and not the one before.
        g_unlink(path.c_str());
    }
}

// Every address on the way to the feed or a package is held to the rule
// the first one is: a redirect elsewhere over plain HTTP is refused before
// anything is sent there.
TEST_F(FeedUpdaterTest, RedirectsAreFollowedOnlyToAddressesTheRuleAllows)
{
    publish({{"0.3.0", "package three"}});
    // A relative target, which has to be resolved against the address that sent it.
    server.redirects["/moved.json"] = "/feed.json";
    server.redirects["/away.json"] = "http://updates.invalid/feed.json";
    // The two addresses point to each other, one with a full address and one with a path, so
    // following them would not end without a limit.
    server.redirects["/loop-a.json"] = server.url("/loop-b.json");
    server.redirects["/loop-b.json"] = "/loop-a.json";

    struct Case {
        const char* label;
        std::string path;
        std::string error; // empty: the release is offered
    };
    // The errors name the address that was asked for, and the refused redirect also names its
    // target, so the user can tell which of the two is wrong. The loop is given up after 5
    // redirects.
    const Case cases[] = {
        {"to the same server", "/moved.json", ""},
        {"to plain HTTP elsewhere", "/away.json",
         "Plivar fetches the update feed only over HTTPS, and " + server.url("/away.json")
             + " redirected to \"http://updates.invalid/feed.json\", which is not an https:// address."},
        {"in a loop", "/loop-a.json",
         "Plivar could not fetch the update feed: " + server.url("/loop-a.json") + " redirected more than 5 times."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        dialogs->offers.clear();
        dialogs->errors.clear();
        FeedUpdater updater({server.url(c.path), publisher.publicKeyBase64()}, false, dependencies());
        // The same kind of updater is used for each row; only the path it starts from differs.
        check(updater);
        if (c.error.empty()) {
            EXPECT_THAT(offeredVersions(), ElementsAre("0.3.0"));
            EXPECT_THAT(dialogs->errors, ElementsAre());
        } else {
            EXPECT_TRUE(dialogs->offers.empty());
            // The whole text is compared, which also shows that there is exactly one error.
            EXPECT_THAT(dialogs->errors, ElementsAre(c.error));
        }
    }

    // A package's download is held to the same rule.
    server.redirects["/packages/plivar_0.3.0.deb"] = "http://downloads.invalid/plivar_0.3.0.deb";
    dialogs->errors.clear();
    dialogs->choice = UpdatePresenting::Choice::download;
    // The feed is read from its normal address here, so the release is offered and only the
    // package request meets the redirect.
    auto updater = makeUpdater();
    check(*updater);
    ASSERT_EQ(dialogs->errors.size(), 1u);
    EXPECT_THAT(dialogs->errors[0], HasSubstr("redirected to \"http://downloads.invalid/plivar_0.3.0.deb\""));
    // The feed's signature fits the original package, but the download stops at the redirect, so
    // nothing may be saved.
    EXPECT_FALSE(g_file_test(savedPath("plivar_0.3.0.deb").c_str(), G_FILE_TEST_EXISTS));
}

// What a feed sends is bounded: its size, the time it may take however
// slowly it trickles, the notes a dialog shows, and a package's size.
TEST_F(FeedUpdaterTest, AFeedOrPackageCannotGrowOrLastWithoutBound)
{
    // A feed larger than the limit is refused, not read into memory.
    publish({{"0.3.0", "package", std::string(FeedUpdater::maxFeedSize, 'n')}});
    auto updater = makeUpdater();
    check(*updater);
    // The notes alone are as large as the limit, so the JSON around them takes the feed over it.
    EXPECT_THAT(dialogs->errors, ElementsAre("Plivar refused the update feed from " + feedURL()
                                             + ": it is larger than 4 MiB."));
    EXPECT_TRUE(dialogs->offers.empty());

    // Notes within it are cut to what a dialog can show, at a character's end.
    const std::string notes = "é" + std::string(FeedUpdater::maxNotesSize, 'n');
    publish({{"0.3.0", "package", notes}});
    dialogs->errors.clear();
    check(*updater);
    ASSERT_EQ(dialogs->offers.size(), 1u);
    // Taken by reference, so it must be used before the offers are changed again.
    const auto& shown = dialogs->offers[0].notes;
    // "é" takes two bytes in UTF-8, so the notes are two bytes over the limit. The cut keeps "é"
    // and maxNotesSize - 2 letters, exactly maxNotesSize bytes, and the ellipsis is added on top
    // of that.
    EXPECT_EQ(shown, notes.substr(0, FeedUpdater::maxNotesSize) + "…");
    EXPECT_TRUE(g_utf8_validate(shown.data(), static_cast<gssize>(shown.size()), nullptr));
    // Here the last "é" begins at byte maxNotesSize, since 2 + (maxNotesSize - 2) bytes come
    // before it. It is dropped whole and the ellipsis takes its place.
    EXPECT_EQ(FeedUpdater::shortenedNotes("é" + std::string(FeedUpdater::maxNotesSize - 2, 'n') + "é"),
              "é" + std::string(FeedUpdater::maxNotesSize - 2, 'n') + "…")
        << "a character is never split";

    // A package larger or smaller than the size the feed states is refused.
    dialogs->choice = UpdatePresenting::Choice::download;
    // The package has 12 bytes. A stated 3 is exceeded during the download, while a stated 30 is
    // not reached, and each gives its own message.
    for (const std::int64_t stated : {3, 30}) {
        SCOPED_TRACE(stated);
        publish({{"0.3.0", "twelve bytes"}});
        // publish() writes no length, so the served feed is parsed, extended and stored again in
        // each round.
        auto feed = Json::parse(server.pages["/feed.json"]);
        feed["updates"][0]["length"] = stated;
        server.pages["/feed.json"] = feed.dump();
        dialogs->errors.clear();
        check(*updater);
        ASSERT_EQ(dialogs->errors.size(), 1u);
        EXPECT_THAT(dialogs->errors[0],
                    HasSubstr(stated < 12 ? "it is larger than 3 bytes" : "it is 12 bytes long, and the feed says 30"));
        EXPECT_FALSE(g_file_test(savedPath("plivar_0.3.0.deb").c_str(), G_FILE_TEST_EXISTS));
    }

    // A feed that never finishes ends the check at its deadline; the next
    // check can start at once.
    server.trickledPath = "/feed.json";
    auto dependenciesWithDeadline = dependencies();
    // A short deadline, so the test waits about a second for an answer that does not complete.
    dependenciesWithDeadline.feedDeadline = 1s;
    FeedUpdater trickled({feedURL(), publisher.publicKeyBase64()}, false, std::move(dependenciesWithDeadline));
    dialogs->errors.clear();
    check(trickled);
    // The trickling server does answer, so the error names the time limit and not a failed
    // connection.
    EXPECT_THAT(dialogs->errors, ElementsAre("Plivar could not reach the update feed at " + feedURL()
                                             + ": the answer did not arrive in full within 1 seconds."));
    EXPECT_TRUE(trickled.canCheckForUpdates());
}

TEST_F(FeedUpdaterTest, TheStoreFollowsTheUpdaterOfABuildConfiguredThroughTheEnvironment)
{
    publish({{"0.3.0", "package"}});
    // The blank and the newline around the address imitate a carelessly set variable. They must be
    // trimmed, as the status message below shows the bare address.
    const auto bundle = AppUpdateStore::BundleInfo::main(
        {{"PLIVAR_UPDATE_FEED_URL", " " + feedURL() + "\n"}, {"PLIVAR_UPDATE_PUBLIC_KEY", publisher.publicKeyBase64()}});
    // The store gets its updater from this factory, so the real updater runs with the fixture's
    // dialogs, opener and folders.
    AppUpdateStore store(bundle, true, [this](const Updating::FeedSettings& settings, bool starting) {
        return std::make_unique<FeedUpdater>(settings, starting, dependencies());
    });
    EXPECT_TRUE(store.isConfigured());
    EXPECT_EQ(store.statusMessage(), "Updates come from " + feedURL() + ".");
    EXPECT_FALSE(store.automaticallyChecksForUpdates());

    store.checkForUpdates();
    // Waits until the store shows the check as running and then until it shows the end. Waiting
    // only for the end could succeed before the store had followed the updater.
    ASSERT_TRUE(view_test::iterateUntil([&] { return !store.canCheckForUpdates(); }));
    ASSERT_TRUE(view_test::iterateUntil([&] { return store.canCheckForUpdates(); }));
    EXPECT_THAT(offeredVersions(), ElementsAre("0.3.0"));

    // The switches persist through the updater.
    store.setAutomaticallyDownloadsUpdates(true);
    // Reads through a separate preferences object on the same file, so the value must have reached
    // the disk and not just the store's memory.
    EXPECT_EQ(JsonPreferencesFile(config.filePath("preferences.json")).value("automaticallyDownloadsUpdates"),
              Json(true));
}

} // namespace
} // namespace plivar
