#pragma once
// What a History row's details popover shows under its header: for the
// Session Start row a fixed explanation, for a checkpoint its past-tense
// title and detail and a card per changed file (short path, first line,
// line count, kind, preview, Before and After excerpts side by side, and
// "Open" while the project folder holds the file). The content scrolls
// within the height the model gives for the number of files.
//
// The viewport only draws `HistoryDetailsContent`; "Open" reports the card
// to the owner. Every text is set as plain text: titles and source lines
// are full of "<" and "&".

#include "Plivar/Services/Sidebar/HistorySidebarModel.hpp"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include <functional>
#include <vector>

namespace plivar {

// A small capsule in the colour of its tone.
class HistoryBadgeLabel : public Gtk::Label {
public:
    explicit HistoryBadgeLabel(const HistoryBadge& badge);
};

class HistoryDetailsViewport : public Gtk::ScrolledWindow {
public:
    static constexpr int kWidth = 430;

    HistoryDetailsViewport(HistoryDetailsContent content, bool busy,
                           std::function<void(const HistoryChangeSummaryCard&)> onOpen);

    const HistoryDetailsContent& content() const { return content_; }
    // The "Open" buttons, one per card that has one, in card order.
    const std::vector<Gtk::Button*>& openButtons() const { return openButtons_; }

private:
    Gtk::Widget& makeCard(const HistoryChangeSummaryCard& card, bool busy);
    Gtk::Widget& makeColumn(const HistoryDiffColumn& column);

    HistoryDetailsContent content_;
    std::function<void(const HistoryChangeSummaryCard&)> onOpen_;
    std::vector<Gtk::Button*> openButtons_;
};

} // namespace plivar
