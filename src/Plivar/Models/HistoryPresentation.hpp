#pragma once
// What a new history checkpoint is given when its edit is queued: a title
// and a one-line description in the user's terms (component and element
// names rather than oids), and the project-relative files the edit is
// expected to touch (possibly none). Built by HistoryPresenter, or by a
// caller that knows more about the element.

#include <string>
#include <vector>

namespace plivar {

struct HistoryPresentation {
    std::string label;
    std::string detail;
    std::vector<std::string> touchedFiles;

    bool operator==(const HistoryPresentation&) const = default;
};

} // namespace plivar
