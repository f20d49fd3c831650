/*
 * Builds the two popovers in which a design token is edited, one for colours and one for lengths,
 * font families and other values. Both are views over the row's model: a control hands the user's
 * change to the model, and refresh() writes the model's answer back into the widgets, so a refused
 * change disappears again. The constructors build and connect the widgets once, and the current
 * values arrive only with refresh(). For a font family the value editor adds a search over a chain
 * of list models (strings, filter, sorter), which must be told whenever the catalogue or the query
 * it reads has changed.
 */
#include "Plivar/Views/DesignSystem/DesignTokenEditors.hpp"

#include "Plivar/Automation/AutomationAccessibility.hpp"
#include "Plivar/Services/DesignSystem/FontFamilyPicker.hpp"
#include "Plivar/Theme/SymbolIcons.hpp"
#include "Plivar/Views/DesignSystem/DesignTokenPreviewArea.hpp"
#include "Plivar/Views/EditorCapabilityNotice.hpp"
#include "Plivar/Views/Inspector/OKLCHEditorControls.hpp"

#include <gtkmm/image.h>
#include <gtkmm/noselection.h>
#include <gtkmm/separator.h>
#include <gtkmm/signallistitemfactory.h>
#include <gtkmm/sortlistmodel.h>
#include <gtkmm/stringobject.h>

namespace plivar {

namespace {

// Ends the automation names, so the editors of different tokens can be told apart.
std::string suffix(const DesignTokenRowModel& model)
{
    return AutomationAccessibility::sanitize(model.token().id);
}

// "Cancel … Save", the small buttons of every token editor.
Gtk::Box* footerRow(const DesignTokenRowModel& model, Gtk::Button*& cancel, Gtk::Button*& save)
{
    // Both buttons are handed back through the reference parameters. Nothing is connected here:
    // the caller connects the clicks and keeps the pointers so that refresh() can set their
    // sensitivity.
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0);
    cancel = Gtk::make_managed<Gtk::Button>("Cancel");
    styleEditorButton(*cancel, false);
    cancel->set_name("plivar.design-system.token.cancel." + suffix(model));
    cancel->set_valign(Gtk::Align::CENTER);
    row->append(*cancel);
    // The empty expanding box takes up the free width, which keeps Cancel at the start and Save at
    // the end.
    auto* spacer = Gtk::make_managed<Gtk::Box>();
    spacer->set_hexpand(true);
    row->append(*spacer);
    save = Gtk::make_managed<Gtk::Button>("Save");
    styleEditorButton(*save, true);
    save->set_name("plivar.design-system.token.save." + suffix(model));
    save->set_valign(Gtk::Align::CENTER);
    row->append(*save);
    return row;
}

// The label is managed, so the container it is added to owns it. A null extraClass leaves just the
// caption style.
Gtk::Label* captionLabel(const std::string& text, const char* extraClass = nullptr)
{
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->add_css_class("caption");
    if (extraClass)
        label->add_css_class(extraClass);
    label->set_xalign(0);
    label->set_wrap(true);
    return label;
}

// A font row: check mark, family, "Installed" badge. The button's own name
// holds nothing; the family is the label's text.
struct FontRowParts {
    // Borrowed pointers into the row's widget tree, valid only as long as the row itself.
    Gtk::Image* mark;
    Gtk::Label* family;
    Gtk::Label* installed;
};

// Builds an empty row that showFontRow() fills later. The order of the children (mark, family,
// badge) is a contract with fontRowParts(), which finds them by position.
Gtk::Button* makeFontRow()
{
    auto* button = Gtk::make_managed<Gtk::Button>();
    button->set_has_frame(false);
    button->add_css_class("plivar-font-row");
    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    auto* mark = Gtk::make_managed<Gtk::Image>();
    mark->set_pixel_size(14);
    content->append(*mark);
    auto* family = Gtk::make_managed<Gtk::Label>();
    family->set_xalign(0);
    // The family takes the spare width, so the badge sits at the row's end and a long name is
    // shortened instead of widening the row.
    family->set_hexpand(true);
    family->set_ellipsize(Pango::EllipsizeMode::END);
    content->append(*family);
    auto* installed = Gtk::make_managed<Gtk::Label>("Installed");
    installed->add_css_class("plivar-font-installed");
    installed->set_margin_start(8);
    content->append(*installed);
    button->set_child(*content);
    return button;
}

// Walks from child to sibling with unchecked casts, so it may be given only buttons made by
// makeFontRow(). A widget added to or moved within that row has to be followed here.
FontRowParts fontRowParts(Gtk::Widget& row)
{
    auto* content = static_cast<Gtk::Button&>(row).get_child();
    auto* mark = static_cast<Gtk::Image*>(content->get_first_child());
    auto* family = static_cast<Gtk::Label*>(mark->get_next_sibling());
    auto* installed = static_cast<Gtk::Label*>(family->get_next_sibling());
    return { mark, family, installed };
}

// Sets every part for both outcomes, because list rows are reused: a row that showed the selected
// family may show another one next and must lose its class and mark.
void showFontRow(Gtk::Widget& row, const std::string& family, bool selected, bool current)
{
    const auto parts = fontRowParts(row);
    if (parts.family->get_text().raw() != family)
        parts.family->set_text(family);
    parts.mark->set_from_icon_name(std::string(selected ? requiredSymbolicIconName("checkmark.circle.fill")
                                                        : requiredSymbolicIconName("circle")));
    if (selected) {
        row.add_css_class("selected-font");
        parts.mark->add_css_class("plivar-font-mark-selected");
    } else {
        row.remove_css_class("selected-font");
        parts.mark->remove_css_class("plivar-font-mark-selected");
    }
    // The badge is independent of the selection. If the current family is Inter and the draft is
    // Roboto, Inter has the badge with an empty circle and Roboto the filled circle without a
    // badge.
    parts.installed->set_visible(current);
}

} // namespace

