#pragma once
// The state behind the icon picker popover: the search text, the loaded
// catalogue's names, whether a load is under way and the message of a failed
// one. A fresh model starts loading (`isLoading` true) with no names and no
// error; the popover creates one each time it opens, so a failed load is
// retried on the next opening and never inside the same one.
//
// `loadIfNeeded` loads the catalogue once: it does nothing when names are
// already there, otherwise it clears the error, awaits the loader and stores
// the names (catalogue order kept) or the failure's message. It holds the
// model by a shared pointer, so it never outlives what it writes; the view
// runs it in a TaskHandle of its own, and closing the view cancels it before
// it can write or notify.
//
// `changed` is emitted once after each mutation that changed something.
// Main loop only.

#include "Plivar/Models/IconCatalog.hpp"
#include "Support/Async.hpp"

#include <sigc++/signal.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plivar {

// Fetches an icon library's catalogue; its failure's message is shown to the user.
using IconCatalogLoader = std::function<Task<IconCatalog>(IconProvider)>;

class IconPickerModel {
public:
    IconPickerModel(IconProvider provider, std::string currentIconName);

    IconProvider provider() const { return provider_; }
    const std::string& currentIconName() const { return currentIconName_; }
    const std::string& searchText() const { return searchText_; }
    const std::vector<std::string>& icons() const { return icons_; }
    bool isLoading() const { return isLoading_; }
    const std::optional<std::string>& errorMessage() const { return errorMessage_; }

    // The names to list now: `filteredIcons(icons(), searchText())`.
    std::vector<std::string> filteredIcons() const;
    // The current icon's row is shown as "Current" and cannot be chosen.
    bool isCurrent(std::string_view name) const { return name == currentIconName_; }

    void setSearchText(std::string text);

    static Task<void> loadIfNeeded(std::shared_ptr<IconPickerModel> model, IconCatalogLoader loadCatalog);

    sigc::signal<void()> changed;

private:
    IconProvider provider_;
    std::string currentIconName_;
    std::string searchText_;
    std::vector<std::string> icons_;
    bool isLoading_ = true;
    std::optional<std::string> errorMessage_;
};

// The names of `icons` that contain `searchText` with white space trimmed
// from both ends, compared without regard to case: the name equal to it
// first, then those that start with it, then the others, each group in the
// order given; all of them, as given, when the trimmed text is empty.
std::vector<std::string> filteredIcons(const std::vector<std::string>& icons, std::string_view searchText);

// The badge beside the picker's title: "Lucide" for lucide-react.
std::string_view iconLibraryName(IconProvider provider);

} // namespace plivar
