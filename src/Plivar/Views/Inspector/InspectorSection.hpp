#pragma once
// The pieces every inspector section is built from, so all sections share
// one look in the inspector's grouped form (dark Adwaita):
//
// - `InspectorSection`: a titled group. The title sits above a rounded card
//   that holds the rows; no footer. A section without a title (the promotion
//   card) shows only the card.
// - `inspectorPropertyLabel(title)`: the row label, one line, exactly 112 px
//   wide, leading-aligned; a longer title is cut with an ellipsis and never
//   widens the column.
// - `inspectorRow(title, content)`: the standard property row: the label,
//   12 px, then the control at the trailing edge of the full width; at least
//   28 px high, centred vertically.
// - `setInspectorTooltip(widget, text)`: sets a tooltip only when it changes
//   (an empty text means none). GTK asks the display server where the
//   pointer is on every set, even of the same text, and sections refresh
//   their tooltips on every selection.
//
// The pieces hold no state and make no edits. Widgets returned by the free
// functions are managed (owned by the container they are put in).

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include <string>

namespace plivar {

class InspectorSection : public Gtk::Box {
public:
    static constexpr const char* kCssClass = "plivar-inspector-section";

    // An empty title shows no header.
    explicit InspectorSection(const std::string& title);

    // The card the rows go into (vertical, 8 px between rows).
    Gtk::Box& content() { return content_; }
    void appendRow(Gtk::Widget& row) { content_.append(row); }

    const std::string& title() const { return title_; }

    // A line under the card, such as where the values shown come from; an
    // empty text hides it.
    void setNote(const std::string& text);
    const Gtk::Label& note() const { return note_; }

private:
    std::string title_;
    Gtk::Label header_;
    Gtk::Box content_;
    Gtk::Label note_;
};

Gtk::Label* inspectorPropertyLabel(const std::string& title);

// `content` becomes a child of the row.
Gtk::Box* inspectorRow(const std::string& title, Gtk::Widget& content);

void setInspectorTooltip(Gtk::Widget& widget, const std::string& text);

} // namespace plivar