// --- Colour editor ---------------------------------------------------------------------

DesignTokenColorEditor::DesignTokenColorEditor(DesignTokenRowModel& model) : model_(model)
{
    set_position(Gtk::PositionType::TOP);
    set_name("plivar.design-system.token.editor." + suffix(model_));
    setTitle("Color Editor");

    auto* selection = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    oklch_ = Gtk::make_managed<OKLCHEditorControls>(128);
    oklch_->signalChanged().connect([this](const DesignTokenOKLCHComponents& components) {
        // The model is told first and the controls are redrawn from it afterwards, so the sliders
        // end up at what the model holds, not at what was dragged.
        model_.updateOKLCHComponents(components);
        refresh();
    });
    oklch_->signalResetToOriginal().connect([this] {
        model_.resetOKLCHToOriginal();
        refresh();
    });
    // Sliders and system picker are both built and added; refresh() shows one and hides the other
    // according to the model's mode.
    selection->append(*oklch_);
    preview_ = Gtk::make_managed<ColorEditorPreviewSwatch>();
    picker_ = Gtk::make_managed<ColorEditorSystemPickerControls>("Selected Color", "Choose\u2026", *preview_);
    picker_->signalChoose().connect([this] {
        presentColorPanel(model_.colorPanelController().panel(), [this] { model_.openSystemColorPanel(); });
        refresh();
    });
    selection->append(*picker_);
    setSelectionControls(selection);

    // A linked or bare-channel token stays read-only: no buttons at all.
    if (model_.colorEditorAcceptsChanges()) {
        // Sets cancel_ and save_, which the connections below need. For a read-only token they are
        // not set, which is why refresh() tests save_ first.
        auto* footer = footerRow(model_, cancel_, save_);
        cancel_->signal_clicked().connect([this] {
            model_.cancelColorEditor();
            popdown();
        });
        save_->signal_clicked().connect([this] {
            model_.saveColorEditing();
            // The model decides whether the editor is finished: while it still reports the editor
            // as shown after a save, the popover stays open.
            if (!model_.colorEditor().shown)
                popdown();
        });
        setFooterContent(footer);
    }
}

