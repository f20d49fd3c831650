/*
 * Lists the design tokens by group with a text filter, and brings the highlighted token into view.
 * A stack of state pages follows the store's load state. Once loaded, `rebuildRows` turns the
 * manifest into the flat `entries_`, `applyFilter` sets the `shown` flags, and `showState` reads
 * those flags to choose between the list and the no-matches notice, so the three run in that
 * order. Token changes only refresh existing rows. Scrolling waits in a frame callback until the
 * rows have a size, because a row just built has no position yet.
 */
#include "Plivar/Views/DesignSystem/DesignSystemSidebarView.hpp"

#include "Plivar/Services/DesignSystem/DesignTokenFilter.hpp"
#include "Plivar/Stores/NavigationStore.hpp"
#include "Plivar/Theme/SymbolIcons.hpp"
#include "Plivar/Views/ColorChooserPanel.hpp"
#include "Plivar/Views/DesignSystem/DesignTokenRowView.hpp"
#include "Plivar/Views/PanelWheelScrolling.hpp"

#include <adwaita.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/separator.h>
#include <gtkmm/spinner.h>

#include <algorithm>

namespace plivar {

namespace {

constexpr std::string_view kFallbackReason = "Could not extract a tokenized Tailwind design system from this project.";

Gtk::Box* statePage(const std::string& name, int spacing)
{
    auto* page = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, spacing);
    page->set_name("plivar.design-system.state." + name);
    page->set_halign(Gtk::Align::CENTER);
    page->set_valign(Gtk::Align::CENTER);
    page->set_margin(16);
    return page;
}

Gtk::Label* secondaryText(const std::string& text)
{
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->add_css_class("plivar-design-system-secondary");
    label->set_justify(Gtk::Justification::CENTER);
    label->set_wrap(true);
    label->set_max_width_chars(32);
    return label;
}

void configureSymbol(Gtk::Image& image, std::string_view iconName)
{
    image.set_from_icon_name(std::string(iconName));
    image.set_pixel_size(22);
}

} // namespace

DesignSystemSidebarView::DesignSystemSidebarView(DesignSystemSidebarWiring wiring)
    : DesignSystemSidebarView(std::move(wiring), sharedColorPanelController())
{
}

