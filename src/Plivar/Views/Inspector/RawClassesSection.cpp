/*
 * Shows an element's class tokens as removable pills and offers a menu that adds more. The
 * constructor builds the fixed widgets and the add action; update then copies the tokens into
 * raw_, rebuilds the pills if they changed and marks the menu stale if its groups changed. Opening
 * the menu runs the rebuild and then the fitting. Edits go out through onEdit and leave raw_
 * untouched, so the pills change only when a later update brings a different token list.
 */
#include "Plivar/Views/Inspector/RawClassesSection.hpp"

#include "Plivar/Views/PopoverFit.hpp"

#include <gtkmm/button.h>
#include <gtkmm/popover.h>
#include <sigc++/adaptors/track_obj.h>

namespace plivar {

namespace M = RawClassesSectionModel;

RawClassesSection::RawClassesSection(InspectorSectionEnvironment environment)
    : InspectorClassSection(std::string(M::title), std::move(environment))
    , actions_(Gio::SimpleActionGroup::create())
{
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
    column->set_halign(Gtk::Align::FILL);

    // The label and the pill scroller take turns: the label starts visible and the scroller
    // hidden, and rebuildPills swaps them according to whether raw_ is empty.
    emptyLabel_ = Gtk::make_managed<Gtk::Label>(std::string(M::emptyText));
    emptyLabel_->set_xalign(0);
    emptyLabel_->add_css_class("caption");
    emptyLabel_->add_css_class("dim-label");
    column->append(*emptyLabel_);

    pillRow_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    pillRow_->set_valign(Gtk::Align::CENTER);
    pillRow_->set_halign(Gtk::Align::START);
    pillScroller_ = Gtk::make_managed<Gtk::ScrolledWindow>();
    // Scrolls sideways without showing a scroll bar.
    pillScroller_->set_policy(Gtk::PolicyType::EXTERNAL, Gtk::PolicyType::NEVER);
    pillScroller_->set_size_request(-1, 28);
    pillScroller_->set_hexpand(true);
    pillScroller_->set_child(*pillRow_);
    pillScroller_->set_visible(false);
    column->append(*pillScroller_);

    // Tracked: the group is reference counted and a menu may hold it, so the
    // action can outlive the section; it then does nothing.
    auto action = Gio::SimpleAction::create("add", Glib::VariantType("s"));
    action->signal_activate().connect(
        sigc::track_obj([this](const Glib::VariantBase& parameter) { add(parameter); }, *this));
    actions_->add_action(action);
    // The group prefix and the action name "add" together must spell kAddActionName,
    // "raw-classes.add", or the menu items would find no action to activate.
    insert_action_group("raw-classes", actions_);

    addButton_ = Gtk::make_managed<Gtk::MenuButton>();
    addButton_->set_label(std::string(M::addPlaceholder));
    addButton_->set_name(std::string(M::addIdentifier));
    column->append(*inspectorRow(std::string(M::addLabel), *addButton_));
    // The menu holds about a hundred items and is opened far less often than
    // the selection changes: it is built when it is about to be shown.
    // A long menu at the bottom of the inspector opens where it fits and scrolls there.
    addButton_->set_create_popup_func(sigc::track_obj(
        [this] {
            // The rebuild comes first because setting a menu model gives the button a new popover;
            // fitting before it would size the one about to be replaced.
            rebuildMenuIfStale();
            fitMenuInWindow();
        },
        *this));

    appendRow(*column);
}

void RawClassesSection::update(const InspectorSectionContext& context)
{
    // raw_ starts empty, so a first element without classes would compare equal; hasShown_ makes
    // the first call go through regardless.
    const bool tokensChanged = !hasShown_ || raw_ != context.classes.raw;
    auto groups = M::suggestionGroups(context.classes, context.classes.raw);
    raw_ = context.classes.raw;
    if (tokensChanged)
        rebuildPills();
    // Only the flag is set here. Several selection changes between two openings of the menu
    // therefore cost one rebuild, made from the last groups stored.
    if (!hasShown_ || groups != groups_) {
        groups_ = std::move(groups);
        menuStale_ = true;
    }
    hasShown_ = true;
}

void RawClassesSection::rebuildMenuIfStale()
{
    if (!menuStale_)
        return;
    menuStale_ = false;
    rebuildMenu();
}

void RawClassesSection::fitMenuInWindow()
{
    auto* popover = addButton_->get_popover();
    if (!popover)
        return;
    // A menu popover scrolls its items in the scrolled window it is made of.
    Gtk::Widget* part = popover->get_child();
    // Follows first children only, down from the popover's child. If the chain ends without a
    // scrolled window, part is null, the cast below yields null and the popover keeps its own
    // size.
    while (part && !dynamic_cast<Gtk::ScrolledWindow*>(part))
        part = part->get_first_child();
    if (auto* scroller = dynamic_cast<Gtk::ScrolledWindow*>(part))
        fitPopoverInWindow(*popover, Gtk::PositionType::BOTTOM, *scroller);
}

void RawClassesSection::rebuildPills()
{
    // The pills are managed widgets, so taking them out of the row lets go of them and their
    // buttons. The pointers in removeButtons_ must be cleared along with them.
    while (auto* child = pillRow_->get_first_child())
        pillRow_->remove(*child);
    removeButtons_.clear();

    for (std::size_t index = 0; index < raw_.size(); ++index) {
        auto* pill = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
        pill->add_css_class("plivar-class-pill");
        pill->set_valign(Gtk::Align::CENTER);
        auto* text = Gtk::make_managed<Gtk::Label>(raw_[index]);
        text->set_single_line_mode(true);
        text->add_css_class("caption");
        text->add_css_class("monospace");
        pill->append(*text);
        auto* button = Gtk::make_managed<Gtk::Button>();
        button->set_icon_name(std::string(M::removeIconName));
        button->set_has_frame(false);
        button->set_valign(Gtk::Align::CENTER);
        // The button carries its position, not its text, so duplicates stay distinct: with "p-4
        // flex p-4" the last pill passes 2. The position stays valid because update rebuilds the
        // pills whenever raw_ changes.
        button->signal_clicked().connect(sigc::track_obj([this, index] { remove(index); }, *this));
        pill->append(*button);
        pillRow_->append(*pill);
        removeButtons_.push_back(button);
    }
    emptyLabel_->set_visible(raw_.empty());
    pillScroller_->set_visible(!raw_.empty());
}

void RawClassesSection::rebuildMenu()
{
    auto menu = Gio::Menu::create();
    for (const ClassSuggestionGroup& group : groups_) {
        auto section = Gio::Menu::create();
        for (const ClassSuggestion& suggestion : group.suggestions) {
            auto item = Gio::MenuItem::create(suggestion.className, kAddActionName);
            // The class name travels as a string target, matching the action's "s" parameter,
            // rather than inside the detailed action name, where its characters would be parsed as
            // action syntax.
            item->set_action_and_target(kAddActionName, Glib::Variant<Glib::ustring>::create(suggestion.className));
            section->append_item(item);
        }
        menu->append_section(group.title, section);
    }
    addButton_->set_menu_model(menu);
    // Setting the model creates the popover, so the style class has to be added again after each
    // rebuild.
    if (auto* popover = addButton_->get_popover())
        popover->add_css_class("plivar-raw-classes-menu");
}

void RawClassesSection::add(const Glib::VariantBase& parameter)
{
    // Checked before the cast, since cast_dynamic throws on a variant of another type.
    if (!parameter.is_of_type(Glib::VariantType("s")))
        return;
    const auto className = Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(parameter).get();
    // An empty result means there is nothing to write, and onEdit is not called.
    if (auto tokens = M::adding(raw_, className.raw()))
        environment().onEdit(*tokens);
}

void RawClassesSection::remove(std::size_t index)
{
    if (auto tokens = M::removing(raw_, index))
        environment().onEdit(*tokens);
}

} // namespace plivar
