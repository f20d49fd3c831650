#pragma once
// What the inspector panel hands a class section each time it renders: the
// displayed element's oid (the key under which fields seed their drafts), the
// resolved parsed classes with their `raw` token list, and the extra inputs
// the colour and border sections read. A section reads its own part of
// `classes` and writes through the `onEdit` it was created with; it keeps no
// copy of the class list. The property sections edit `raw()`, in which the
// classes in effect through variants are written without them (see
// SectionClassTokens.hpp); the raw-classes section lists `classes.raw`.

#include "Plivar/Models/DesignSystemManifest.hpp"
#include "Plivar/Models/EnginePromotionContext.hpp"
#include "Plivar/Models/ParsedTailwindClasses.hpp"
#include "Plivar/Models/SelectedElementInfo.hpp"

#include <optional>
#include <string>
#include <vector>

namespace plivar {

struct InspectorSectionContext {
    // The oid of the element the panel shows. A field re-seeds its draft when
    // this or its parsed value changes.
    std::string oid;
    ParsedTailwindClasses classes;
    // The element shown (colours read its computed colours).
    std::optional<SelectedElementInfo> element;
    // The displayed snapshot's promotion context.
    std::optional<EnginePromotionContext> promotionContext;
    std::optional<DesignSystemManifest> designSystemManifest;

    // `sectionClassTokens(classes)`; none stands for `classes.raw`.
    std::optional<std::vector<std::string>> sectionTokens;

    const std::vector<std::string>& raw() const { return sectionTokens ? *sectionTokens : classes.raw; }

    bool operator==(const InspectorSectionContext&) const = default;
};

} // namespace plivar
