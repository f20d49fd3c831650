#pragma once
// One change the user made to the project's source: a class or text edit, an
// image or icon swap, a move, a delete, an insert, a paste or a design-token
// update. The edit pipeline queues it until the auto-save has sent it to the
// engine, the session history keeps it as the payload of its checkpoint, and
// it supplies the history's default texts.
//
// A value: nine cases, each a small struct, held in one variant. Two actions
// are equal when they are the same case with equal fields (an absent optional
// equals only an absent one). Oids are the engine's `data-oid` ids, passed on
// as they are.
//
// The history texts:
//   historyLabel()       the default checkpoint title ("Edit Text", "Insert <div>")
//   historyDetail()      the default one-line description; free texts are cut
//                        to 28 user-perceived characters
//   historyGroupingKey() equal keys mark adjacent checkpoints that change the
//                        same thing ("classEdit:" + oid), which the history
//                        list folds together

#include "Plivar/Models/IconEditTarget.hpp"
#include "Plivar/Models/RuntimeNodeRef.hpp"
#include "Support/Json.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace plivar {

// The cases of EditAction, in their order; also the kinds of history entries.
enum class EditActionKind {
    move,
    classEdit,
    textEdit,
    imageSwap,
    iconSwap,
    designTokenUpdate,
    delete_,
    insert,
    copyPaste,
};

template <>
struct EnumStrings<EditActionKind> {
    static constexpr std::array entries {
        std::pair { EditActionKind::move, std::string_view("move") },
        std::pair { EditActionKind::classEdit, std::string_view("classEdit") },
        std::pair { EditActionKind::textEdit, std::string_view("textEdit") },
        std::pair { EditActionKind::imageSwap, std::string_view("imageSwap") },
        std::pair { EditActionKind::iconSwap, std::string_view("iconSwap") },
        std::pair { EditActionKind::designTokenUpdate, std::string_view("designTokenUpdate") },
        std::pair { EditActionKind::delete_, std::string_view("delete") },
        std::pair { EditActionKind::insert, std::string_view("insert") },
        std::pair { EditActionKind::copyPaste, std::string_view("copyPaste") },
    };
};

class EditAction {
public:
    // The element becomes a child of the target parent, before
    // `insertBeforeOid` when given; `traceId` names its latency trace.
    // `origins`: the elements named, in `moveNodes` order, with the file
    // version each oid was taken from where the page told it (a drop in the
    // canvas).
    struct Move {
        std::string elementOid;
        std::string targetParentOid;
        std::optional<std::string> insertBeforeOid;
        std::optional<std::string> traceId;
        std::vector<RuntimeNodeRef> origins {};
        bool operator==(const Move&) const = default;
    };
    // The whole class attribute changed.
    struct ClassEdit {
        std::string elementOid;
        std::string oldClassName;
        std::string newClassName;
        bool operator==(const ClassEdit&) const = default;
    };
    struct TextEdit {
        std::string elementOid;
        std::string oldText;
        std::string newText;
        bool operator==(const TextEdit&) const = default;
    };
    // The image shows the project asset at the new path.
    struct ImageSwap {
        std::string elementOid;
        std::string oldAssetPath;
        std::string newAssetPath;
        bool operator==(const ImageSwap&) const = default;
    };
    struct IconSwap {
        std::string elementOid;
        IconProvider provider = IconProvider::lucideReact;
        std::string oldIconName;
        std::string newIconName;
        bool operator==(const IconSwap&) const = default;
    };
    // A design token's value changed where it is declared.
    struct DesignTokenUpdate {
        std::string tokenID;
        std::string tokenName;
        std::string sourceFile;
        std::optional<std::int64_t> line;
        std::string oldValue;
        std::string newValue;
        bool operator==(const DesignTokenUpdate&) const = default;
    };
    struct Delete {
        std::string elementOid;
        bool operator==(const Delete&) const = default;
    };
    // A new, empty element of the tag, with the class string when given.
    struct Insert {
        std::string tagName;
        std::string targetParentOid;
        std::optional<std::string> insertBeforeOid;
        std::optional<std::string> className;
        bool operator==(const Insert&) const = default;
    };
    // A copy of the source element; the fallback fields describe it for when
    // its source cannot be transferred.
    struct CopyPaste {
        std::string sourceOid;
        std::string targetParentOid;
        std::optional<std::string> insertBeforeOid;
        std::string fallbackTagName;
        std::optional<std::string> fallbackClassName;
        std::optional<std::string> fallbackTextContent;
        bool operator==(const CopyPaste&) const = default;
    };

    // Alternatives in the order of EditActionKind.
    using Payload = std::variant<Move, ClassEdit, TextEdit, ImageSwap, IconSwap, DesignTokenUpdate, Delete, Insert,
        CopyPaste>;

    template <class Case>
        requires std::is_constructible_v<Payload, Case&&>
    EditAction(Case&& payload) : payload_(std::forward<Case>(payload)) // NOLINT: implicit by design
    {
    }

    const Payload& payload() const { return payload_; }
    EditActionKind kind() const { return static_cast<EditActionKind>(payload_.index()); }

    // The case's fields, or null when the action is another case.
    template <class Case>
    const Case* getIf() const
    {
        return std::get_if<Case>(&payload_);
    }

    // The element the action is about: `elementOid` of move, class, text,
    // image, icon and delete actions; none for the others.
    std::optional<std::string> elementOid() const;

    std::string historyLabel() const;
    std::string historyDetail() const;
    std::string historyGroupingKey() const;

    bool operator==(const EditAction&) const = default;

private:
    Payload payload_;
};

// Trims `text` (whitespace and line breaks); `fallback` when nothing is left,
// the trimmed text when it has fewer than 29 characters, else its first 25
// followed by "...".
std::string shortenedHistoryText(std::string_view text, std::string_view fallback);

// " with classes" when `className` is present and not blank; otherwise "".
std::string historyClassSuffix(const std::optional<std::string>& className);

} // namespace plivar
