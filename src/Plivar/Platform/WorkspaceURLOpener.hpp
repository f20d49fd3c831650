#pragma once
// ExternalURLOpening over the desktop's default handlers (GIO's
// "launch default for URI"): the browser for web pages, the file manager for
// file:// folders, the mail program for "mailto:". The launch is
// asynchronous; a text that is not a URI, or one without a handler, is
// dropped with a log line.

#include "Plivar/Interfaces/ExternalURLOpening.hpp"

namespace plivar {

class WorkspaceURLOpener final : public ExternalURLOpening {
public:
    void openURL(const std::string& url) override;
};

} // namespace plivar