// Brings all widgets in line with the model and may be called at any time after construction.
void DesignTokenColorEditor::refresh()
{
    // Read once, so that visibility and the branch below agree. In OKLCH mode the effective
    // components are dereferenced directly, so the model must have them whenever it reports this
    // mode.
    const bool oklchMode = model_.colorEditorIsOKLCH();
    setWidth(model_.colorEditorWidth());
    setBadges(model_.colorEditorBadges());

    oklch_->set_visible(oklchMode);
    picker_->set_visible(!oklchMode);
    if (oklchMode) {
        // A refused change is answered with the components as they are, so
        // the sliders go back.
        oklch_->update(model_.colorEditorOriginalComponents(), *model_.effectiveOKLCHComponents(),
            model_.colorEditorPercentFlags());
    } else {
        preview_->setColor(model_.colorEditorPreviewColor());
        picker_->setDisabled(!model_.colorPanelButtonEnabled());
    }

    const auto notice = model_.colorEditorNotice();
    // The notice widget is made from its notice, so a different notice needs a new widget.
    // Comparing with the last one shown keeps ordinary refreshes from replacing it, and a notice
    // that has gone clears the message area.
    if (notice != shownNotice_) {
        shownNotice_ = notice;
        notice_ = notice ? Gtk::make_managed<EditorCapabilityNotice>(*notice) : nullptr;
        setMessageContent(notice_);
    }

    // Cancel and Save are created together, so testing one covers both. Cancel is blocked while a
    // save is running.
    if (save_) {
        cancel_->set_sensitive(!model_.isSaving());
        save_->set_sensitive(model_.canSaveColorEditor());
    }
}

// --- Value editor ------------------------------------------------------------------------

