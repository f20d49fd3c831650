/*
 * Shows one of three pages, loading, error or list, according to the state of a shared model. The
 * load task and the search field change the model, whose change signal runs refresh, and refresh
 * selects the page and brings the visible names up to date. The string list behind the list view
 * and listed_ hold the same names in the same order, so a clicked position can be looked up
 * directly. Clicks and Return both end in choose, which calls the owner's callback.
 */
#include "Plivar/Views/Inspector/IconPickerPopover.hpp"

#include <gtkmm/signallistitemfactory.h>
#include <gtkmm/stringobject.h>
#include <gtkmm/noselection.h>

namespace plivar {

namespace {

constexpr int kWidth = 280;
constexpr int kHeight = 340;

} // namespace

IconPickerPopover::IconPickerPopover(IconProvider provider, std::string currentIconName,
                                     IconCatalogLoader loadCatalog, SelectCallback onSelect)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 10)
    , model_(std::make_shared<IconPickerModel>(provider, std::move(currentIconName)))
    , loadCatalog_(std::move(loadCatalog))
    , onSelect_(std::move(onSelect))
    , header_(Gtk::Orientation::HORIZONTAL, 8)
    , title_("Change Icon")
    , badge_(std::string(iconLibraryName(provider)))
    , loadingBox_(Gtk::Orientation::VERTICAL, 10)
    , loadingLabel_("Loading icon catalog\u2026")
    , errorBox_(Gtk::Orientation::VERTICAL, 8)
    , errorTitle_("Icon catalog unavailable")
    , names_(Gtk::StringList::create({}))
{
    add_css_class("plivar-icon-picker");
    set_name("plivar.inspector.icon-picker");
    set_size_request(kWidth, kHeight);
    set_margin(12);

    title_.add_css_class("heading");
    title_.set_xalign(0);
    title_.set_hexpand(true);
    badge_.add_css_class("caption");
    badge_.add_css_class("plivar-icon-picker-badge");
    header_.append(title_);
    header_.append(badge_);
    append(header_);

    // gtkmm 4.8 derives SearchEntry from Entry, whose setter a GtkSearchEntry
    // refuses with a critical: the search entry's own property it is.
    search_.property_placeholder_text() = "Search icons";
    search_.set_name("plivar.inspector.icon-picker.search");
    // Filter on every keystroke, not after the search entry's pause.
    search_.signal_changed().connect([this] { model_->setSearchText(search_.get_text()); });
    // Return picks the first name listed: the one equal to the search, when
    // there is one, stands first.
    search_.signal_activate().connect([this] {
        // refresh leaves listed_ untouched while loading or after an error, so names from before
        // could still be in it; the first two checks keep Return from picking one that is not on
        // show.
        if (!model_->isLoading() && !model_->errorMessage() && !listed_.empty())
            choose(listed_.front());
    });
    append(search_);

    spinner_.set_spinning(true);
    loadingLabel_.add_css_class("caption");
    loadingLabel_.add_css_class("dim-label");
    loadingBox_.set_halign(Gtk::Align::CENTER);
    loadingBox_.set_valign(Gtk::Align::CENTER);
    loadingBox_.append(spinner_);
    loadingBox_.append(loadingLabel_);
    body_.add(loadingBox_, "loading");

    errorTitle_.add_css_class("plivar-icon-picker-error-title");
    errorTitle_.set_xalign(0);
    errorMessage_.add_css_class("caption");
    errorMessage_.add_css_class("dim-label");
    errorMessage_.set_xalign(0);
    errorMessage_.set_wrap(true);
    errorBox_.set_valign(Gtk::Align::START);
    errorBox_.append(errorTitle_);
    errorBox_.append(errorMessage_);
    body_.add(errorBox_, "error");

    auto factory = Gtk::SignalListItemFactory::create();
    // Setup creates a bare row that the list view reuses for many names. The name label must stay
    // the first child and the "Current" label the last, since bind finds them by position.
    factory->signal_setup().connect([](const Glib::RefPtr<Gtk::ListItem>& item) {
        auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
        auto* name = Gtk::make_managed<Gtk::Label>();
        name->add_css_class("monospace");
        name->set_xalign(0);
        name->set_hexpand(true);
        name->set_ellipsize(Pango::EllipsizeMode::END);
        auto* current = Gtk::make_managed<Gtk::Label>("Current");
        current->add_css_class("caption");
        current->add_css_class("plivar-icon-picker-current");
        row->append(*name);
        row->append(*current);
        item->set_child(*row);
    });
    factory->signal_bind().connect([this](const Glib::RefPtr<Gtk::ListItem>& item) {
        auto* row = dynamic_cast<Gtk::Box*>(item->get_child());
        auto entry = std::dynamic_pointer_cast<Gtk::StringObject>(item->get_item());
        if (!row || !entry)
            return;
        const std::string name = entry->get_string();
        const bool isCurrent = model_->isCurrent(name);
        // Rows are recycled, so each bind sets every property in both directions. A row that last
        // showed the current icon has to lose its mark and become sensitive again when it is bound
        // to another name.
        if (auto* label = dynamic_cast<Gtk::Label*>(row->get_first_child()))
            label->set_text(name);
        if (auto* current = row->get_last_child())
            current->set_visible(isCurrent);
        // Keeps a click on the current icon from activating the row. choose tests for it again
        // because Return in the search field bypasses the list.
        item->set_activatable(!isCurrent);
        item->set_selectable(false);
        row->set_sensitive(!isCurrent);
    });
    list_.set_factory(factory);
    // Without a selection model that selects, a click has just one meaning here: activation.
    list_.set_model(Gtk::NoSelection::create(names_));
    list_.set_single_click_activate(true);
    list_.add_css_class("plivar-icon-picker-list");
    list_.set_name("plivar.inspector.icon-picker.list");
    list_.signal_activate().connect(sigc::mem_fun(*this, &IconPickerPopover::activated));
    scroller_.set_child(list_);
    // With no horizontal scrolling, long names are cut with an ellipsis instead of widening the
    // list.
    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    body_.add(scroller_, "list");

    body_.set_vexpand(true);
    append(body_);

    // Connected once all pages exist, because refresh switches between them by name. The signal
    // reports only later changes, so the first page is chosen by the direct call that follows.
    modelChanged_ = model_->changed.connect(sigc::mem_fun(*this, &IconPickerPopover::refresh));
    refresh();
}

