#pragma once
// The update feed: a JSON document the publisher serves at the build's feed
// address, listing the releases a build may update to.
//
//     {"updates": [{"version": "0.2.0",
//                   "notes": "What changed, as plain text.",
//                   "url": "https://example.org/plivar_0.2.0_amd64.deb",
//                   "signature": "<base64 Ed25519 signature of the file>",
//                   "length": 48213504}]}
//
// "notes" and "length" (the file's size in bytes) may be left out. The signature covers the exact bytes of the file
// at "url" and is checked against the build's public key before the file is
// kept. Decoding is strict: a release without a version, address or
// signature, or whose version is not a version number, fails the whole feed
// with a DecodingError naming it ("updates[1].version: …").

#include "Plivar/Models/SoftwareVersion.hpp"
#include "Support/Json.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace plivar {

struct UpdateFeedItem {
    std::string version;
    std::string notes;
    std::string url;
    std::string signature;
    std::optional<std::int64_t> length;

    bool operator==(const UpdateFeedItem&) const = default;
};

void fromJson(const Json& json, UpdateFeedItem& value);

struct UpdateFeed {
    std::vector<UpdateFeedItem> updates;

    // The newest release after `current`, if any; a release listed twice
    // counts once (the first listing).
    std::optional<UpdateFeedItem> newestAfter(const SoftwareVersion& current) const;

    bool operator==(const UpdateFeed&) const = default;
};

void fromJson(const Json& json, UpdateFeed& value);

} // namespace plivar