DesignSystemSidebarView::DesignSystemSidebarView(DesignSystemSidebarWiring wiring,
    DesignTokenColorPanelController& colorPanel)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0)
    , navigation_(wiring.navigationStore)
    , colorPanel_(colorPanel)
    , loadCatalog_(std::move(wiring.onLoadGoogleFontCatalog))
    , updateToken_(std::move(wiring.onUpdateToken))
{
    add_css_class("plivar-design-system");
    set_vexpand(true);

    auto* idle = statePage("idle", 0);
    idle->append(*secondaryText("No design tokens loaded"));
    states_.add(*idle, "idle");

    auto* loading = statePage("loading", 12);
    auto* spinner = Gtk::make_managed<Gtk::Spinner>();
    spinner->set_spinning(true);
    loading->append(*spinner);
    auto* loadingText = secondaryText("Inspecting design tokens\u2026");
    loadingText->add_css_class("caption");
    loading->append(*loadingText);
    states_.add(*loading, "loading");

    auto* failed = statePage("failed", 12);
    auto* warning = Gtk::make_managed<Gtk::Image>();
    configureSymbol(*warning, requiredSymbolicIconName("exclamationmark.triangle.fill"));
    warning->add_css_class("plivar-design-system-warning");
    failed->append(*warning);
    failedMessage_.add_css_class("plivar-design-system-secondary");
    failedMessage_.set_justify(Gtk::Justification::CENTER);
    failedMessage_.set_wrap(true);
    failedMessage_.set_max_width_chars(32);
    failed->append(failedMessage_);
    states_.add(*failed, "failed");

    auto* empty = statePage("empty", 10);
    emptySymbol_.add_css_class("plivar-design-system-secondary");
    empty->append(emptySymbol_);
    emptyTitle_.add_css_class("heading");
    empty->append(emptyTitle_);
    emptyReason_.add_css_class("plivar-design-system-secondary");
    emptyReason_.set_justify(Gtk::Justification::CENTER);
    emptyReason_.set_wrap(true);
    emptyReason_.set_max_width_chars(32);
    empty->append(emptyReason_);
    states_.add(*empty, "empty");

    // Loaded: divider, filter row, then the list or the no-matches notice.
    auto* loaded = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    auto* divider = Gtk::make_managed<Gtk::Separator>();
    divider->set_margin_start(14);
    divider->set_margin_end(14);
    divider->set_margin_top(11);
    divider->set_margin_bottom(13);
    loaded->append(*divider);
    auto* filterRow = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    filterRow->set_margin_start(14);
    filterRow->set_margin_end(14);
    filter_.set_placeholder_text("Filter\u2026");
    filter_.set_name("plivar.design-system.filter");
    filter_.set_hexpand(true);
    // Takes up only a text that differs from `searchText_`. `setSearchText` writes to this entry
    // as well, and the comparison is what ends the exchange between the two.
    filter_.signal_changed().connect([this] {
        if (filter_.get_text().raw() != searchText_)
            setSearchText(filter_.get_text());
    });
    filterRow->append(filter_);
    clear_.set_icon_name(std::string(requiredSymbolicIconName("xmark.circle.fill")));
    clear_.set_has_frame(false);
    clear_.add_css_class("plivar-design-system-secondary");
    clear_.set_name("plivar.design-system.filter.clear");
    clear_.set_tooltip_text("Clear filter");
    clear_.set_visible(false);
    clear_.signal_clicked().connect([this] { setSearchText(""); });
    filterRow->append(clear_);
    loaded->append(*filterRow);

    list_.set_name("plivar.design-system.list");
    list_.add_css_class("plivar-design-system-list");
    list_.set_selection_mode(Gtk::SelectionMode::NONE);
    list_.set_filter_func([this](Gtk::ListBoxRow* row) {
        // A row that is not indexed yet counts as shown: `rebuildRows` appends rows to the list
        // before it fills `entryIndex_`, and GTK may ask in between.
        const auto found = entryIndex_.find(row);
        return found == entryIndex_.end() || entries_[found->second].shown;
    });
    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller_.set_overlay_scrolling(true);
    scroller_.set_vexpand(true);
    scroller_.set_margin_top(8);
    scroller_.set_child(list_);
    ownFocusScrolling_ = std::make_unique<OwnFocusScrolling>(scroller_, list_);
    routeWheelToPanel(scroller_);
    results_.add(scroller_, "list");

    auto* noMatches = statePage("no-matches", 10);
    auto* magnifier = Gtk::make_managed<Gtk::Image>();
    configureSymbol(*magnifier, requiredSymbolicIconName("magnifyingglass"));
    magnifier->add_css_class("plivar-design-system-secondary");
    noMatches->append(*magnifier);
    auto* noMatchesTitle = Gtk::make_managed<Gtk::Label>("No matching tokens");
    noMatchesTitle->add_css_class("heading");
    noMatches->append(*noMatchesTitle);
    noMatches->append(*secondaryText("Try a different token name, scope, or value."));
    results_.add(*noMatches, "no-matches");
    results_.set_vexpand(true);
    loaded->append(results_);
    states_.add(*loaded, "loaded");

    // A blank page for a store that says loaded but has no manifest.
    states_.add(*Gtk::make_managed<Gtk::Box>(), "none");
    states_.set_vexpand(true);
    append(states_);

    manifestConnection_ = navigation_.designSystemManifestChanged.connect(
        sigc::mem_fun(*this, &DesignSystemSidebarView::manifestChanged));
    tokensConnection_ = navigation_.designTokensChanged.connect(
        sigc::mem_fun(*this, &DesignSystemSidebarView::tokensChanged));
    // `scrollToRow` gives up while the view is unmapped, so a highlight set in that time is picked
    // up here, without animation.
    signal_map().connect([this] { scrollToHighlightWhenLaidOut(false); });

    // Taken over now, so a highlight that already exists is not mistaken for a new one later;
    // `rebuildRows` and the map handler scroll to it instead.
    lastHighlight_ = navigation_.highlightedDesignTokenID();
    // The store may have been filled before this view existed, so its present state is applied by
    // hand.
    manifestChanged();
}

