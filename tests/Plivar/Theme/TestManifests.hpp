#pragma once
// Small design-system manifests for the colour rule tests.

#include "Plivar/Models/DesignSystemManifest.hpp"

#include <optional>
#include <string>
#include <vector>

namespace plivar::test {

struct TokenFields {
    std::string id;
    std::string name;
    std::string value;
    std::string scopeTitle = "Global";
    std::optional<std::string> linkedVariableName = std::nullopt;
    std::optional<std::string> previewHex = std::nullopt;
    bool editable = false;
    DesignTokenKind kind = DesignTokenKind::color;
};

inline DesignToken makeToken(const TokenFields& fields)
{
    DesignToken token;
    token.id = fields.id;
    token.name = fields.name;
    token.value = fields.value;
    token.scopeTitle = fields.scopeTitle;
    token.linkedVariableName = fields.linkedVariableName;
    token.previewHex = fields.previewHex;
    token.editable = fields.editable;
    token.kind = fields.kind;
    return token;
}

// One group per inner list, in order.
inline DesignSystemManifest makeManifest(const std::vector<std::vector<TokenFields>>& groups)
{
    DesignSystemManifest manifest;
    manifest.supportStatus = "supported";
    int index = 0;
    for (const auto& tokenList : groups) {
        DesignTokenGroup group;
        group.id = "group-" + std::to_string(index);
        group.title = group.id;
        ++index;
        for (const TokenFields& fields : tokenList)
            group.tokens.push_back(makeToken(fields));
        manifest.groups.push_back(std::move(group));
    }
    return manifest;
}

// The engine's answer for a Tailwind CSS 3 project, decoded as the app
// decodes it: no tokens, and its config's colours apart from them.
inline DesignSystemManifest tailwind3Manifest()
{
    DesignSystemManifest manifest;
    fromJson(Json::parse(R"json({
        "supportStatus": "unsupported",
        "reason": "This project configures Tailwind CSS in tailwind.config.js.",
        "groups": [],
        "themeColors": { "brand-500": "#3b82f6", "brand-700": "#1d4ed8", "accent": "oklch(0.75 0.15 70)" }
    })json"),
        manifest);
    return manifest;
}

} // namespace plivar::test
