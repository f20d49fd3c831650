#pragma once
// The draft of a free-text inspector field (the layout gap, the sizing
// fields) and the rules for what it may write.
//
// Seeding: the draft takes its text from the parsed value of the element on
// screen, and takes it again whenever the element (its oid) or that parsed
// value changes, so a value typed for one element never lands on another and
// an edit made elsewhere shows at once. Seeding only reads: it never writes a
// class. Between seeds the user's typing stands.
//
// Writing: on submit the text is trimmed; an empty text removes the utility;
// a text with white space inside or any of " ' ` \ { } < > is refused and
// writes nothing, so one field can neither add further classes nor break the
// quoted class attribute in source.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plivar {

struct InspectorFreeTextValue {
    enum class Kind {
        removal, // the trimmed text is empty
        value, // `value` holds the trimmed text
        refused, // the text would inject classes or break the source
    };

    // Why a refused text writes nothing, as the field shows it.
    static constexpr const char* kRefusalReason
        = "Enter one value, without spaces, quotes, backslashes, braces or angle brackets.";

    Kind kind = Kind::removal;
    std::string value;

    static InspectorFreeTextValue from(std::string_view typed);

    bool operator==(const InspectorFreeTextValue&) const = default;
};

class InspectorFieldDraft {
public:
    // Takes `parsedValue` as the text when this is the first seed or when
    // `oid` or `parsedValue` differ from the last seed; true when the text
    // was replaced. Writes nothing.
    bool seed(std::string_view oid, const std::optional<std::string>& parsedValue);

    // The user's typing; writes nothing.
    void edit(std::string text) { text_ = std::move(text); }

    const std::string& text() const { return text_; }
    // The parsed value of the last seed: the utility a submit replaces.
    const std::optional<std::string>& seededValue() const { return seededValue_; }

    // The token list a submit writes: `raw` with the utility of the seeded
    // value (`prefix` + "-" + value) replaced by the one for the typed text,
    // or removed for an empty text. None when the text is refused, when it
    // names the seeded value again, or when the list would come out
    // unchanged.
    std::optional<std::vector<std::string>> submittedTokens(const std::vector<std::string>& raw,
        std::string_view prefix) const;

private:
    bool hasSeed_ = false;
    std::string seededOid_;
    std::optional<std::string> seededValue_;
    std::string text_;
};

// A number typed or parsed for an inspector control (the opacity slider):
// the whole trimmed text must be a decimal number; NaN, infinities and
// anything else read as unreadable (none).
std::optional<double> parseFiniteInspectorNumber(std::string_view text);

} // namespace plivar
