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
// Writing: on submit the text is trimmed; an empty text removes the utility.
// The fields hold sizes, so the text becomes the utility's value as Tailwind
// CSS spells it: a bare number is a step of the spacing scale ("64", one step
// a quarter rem, shown with its pixel size), a length with a unit or a CSS
// function becomes the arbitrary form ("200px" → "[200px]",
// "calc(100% - 2rem)" → "[calc(100%_-_2rem)]"), and a fraction, a keyword or
// text already in brackets stays as typed. Anything else is refused with a
// reason and writes nothing: a number with a unit CSS lacks, a negative size,
// a number between steps, and any text with white space outside a function or
// any of " ' ` \ { } < >, so one field can neither add further classes nor
// break the quoted class attribute in source.
//
// A value in brackets is a class in every Tailwind CSS. A step, a fraction or
// a word names a value of a scale, which only the project's Tailwind CSS knows
// (its theme may add "gutter" or drop "13"): such a value is written once the
// project confirms the class (`needsProjectCheck`). When the project cannot
// say, only the values every Tailwind CSS has are written (`standard`).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plivar {

struct InspectorFreeTextValue {
    enum class Kind {
        removal, // the trimmed text is empty
        value, // `value` holds the utility's value for the text
        refused, // the text is no size, or would inject classes or break the source
    };

    // Why a text that could inject classes or break the source writes nothing.
    static constexpr const char* kRefusalReason
        = "Enter one value, without spaces, quotes, backslashes, braces or angle brackets.";

    Kind kind = Kind::removal;
    std::string value;
    // Why a refused text writes nothing, as the field shows it.
    std::string reason;
    // A scale step's size in pixels (at the usual 16 px rem).
    std::optional<double> pixels;
    // A value that names a value of a scale rather than one in brackets.
    bool needsProjectCheck = false;
    // One every Tailwind CSS has: a step of the quarter-rem grid, a
    // fraction, or auto, full, screen, min, max, fit, px, none.
    bool standard = false;

    static InspectorFreeTextValue from(std::string_view typed);
    // Why a value the project's Tailwind CSS does not know writes nothing.
    static std::string unknownClassReason(std::string_view utilityClass);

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
    // The text went out as an edit: it is no typing to keep any more, and
    // the next seed shows the element's value even when it is the one seeded
    // last (an edit the element did not take).
    void markSubmitted() { hasSeed_ = false; }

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
