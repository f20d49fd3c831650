/*
 * Draws one timeline row and keeps its details popover in step with the tab's model. The list
 * binds a row object to the widget, and `refresh` then copies texts, style classes, opacity and
 * button state from it and ends in `syncPopover`. The buttons only tell the model what was asked;
 * the popover opens or closes at a later refresh, when the model's answer is read. An empty
 * `item_` means unbound, and the handlers then do nothing to the model. The owner is held by plain
 * reference, so teardown paths first check that `ownerAlive_` has not expired.
 */
#include "Plivar/Views/Sidebar/HistoryTimelineRowView.hpp"

#include "Plivar/Services/Inspector/ColorEditorBadge.hpp"
#include "Plivar/Theme/SymbolIcons.hpp"
#include "Plivar/Views/Sidebar/HistoryDetailsViewport.hpp"
#include "Plivar/Views/CssClasses.hpp"
#include "Plivar/Views/Sidebar/HistorySidebarView.hpp"

namespace plivar {

HistoryTimelineRowView::HistoryTimelineRowView(HistorySidebarView& owner)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 10)
    , owner_(owner)
    , ownerAlive_(owner.lifetime())
    , mainButton_(Gtk::make_managed<Gtk::Button>())
    , marker_(Gtk::make_managed<Gtk::Image>())
    , title_(Gtk::make_managed<Gtk::Label>())
    , detail_(Gtk::make_managed<Gtk::Label>())
    , detailsButton_(Gtk::make_managed<Gtk::Button>("Details"))
{
    add_css_class("plivar-history-row");
    set_hexpand(true);

    marker_->set_from_icon_name(std::string(requiredSymbolicIconName("circle.fill")));
    marker_->set_pixel_size(9);
    // A fixed 13 pixel column for the 9 pixel symbol; -1 leaves the height to the image.
    marker_->set_size_request(13, -1);
    marker_->set_valign(Gtk::Align::START);
    marker_->set_margin_top(4);
    marker_->add_css_class("plivar-history-marker");

    for (auto* label : {title_, detail_}) {
        label->set_xalign(0);
        label->set_wrap(true);
        // Breaks inside a word when it alone is wider than the row, as a long path or class name
        // can be.
        label->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
        label->set_halign(Gtk::Align::FILL);
    }
    title_->add_css_class("plivar-history-row-title");
    detail_->add_css_class("caption");
    detail_->add_css_class("dim-label");
    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
    texts->set_hexpand(true);
    texts->append(*title_);
    texts->append(*detail_);
    auto* label = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    label->append(*marker_);
    label->append(*texts);
    mainButton_->set_child(*label);
    mainButton_->add_css_class("flat");
    mainButton_->add_css_class("plivar-history-row-button");
    mainButton_->set_hexpand(true);
    // The item is read at the click, not captured, so a recycled widget acts for the row it shows
    // now.
    mainButton_->signal_clicked().connect([this] {
        if (item_)
            owner_.model().jump(item_->row());
    });
    append(*mainButton_);

    detailsButton_->add_css_class("plivar-history-details-button");
    detailsButton_->set_valign(Gtk::Align::START);
    detailsButton_->signal_clicked().connect([this] {
        if (item_)
            owner_.model().setDetailsShown(item_->row().detailsTarget, true);
    });
    append(*detailsButton_);

    popover_.setWidth(HistoryDetailsViewport::kWidth);
    // Parented to the row, which outlives its children's disposal, and
    // pointing at the Details button.
    popover_.set_parent(*this);
    popover_.signalDismissed().connect([this] {
        // Clearing the pointer makes `syncPopover` build new content at the next opening.
        viewport_ = nullptr;
        popover_.setSelectionControls(nullptr);
        // After `unbind` there is no item, so closing a popover that scrolled away leaves the
        // model's open target alone. The second test keeps the handler off an owner that is
        // already being destroyed.
        if (item_ && !ownerAlive_.expired())
            owner_.model().setDetailsShown(item_->row().detailsTarget, false);
    });
}

HistoryTimelineRowView::~HistoryTimelineRowView()
{
    // A popover attached with `set_parent` is not let go by its parent, so it must be unparented
    // before the row is finalized.
    popover_.unparent();
    if (!ownerAlive_.expired())
        owner_.rowUnbound(*this);
}