DesignSystemSidebarView::~DesignSystemSidebarView()
{
    manifestConnection_.disconnect();
    tokensConnection_.disconnect();
    // The tick callback captures `this`, so a pending one must not run again once the view is
    // going.
    if (pendingScroll_)
        list_.remove_tick_callback(pendingScroll_);
    if (animation_) {
        // Skipping jumps to the end value and finishes the animation, so no later frame writes to
        // the adjustment through the raw pointer it was given.
        adw_animation_skip(animation_);
        g_object_unref(animation_);
    }
}

// The common way for a filter text to take effect, whether typed, cleared with the button or set
// by a caller.
void DesignSystemSidebarView::setSearchText(const std::string& text)
{
    if (text == searchText_)
        return;
    searchText_ = text;
    if (filter_.get_text().raw() != text)
        filter_.set_text(text);
    clear_.set_visible(!searchText_.empty());
    applyFilter();
    showState();
}

void DesignSystemSidebarView::manifestChanged()
{
    // A manifest (re)loaded builds the rows afresh; loading or failing keeps
    // the rows of the last one behind the state page.
    if (navigation_.designSystemState().phase == NavigationStore::LoadState::Phase::loaded)
        rebuildRows();
    showState();
}

void DesignSystemSidebarView::tokensChanged()
{
    for (const auto& entry : entries_) {
        if (entry.view)
            entry.view->refresh();
    }
    const auto& highlight = navigation_.highlightedDesignTokenID();
    // Only a changed highlight scrolls, so refreshing tokens leaves the list where the user put
    // it. Clearing is recorded as well, so highlighting a token, clearing it and highlighting it
    // again asks for a second scroll.
    if (highlight != lastHighlight_) {
        lastHighlight_ = highlight;
        if (highlight)
            scrollToHighlightWhenLaidOut(true);
    }
}

void DesignSystemSidebarView::rebuildRows()
{
    ++rebuildCount_;
    // The records go before the rows they point to, so a filter call made while the list is
    // emptied finds no entry for a row on its way out.
    entryIndex_.clear();
    entries_.clear();
    while (auto* child = list_.get_first_child())
        list_.remove(*child);

    builtManifest_ = navigation_.designSystemManifest();
    if (!builtManifest_)
        return;
    for (std::size_t groupIndex = 0; groupIndex < builtManifest_->groups.size(); ++groupIndex) {
        const auto& group = builtManifest_->groups[groupIndex];
        auto* header = Gtk::make_managed<Gtk::ListBoxRow>();
        header->set_activatable(false);
        header->set_selectable(false);
        auto* title = Gtk::make_managed<Gtk::Label>(group.title);
        title->add_css_class("plivar-token-group-header");
        title->set_xalign(0);
        header->set_child(*title);
        list_.append(*header);
        // A header is an entry without a view and stands before its tokens. Two groups with two
        // tokens and one token give five entries: header 0, tokens 1 and 2, header 3, token 4,
        // with group indexes 0, 0, 0, 1, 1.
        entries_.push_back({ header, groupIndex, nullptr, true });

        for (const auto& token : group.tokens) {
            auto loader = [load = loadCatalog_, token]() -> Task<GoogleFontCatalog> { return load(token); };
            auto apply = [update = updateToken_, token] {
                if (update)
                    update(token);
            };
            // With no catalog callback the model receives a null loader instead of a wrapper
            // around nothing; `apply` is handed over in either case and checks its callback
            // itself.
            auto model = std::make_unique<DesignTokenRowModel>(navigation_, token, colorPanel_,
                loadCatalog_ ? DesignTokenRowModel::CatalogLoader(std::move(loader)) : nullptr, std::move(apply));
            auto* view = Gtk::make_managed<DesignTokenRowView>(std::move(model));
            auto* row = Gtk::make_managed<Gtk::ListBoxRow>();
            row->set_activatable(false);
            row->set_selectable(false);
            row->add_css_class("plivar-token-list-row");
            row->set_child(*view);
            list_.append(*row);
            entries_.push_back({ row, groupIndex, view, true });
        }
    }
    for (std::size_t index = 0; index < entries_.size(); ++index)
        entryIndex_[entries_[index].row] = index;
    applyFilter();
    scrollToHighlightWhenLaidOut(false);
}