DesignTokenValueEditor::DesignTokenValueEditor(DesignTokenRowModel& model) : model_(model)
{
    // Title, badge, labels, size and the kind of value control are settled here from the token as
    // it is now. refresh() does not redo them, so a token of another kind needs a new editor.
    set_position(Gtk::PositionType::TOP);
    set_name("plivar.design-system.token.editor." + suffix(model_));
    const auto& token = model_.token();
    const auto texts = DesignTokenRowModel::valueEditorTexts(token.kind);
    setTitle(std::string(texts.title));
    setBadges({ ColorEditorBadgeItem::make(std::string(texts.badge), ColorEditorBadgeTone::secondary) });
    setWidth(DesignTokenRowModel::kValueEditorWidth);
    setHeight(model_.valueEditorHeight());

    auto* selection = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 12);
    selection->set_halign(Gtk::Align::FILL);
    auto* valueRow = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
    preview_ = Gtk::make_managed<DesignTokenPreviewArea>(DesignTokenPreviewArea::Size::large);
    valueRow->append(*preview_);
    auto* valueColumn = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
    valueColumn->set_hexpand(true);
    valueColumn->set_valign(Gtk::Align::CENTER);
    auto* label = captionLabel(std::string(texts.valueLabel), "plivar-token-value-label");
    valueColumn->append(*label);
    // Exactly one of family_ and field_ is created. A font family is not typed but picked from the
    // list, so it gets a plain label; refresh() tests both pointers.
    if (token.kind == DesignTokenKind::fontFamily) {
        family_ = Gtk::make_managed<Gtk::Label>();
        family_->add_css_class("plivar-token-family-name");
        family_->set_xalign(0);
        family_->set_ellipsize(Pango::EllipsizeMode::END);
        valueColumn->append(*family_);
    } else {
        field_ = Gtk::make_managed<Gtk::Entry>();
        field_->add_css_class("caption");
        field_->add_css_class("monospace");
        field_->set_name("plivar.design-system.token.value-field." + suffix(model_));
        field_->signal_changed().connect([this] {
            // Setting the text from refresh() emits the same signal as typing. The flag keeps that
            // write from returning to the model as a user's edit.
            if (updatingField_)
                return;
            // The row redraws its preview and this editor from `changed`.
            model_.setValueEditorDraft(field_->get_text());
        });
        // Enter in the field takes the same path as the Save button, including staying open while
        // the model keeps the editor shown.
        field_->signal_activate().connect([this] {
            model_.saveValueEditing();
            if (!model_.valueEditor().shown)
                popdown();
        });
        valueColumn->append(*field_);
    }
    valueColumn->append(*captionLabel(std::string(texts.help), "plivar-token-help"));
    valueRow->append(*valueColumn);
    selection->append(*valueRow);
    // Without the picker fontArea_ and the list models are not created, so refresh(), the
    // destructor and listedFamilies() check for them.
    if (model_.hostsFontPicker())
        buildFontPicker(*selection);
    setSelectionControls(selection);

    // Decided once, unlike in the colour editor. A token with a notice gets neither validation
    // label nor buttons, as the notice takes the message area.
    if (const auto notice = model_.valueEditorNotice()) {
        notice_ = Gtk::make_managed<EditorCapabilityNotice>(*notice);
        setMessageContent(notice_);
    } else {
        validation_ = captionLabel("", "plivar-token-validation");
        setMessageContent(validation_);
        auto* footer = footerRow(model_, cancel_, save_);
        cancel_->signal_clicked().connect([this] {
            model_.cancelValueEditor();
            popdown();
        });
        save_->signal_clicked().connect([this] {
            model_.saveValueEditing();
            if (!model_.valueEditor().shown)
                popdown();
        });
        setFooterContent(footer);
    }
}

DesignTokenValueEditor::~DesignTokenValueEditor()
{
    // The list outlives these members while the popover's children go; its
    // filter must not reach back into them meanwhile.
    if (fontFilter_)
        gtk_custom_filter_set_filter_func(GTK_CUSTOM_FILTER(fontFilter_->gobj()), nullptr, nullptr, nullptr);
    // The sorter's function reads fontQuery_ through the same bare pointer, so it has to be
    // detached too.
    if (fontSorter_)
        gtk_custom_sorter_set_sort_func(GTK_CUSTOM_SORTER(fontSorter_->gobj()), nullptr, nullptr, nullptr);
}