// Shares the store's object rather than copying the row, so a value replaced in place is seen by
// the next `refresh` without another bind.
void HistoryTimelineRowView::bind(Glib::RefPtr<RowObject<HistoryTimelineRow>> item)
{
    item_ = std::move(item);
    refresh();
}

void HistoryTimelineRowView::unbind()
{
    // Forgotten first: the list unbinds while it changes, so the closing
    // popover must not call back into the tab. The tab's open target stays
    // and the popover opens again on the row's next bind.
    item_.reset();
    if (popover_.get_visible())
        popover_.popdown();
}

void HistoryTimelineRowView::refresh()
{
    if (!item_)
        return;
    const auto& row = item_->row();
    const bool busy = owner_.model().isBusy();
    // Compared first, so a refresh with the same text leaves the label untouched.
    if (title_->get_text().raw() != row.title)
        title_->set_text(row.title);
    if (detail_->get_text().raw() != row.detail)
        detail_->set_text(row.detail);
    // The widget name follows the row because widgets are reused; `boundRow` searches by the row's
    // value, not by this name.
    mainButton_->set_name(row.automationID);
    mainButton_->set_sensitive(!busy);
    detailsButton_->set_sensitive(!busy);

    const auto fill = row.fill();
    // Each class is set or cleared on every refresh, otherwise a reused widget would keep the look
    // of its previous row. At most one of the three is on.
    setCssClass(*this, "current", fill == HistoryRowFill::current);
    setCssClass(*this, "applied", fill == HistoryRowFill::applied);
    setCssClass(*this, "upcoming", fill == HistoryRowFill::upcoming);
    set_opacity(row.opacity());

    const auto marker = row.marker();
    setCssClass(*marker_, "accent", marker.tone == HistoryMarkerTone::accent);
    setCssClass(*marker_, "secondary", marker.tone == HistoryMarkerTone::secondary);
    marker_->set_opacity(marker.opacity);

    syncPopover();
}

// Needs a bound item, which `refresh` has checked before calling.
void HistoryTimelineRowView::syncPopover()
{
    const auto& row = item_->row();
    if (!owner_.model().isDetailsShown(row.detailsTarget)) {
        if (popover_.get_visible())
            popover_.popdown();
        return;
    }
    auto content = owner_.model().detailsContent(row);
    const bool busy = owner_.model().isBusy();
    // Rebuilt in place when what it shows changed (a pending checkpoint
    // saved, the busy state), never merely because the row redrew.
    if (!viewport_ || !(viewport_->content() == content) || viewportBusy_ != busy) {
        // Title and badge are read before `content` is moved into the viewport below.
        popover_.setTitle(content.popoverTitle);
        popover_.setBadges({ColorEditorBadgeItem::make(content.badgeTitle, ColorEditorBadgeTone::secondary)});
        viewport_ = Gtk::make_managed<HistoryDetailsViewport>(
            std::move(content), busy, [this](const HistoryChangeSummaryCard& card) { owner_.model().open(card); });
        // The busy state is not part of the content, so it is remembered apart to notice when only
        // that has changed.
        viewportBusy_ = busy;
        popover_.setSelectionControls(viewport_);
    }
    // Opens toward the row's start, since the Details button sits at its end: left in
    // left-to-right layouts, right in right-to-left ones.
    popover_.set_position(get_direction() == Gtk::TextDirection::RTL ? Gtk::PositionType::RIGHT
                                                                       : Gtk::PositionType::LEFT);
    // An open popover is not placed or popped up again. The rectangle must be in the row's
    // coordinates, as the row is the popover's parent: a 60 by 24 button at x 380, y 0 gives (380,
    // 0, 60, 24).
    if (!popover_.get_visible()) {
        double x = 0;
        double y = 0;
        detailsButton_->translate_coordinates(*this, 0, 0, x, y);
        popover_.set_pointing_to(Gdk::Rectangle(static_cast<int>(x), static_cast<int>(y),
                                                detailsButton_->get_width(), detailsButton_->get_height()));
        popover_.popup();
    }
}

} // namespace plivar