// Decides in two passes what is shown: token rows by the query, then each header by its group. If
// a query matches one token of a group of three and not the group itself, that token and the
// header stay and the other two go; if it matches the group, all three stay.
void DesignSystemSidebarView::applyFilter()
{
    if (!builtManifest_)
        return;
    const std::string query = DesignTokenFilter::query(searchText_);
    std::vector<bool> groupMatches;
    // Starts as true for an empty query, so headers of groups without tokens appear too; with a
    // query a header needs at least one shown token.
    std::vector<bool> groupShown(builtManifest_->groups.size(), query.empty());
    for (const auto& group : builtManifest_->groups)
        groupMatches.push_back(!query.empty() && DesignTokenFilter::groupMatchesQuery(group, query));
    for (auto& entry : entries_) {
        if (!entry.view)
            continue;
        entry.shown = query.empty() || groupMatches[entry.group]
            || DesignTokenFilter::tokenMatchesQuery(entry.view->model().token(), query);
        if (entry.shown)
            groupShown[entry.group] = true;
    }
    for (auto& entry : entries_) {
        if (!entry.view)
            entry.shown = groupShown[entry.group];
    }
    // GTK keeps its earlier answers until told to ask the filter function again; changing the
    // flags alone would leave the list as it was.
    list_.invalidate_filter();
}

void DesignSystemSidebarView::showState()
{
    using Phase = NavigationStore::LoadState::Phase;
    const auto& state = navigation_.designSystemState();
    switch (state.phase) {
    case Phase::idle:
        states_.set_visible_child("idle");
        return;
    case Phase::loading:
        states_.set_visible_child("loading");
        return;
    case Phase::failed:
        failedMessage_.set_text(state.message);
        states_.set_visible_child("failed");
        return;
    case Phase::loaded:
        break;
    }
    const auto& manifest = navigation_.designSystemManifest();
    if (!manifest) {
        states_.set_visible_child("none");
        return;
    }
    if (!manifest->groups.empty()) {
        const bool anyShown = std::any_of(entries_.begin(), entries_.end(), [](const Entry& entry) { return entry.shown; });
        results_.set_visible_child(anyShown ? "list" : "no-matches");
        states_.set_visible_child("loaded");
        return;
    }
    // From here the manifest has no groups. One page serves both outcomes, and only the status
    // "unsupported" changes its symbol, title and name.
    const bool unsupported = manifest->supportStatus == "unsupported";
    configureSymbol(emptySymbol_, unsupported ? requiredSymbolicIconName("slash.circle")
                                              : requiredSymbolicIconName("paintpalette"));
    emptyTitle_.set_text(unsupported ? "Design System Unsupported" : "No Tokens Extracted Yet");
    emptyReason_.set_text(manifest->reason.value_or(std::string(kFallbackReason)));
    // Only the widget name changes; the stack still knows the page as "empty", which is why
    // `shownState` looks at the manifest again.
    if (auto* page = states_.get_child_by_name("empty"))
        page->set_name(unsupported ? "plivar.design-system.state.unsupported" : "plivar.design-system.state.empty");
    states_.set_visible_child("empty");
}

// Names the innermost page on show: "loaded" is resolved to "list" or "no-matches", and "empty" is
// split by the support status.
std::string DesignSystemSidebarView::shownState() const
{
    const std::string page = states_.get_visible_child_name();
    if (page == "loaded")
        return results_.get_visible_child_name();
    if (page == "empty") {
        const auto& manifest = navigation_.designSystemManifest();
        return manifest && manifest->supportStatus == "unsupported" ? "unsupported" : "empty";
    }
    return page;
}

std::vector<DesignTokenRowView*> DesignSystemSidebarView::rows() const
{
    std::vector<DesignTokenRowView*> views;
    for (const auto& entry : entries_) {
        if (entry.view)
            views.push_back(entry.view);
    }
    return views;
}

