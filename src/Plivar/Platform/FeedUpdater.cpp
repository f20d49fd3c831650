/*
 * Looks for a newer release in the update feed, offers it, and delivers the package once its
 * length and signature have been checked. Both the user's request and the schedule go through
 * beginCheck to performCheck, which fetches the feed, picks an item and hands it to
 * offerAndDeliver; from there downloadVerified, savePackage and openPackage follow in that order.
 * checking_ covers the whole run, open dialogs included, and keeps a second check from starting.
 * Problems travel up as UpdateError and end in a dialog when the user asked, or in the log when
 * the check was automatic.
 */
#include "Plivar/Platform/FeedUpdater.hpp"

#include "Plivar/Canvas/URLComponents.hpp"
#include "Plivar/Interfaces/ExternalURLOpening.hpp"
#include "Plivar/Interfaces/HttpTransporting.hpp"
#include "Plivar/Models/SoftwareVersion.hpp"
#include "Plivar/Models/UpdateFeed.hpp"
#include "Plivar/Platform/SoupHttpTransport.hpp"
#include "Plivar/Platform/UpdateDialogs.hpp"
#include "Plivar/Platform/UpdateSignature.hpp"
#include "Plivar/Platform/WorkspaceURLOpener.hpp"
#include "Plivar/Services/EditorLauncher.hpp"
#include "Support/AtomicFile.hpp"
#include "Support/Strings.hpp"

#include <gio/gio.h>
#include <glib.h>

#include <sys/stat.h>

#include <algorithm>

namespace plivar {

namespace {

constexpr std::string_view automaticallyChecksKey = "automaticallyChecksForUpdates";
constexpr std::string_view automaticallyDownloadsKey = "automaticallyDownloadsUpdates";
constexpr std::string_view skippedVersionKey = "skippedUpdateVersion";

// A missing key or a value that is not a boolean counts as false, so automatic checks and
// downloads stay off until true has been stored.
bool storedFlag(const JsonPreferencesFile& preferences, std::string_view key)
{
    const auto value = preferences.value(key);
    return value && value->is_boolean() && value->get<bool>();
}

// The file name the package is saved under: the address's last path
// segment, decoded, when it is a plain name short enough to number; else one
// made from the version.
std::string packageFileName(const UpdateFeedItem& item)
{
    // Leaves room below the file system's 255 bytes for " (99)".
    constexpr std::size_t maxNameSize = 200;
    // The installer is found by the file's type, which the desktop reads from its name.
    const std::string fallback = "plivar-" + item.version + ".deb";
    const auto components = URLComponents::parse(item.url);
    if (!components)
        return fallback;
    const auto slash = components->path.rfind('/');
    // A path of "/files/plivar.deb" gives "plivar.deb"; one that ends in a slash gives an empty
    // segment and so the fallback name.
    const auto segment = components->path.substr(slash == std::string::npos ? 0 : slash + 1);
    // The "/" argument makes an encoded slash (%2F) fail the decoding, so a decoded name cannot
    // point into another directory. A failure becomes an empty name and leads to the fallback.
    char* decoded = g_uri_unescape_string(segment.c_str(), "/");
    std::string name = decoded ? decoded : "";
    g_free(decoded);
    const bool plain = std::none_of(name.begin(), name.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; })
        && g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr);
    // The leading dot rules out hidden files as well as "." and "..". The size is counted in
    // bytes, as the file system does.
    if (name.empty() || name.front() == '.' || !plain || name.size() > maxNameSize)
        return fallback;
    return name;
}

// Other 3xx statuses, such as 304, are not followed and end as an error in fetch's status check.
bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// `reference` (a Location header) read against the address that sent it.
std::optional<std::string> resolvedAddress(const std::string& base, const std::string& reference)
{
    GError* error = nullptr;
    // A relative reference replaces the last part of the base path: "b.deb" against "/a/feed.json"
    // gives "/a/b.deb". An absolute one replaces the whole address.
    char* resolved = g_uri_resolve_relative(base.c_str(), reference.c_str(), G_URI_FLAGS_NONE, &error);
    if (!resolved) {
        g_error_free(error);
        return std::nullopt;
    }
    std::string address = resolved;
    g_free(resolved);
    return address;
}

std::string sizeInWords(std::size_t bytes)
{
    // Only exact multiples are given in MiB, so a limit is never rounded: 52428800 becomes "50
    // MiB", 1500000 stays "1500000 bytes".
    if (bytes >= 1024 * 1024 && bytes % (1024 * 1024) == 0)
        return std::to_string(bytes / (1024 * 1024)) + " MiB";
    return std::to_string(bytes) + " bytes";
}

