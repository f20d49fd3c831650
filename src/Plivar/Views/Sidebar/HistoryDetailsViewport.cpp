/*
 * Builds the details of a history entry as a scrollable stack of labels, badges and change cards.
 * The constructor does the whole job in one pass: it writes the header, then either a text for an
 * empty diff or a section with one card per change. Each card gets its before and after columns
 * from makeColumn, and its Open button reports back through the callback given to the constructor.
 */
#include "Plivar/Views/Sidebar/HistoryDetailsViewport.hpp"

#include <initializer_list>

namespace plivar {

namespace {

const char* toneClass(HistoryBadgeTone tone)
{
    switch (tone) {
    case HistoryBadgeTone::neutral:
        return "neutral";
    case HistoryBadgeTone::modified:
        return "modified";
    case HistoryBadgeTone::added:
        return "added";
    case HistoryBadgeTone::removed:
        return "removed";
    }
    // Reached only by a value outside the listed tones, which is then shown as neutral.
    return "neutral";
}

// Returns a managed label, so the container it is appended to takes ownership. Wrapping falls back
// to breaking inside a word, so a long unbroken string cannot force the panel wider, as there is
// no horizontal scrolling.
Gtk::Label& textLabel(const std::string& text, std::initializer_list<const char*> classes)
{
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->set_xalign(0);
    label->set_halign(Gtk::Align::FILL);
    label->set_wrap(true);
    label->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    for (const char* name : classes)
        label->add_css_class(name);
    return *label;
}

} // namespace

HistoryBadgeLabel::HistoryBadgeLabel(const HistoryBadge& badge)
    : Gtk::Label(badge.text)
{
    add_css_class("plivar-history-badge");
    add_css_class(toneClass(badge.tone));
    set_valign(Gtk::Align::CENTER);
}

// The arguments are moved into members first, so the body has to read content_ and not the emptied
// parameter.
HistoryDetailsViewport::HistoryDetailsViewport(HistoryDetailsContent content, bool busy,
                                               std::function<void(const HistoryChangeSummaryCard&)> onOpen)
    : content_(std::move(content))
    , onOpen_(std::move(onOpen))
{
    add_css_class("plivar-history-details");
    set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    // The viewport asks for the height of its content and starts to scroll only when it gets less.
    // A maximum height, when given, caps that request; without one no cap is set here.
    set_propagate_natural_height(true);
    if (content_.viewportMaximumHeight)
        set_max_content_height(*content_.viewportMaximumHeight);

    auto* stack = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 10);
    stack->set_margin_bottom(8);
    stack->set_valign(Gtk::Align::START);

    auto* body = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, content_.isSessionStart ? 6 : 8);
    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, content_.isSessionStart ? 6 : 4);
    header->append(textLabel(content_.title, {"plivar-history-details-title"}));
    header->append(textLabel(content_.detail, {"caption", "dim-label"}));
    body->append(*header);

    // The empty-diff text takes precedence, so cards are not shown beside it. With neither text
    // nor cards, the header stands alone.
    if (content_.emptyDiffText) {
        body->append(textLabel(*content_.emptyDiffText, {"caption", "dim-label"}));
    } else if (!content_.cards.empty()) {
        auto* section = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 6);
        auto* sectionHeader = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
        auto& sectionTitle = textLabel(content_.changedFilesTitle, {"caption", "dim-label", "plivar-history-semibold"});
        sectionTitle.set_hexpand(true);
        sectionHeader->append(sectionTitle);
        sectionHeader->append(*Gtk::make_managed<HistoryBadgeLabel>(content_.filesBadge));
        sectionHeader->append(*Gtk::make_managed<HistoryBadgeLabel>(content_.linesBadge));
        section->append(*sectionHeader);
        auto* cards = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
        for (const auto& card : content_.cards)
            cards->append(makeCard(card, busy));
        section->append(*cards);
        body->append(*section);
    }
    stack->append(*body);
    set_child(*stack);
}

// Must run after onOpen_ and content_ are set, which holds because the constructor body calls it.
Gtk::Widget& HistoryDetailsViewport::makeCard(const HistoryChangeSummaryCard& card, bool busy)
{
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
    box->add_css_class("plivar-history-card");

    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    auto& path = textLabel(card.shortPath, {"caption", "plivar-history-semibold"});
    // Undoes the wrapping set by textLabel: the path stays on one line and loses its middle when
    // space is short, so its start and the file name at its end remain readable.
    path.set_wrap(false);
    path.set_single_line_mode(true);
    path.set_ellipsize(Pango::EllipsizeMode::MIDDLE);
    path.set_halign(Gtk::Align::START);
    header->append(path);
    for (const auto* badge : {&card.lineBadge, &card.lineCountBadge, &card.kindBadge})
        header->append(*Gtk::make_managed<HistoryBadgeLabel>(*badge));
    auto* spacer = Gtk::make_managed<Gtk::Box>();
    // The empty box takes up the spare width and so pushes the Open button to the right edge,
    // while the badges stay next to the path.
    spacer->set_hexpand(true);
    header->append(*spacer);
    if (card.openPath) {
        auto* open = Gtk::make_managed<Gtk::Button>("Open");
        open->add_css_class("plivar-history-open");
        open->set_valign(Gtk::Align::CENTER);
        // The busy state is applied once, when the button is built; the pointers kept in
        // openButtons_ give access to the buttons afterwards.
        open->set_sensitive(!busy);
        // The card is captured by value because the parameter is a reference, and the click comes
        // long after this call has returned. An empty callback makes the click do nothing.
        open->signal_clicked().connect([this, card] {
            if (onOpen_)
                onOpen_(card);
        });
        header->append(*open);
        openButtons_.push_back(open);
    }
    box->append(*header);

    if (card.preview)
        box->append(textLabel(*card.preview, {"caption", "dim-label"}));

    auto* columns = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    // Equal widths keep before and after comparable even when one side has much longer text.
    columns->set_homogeneous(true);
    columns->append(makeColumn(card.before));
    columns->append(makeColumn(card.after));
    box->append(*columns);
    return *box;
}

Gtk::Widget& HistoryDetailsViewport::makeColumn(const HistoryDiffColumn& column)
{
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 6);
    box->set_hexpand(true);
    auto* title = Gtk::make_managed<HistoryBadgeLabel>(HistoryBadge {column.title, column.tone});
    title->set_halign(Gtk::Align::START);
    box->append(*title);
    // The test is whether text is present, not whether it has characters: an empty string gives an
    // empty excerpt, and only a missing value shows "No content". That placeholder is not
    // selectable, so it cannot be copied as if it were file content.
    auto& text = column.text ? textLabel(*column.text, {"caption", "monospace", "plivar-history-excerpt"})
                             : textLabel("No content", {"caption", "plivar-history-excerpt", "plivar-history-no-content"});
    text.set_selectable(column.text.has_value());
    box->append(text);
    return *box;
}

} // namespace plivar
