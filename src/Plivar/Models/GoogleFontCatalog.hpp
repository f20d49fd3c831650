#pragma once
// The Google fonts a font-family design token may switch to:
// GoogleFontCatalog with its GoogleFontOption list, the engine's answer when
// the design-system panel's font picker (or the profiling harness) asks for a
// token's catalogue. Decoded strictly; no field has a default.

#include "Support/Json.hpp"

#include <optional>
#include <string>
#include <vector>

namespace plivar {

// One offered font. Identified by `family`.
struct GoogleFontOption {
    std::string family;
    // The name the framework's Google-font module exports the family under,
    // as written in an import line.
    std::string exportName;

    bool operator==(const GoogleFontOption&) const = default;
};

struct GoogleFontCatalog {
    std::string tokenId;
    // The Google font family the token uses now, when it uses one.
    std::optional<std::string> currentFamily;
    std::string currentValue;
    std::vector<GoogleFontOption> fonts;

    bool operator==(const GoogleFontCatalog&) const = default;
};

void fromJson(const Json& json, GoogleFontOption& value);
Json toJson(const GoogleFontOption& value);

void fromJson(const Json& json, GoogleFontCatalog& value);
Json toJson(const GoogleFontCatalog& value);

} // namespace plivar
