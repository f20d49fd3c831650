#pragma once
// Opens an address outside the application with the desktop's default
// handler: a web page in the browser, a folder (file:// URL) in the file
// manager, "mailto:" in the mail program. Nothing is reported back; an
// address that does not parse or has no handler is ignored.

#include <string>

namespace plivar {

class ExternalURLOpening {
public:
    ExternalURLOpening() = default;
    ExternalURLOpening(const ExternalURLOpening&) = delete;
    ExternalURLOpening& operator=(const ExternalURLOpening&) = delete;
    virtual ~ExternalURLOpening() = default;

    virtual void openURL(const std::string& url) = 0;
};

} // namespace plivar