// "name (2).deb" for the second file called "name.deb".
std::string numberedFileName(const std::string& name, int number)
{
    const auto dot = name.rfind('.');
    const auto suffix = " (" + std::to_string(number) + ")";
    // A name without a dot, or with only a leading one, has no extension to keep last, so the
    // number goes at the end. Otherwise it goes before the last dot: "a.tar.gz" becomes "a.tar
    // (2).gz".
    if (dot == std::string::npos || dot == 0)
        return name + suffix;
    return name.substr(0, dot) + suffix + name.substr(dot);
}

bool holdsExactly(const std::string& path, const std::string& bytes)
{
    try {
        return readTextFileIfPresent(path) == std::optional(bytes);
    } catch (const std::system_error&) {
        // A file that cannot be read counts as different, so savePackage goes on to create its
        // own.
        return false;
    }
}

std::string contentTypeOf(const std::string& path)
{
    GFile* file = g_file_new_for_path(path.c_str());
    GFileInfo* info = g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE, G_FILE_QUERY_INFO_NONE, nullptr,
                                        nullptr);
    std::string type;
    // When the query fails the type stays empty, which openPackage treats as not being a package.
    if (info) {
        if (const char* found = g_file_info_get_content_type(info))
            type = found;
        g_object_unref(info);
    }
    g_object_unref(file);
    return type;
}

} // namespace

// Members are initialised in the order the class declares them, so dependencies_ has to be
// declared before the two flags that read its preferences.
FeedUpdater::FeedUpdater(Updating::FeedSettings settings, bool startingUpdater, Dependencies dependencies)
    : settings_(std::move(settings))
    , dependencies_(std::move(dependencies))
    , automaticallyChecks_(storedFlag(dependencies_.preferences, automaticallyChecksKey))
    , automaticallyDownloads_(storedFlag(dependencies_.preferences, automaticallyDownloadsKey))
{
    if (startingUpdater)
        start();
}

FeedUpdater::~FeedUpdater() = default;

UpdaterFactory FeedUpdater::factory(std::string currentVersion)
{
    // The version is captured by copy, so the returned function can be called long after factory()
    // has ended; each call builds a fresh set of dependencies.
    return [currentVersion](const Updating::FeedSettings& settings, bool startingUpdater) {
        return std::make_unique<FeedUpdater>(settings, startingUpdater,
                                             Dependencies {
                                                 .http = std::make_shared<SoupHttpTransport>(),
                                                 .presenter = std::make_shared<UpdateDialogs>(),
                                                 .opener = std::make_shared<WorkspaceURLOpener>(),
                                                 .preferences = JsonPreferencesFile::standard(),
                                                 .downloadsDirectory = defaultDownloadsDirectory(),
                                                 .currentVersion = currentVersion,
                                                 .revealInFileManager = EditorLauncher::systemOperations(
                                                                            std::make_shared<WorkspaceURLOpener>())
                                                                            .revealInFileManager,
                                             });
    };
}

std::string FeedUpdater::shortenedNotes(std::string notes)
{
    if (notes.size() <= maxNotesSize)
        return notes;
    std::size_t cut = maxNotesSize;
    // Steps back over UTF-8 continuation bytes (binary 10xxxxxx) so that no character is split. If
    // the limit falls on the second byte of a two-byte letter, the cut moves back by one and the
    // whole letter is dropped. The ellipsis is added on top of maxNotesSize.
    while (cut > 0 && (static_cast<unsigned char>(notes[cut]) & 0xC0) == 0x80)
        --cut;
    notes.resize(cut);
    return notes + "…";
}

std::string FeedUpdater::defaultDownloadsDirectory()
{
    // GLib returns null when no download folder is configured, and the home directory's
    // "Downloads" is used instead.
    if (const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD))
        return downloads;
    return std::string(g_get_home_dir()) + "/Downloads";
}

void FeedUpdater::start()
{
    // Set even when automatic checks are off, so that switching them on later starts the schedule.
    started_ = true;
    if (automaticallyChecks_)
        schedule_.start(runSchedule());
}

