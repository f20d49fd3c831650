#pragma once
// The engine's answer on whether an element's static text can be rewritten
// in source. Inline text editing starts from `value`; `type` says how the
// text is written. An unknown "type" string fails the record.

#include "Support/Json.hpp"

#include <optional>
#include <string>

namespace plivar {

enum class TextEditTargetType {
    jsxText,
    stringLiteralExpression,
    templateLiteralExpression,
};

template <>
struct EnumStrings<TextEditTargetType> {
    static constexpr std::array entries {
        std::pair { TextEditTargetType::jsxText, std::string_view("jsx-text") },
        std::pair { TextEditTargetType::stringLiteralExpression, std::string_view("string-literal-expression") },
        std::pair { TextEditTargetType::templateLiteralExpression, std::string_view("template-literal-expression") },
    };
};

struct TextEditTarget {
    bool editable = false;
    std::optional<std::string> value;
    std::optional<TextEditTargetType> type;
    std::optional<std::string> reason;
    // The project file the element's text is written in when it is not the
    // element's own, as for MDX content a layout or `<Content />` renders.
    std::optional<std::string> contentFile;

    bool operator==(const TextEditTarget&) const = default;
};

void fromJson(const Json& json, TextEditTarget& target);
Json toJson(const TextEditTarget& target);

} // namespace plivar
