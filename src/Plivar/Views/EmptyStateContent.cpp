/*
 * Builds the column of title, open button, recent projects and hint, and passes each press on to
 * the callbacks supplied by the owner. The constructor assembles the card once; afterwards only
 * the recent section changes, emptied and filled again by `rebuildRecents` when `update` receives
 * a list that differs from the stored one. `recentRows_` is renewed in the same pass, so it
 * matches the buttons on screen. The fixed texts and the rows made from the stored paths come from
 * `EmptyStatePresentation`.
 */
#include "Plivar/Views/EmptyStateContent.hpp"

#include "Plivar/Services/EmptyStatePresentation.hpp"

#include <adwaita.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

namespace plivar {

namespace {

namespace Presentation = EmptyStatePresentation;

// The label is managed: the container it is appended to owns it, so callers must not delete it.
Gtk::Label* makeLabel(std::string_view text, std::initializer_list<const char*> classes)
{
    auto* label = Gtk::make_managed<Gtk::Label>(std::string(text));
    label->set_xalign(0);
    for (const char* cls : classes)
        label->add_css_class(cls);
    return label;
}

// Wraps onto as many lines as it needs, never shortened.
Gtk::Label* makeParagraph(std::string_view text, std::initializer_list<const char*> classes)
{
    auto* label = makeLabel(text, classes);
    label->set_wrap(true);
    // A word wider than the line may break inside, so a long one cannot force the column wider.
    // The natural size counts breaks between words only, which leaves inner breaks for when there
    // is less room.
    label->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    label->set_natural_wrap_mode(Gtk::NaturalWrapMode::WORD);
    return label;
}

} // namespace

EmptyStateContent::EmptyStateContent(const std::vector<std::string>& recentProjects, Callbacks callbacks)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0)
    , callbacks_(std::move(callbacks))
    , recentProjects_(recentProjects)
    , card_(Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 18))
    , openButton_(Gtk::make_managed<Gtk::Button>())
    , recentSection_(Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 10))
{
    set_hexpand(true);
    set_vexpand(true);
    add_css_class("plivar-empty-state");

    card_->add_css_class("plivar-empty-card");
    card_->set_valign(Gtk::Align::CENTER);

    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
    header->append(*makeParagraph(Presentation::title, { "title-3", "plivar-empty-title" }));
    header->append(*makeParagraph(Presentation::subtitle, { "plivar-empty-secondary" }));
    card_->append(*header);

    auto* openContent = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    openContent->set_halign(Gtk::Align::CENTER);
    auto* openIcon = Gtk::make_managed<Gtk::Image>();
    openIcon->set_from_icon_name(std::string(Presentation::openButtonIconName));
    openContent->append(*openIcon);
    openContent->append(*Gtk::make_managed<Gtk::Label>(std::string(Presentation::openButtonTitle)));
    openButton_->set_child(*openContent);
    openButton_->add_css_class("suggested-action");
    openButton_->set_hexpand(true);
    openButton_->set_halign(Gtk::Align::FILL);
    // The button's child is a box, so its spoken name is set explicitly. The -1 ends the variable
    // argument list and must stay last.
    gtk_accessible_update_property(GTK_ACCESSIBLE(openButton_->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   std::string(Presentation::openButtonTitle).c_str(), -1);
    openButton_->signal_clicked().connect([this] {
        // Calling an empty `std::function` throws, so an owner may leave this action unset.
        if (callbacks_.onOpenProject)
            callbacks_.onOpenProject();
    });
    card_->append(*openButton_);

    // Appended even when there is nothing to list, which fixes its place between the button and
    // the hint; `rebuildRecents` only toggles its visibility.
    card_->append(*recentSection_);
    rebuildRecents();

    card_->append(*makeParagraph(Presentation::compatibilityHint, { "caption", "plivar-empty-secondary" }));

    // The card keeps to its maximum width in a wide column and shrinks with a narrow one.
    GtkWidget* clamp = adw_clamp_new();
    adw_clamp_set_maximum_size(ADW_CLAMP(clamp), Presentation::cardMaximumWidth);
    // With the threshold equal to the maximum there is no easing range: at the header's 460, a
    // clamp given 400 passes on 400 and one given 900 passes on 460.
    adw_clamp_set_tightening_threshold(ADW_CLAMP(clamp), Presentation::cardMaximumWidth);
    adw_clamp_set_child(ADW_CLAMP(clamp), GTK_WIDGET(card_->gobj()));
    gtk_widget_set_vexpand(clamp, TRUE);
    gtk_widget_set_valign(clamp, GTK_ALIGN_CENTER);
    gtk_widget_set_margin_start(clamp, 24);
    gtk_widget_set_margin_end(clamp, 24);
    gtk_box_append(gobj(), clamp);
}

void EmptyStateContent::update(const std::vector<std::string>& recentProjects)
{
    // The comparison includes order, so the same paths in another order rebuild the rows. Equal
    // lists keep the existing buttons, and with them the keyboard focus.
    if (recentProjects == recentProjects_)
        return;
    recentProjects_ = recentProjects;
    rebuildRecents();
}

void EmptyStateContent::rebuildRecents()
{
    while (auto* child = recentSection_->get_first_child())
        recentSection_->remove(*child);
    // These pointers do not own the buttons just removed, so they must go before anyone reads
    // them.
    recentRows_.clear();

    const auto rows = Presentation::recentProjectRows(recentProjects_);
    // A hidden child takes no part in the card's 18 px spacing, so an empty list leaves no double
    // gap.
    recentSection_->set_visible(!rows.empty());
    if (rows.empty())
        return;

    recentSection_->append(*makeLabel(Presentation::recentProjectsHeading,
                                     { "caption", "plivar-empty-heading", "plivar-empty-secondary" }));
    for (const auto& row : rows) {
        auto* label = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
        auto* name = makeLabel(row.title, { "plivar-recent-name" });
        name->set_single_line_mode(true);
        name->set_ellipsize(Pango::EllipsizeMode::END);
        label->append(*name);
        auto* path = makeLabel(row.path, { "caption", "plivar-recent-path", "plivar-empty-secondary" });
        path->set_single_line_mode(true);
        // Shortening in the middle keeps both the start of the path and its last folder readable.
        path->set_ellipsize(Pango::EllipsizeMode::MIDDLE);
        label->append(*path);

        auto* button = Gtk::make_managed<Gtk::Button>();
        button->set_child(*label);
        button->add_css_class("plivar-recent-row");
        button->set_hexpand(true);
        gtk_accessible_update_property(GTK_ACCESSIBLE(button->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                       row.title.c_str(), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, row.path.c_str(), -1);
        // The path is copied into the handler because `rows` is gone by the time the button is
        // pressed.
        button->signal_clicked().connect([this, path = row.path] {
            if (callbacks_.onOpenRecentProject)
                callbacks_.onOpenRecentProject(path);
        });
        recentSection_->append(*button);
        recentRows_.push_back(button);
    }
}

} // namespace plivar
