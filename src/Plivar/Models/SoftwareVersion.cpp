/*
 * Parses dotted version text into numbers and optional pre-release labels, and orders two such
 * versions. Parsing cuts the text from the back, first the "+" part and then the "-" part, and
 * gives no version if any piece is malformed. Comparison goes through the numbers first and looks
 * at the labels only when these tie.
 */
#include "Plivar/Models/SoftwareVersion.hpp"

#include <algorithm>

namespace plivar {

namespace {

// Empty pieces are kept, so "1..2" gives "1", "" and "2", and empty text gives one empty piece;
// the callers' checks then refuse them. The views point into `text` and must not outlive it.
std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const auto end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            return parts;
        start = end + 1;
    }
}

// The limit of 18 digits keeps `stoll` within 64 bits, so it cannot throw for text that passes
// here.
bool isNumber(std::string_view text)
{
    return !text.empty() && text.size() <= 18
        && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isLabel(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    });
}

// Numeric parts compare by value, so "2" comes before "10", which text order would reverse. A
// numeric part comes before a textual one.
std::strong_ordering compareLabelPart(const std::string& a, const std::string& b)
{
    const bool aNumber = isNumber(a);
    const bool bNumber = isNumber(b);
    if (aNumber && bNumber)
        return std::stoll(a) <=> std::stoll(b);
    if (aNumber != bNumber)
        return aNumber ? std::strong_ordering::less : std::strong_ordering::greater;
    return a.compare(b) <=> 0;
}

} // namespace

std::optional<SoftwareVersion> SoftwareVersion::parse(std::string_view text)
{
    // Cut off before looking for "-", since this part may contain dashes itself. It is checked but
    // not stored, so "1.0+5" and "1.0+6" order as equal.
    if (const auto plus = text.find('+'); plus != std::string_view::npos) {
        for (const auto part : split(text.substr(plus + 1), '.'))
            if (!isLabel(part))
                return std::nullopt;
        text = text.substr(0, plus);
    }
    std::string_view preRelease;
    bool hasPreRelease = false;
    if (const auto dash = text.find('-'); dash != std::string_view::npos) {
        preRelease = text.substr(dash + 1);
        hasPreRelease = true;
        text = text.substr(0, dash);
    }

    SoftwareVersion version;
    for (const auto part : split(text, '.')) {
        if (!isNumber(part))
            return std::nullopt;
        version.numbers_.push_back(std::stoll(std::string(part)));
    }
    // The flag tells "1.0-" from "1.0": the first has one empty label and is refused, while an
    // emptiness test would let it pass as a release.
    if (hasPreRelease) {
        for (const auto part : split(preRelease, '.')) {
            if (!isLabel(part))
                return std::nullopt;
            version.preRelease_.emplace_back(part);
        }
    }
    return version;
}

std::strong_ordering SoftwareVersion::operator<=>(const SoftwareVersion& other) const
{
    const auto count = std::max(numbers_.size(), other.numbers_.size());
    // Missing numbers count as 0, so "1.2" and "1.2.0" tie here.
    for (std::size_t index = 0; index < count; ++index) {
        const auto a = index < numbers_.size() ? numbers_[index] : 0;
        const auto b = index < other.numbers_.size() ? other.numbers_[index] : 0;
        if (a != b)
            return a <=> b;
    }
    // A release comes after its pre-releases.
    if (preRelease_.empty() || other.preRelease_.empty())
        return preRelease_.empty() <=> other.preRelease_.empty();
    const auto shared = std::min(preRelease_.size(), other.preRelease_.size());
    for (std::size_t index = 0; index < shared; ++index)
        if (const auto order = compareLabelPart(preRelease_[index], other.preRelease_[index]); order != 0)
            return order;
    // With all shared labels equal the shorter list comes first: "1.0-rc" before "1.0-rc.1".
    return preRelease_.size() <=> other.preRelease_.size();
}

} // namespace plivar
