/*
 * Filters icon names against typed text and loads an icon catalogue in a coroutine. Names and
 * search text are case-folded the same way before `textMatch` ranks each pair, and the rank
 * decides the order of the result. The model's own filter passes its stored names and text to the
 * free function. Loading and typing meet only in `changed`, after which a listener reads the state
 * again.
 */
#include "Plivar/Services/Inspector/IconPickerModel.hpp"

#include "Support/Strings.hpp"

#include <glib.h>

#include <algorithm>
#include <exception>
#include <utility>

namespace plivar {

namespace {

std::string_view trimmedWhiteSpace(std::string_view text)
{
    auto isSpaceAt = [](const char* position) { return g_unichar_isspace(g_utf8_get_char(position)); };
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    while (begin < end && isSpaceAt(begin))
        begin = g_utf8_next_char(begin);
    // Steps back by whole UTF-8 characters, since a space such as U+3000 takes several bytes and
    // cutting one of them would leave broken text.
    while (end > begin) {
        const char* last = g_utf8_find_prev_char(begin, end);
        if (!last || !isSpaceAt(last))
            break;
        end = last;
    }
    return std::string_view(begin, static_cast<std::size_t>(end - begin));
}

std::string caseFolded(std::string_view text)
{
    // GLib allocates the folded text, so it is copied into a string and released with `g_free`.
    gchar* folded = g_utf8_casefold(text.data(), static_cast<gssize>(text.size()));
    std::string result(folded ? folded : "");
    g_free(folded);
    return result;
}

} // namespace

std::vector<std::string> filteredIcons(const std::vector<std::string>& icons, std::string_view searchText)
{
    const std::string_view trimmed = trimmedWhiteSpace(searchText);
    if (trimmed.empty())
        return icons;
    const std::string needle = caseFolded(trimmed);
    // Points into `icons` instead of copying; the names are copied only once the order is settled.
    std::vector<std::pair<TextMatch, const std::string*>> matches;
    for (const auto& name : icons) {
        if (const TextMatch match = textMatch(caseFolded(name), needle); match != TextMatch::none)
            matches.emplace_back(match, &name);
    }
    // Stability keeps catalogue order within a rank: "arrow" over "big-arrow", "arrow-up", "arrow"
    // gives "arrow", "arrow-up", "big-arrow".
    std::stable_sort(matches.begin(), matches.end(),
        [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> names;
    names.reserve(matches.size());
    for (const auto& match : matches)
        names.push_back(*match.second);
    return names;
}

std::string_view iconLibraryName(IconProvider provider)
{
    switch (provider) {
    case IconProvider::lucideReact:
        return "Lucide";
    }
    return "Lucide";
}

IconPickerModel::IconPickerModel(IconProvider provider, std::string currentIconName)
    : provider_(provider)
    , currentIconName_(std::move(currentIconName))
{
}

std::vector<std::string> IconPickerModel::filteredIcons() const
{
    return plivar::filteredIcons(icons_, searchText_);
}

void IconPickerModel::setSearchText(std::string text)
{
    if (text == searchText_)
        return;
    searchText_ = std::move(text);
    changed.emit();
}

Task<void> IconPickerModel::loadIfNeeded(std::shared_ptr<IconPickerModel> model, IconCatalogLoader loadCatalog)
{
    if (!model->icons_.empty())
        co_return;
    // A fresh model already counts as loading without an error, so its first load skips this
    // notification.
    if (!model->isLoading_ || model->errorMessage_) {
        model->isLoading_ = true;
        model->errorMessage_.reset();
        model->changed.emit();
    }

    std::optional<IconCatalog> catalog;
    std::string failure;
    try {
        auto load = loadCatalog(model->provider_);
        catalog = co_await std::move(load);
    } catch (const TaskCancelled&) {
        // Caught ahead of the general handlers, which would turn a cancellation into an error
        // message.
        throw;
    } catch (const std::exception& error) {
        failure = error.what();
    } catch (...) {
        failure = "The icon catalog could not be loaded.";
    }
    // A finished load resumes us even when the popover closed meanwhile.
    co_await checkCancellation();

    if (catalog)
        model->icons_ = std::move(catalog->icons);
    else
        model->errorMessage_ = std::move(failure);
    // Cleared before the single emit, so listeners see the outcome and the end of loading
    // together.
    model->isLoading_ = false;
    model->changed.emit();
}

} // namespace plivar