// Builds the search field and a stack with one page per catalogue state. refreshFontPicker()
// chooses the pages by name, so the names given here and there must match.
void DesignTokenValueEditor::buildFontPicker(Gtk::Box& column)
{
    auto* picker = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 10);
    fontSearch_ = Gtk::make_managed<Gtk::Entry>();
    fontSearch_->set_placeholder_text("Search Google Fonts\u2026");
    fontSearch_->set_name("plivar.design-system.token.font-search." + suffix(model_));
    fontSearch_->signal_changed().connect([this] {
        if (updatingField_)
            return;
        // The model has to get the text before the refresh, which compares the field with the
        // model and would otherwise put the old search back.
        model_.setGoogleFontSearchText(fontSearch_->get_text());
        refreshFontPicker();
    });
    picker->append(*fontSearch_);

    fontArea_ = Gtk::make_managed<Gtk::Stack>();
    // The height is requested for the stack as a whole, whichever page shows; -1 leaves the width
    // to the content.
    fontArea_->set_size_request(-1, 248);
    fontArea_->set_vexpand(false);
    fontArea_->add(*Gtk::make_managed<Gtk::Box>(), "empty");

    auto* loading = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    loading->set_valign(Gtk::Align::START);
    auto* spinner = Gtk::make_managed<Gtk::Spinner>();
    spinner->set_spinning(true);
    loading->append(*spinner);
    loading->append(*captionLabel("Loading Google Fonts\u2026", "plivar-token-help"));
    fontArea_->add(*loading, "loading");

    fontError_ = captionLabel("", "plivar-token-validation");
    fontError_->set_valign(Gtk::Align::START);
    fontArea_->add(*fontError_, "failed");

    auto* noMatches = captionLabel("No matching Google Fonts.", "plivar-token-help");
    noMatches->set_valign(Gtk::Align::START);
    noMatches->set_margin_top(8);
    noMatches->set_margin_bottom(8);
    fontArea_->add(*noMatches, "no-matches");

    auto* loaded = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 6);
    currentSection_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 6);
    auto* currentHeading = captionLabel("Current", "plivar-font-heading");
    currentSection_->append(*currentHeading);
    currentRow_ = makeFontRow();
    currentRow_->signal_clicked().connect([this] {
        // Asked for at the click, not captured when the row is built, because the current family
        // can change while the editor exists.
        if (const auto family = model_.currentFontSectionFamily())
            chooseFamily(*family);
    });
    currentSection_->append(*currentRow_);
    auto* divider = Gtk::make_managed<Gtk::Separator>();
    divider->set_margin_top(4);
    divider->set_margin_bottom(4);
    currentSection_->append(*divider);
    loaded->append(*currentSection_);

    // Starts empty and is filled by reloadFontList(). The items pass from here through the filter
    // and the sorter to the list view, so this list keeps the whole catalogue during a search.
    fonts_ = Gtk::StringList::create({});
    // The rows on screen are built by the factory; the filter decides which
    // families the model lists, re-run on every keystroke.
    GtkCustomFilter* custom = gtk_custom_filter_new(
        [](gpointer item, gpointer data) -> gboolean {
            // GTK calls this for each item whenever it filters, including during a change of the
            // list. It reads listedCatalog_ and fontQuery_, so both must be up to date before the
            // list or the filter is touched.
            auto* self = static_cast<DesignTokenValueEditor*>(data);
            if (!self->listedCatalog_)
                return FALSE;
            const char* family = gtk_string_object_get_string(GTK_STRING_OBJECT(item));
            return FontFamilyPicker::listsFamily(*self->listedCatalog_, family, self->fontQuery_);
        },
        this, nullptr);
    // Passing false takes over the reference that the constructor function returned; taking
    // another one would leak the filter.
    fontFilter_ = Glib::wrap(GTK_FILTER(custom), false);
    filteredFonts_ = Gtk::FilterListModel::create(fonts_, fontFilter_);
    // The family named exactly, then those that start with the search, then
    // the rest; the catalogue's order among equals (the sort is stable).
    GtkCustomSorter* sorter = gtk_custom_sorter_new(
        [](gconstpointer a, gconstpointer b, gpointer data) -> int {
            auto* self = static_cast<DesignTokenValueEditor*>(data);
            const auto match = [self](gconstpointer item) {
                return FontFamilyPicker::familyMatch(
                    gtk_string_object_get_string(GTK_STRING_OBJECT(const_cast<gpointer>(item))), self->fontQuery_);
            };
            // The better match must have the smaller value, since the smaller one is sorted to the
            // front.
            const auto first = match(a);
            const auto second = match(b);
            return first < second ? GTK_ORDERING_SMALLER : first > second ? GTK_ORDERING_LARGER : GTK_ORDERING_EQUAL;
        },
        this, nullptr);
    fontSorter_ = Glib::wrap(GTK_SORTER(sorter), false);
    sortedFonts_ = Gtk::SortListModel::create(filteredFonts_, fontSorter_);
    auto factory = Gtk::SignalListItemFactory::create();
    factory->signal_setup().connect([this](const Glib::RefPtr<Gtk::ListItem>& item) {
        auto* row = makeFontRow();
        // A row widget is set up once but bound to many families as the list scrolls, so the
        // family is read from the label at the click.
        row->signal_clicked().connect([this, row] { chooseFamily(fontRowParts(*row).family->get_text()); });
        item->set_child(*row);
    });
    factory->signal_bind().connect([this](const Glib::RefPtr<Gtk::ListItem>& item) {
        auto* row = item->get_child();
        const auto object = std::dynamic_pointer_cast<Gtk::StringObject>(item->get_item());
        if (!row || !object)
            return;
        // The text has to be set before refreshFontRow(), which learns the row's family from the
        // label.
        fontRowParts(*row).family->set_text(object->get_string());
        // Remembers which rows show an item now. A new draft changes no list item, so GTK does not
        // bind these rows again and refreshFontPicker() has to redraw them itself.
        boundRows_.insert(row);
        refreshFontRow(*row);
    });
    factory->signal_unbind().connect([this](const Glib::RefPtr<Gtk::ListItem>& item) {
        // A released row may be reused or destroyed, so it must leave the set before the next
        // refresh walks over it.
        if (auto* row = item->get_child())
            boundRows_.erase(row);
    });
    // The list keeps no selection of its own; the mark in a row comes from comparing its family
    // with the draft.
    auto selectionModel = Gtk::NoSelection::create(sortedFonts_);
    fontList_ = Gtk::make_managed<Gtk::ListView>(selectionModel, factory);
    fontList_->add_css_class("plivar-font-list");
    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller->set_vexpand(true);
    scroller->set_child(*fontList_);
    loaded->append(*scroller);
    fontArea_->add(*loaded, "list");

    picker->append(*fontArea_);
    column.append(*picker);
}

