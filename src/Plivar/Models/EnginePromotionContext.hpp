#pragma once
// The engine's answer to "how could an edit on this element reach further?":
// EnginePromotionContext with the definition opportunity, the token
// opportunities and the reasons some promotion is unavailable.
//
// Only the engine has indexed the project's sources, so only it can say
// whether an element's shared component definition or a design token could
// take an edit. The engine client decodes this record from the
// promotion-context lookup (a 404 there means "no record"); the inspector turns
// it, together with the template context and the design-system manifest, into
// the application's own EditPromotionContext. Decoding is strict: no field has
// a default, and one bad list element fails the whole context.

#include "Support/Json.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace plivar {

// The shared component definition an edit could be routed through.
struct EngineDefinitionPromotionOpportunity {
    std::string symbolName;
    // Shown as the definition's source; when absent the template context's
    // definition file is shown instead.
    std::optional<std::string> file;
    std::optional<std::string> rootOid;
    // How the engine resolved the definition, in its own words.
    std::optional<std::string> resolution;
    std::optional<std::int64_t> projectUsageCount;

    bool operator==(const EngineDefinitionPromotionOpportunity&) const = default;
};

// A design token one of the element's current values could be bound to.
struct EngineTokenPromotionOpportunity {
    // "background", "text", "border", "ring", … as the engine names the property.
    std::string property;
    // The `id` of the token in the design-system manifest.
    std::string tokenId;
    std::string tokenName;
    // The token name as the element's utility class spells it (no opacity suffix).
    std::string matchedTokenName;
    std::string sourceFile;
    std::optional<std::int64_t> projectUsageCount;
    std::optional<std::string> detail;

    // "property:tokenId": one opportunity per property and token.
    std::string identity() const { return property + ":" + tokenId; }

    bool operator==(const EngineTokenPromotionOpportunity&) const = default;
};

// Why some promotion is unavailable. Identified by `id`; ids beginning with
// "definition." concern the definition layer.
struct EnginePromotionUnsupportedReason {
    std::string id;
    std::string title;
    std::string detail;
    // "readOnly" marks something visible but unchangeable; any other text
    // marks it unsupported. Kept as the engine sent it.
    std::string tone;

    bool operator==(const EnginePromotionUnsupportedReason&) const = default;
};

struct EnginePromotionContext {
    std::string oid;
    std::optional<EngineDefinitionPromotionOpportunity> definitionOpportunity;
    std::vector<EngineTokenPromotionOpportunity> tokenOpportunities;
    std::vector<EnginePromotionUnsupportedReason> unsupportedReasons;

    bool operator==(const EnginePromotionContext&) const = default;
};

void fromJson(const Json& json, EngineDefinitionPromotionOpportunity& value);
Json toJson(const EngineDefinitionPromotionOpportunity& value);

void fromJson(const Json& json, EngineTokenPromotionOpportunity& value);
Json toJson(const EngineTokenPromotionOpportunity& value);

void fromJson(const Json& json, EnginePromotionUnsupportedReason& value);
Json toJson(const EnginePromotionUnsupportedReason& value);

void fromJson(const Json& json, EnginePromotionContext& value);
Json toJson(const EnginePromotionContext& value);

} // namespace plivar
