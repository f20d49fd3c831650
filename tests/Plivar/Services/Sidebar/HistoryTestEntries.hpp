#pragma once
// Session-history checkpoints built directly, for the History tab's tests.

#include "Plivar/Stores/SessionHistory.hpp"

#include <string>
#include <utility>

namespace plivar::history_test {

inline SessionHistory::Entry checkpoint(std::string id, EditAction action, std::string label,
                                        SessionHistory::EntryPhase phase = SessionHistory::EntryPhase::committed)
{
    return SessionHistory::Entry {
        .id = id,
        .kind = action.kind(),
        .label = std::move(label),
        .detail = "detail of " + id,
        .createdAt = {},
        .action = std::move(action),
        .phase = phase,
    };
}

inline EditAction classEdit(std::string oid)
{
    return EditAction::ClassEdit {std::move(oid), "p-2", "p-4"};
}

inline EditAction textEdit(std::string oid)
{
    return EditAction::TextEdit {std::move(oid), "Old", "New"};
}

// Five saved class edits of the card's element, labelled "Update Classes on
// Card 1" to "… Card 5", with ids "c1" to "c5".
inline std::vector<SessionHistory::Entry> cardClassEdits(int count)
{
    std::vector<SessionHistory::Entry> entries;
    for (int index = 1; index <= count; ++index)
        entries.push_back(checkpoint("c" + std::to_string(index), classEdit("card"),
                                     "Update Classes on Card " + std::to_string(index)));
    return entries;
}

} // namespace plivar::history_test
