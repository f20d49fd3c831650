/*
 * Decodes the update feed and picks the release to offer. Versions are checked while decoding but
 * kept as text, so newestAfter parses them again to compare.
 */
#include "Plivar/Models/UpdateFeed.hpp"

namespace plivar {

void fromJson(const Json& json, UpdateFeedItem& value)
{
    const ObjectReader reader(json);
    value.version = reader.required<std::string>("version");
    if (!SoftwareVersion::parse(value.version))
        throw DecodingError("version", "\"" + value.version + "\" is not a version number");
    value.notes = reader.optional<std::string>("notes").value_or("");
    value.url = reader.required<std::string>("url");
    value.signature = reader.required<std::string>("signature");
    value.length = reader.optional<std::int64_t>("length");
    // An absent length is accepted, but 0 or a negative one fails the item.
    if (value.length && *value.length <= 0)
        throw DecodingError("length", "a file's size is a positive number of bytes");
}

void fromJson(const Json& json, UpdateFeed& value)
{
    const ObjectReader reader(json);
    value.updates = reader.required<std::vector<UpdateFeedItem>>("updates");
}

std::optional<UpdateFeedItem> UpdateFeed::newestAfter(const SoftwareVersion& current) const
{
    std::optional<UpdateFeedItem> newest;
    std::optional<SoftwareVersion> newestVersion;
    for (const auto& item : updates) {
        const auto version = SoftwareVersion::parse(item.version);
        // Skipping on <= keeps the first of two equal versions: with current 1.9, a list of 1.10,
        // 1.10.0 and 1.4 gives the first item.
        if (!version || *version <= current || (newestVersion && *version <= *newestVersion))
            continue;
        newest = item;
        newestVersion = version;
    }
    return newest;
}

} // namespace plivar
