#pragma once
// What the image section shows for an image edit target, and the one
// decision of its "Change Image…" action that matters for safety: turning
// the file the user chose into a path relative to the project folder, or
// refusing it.
//
// The section holds, top to bottom and each only when its condition holds:
// "Current Asset" (the asset path), "Binding" (the local name), then either
// the "Change Image…" button (the target is editable) or the notice "Image
// Is Not Editable" with the engine's reason (not editable, a reason given).
//
// A chosen file is accepted only when it lies inside the project folder:
// both paths are standardised first (so a trailing slash, "." or ".." in the
// folder does not matter), a sibling folder whose name merely begins with
// the project's name is outside, and the result must still resolve inside
// the project once symlinks are followed, so a link that points out of the
// project is refused too.

#include "Plivar/Models/ImageEditTarget.hpp"
#include "Plivar/Theme/EditorCapabilityMessage.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plivar::ImageEditingSectionModel {

inline constexpr std::string_view sectionTitle = "Image";
inline constexpr std::string_view changeButtonTitle = "Change Image\u2026";

struct Layout {
    std::optional<std::string> currentAsset; // "Current Asset"
    std::optional<std::string> binding; // "Binding"
    bool showsChangeButton = false;
    std::optional<EditorCapabilityMessage> notice;

    bool operator==(const Layout&) const = default;
};

Layout layout(const ImageEditTarget& target);

// The file-name extensions the chooser offers, in this order.
inline constexpr std::array<std::string_view, 7> supportedImageExtensions {
    "png", "jpg", "jpeg", "webp", "gif", "avif", "svg",
};

// The MIME types of `supportedImageExtensions` that this system knows, in
// that order and without repeats; an extension it does not know is skipped.
std::vector<std::string> supportedImageContentTypes();

// `chosenPath` relative to `projectDir`, or none without a project folder,
// for the folder itself and for anything outside it.
std::optional<std::string> projectRelativeImagePath(const std::optional<std::string>& projectDir,
                                                    const std::string& chosenPath);

} // namespace plivar::ImageEditingSectionModel