IconPickerPopover::~IconPickerPopover()
{
    // The load may still hold the model; it must find no one listening.
    modelChanged_.disconnect();
    loadTask_.cancel();
}

void IconPickerPopover::start()
{
    // A call during a running load is ignored. The task gets its own shared pointer to the model,
    // which therefore stays valid even if the picker goes first.
    if (!loadTask_.isRunning())
        loadTask_.start(IconPickerModel::loadIfNeeded(model_, loadCatalog_));
}

void IconPickerPopover::stop()
{
    loadTask_.cancel();
}

std::vector<std::string> IconPickerPopover::listedNames() const
{
    return listed_;
}

void IconPickerPopover::choose(const std::string& name)
{
    // An empty callback is allowed and makes choosing a no-op.
    if (model_->isCurrent(name) || !onSelect_)
        return;
    // Must stay the last step: the owner may close the popover or replace this picker from inside
    // the callback.
    onSelect_(name);
}

void IconPickerPopover::activated(guint position)
{
    // Guards the lookup against a position beyond the names held now.
    if (position >= listed_.size())
        return;
    // A copy, because the callback can lead to listed_ being changed or destroyed while the name
    // is still in use.
    const std::string name = listed_[position];
    choose(name);
}

void IconPickerPopover::refresh()
{
    if (model_->isLoading()) {
        body_.set_visible_child("loading");
        return;
    }
    if (const auto& message = model_->errorMessage()) {
        errorMessage_.set_text(*message);
        body_.set_visible_child("error");
        return;
    }
    auto filtered = model_->filteredIcons();
    // An unchanged result, such as after a keystroke that rules out no further name, leaves the
    // rows alone.
    if (filtered != listed_) {
        std::vector<Glib::ustring> strings(filtered.begin(), filtered.end());
        // One splice swaps the entire content, so the view sees a single change instead of one per
        // name. The strings were copied from filtered beforehand, since the move below empties it.
        names_->splice(0, names_->get_n_items(), strings);
        listed_ = std::move(filtered);
    }
    body_.set_visible_child("list");
}

} // namespace plivar
