/*
 * Derives from a recorded edit the label, detail line and grouping key used for its history entry.
 * The edit is a variant with one struct per kind, and each method visits it and picks the handler
 * for the case held. The variant's order doubles as the kind's numeric value, which the
 * compile-time checks below enforce. Free text goes through one shortening helper, while oids, tag
 * names and icon names are shown whole.
 */
#include "Plivar/Models/EditAction.hpp"

#include "Plivar/Models/UserCharacters.hpp"

namespace plivar {

namespace {

// Merges several lambdas into one visitor by inheriting the call operator of each, so overload
// resolution picks the handler for the variant's case.
template <class... Handlers>
struct Overloaded : Handlers... {
    using Handlers::operator()...;
};
template <class... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;

// True when the alternative at the enumerator's numeric value is `Case`. Reordering either list
// without the other then stops the build instead of giving edits the wrong kind.
template <class Case, EditActionKind expected>
constexpr bool caseHasKind()
{
    return std::is_same_v<std::variant_alternative_t<static_cast<std::size_t>(expected), EditAction::Payload>, Case>;
}

// kind() reads the variant index as the enumerator; the two lists must agree.
static_assert(caseHasKind<EditAction::Move, EditActionKind::move>());
static_assert(caseHasKind<EditAction::ClassEdit, EditActionKind::classEdit>());
static_assert(caseHasKind<EditAction::TextEdit, EditActionKind::textEdit>());
static_assert(caseHasKind<EditAction::ImageSwap, EditActionKind::imageSwap>());
static_assert(caseHasKind<EditAction::IconSwap, EditActionKind::iconSwap>());
static_assert(caseHasKind<EditAction::DesignTokenUpdate, EditActionKind::designTokenUpdate>());
static_assert(caseHasKind<EditAction::Delete, EditActionKind::delete_>());
static_assert(caseHasKind<EditAction::Insert, EditActionKind::insert>());
static_assert(caseHasKind<EditAction::CopyPaste, EditActionKind::copyPaste>());
// The checks above cover only the cases they name; this one fails when a case is added to the
// variant without a string for its kind, or the reverse.
static_assert(std::variant_size_v<EditAction::Payload> == EnumStrings<EditActionKind>::entries.size());

// " before X in " with a sibling, " in " without.
std::string placement(const std::optional<std::string>& insertBeforeOid)
{
    return insertBeforeOid ? " before " + *insertBeforeOid + " in " : std::string(" in ");
}

} // namespace

// Text that is empty or only whitespace gives the fallback unshortened, so a detail line always
// has something on both sides of its arrow.
std::string shortenedHistoryText(std::string_view text, std::string_view fallback)
{
    const std::string trimmed = trimmedWhitespaceAndNewlines(text);
    if (trimmed.empty())
        return std::string(fallback);
    return shortenedText(trimmed, 29, 25);
}

// Absent, empty and whitespace-only class strings all give an empty suffix, so callers append the
// result without testing it.
std::string historyClassSuffix(const std::optional<std::string>& className)
{
    if (className && !trimmedWhitespaceAndNewlines(*className).empty())
        return " with classes";
    return {};
}

std::optional<std::string> EditAction::elementOid() const
{
    // The lambda names its return type because visit needs the same type from every case, and the
    // two branches would otherwise deduce different ones.
    return std::visit(
        [](const auto& action) -> std::optional<std::string> {
            // Decided at compile time for each case, so a struct without an `elementOid` member
            // compiles and yields none.
            if constexpr (requires { action.elementOid; })
                return action.elementOid;
            else
                return std::nullopt;
        },
        payload_);
}

std::string EditAction::historyLabel() const
{
    return std::visit(
        Overloaded {
            [](const Move&) -> std::string { return "Move Element"; },
            [](const ClassEdit& edit) -> std::string {
                // Raw strings, not trimmed: "  " is a class string.
                if (!edit.oldClassName.empty() && edit.newClassName.empty())
                    return "Clear Classes";
                if (edit.oldClassName.empty() && !edit.newClassName.empty())
                    return "Add Classes";
                // Reached when both strings are empty or both are not.
                return "Update Classes";
            },
            [](const TextEdit&) -> std::string { return "Edit Text"; },
            [](const ImageSwap&) -> std::string { return "Change Image"; },
            [](const IconSwap&) -> std::string { return "Change Icon"; },
            [](const DesignTokenUpdate&) -> std::string { return "Update Design Token"; },
            [](const Delete&) -> std::string { return "Delete Element"; },
            [](const Insert& insert) -> std::string { return "Insert <" + insert.tagName + ">"; },
            [](const CopyPaste& paste) -> std::string { return "Paste <" + paste.fallbackTagName + ">"; },
        },
        payload_);
}

std::string EditAction::historyDetail() const
{
    return std::visit(
        Overloaded {
            [](const Move& move) -> std::string {
                if (move.insertBeforeOid)
                    return "Moved before " + *move.insertBeforeOid + " in " + move.targetParentOid;
                return "Moved into " + move.targetParentOid;
            },
            [](const ClassEdit& edit) {
                // Trims, unlike the label: an old class string of "  " shows as "none" here,
                // though the label counts it as classes.
                return shortenedHistoryText(edit.oldClassName, "none") + " -> "
                    + shortenedHistoryText(edit.newClassName, "none");
            },
            [](const TextEdit& edit) {
                return shortenedHistoryText(edit.oldText, "empty") + " -> "
                    + shortenedHistoryText(edit.newText, "empty");
            },
            [](const ImageSwap& swap) {
                return shortenedHistoryText(swap.oldAssetPath, "none") + " -> "
                    + shortenedHistoryText(swap.newAssetPath, "none");
            },
            [](const IconSwap& swap) { return swap.oldIconName + " -> " + swap.newIconName; },
            [](const DesignTokenUpdate& update) {
                std::string detail = update.tokenName + " in " + update.sourceFile;
                if (update.line)
                    detail += ":" + std::to_string(*update.line);
                return detail + ": " + shortenedHistoryText(update.oldValue, "empty") + " -> "
                    + shortenedHistoryText(update.newValue, "empty");
            },
            [](const Delete& remove) { return "Removed " + remove.elementOid; },
            [](const Insert& insert) {
                // A p placed before a1 in parent b2 with classes reads "Inserted <p> before a1 in
                // b2 with classes".
                return "Inserted <" + insert.tagName + ">" + placement(insert.insertBeforeOid) + insert.targetParentOid
                    + historyClassSuffix(insert.className);
            },
            [](const CopyPaste& paste) {
                return "Pasted " + paste.sourceOid + " as <" + paste.fallbackTagName + ">"
                    + placement(paste.insertBeforeOid) + paste.targetParentOid;
            },
        },
        payload_);
}

std::string EditAction::historyGroupingKey() const
{
    // The kind leads the key, so edits of different kinds on the same element never share one.
    const std::string prefix = std::string(toString(kind())) + ":";
    // The three typed handlers win over the generic one, which needs `elementOid`; a new case
    // without that member fails to compile until it gets its own handler. The sibling is not part
    // of an insert or paste key, so inserting two p elements at different places in b2 gives equal
    // keys.
    return std::visit(
        Overloaded {
            [&](const DesignTokenUpdate& update) { return prefix + update.tokenID; },
            [&](const Insert& insert) { return prefix + insert.tagName + ":" + insert.targetParentOid; },
            [&](const CopyPaste& paste) { return prefix + paste.sourceOid + ":" + paste.targetParentOid; },
            [&](const auto& action) { return prefix + action.elementOid; },
        },
        payload_);
}

} // namespace plivar