void FeedUpdater::setAutomaticallyChecksForUpdates(bool value)
{
    // Without this, setting the same value again would restart the schedule, which begins with a
    // check.
    if (automaticallyChecks_ == value)
        return;
    automaticallyChecks_ = value;
    dependencies_.preferences.setValue(automaticallyChecksKey, value);
    // Before start() only the preference changes; start() then reads the flag.
    if (!started_)
        return;
    // Cancelling ends only the waiting loop; a check already under way belongs to check_ and
    // continues.
    if (value)
        schedule_.start(runSchedule());
    else
        schedule_.cancel();
}

void FeedUpdater::setAutomaticallyDownloadsUpdates(bool value)
{
    if (automaticallyDownloads_ == value)
        return;
    automaticallyDownloads_ = value;
    dependencies_.preferences.setValue(automaticallyDownloadsKey, value);
}

void FeedUpdater::checkForUpdates()
{
    // A request made while another check is open is dropped, not queued, and does not turn an
    // automatic check into one the user asked for.
    if (!checking_)
        beginCheck(true);
}

Task<void> FeedUpdater::runSchedule()
{
    while (true) {
        // A check still open (its dialog waiting for the user) counts as
        // this turn's.
        if (!checking_)
            beginCheck(false);
        // beginCheck does not wait for the check, so the interval runs from its start, not from
        // its end.
        co_await sleepFor(checkInterval);
    }
}

void FeedUpdater::beginCheck(bool userInitiated)
{
    setChecking(true);
    check_.start(performCheck(userInitiated));
}

Task<void> FeedUpdater::performCheck(bool userInitiated)
{
    // The message is kept for later because co_await is not allowed inside a catch handler, and
    // the exception is gone once the handler ends.
    std::optional<std::string> failure;
    try {
        const auto current = SoftwareVersion::parse(dependencies_.currentVersion);
        if (!current)
            throw UpdateError("This build's version (\"" + dependencies_.currentVersion
                              + "\") is not a version number, so no release can be compared with it.");
        // Named, not temporaries in the await (see fetch).
        std::string feedURL = settings_.feedURL;
        std::string what = "the update feed";
        const auto text = co_await fetch(std::move(feedURL), std::move(what), {dependencies_.feedDeadline, maxFeedSize});
        UpdateFeed feed;
        try {
            feed = decodeJsonText<UpdateFeed>(text);
        } catch (const DecodingError& error) {
            // A broken feed becomes an UpdateError that names the feed's address, and the outer
            // handler then treats it like any other failure.
            throw UpdateError("The update feed at " + settings_.feedURL + " is not valid: " + error.what() + ".");
        }
        const auto item = feed.newestAfter(*current);
        if (!item) {
            // An automatic check that finds nothing newer ends silently.
            if (userInitiated)
                co_await dependencies_.presenter->presentUpToDate(dependencies_.currentVersion);
        } else if (userInitiated
                   || dependencies_.preferences.stringValue(skippedVersionKey) != std::optional(item->version)) {
            // A skipped version holds back only automatic checks; when the user asks, it is
            // offered again. The stored text must equal the item's version exactly, so a later
            // release is offered as usual.
            co_await offerAndDeliver(*item, userInitiated);
        }
    } catch (const TaskCancelled&) {
        // Caught ahead of the general handler, so a cancelled check is not reported as a failure.
        throw;
    } catch (const std::exception& error) {
        failure = error.what();
    }
    if (failure) {
        if (userInitiated)
            co_await dependencies_.presenter->presentUpdateError(*failure);
        else
            g_message("Automatic update check: %s", failure->c_str());
    }
    // Reached only after the dialogs above have been answered, so a new check becomes possible
    // once the user is done with this one.
    setChecking(false);
}

