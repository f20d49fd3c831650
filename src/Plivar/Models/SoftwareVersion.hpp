#pragma once
// A release's version number as update feeds and builds write it:
// dot-separated decimal numbers ("1.4", "0.10.2"), optionally followed by
// "-" and a pre-release label ("2.0.0-beta.3") and "+" and build metadata,
// which orders nothing. Missing trailing numbers count as zero, so "1.4" and
// "1.4.0" are the same version; numbers compare as numbers ("1.10" is newer
// than "1.9"); a pre-release comes before its release, and pre-release
// labels compare part by part, numeric parts as numbers and before words.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plivar {

class SoftwareVersion {
public:
    // None for text that is not a version: empty, a part that is not a
    // number ("1.x", "v1.2"), an empty part ("1..2", "1.") or a number of
    // more than 18 digits.
    static std::optional<SoftwareVersion> parse(std::string_view text);

    std::strong_ordering operator<=>(const SoftwareVersion& other) const;
    bool operator==(const SoftwareVersion& other) const { return (*this <=> other) == 0; }

private:
    std::vector<std::int64_t> numbers_;
    std::vector<std::string> preRelease_;
};

} // namespace plivar