void DesignTokenValueEditor::refresh()
{
    const auto& editor = model_.valueEditor();
    const auto& token = model_.token();
    DesignTokenPreviewArea::Content content;
    content.kind = token.kind;
    content.lengthPoints = model_.activeLengthPoints();
    // Without a selected family the token's own name stands in, both in the preview and in the
    // family label.
    content.familyName = model_.currentFontFamilySelection().value_or(token.name);
    preview_->show(content);

    if (family_) {
        if (family_->get_text().raw() != content.familyName)
            family_->set_text(content.familyName);
    }
    if (field_) {
        // Writes only a real difference. While the user types, the draft already equals the field,
        // so the text is left alone and the cursor does not jump.
        if (field_->get_text().raw() != editor.draftValue) {
            updatingField_ = true;
            field_->set_text(editor.draftValue);
            updatingField_ = false;
        }
        field_->set_sensitive(model_.valueEditorAcceptsChanges());
    }
    if (validation_) {
        const auto message = model_.valueEditorValidationMessage();
        validation_->set_text(message.value_or(""));
        // Hidden when there is no message, so that an empty label takes up no room.
        validation_->set_visible(message.has_value());
    }
    if (save_) {
        cancel_->set_sensitive(!model_.isSaving());
        save_->set_sensitive(model_.canSaveValueEditor());
    }
    if (fontArea_)
        refreshFontPicker();
}