Task<void> FeedUpdater::offerAndDeliver(UpdateFeedItem item, bool userInitiated)
{
    UpdatePresenting::Offer offer {item.version, dependencies_.currentVersion, shortenedNotes(item.notes),
                                   std::nullopt};
    // With automatic downloads on, the package is fetched before the user is asked, and
    // downloadedPath tells the presenter that it is already there.
    if (!userInitiated && automaticallyDownloads_) {
        // A failed automatic download is not the user's to hear about yet:
        // the offer still stands, and Download tries again and says why.
        try {
            offer.downloadedPath = co_await downloadVerified(item);
        } catch (const UpdateError& error) {
            g_message("Automatic update download: %s", error.what());
        }
    }

    switch (co_await dependencies_.presenter->offerUpdate(offer)) {
    case UpdatePresenting::Choice::skipThisVersion:
        // performCheck compares this value with the feed's newest version on later automatic
        // checks.
        dependencies_.preferences.setValue(skippedVersionKey, item.version);
        co_return;
    case UpdatePresenting::Choice::remindMeLater:
        co_return;
    case UpdatePresenting::Choice::download:
        break;
    }

    // From here on the user has asked for the package: every failure is theirs to hear.
    std::optional<std::string> failure;
    std::string path;
    // A package downloaded ahead is opened as soon as the user accepts the offer. One fetched only
    // now is opened if presentDownloaded says so.
    bool open = offer.downloadedPath.has_value();
    try {
        if (offer.downloadedPath) {
            path = *offer.downloadedPath;
        } else {
            path = co_await downloadVerified(item);
            open = co_await dependencies_.presenter->presentDownloaded(item.version, path);
        }
    } catch (const UpdateError& error) {
        failure = error.what();
    }
    // openPackage returns a message instead of throwing, so it joins the same failure path as the
    // download.
    if (!failure && open)
        failure = openPackage(path);
    if (failure)
        co_await dependencies_.presenter->presentUpdateError(*failure);
}

Task<std::string> FeedUpdater::fetch(std::string url, std::string what, FetchLimits limits)
{
    // Redirects are followed here, not by the HTTP client, so that every
    // address on the way is held to the same rule before anything is sent to it.
    std::string address = url;
    for (int redirects = 0;; ++redirects) {
        const auto components = URLComponents::parse(address);
        // An address that cannot be parsed or has no scheme gives an empty string, which the next
        // test refuses. Lowercasing lets "HTTPS" pass, since schemes ignore case.
        const auto scheme = components && components->scheme ? lowercased(*components->scheme) : std::string();
        // Plain http is accepted only for a loopback host, and this holds for every redirect
        // target as well as for the first address.
        if (scheme != "https" && !(scheme == "http" && isLoopbackHost(components->host))) {
            if (address == url)
                throw UpdateError("Plivar fetches " + what + " only over HTTPS, and \"" + url
                                  + "\" is not an https:// address.");
            throw UpdateError("Plivar fetches " + what + " only over HTTPS, and " + url + " redirected to \""
                              + address + "\", which is not an https:// address.");
        }

        // Named, not a temporary in the await: GCC 12 frees a temporary argument
        // of an awaited coroutine twice.
        HttpRequest request {.url = address,
                             .timeout = requestTimeout,
                             .followsRedirects = false,
                             .deadline = limits.deadline,
                             .maxBodySize = limits.maxSize};
        HttpResponse response;
        try {
            response = co_await dependencies_.http->send(std::move(request));
        } catch (const URLError&) {
            throw UpdateError("Plivar could not fetch " + what + ": \"" + address + "\" is not a usable address.");
        } catch (const GioError& error) {
            // A body above maxBodySize gets its own message with the limit in it, because "could
            // not reach" would mislead.
            if (error.matches(G_IO_ERROR, G_IO_ERROR_MESSAGE_TOO_LARGE))
                throw UpdateError("Plivar refused " + what + " from " + address + ": it is larger than "
                                  + sizeInWords(limits.maxSize) + ".");
            throw UpdateError("Plivar could not reach " + what + " at " + address + ": " + error.what() + ".");
        }
        if (isRedirect(response.status)) {
            // A redirect without a Location header, or with one that cannot be resolved, ends the
            // fetch.
            const auto next = response.location ? resolvedAddress(address, *response.location) : std::nullopt;
            if (!next)
                throw UpdateError("Plivar could not fetch " + what + ": " + address
                                  + " redirected without a usable address.");
            // The counter starts at 0, so the limit counts redirects, not requests: with a limit
            // of 2, three requests are sent and a redirect from the third is refused.
            if (redirects == maxRedirects)
                throw UpdateError("Plivar could not fetch " + what + ": " + url + " redirected more than "
                                  + std::to_string(maxRedirects) + " times.");
            // The loop's next turn applies the scheme rule to this address before anything is sent
            // to it.
            address = *next;
            continue;
        }
        if (response.status < 200 || response.status > 299)
            throw UpdateError("Plivar could not fetch " + what + ": " + address + " answered with HTTP status "
                              + std::to_string(response.status) + ".");
        co_return std::move(response.body);
    }
}

