#pragma once
// Where the next inspector edit lands, and the offers to move it to a wider
// layer: EditPromotionContext with EditSystemLayer, EditPromotionOpportunity
// (EditPromotionOpportunityStatus, EditPromotionAction, EditBlastRadius) and
// EditPromotionNote.
//
// The inspector builds this picture from the engine's promotion context, the
// template context and the selection's edit scope; the promotion section and
// the edit-scope bar show it, and the inspector panel carries out the action
// of an opportunity the user takes. These are plain values, never exchanged
// with the engine: they compose no text, label or order of their own (the
// builder writes every text, the views pick labels, icons and colours from the
// cases). The promotion section notices a changed context by equality.

#include "Support/Json.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace plivar {

// The layer an edit lands in, narrowest first. Its raw text is the case name;
// parseEnum<EditSystemLayer> accepts exactly those four texts.
enum class EditSystemLayer {
    instance, // only the selected element
    sharedTemplate, // output one template renders several times
    definition, // the component definition, and so every use of it
    designToken, // a shared design token
};

template <>
struct EnumStrings<EditSystemLayer> {
    static constexpr std::array entries {
        std::pair { EditSystemLayer::instance, std::string_view("instance") },
        std::pair { EditSystemLayer::sharedTemplate, std::string_view("sharedTemplate") },
        std::pair { EditSystemLayer::definition, std::string_view("definition") },
        std::pair { EditSystemLayer::designToken, std::string_view("designToken") },
    };
};

// Whether an opportunity can be taken; only `ready` offers its action.
enum class EditPromotionOpportunityStatus {
    ready,
    readOnly, // the target layer can be seen but not changed from the inspector
    unsupported, // not available for this selection
};

// What taking an opportunity does.
struct EditPromotionAction {
    // Switch the sidebar to the design-system panel with this token highlighted.
    struct RevealDesignToken {
        std::string tokenId;
        bool operator==(const RevealDesignToken&) const = default;
    };
    // Switch the selection's durable edit scope to the component definition.
    struct SwitchToDefinition {
        bool operator==(const SwitchToDefinition&) const = default;
    };
    // Nothing; no action is offered.
    struct None {
        bool operator==(const None&) const = default;
    };

    std::variant<RevealDesignToken, SwitchToDefinition, None> value { None {} };

    static EditPromotionAction revealDesignToken(std::string tokenId) { return { RevealDesignToken { std::move(tokenId) } }; }
    static EditPromotionAction switchToDefinition() { return { SwitchToDefinition {} }; }
    static EditPromotionAction none() { return { None {} }; }

    bool operator==(const EditPromotionAction&) const = default;
};

// How far a change would reach.
struct EditBlastRadius {
    // Rendered instances on the current route; absent when not available
    // (which is not the same as zero).
    std::optional<std::int64_t> currentRouteInstanceCount;
    std::string description;

    bool operator==(const EditBlastRadius&) const = default;
};

// One offer to route the edit to another layer. Identified by `id`, which is
// stable across rebuilds of the context so a pending confirmation survives them.
struct EditPromotionOpportunity {
    std::string id;
    EditSystemLayer targetLayer = EditSystemLayer::instance;
    std::string title;
    std::string summary;
    EditPromotionOpportunityStatus status = EditPromotionOpportunityStatus::ready;
    std::optional<EditBlastRadius> blastRadius;
    std::optional<std::string> detail;
    EditPromotionAction action;

    bool operator==(const EditPromotionOpportunity&) const = default;
};

// A note shown under the opportunities. Identified by `id`, dotted
// lower-case words naming the topic ("definition.external").
struct EditPromotionNote {
    enum class Tone {
        info,
        readOnly, // visible but not changeable from here
        unsupported, // cannot be edited
    };

    std::string id;
    std::string title;
    std::string detail;
    Tone tone = Tone::info;

    bool operator==(const EditPromotionNote&) const = default;
};

struct EditPromotionContext {
    EditSystemLayer currentLayer = EditSystemLayer::instance;
    std::string currentLayerSummary;
    // Absent differs from the empty text.
    std::optional<std::string> currentLayerDetail;
    std::vector<EditPromotionOpportunity> opportunities; // in the order shown
    std::vector<EditPromotionNote> notes; // in the order shown

    bool operator==(const EditPromotionContext&) const = default;
};

} // namespace plivar
