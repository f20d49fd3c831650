#pragma once
// UpdatePresenting over GTK message dialogs, modal to the application's
// active window (DialogCoordinator's alerts). The release notes sit in a
// scrolled, read-only text view under the headline, so long notes never
// push the buttons off the screen.
//
// Holds no state; every call builds its own dialog.

#include "Plivar/Interfaces/UpdatePresenting.hpp"

namespace plivar {

class UpdateDialogs final : public UpdatePresenting {
public:
    Task<Choice> offerUpdate(Offer offer) override;
    Task<bool> presentDownloaded(std::string version, std::string path) override;
    Task<void> presentUpToDate(std::string currentVersion) override;
    Task<void> presentUpdateError(std::string message) override;
};

} // namespace plivar