Task<std::string> FeedUpdater::downloadVerified(const UpdateFeedItem& item)
{
    const UpdateFeedItem release = item; // the caller's may not outlive the download
    // The length in the feed is also the ceiling for the fetch. If it says 1000, a body of 1200
    // bytes is refused as too large by fetch, and one of 900 by the comparison below. Without a
    // length, maxPackageSize is the ceiling.
    const auto maxSize = release.length ? static_cast<std::size_t>(*release.length) : maxPackageSize;
    std::string url = release.url;
    std::string what = "version " + release.version;
    const auto bytes = co_await fetch(std::move(url), std::move(what), {packageDeadline, maxSize});
    const std::string refused = "Version " + release.version + " was refused and not saved: ";
    if (release.length && bytes.size() != static_cast<std::size_t>(*release.length))
        throw UpdateError(refused + "it is " + std::to_string(bytes.size()) + " bytes long, and the feed says "
                          + std::to_string(*release.length) + ".");
    // The signature is checked over the complete bytes and before savePackage, so a package that
    // fails here is not written to the downloads folder.
    switch (checkUpdateSignature(settings_.publicKey, bytes, release.signature)) {
    case UpdateSignatureCheck::valid:
        break;
    case UpdateSignatureCheck::mismatch:
        throw UpdateError(refused + "its signature does not match this build's public key, so it may not "
                                    "come from Plivar's publisher.");
    case UpdateSignatureCheck::malformedSignature:
        throw UpdateError(refused + "the feed's signature for it is not an Ed25519 signature in base64.");
    case UpdateSignatureCheck::malformedPublicKey:
        throw UpdateError(refused + "this build's update key is not an Ed25519 public key in base64, so no "
                                    "update can be verified.");
    }
    co_return savePackage(release, bytes);
}

std::string FeedUpdater::savePackage(const UpdateFeedItem& item, const std::string& bytes)
{
    const auto& directory = dependencies_.downloadsDirectory;
    // An existing folder counts as success; the mode applies only to folders created here.
    if (g_mkdir_with_parents(directory.c_str(), 0755) != 0)
        throw UpdateError("Version " + item.version + " was verified but could not be saved: the folder " + directory
                          + " could not be created.");
    const auto name = packageFileName(item);
    // Never replace anything under a name (a file of the user's, a link, the
    // file another window saves at the same moment); the same package again
    // is kept as it is, whoever saved it.
    for (int number = 1;; ++number) {
        // With different files already under "plivar.deb" and "plivar (2).deb", the third turn
        // tries "plivar (3).deb".
        const auto path = directory + "/" + (number == 1 ? name : numberedFileName(name, number));
        // Finding the same bytes returns the existing file, so downloading a release again does
        // not pile up numbered copies.
        if (holdsExactly(path, bytes))
            return path;
        try {
            // A false result moves on to the next number, while an exception, such as for a full
            // disk, ends the loop, since another name would not help.
            if (createFileExclusively(path, bytes))
                return path;
        } catch (const std::system_error& error) {
            throw UpdateError("Version " + item.version + " was verified but could not be saved: " + error.what()
                              + ".");
        }
        // Looks again because another window may have written the same package between the first
        // look and the attempt to create it.
        if (holdsExactly(path, bytes))
            return path;
    }
}

// Returns nullopt when the package was handed to the opener, otherwise the text to show the user.
std::optional<std::string> FeedUpdater::openPackage(const std::string& path)
{
    // The installer is the desktop's handler for the package's type; a file
    // of any other type would go to whatever opens that type (a Java runtime,
    // a Windows emulator), so it is only shown.
    const auto type = contentTypeOf(path);
    // An unknown type is treated as not being a package, while a subtype of the package type is
    // accepted. The std::string supplies the terminating NUL that the C function needs.
    if (type.empty() || !g_content_type_is_a(type.c_str(), std::string(packageContentType).c_str())) {
        if (dependencies_.revealInFileManager)
            dependencies_.revealInFileManager(path);
        return path + " is not a Debian package, so Plivar does not open it; it is shown in the file manager. "
                      "Install it yourself if you trust it.";
    }
    // The conversion escapes characters that a URI cannot hold, so the space in "plivar (2).deb"
    // becomes %20. It returns null for a path that is not absolute.
    char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    if (!uri)
        return "Plivar could not open " + path + ".";
    dependencies_.opener->openURL(uri);
    g_free(uri);
    return std::nullopt;
}

void FeedUpdater::setChecking(bool value)
{
    // Listeners hear only of real changes, and checking_ already has its new value when they are
    // called.
    if (checking_ == value)
        return;
    checking_ = value;
    canCheckForUpdatesChanged_.emit();
}

} // namespace plivar
