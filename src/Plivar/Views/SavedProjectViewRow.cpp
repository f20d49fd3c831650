/*
 * Draws one saved view as a line that is either a button opening it or, during a rename, a text
 * field. A store signal or a new view leads to refresh(), which derives the content from the store
 * and the row's own copy of the view and compares it with what is drawn. It then does nothing,
 * updates the field's text alone, or has draw() replace the line. Typing, Enter and menu choices
 * go back to the store or to the owner's callbacks.
 */
#include "Plivar/Views/SavedProjectViewRow.hpp"

#include "Plivar/Views/ListRowWidgets.hpp"
#include "Plivar/Views/RowContextMenu.hpp"

#include <glibmm/main.h>
#include <sigc++/adaptors/track_obj.h>

#include <utility>

namespace plivar {

using ListRowWidgets::label;
using ListRowWidgets::symbolImage;

SavedProjectViewRow::SavedProjectViewRow(NavigationStore& navigation, SavedProjectView view, Callbacks callbacks)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 10)
    , navigation_(navigation)
    , view_(std::move(view))
    , callbacks_(std::move(callbacks))
{
    add_css_class("plivar-navigator-row");
    menu_ = std::make_unique<RowContextMenu>(
        *this, [this] { return content_.menu; }, [this](const std::string& action) { runMenuAction(action); });
    connection_ = navigation_.savedViewsChanged.connect(sigc::mem_fun(*this, &SavedProjectViewRow::refresh));
    refresh();
}

// The menu is a member and so is destroyed before the Gtk::Box base, which lets it detach its
// popover from a row that still exists.
SavedProjectViewRow::~SavedProjectViewRow()
{
    connection_.disconnect();
}

void SavedProjectViewRow::setSavedView(const SavedProjectView& view)
{
    if (view == view_)
        return;
    view_ = view;
    refresh();
}

void SavedProjectViewRow::refresh()
{
    auto content = ProjectNavigatorPresentation::savedViewRow(navigation_, view_);
    // Until something is drawn, content_ holds only defaults, so a match with it must not count as
    // up to date.
    if (hasDrawn_ && content == content_)
        return;
    auto drawn = std::exchange(content_, std::move(content));
    // Only the draft moved on: the field already shows what was typed.
    auto withoutDraft = [](ProjectNavigatorPresentation::SavedViewRow row) {
        row.fieldText.clear();
        return row;
    };
    if (hasDrawn_ && field_ && withoutDraft(drawn) == withoutDraft(content_)) {
        // With "Map 2" both in the field and in fieldText nothing is set; calling set_text()
        // anyway would disturb the caret and report another change to the store.
        if (field_->get_text().raw() != content_.fieldText)
            field_->set_text(content_.fieldText);
        return;
    }
    hasDrawn_ = true;
    draw();
}

void SavedProjectViewRow::draw()
{
    // Only the line drawn last: the context menu's popover is a child too.
    if (shown_)
        remove(*shown_);
    // The button and the field belong to the line just removed, and refresh() takes a non-null
    // field_ as one it may write to.
    shown_ = nullptr;
    open_ = nullptr;
    field_ = nullptr;
    set_name(content_.identifier);
    if (content_.isSelected)
        add_css_class("plivar-navigator-row-selected");
    else
        remove_css_class("plivar-navigator-row-selected");

    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 3);
    auto* first = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    auto& icon = symbolImage("bookmark");
    icon.set_size_request(14, -1);
    first->append(icon);
    if (content_.isRenaming) {
        field_ = Gtk::make_managed<Gtk::Entry>();
        field_->set_placeholder_text("Saved view title");
        // Framed and focused with its text selected: a bare field reads as the
        // title it replaced, and keys typed after "Rename" would go nowhere.
        field_->set_hexpand(true);
        // Filled before the changed handler is connected below, so the initial text is not written
        // back to the store as a draft.
        field_->set_text(content_.fieldText);
        // Once shown, after the menu that asked for the rename has closed and
        // handed the focus back to where it came from.
        field_->signal_map().connect([field = field_] {
            // track_obj drops the queued slot if a redraw destroys the field first; the mapped
            // check covers a field that still exists but has been hidden again.
            Glib::signal_idle().connect(sigc::track_obj([field] {
                if (field->get_mapped()) {
                    field->grab_focus();
                    field->select_region(0, -1);
                }
                return false;
            }, *field));
        });
        field_->signal_changed().connect([this] { navigation_.setSavedViewDraftTitle(field_->get_text(), view_); });
        field_->signal_activate().connect([this] { navigation_.commitSavedViewRename(view_); });
        first->append(*field_);
    } else {
        auto& title = label(content_.view.title, {});
        title.set_ellipsize(Pango::EllipsizeMode::END);
        first->append(title);
    }
    content->append(*first);
    auto& location = label(content_.view.relativeURL, {"caption", "dim-label", "monospace", "plivar-navigator-caption"});
    location.set_ellipsize(Pango::EllipsizeMode::MIDDLE);
    content->append(location);
    content->set_hexpand(true);

    // The field's line is added without the button around it, so a click into the text cannot open
    // the view; open_ stays null meanwhile.
    if (content_.isRenaming) {
        shown_ = content;
        append(*content);
        return;
    }
    open_ = Gtk::make_managed<Gtk::Button>();
    open_->add_css_class("flat");
    open_->add_css_class("plivar-navigator-row-button");
    open_->set_child(*content);
    open_->set_hexpand(true);
    open_->set_name(content_.identifier);
    open_->signal_clicked().connect([this] {
        if (callbacks_.onOpen)
            callbacks_.onOpen();
    });
    shown_ = open_;
    append(*open_);
}

// Reached from the context menu's idle slot, so deleting may take this row away. Renaming and
// moving go straight to the store, while open, duplicate and delete are left to callbacks that may
// be unset. A name without a branch here is ignored, so a new menu entry needs one of its own.
void SavedProjectViewRow::runMenuAction(const std::string& action)
{
    if (action == "open") {
        if (callbacks_.onOpen)
            callbacks_.onOpen();
    } else if (action == "rename") {
        navigation_.beginEditingSavedView(view_);
    } else if (action == "duplicate") {
        if (callbacks_.onDuplicate)
            callbacks_.onDuplicate();
    } else if (action == "move-up") {
        navigation_.moveSavedView(view_, NavigationStore::MoveDirection::up);
    } else if (action == "move-down") {
        navigation_.moveSavedView(view_, NavigationStore::MoveDirection::down);
    } else if (action == "delete") {
        if (callbacks_.onDelete)
            callbacks_.onDelete();
    }
}

} // namespace plivar