void DesignTokenValueEditor::refreshFontPicker()
{
    // The same guard as for the value field: text that comes from the model must not be reported
    // back as a search.
    if (fontSearch_->get_text().raw() != model_.googleFontSearchText()) {
        updatingField_ = true;
        fontSearch_->set_text(model_.googleFontSearchText());
        updatingField_ = false;
    }
    fontSearch_->set_sensitive(model_.fontSearchEnabled());
    // Done before the page is chosen, because the count of listed fonts below must belong to the
    // current query. It also runs in the states that return early, so a catalogue that was dropped
    // empties the list.
    reloadFontList();

    using State = DesignTokenRowModel::CatalogState;
    switch (model_.catalogState()) {
    case State::notLoaded:
        fontArea_->set_visible_child("empty");
        return;
    case State::loading:
        fontArea_->set_visible_child("loading");
        return;
    case State::failed:
        fontError_->set_text(model_.googleFontCatalogError().value_or(""));
        fontArea_->set_visible_child("failed");
        return;
    case State::loaded:
        break;
    }
    const auto current = model_.currentFontSectionFamily();
    currentSection_->set_visible(current.has_value());
    // This row always stands for the current family, hence the fixed badge; its mark still depends
    // on whether the draft names the same family.
    if (current)
        showFontRow(*currentRow_, *current, *current == model_.valueEditor().draftValue, true);
    for (auto* row : boundRows_)
        refreshFontRow(*row);
    // Counted after filtering. With a current family the list page stays even if nothing matches,
    // so that the Current section remains visible; "no-matches" needs both to be missing.
    const bool listsAny = sortedFonts_->get_n_items() > 0;
    fontArea_->set_visible_child(current || listsAny ? "list" : "no-matches");
}

// Does the least work that fits the change: a new catalogue replaces the strings, a new query only
// filters and sorts again, and if neither changed the list is left untouched.
void DesignTokenValueEditor::reloadFontList()
{
    const auto& catalog = model_.googleFontCatalog();
    const std::string query = FontFamilyPicker::searchQuery(model_.googleFontSearchText());
    if (catalog != listedCatalog_) {
        // Both members are set before the splice, because changing the strings makes the filter
        // run at once and it reads them.
        listedCatalog_ = catalog;
        fontQuery_ = query;
        std::vector<Glib::ustring> families;
        if (catalog) {
            families.reserve(catalog->fonts.size());
            for (const auto& option : catalog->fonts)
                families.emplace_back(option.family);
        }
        // Replaces everything in one change: with 3 old and 5 new families it removes 3 from
        // position 0 and inserts 5. A missing catalogue leaves the list empty.
        fonts_->splice(0, fonts_->get_n_items(), families);
        // GTK cannot see that the data behind the callbacks changed, so it is told. "Different"
        // promises nothing about the old result, and every item is judged again.
        gtk_filter_changed(fontFilter_->gobj(), GTK_FILTER_CHANGE_DIFFERENT);
        gtk_sorter_changed(fontSorter_->gobj(), GTK_SORTER_CHANGE_DIFFERENT);
    } else if (query != fontQuery_) {
        fontQuery_ = query;
        gtk_filter_changed(fontFilter_->gobj(), GTK_FILTER_CHANGE_DIFFERENT);
        gtk_sorter_changed(fontSorter_->gobj(), GTK_SORTER_CHANGE_DIFFERENT);
    }
}

void DesignTokenValueEditor::refreshFontRow(Gtk::Widget& row) const
{
    // The label is the row's only record of its family, so the row must have been bound before.
    const std::string family = fontRowParts(row).family->get_text();
    const auto current = model_.currentFontFamily();
    showFontRow(row, family, family == model_.valueEditor().draftValue, current && family == *current);
}

// The families as the list shows them, filtered and in sorted order; the row in the Current
// section is not part of this model. Without a font picker the result is empty.
std::vector<std::string> DesignTokenValueEditor::listedFamilies() const
{
    std::vector<std::string> families;
    if (!sortedFonts_)
        return families;
    for (guint index = 0; index < sortedFonts_->get_n_items(); ++index) {
        // The call returns a new reference, which is released below once the string has been
        // copied.
        auto* object = static_cast<GtkStringObject*>(g_list_model_get_item(G_LIST_MODEL(sortedFonts_->gobj()), index));
        families.emplace_back(gtk_string_object_get_string(object));
        g_object_unref(object);
    }
    return families;
}

// Shared by the Current row and the list rows. It only passes the choice to the model; the marks
// follow the draft and move when refresh() next runs.
void DesignTokenValueEditor::chooseFamily(const std::string& family)
{
    model_.chooseFontFamily(family);
}

} // namespace plivar