// Finds rows hidden by the filter as well; null when no row was built for the ID.
DesignTokenRowView* DesignSystemSidebarView::row(const std::string& tokenID) const
{
    for (const auto& entry : entries_) {
        if (entry.view && entry.view->model().token().id == tokenID)
            return entry.view;
    }
    return nullptr;
}

std::vector<std::string> DesignSystemSidebarView::shownGroupTitles() const
{
    std::vector<std::string> titles;
    for (const auto& entry : entries_) {
        // Entries exist only while `builtManifest_` is set, and `entry.group` indexes its groups,
        // so the lookup needs no check.
        if (!entry.view && entry.shown)
            titles.push_back(builtManifest_->groups[entry.group].title);
    }
    return titles;
}

std::vector<std::string> DesignSystemSidebarView::shownTokenIDs() const
{
    std::vector<std::string> ids;
    for (const auto& entry : entries_) {
        if (entry.view && entry.shown)
            ids.push_back(entry.view->model().token().id);
    }
    return ids;
}

// One callback serves the requests that arrive before it is done: the newest `animated` wins, and
// the token is read afresh in each frame, so the scroll goes to the latest highlight.
void DesignSystemSidebarView::scrollToHighlightWhenLaidOut(bool animated)
{
    if (!navigation_.highlightedDesignTokenID())
        return;
    pendingScrollAnimated_ = animated;
    if (pendingScroll_)
        return;
    pendingScroll_ = list_.add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
        const auto& highlight = navigation_.highlightedDesignTokenID();
        // Stays installed, and so tries again on the next frame, until `scrollToRow` reports that
        // it is done or the highlight is cleared.
        if (highlight && !scrollToRow(*highlight, pendingScrollAnimated_))
            return true;
        // Returning false removes the callback, so its ID is cleared as well; a stale one would
        // block later requests.
        pendingScroll_ = 0;
        return false;
    });
}

// Returns true when nothing is left to do, which includes giving up, and false when sizes are not
// known yet and the caller should try again.
bool DesignSystemSidebarView::scrollToRow(const std::string& tokenID, bool animated)
{
    const auto found = std::find_if(entries_.begin(), entries_.end(),
        [&](const Entry& entry) { return entry.view && entry.view->model().token().id == tokenID; });
    // A token the list does not show (gone, filtered out) is not scrolled to.
    if (found == entries_.end() || !found->shown || !get_mapped())
        return true;
    graphene_rect_t bounds;
    if (!gtk_widget_compute_bounds(GTK_WIDGET(found->row->gobj()), GTK_WIDGET(list_.gobj()), &bounds)
        || bounds.size.height <= 0)
        return false;
    const auto adjustment = scroller_.get_vadjustment();
    const double page = adjustment->get_page_size();
    if (page <= 0)
        return false;
    // The `max` keeps this bound from falling below the lower one, which `std::clamp` requires.
    const double upper = std::max(adjustment->get_lower(), adjustment->get_upper() - page);
    // Centres the row within the scroll range. With lower 0, an adjustment upper of 1000 and a
    // page of 400, the range ends at 600: a row 40 high at 500 gives 320, one at 10 gives -170 and
    // becomes 0, one at 950 gives 770 and becomes 600.
    const double target = std::clamp(bounds.origin.y + bounds.size.height / 2 - page / 2, adjustment->get_lower(), upper);
    // An earlier animation would go on writing its own values, so it is ended first, even when
    // this scroll is immediate.
    if (animation_) {
        adw_animation_skip(animation_);
        g_object_unref(animation_);
        animation_ = nullptr;
    }
    if (!animated) {
        adjustment->set_value(target);
        return true;
    }
    AdwAnimationTarget* animationTarget = adw_callback_animation_target_new(
        [](double value, gpointer data) { gtk_adjustment_set_value(GTK_ADJUSTMENT(data), value); },
        adjustment->gobj(), nullptr);
    animation_ = adw_timed_animation_new(GTK_WIDGET(scroller_.gobj()), adjustment->get_value(), target, 200,
        animationTarget);
    adw_timed_animation_set_easing(ADW_TIMED_ANIMATION(animation_), ADW_EASE_IN_OUT_CUBIC);
    adw_animation_play(animation_);
    return true;
}

} // namespace plivar
