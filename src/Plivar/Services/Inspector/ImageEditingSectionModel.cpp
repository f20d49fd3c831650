/*
 * Decides what the image section shows, which MIME types the chooser may offer and whether a
 * chosen file belongs to the project. The path check works in two stages: a textual comparison of
 * standardised paths, then one of resolved paths if the first finds nothing. Whichever stage
 * yields a relative path, that path must still resolve within the project folder before it is
 * returned.
 */
#include "Plivar/Services/Inspector/ImageEditingSectionModel.hpp"

#include "Support/Paths.hpp"

#include <gio/gio.h>

#include <algorithm>

namespace plivar::ImageEditingSectionModel {

Layout layout(const ImageEditTarget& target)
{
    Layout result;
    result.currentAsset = target.currentAssetPath;
    result.binding = target.localName;
    if (target.editable) {
        result.showsChangeButton = true;
    } else if (target.reason) {
        result.notice = EditorCapabilityMessage {
            .title = "Image Is Not Editable",
            .detail = target.reason,
            .tone = EditorCapabilityTone::unsupported,
        };
    }
    return result;
}

std::vector<std::string> supportedImageContentTypes()
{
    std::vector<std::string> types;
    for (std::string_view extension : supportedImageExtensions) {
        const std::string fileName = "image." + std::string(extension);
        gboolean uncertain = FALSE;
        // Guesses from the made-up file name alone, with no file data, so the answer depends on
        // the system's type database.
        gchar* contentType = g_content_type_guess(fileName.c_str(), nullptr, 0, &uncertain);
        gchar* mimeType = contentType ? g_content_type_get_mime_type(contentType) : nullptr;
        g_free(contentType);
        if (mimeType && !uncertain && std::string_view(mimeType) != "application/octet-stream") {
            std::string type(mimeType);
            // Different extensions can share a type: "jpg" and "jpeg" are both normally
            // image/jpeg, which is listed once.
            if (std::find(types.begin(), types.end(), type) == types.end())
                types.push_back(std::move(type));
        }
        g_free(mimeType);
    }
    return types;
}

namespace {

// What follows `root` + "/" in `path`, or none when `path` is not below it.
std::optional<std::string> pathBelow(const std::string& root, const std::string& path)
{
    // The closing slash keeps "/work/app2/a.png" out of "/work/app"; the root folder already ends
    // in one, and adding another would match nothing.
    const std::string prefix = root == "/" ? "/" : root + "/";
    if (path.size() <= prefix.size() || !path.starts_with(prefix))
        return std::nullopt;
    return path.substr(prefix.size());
}

} // namespace

std::optional<std::string> projectRelativeImagePath(const std::optional<std::string>& projectDir,
                                                    const std::string& chosenPath)
{
    if (!projectDir)
        return std::nullopt;
    const std::string root = standardizePath(*projectDir);
    const std::string file = standardizePath(chosenPath);
    // Without two absolute paths the prefix comparison would have no common starting point, so
    // relative input is refused.
    if (!root.starts_with('/') || !file.starts_with('/'))
        return std::nullopt;

    // For "/work/app" and "/work/app/img/a.png" this gives "img/a.png".
    auto relative = pathBelow(root, file);
    if (!relative) {
        // The chooser may hand back the real path of a project that was
        // opened through a symlink; compare the resolved forms then.
        const auto realRoot = resolvedWithinRoot(root, ".");
        const auto realFile = resolvedWithinRoot(root, file);
        if (realRoot && realFile)
            relative = pathBelow(*realRoot, *realFile);
    }
    // A link inside the project may still lead out of it.
    if (!relative || !resolvedWithinRoot(root, *relative))
        return std::nullopt;
    return relative;
}

} // namespace plivar::ImageEditingSectionModel
