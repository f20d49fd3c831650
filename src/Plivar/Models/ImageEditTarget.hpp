#pragma once
// The engine's answer on whether an element's image can be swapped in
// source: what the element is as an image, the asset it shows now and the
// binding through which the source refers to it. An unknown "kind" fails the record.

#include "Support/Json.hpp"

#include <optional>
#include <string>

namespace plivar {

enum class ImageEditTargetKind {
    supportedImport,  // taken from an import the engine can rewrite
    literalSource,    // its source is written as a literal
    unsupportedImage, // an image the engine cannot rewrite
    notImage,
};

template <>
struct EnumStrings<ImageEditTargetKind> {
    static constexpr std::array entries {
        std::pair { ImageEditTargetKind::supportedImport, std::string_view("supported-import") },
        std::pair { ImageEditTargetKind::literalSource, std::string_view("literal-source") },
        std::pair { ImageEditTargetKind::unsupportedImage, std::string_view("unsupported-image") },
        std::pair { ImageEditTargetKind::notImage, std::string_view("not-image") },
    };
};

struct ImageEditTarget {
    ImageEditTargetKind kind = ImageEditTargetKind::notImage;
    bool editable = false;
    std::optional<std::string> currentAssetPath;
    std::optional<std::string> localName;
    std::optional<std::string> reason;

    bool operator==(const ImageEditTarget&) const = default;
};

void fromJson(const Json& json, ImageEditTarget& target);
Json toJson(const ImageEditTarget& target);

} // namespace plivar
