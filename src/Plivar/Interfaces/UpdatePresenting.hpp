#pragma once
// The updater's own dialogs. Each is shown over the application's window and
// answers through a Task the updater awaits on the main loop; cancelling the
// awaiting task closes the dialog, which counts as the mildest answer
// (remind me later, don't open).

#include "Support/Async.hpp"

#include <optional>
#include <string>

namespace plivar {

class UpdatePresenting {
public:
    UpdatePresenting() = default;
    UpdatePresenting(const UpdatePresenting&) = delete;
    UpdatePresenting& operator=(const UpdatePresenting&) = delete;
    virtual ~UpdatePresenting() = default;

    struct Offer {
        std::string version;        // the new release
        std::string currentVersion; // this build's
        std::string notes;          // the release notes, plain text; may be empty
        // Where the verified package already lies, when it was downloaded
        // automatically; the first answer then opens it instead.
        std::optional<std::string> downloadedPath;

        bool operator==(const Offer&) const = default;
    };

    enum class Choice {
        download, // or, for a package already downloaded, open it with the installer
        skipThisVersion,
        remindMeLater,
    };

    // "Version X is available" with the notes and three buttons: Download
    // (or Open with Installer), Skip This Version, Remind Me Later.
    virtual Task<Choice> offerUpdate(Offer offer) = 0;

    // The verified package of `version` was saved at `path`; true when the
    // user asks to open it with the system's installer now.
    virtual Task<bool> presentDownloaded(std::string version, std::string path) = 0;

    // A check the user asked for found nothing newer than `currentVersion`.
    virtual Task<void> presentUpToDate(std::string currentVersion) = 0;

    // A check or download the user asked for failed; `message` says why.
    virtual Task<void> presentUpdateError(std::string message) = 0;
};

} // namespace plivar
