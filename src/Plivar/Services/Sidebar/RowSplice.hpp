#pragma once
// The smallest change that turns one list of rows into another, for list
// models that must keep their untouched rows (and so their scroll position
// and recycled widgets): rows equal at both ends stay, the range between is
// replaced.

#include <cstddef>
#include <optional>
#include <vector>

namespace plivar {

struct RowSplice {
    std::size_t position = 0;
    std::size_t removed = 0;
    std::size_t added = 0;

    bool operator==(const RowSplice&) const = default;
};

// None when the lists are equal.
template <class Row>
std::optional<RowSplice> rowSplice(const std::vector<Row>& before, const std::vector<Row>& after)
{
    std::size_t prefix = 0;
    while (prefix < before.size() && prefix < after.size() && before[prefix] == after[prefix])
        ++prefix;
    if (prefix == before.size() && prefix == after.size())
        return std::nullopt;
    std::size_t suffix = 0;
    while (suffix < before.size() - prefix && suffix < after.size() - prefix
           && before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    return RowSplice {
        .position = prefix,
        .removed = before.size() - prefix - suffix,
        .added = after.size() - prefix - suffix,
    };
}

} // namespace plivar
